// The panel every job dialog runs its job in: the log cap, the end of a run
// after its last line, Stop, and closing the window while a job runs.
#include "app/Job.h"
#include "app/Prompt.h"
#include "app/ui/JobPanel.h"

#include <QCloseEvent>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Says `lines` numbered lines; with `untilStopped` then waits for Stop.
class LinesJob final : public App::Job
{
public:
    LinesJob(int lines, bool untilStopped) : m_lines(lines), m_untilStopped(untilStopped) {}

protected:
    void run() override
    {
        for (int i = 0; i < m_lines; ++i)
            log(QStringLiteral("行%1").arg(i));
        while (m_untilStopped && waitUnlessStopped(5)) {
        }
        log(isStopped() ? QStringLiteral("已停止") : QStringLiteral("完成"));
    }

private:
    int m_lines;
    bool m_untilStopped;
};

// A job dialog at its simplest: a start button and the panel.
class Window final : public QDialog
{
public:
    Window()
    {
        auto *l = new QVBoxLayout(this);
        panel = new App::JobPanel(this);
        start = new QPushButton(QStringLiteral("开始"), this);
        l->addWidget(panel);
        l->addWidget(start);
        panel->addIdleOnly(start);
    }
    App::JobPanel *panel;
    QPushButton *start;

protected:
    void closeEvent(QCloseEvent *e) override
    {
        if (panel->mayClose())
            e->accept();
        else
            e->ignore();
    }
};

class JobPanelTest : public ::testing::Test {
protected:
    App::ScriptedPrompt m_prompt;
    App::PromptGuard m_guard{&m_prompt};
};

} // namespace

TEST_F(JobPanelTest, LogStartsAfreshPastItsCapAndKeepsTheEndOfALongBatch)
{
    App::JobPanel panel;
    panel.setLogCap(3);
    panel.setOwnLineFormat([](const QString &t) { return QStringLiteral("> ") + t; });
    for (const char *line : {"a", "b", "c", "d"})
        panel.log(QString::fromLatin1(line));
    EXPECT_EQ(panel.logText(), "> a\n> b\n> c\n> d");   // holds 4 > 3: the next line clears
    panel.log("e");
    EXPECT_EQ(panel.logText(), "> e");
    EXPECT_EQ(panel.logView()->blockCount(), 1);
    // A batch counts as its lines: as many as single lines would leave.
    panel.appendLines({"1", "2", "3"});
    EXPECT_EQ(panel.logText(), "> e\n1\n2\n3");
    panel.appendLines({"x", "y"});
    EXPECT_EQ(panel.logText(), "x\ny");
    panel.appendLines({"1", "2", "3", "4", "5", "6"});
    EXPECT_EQ(panel.logText(), "3\n4\n5\n6");
}

TEST_F(JobPanelTest, EndComesAfterTheLastLineAndStopIsOnlyForARunningJob)
{
    Window w;
    QPushButton *stop = w.findChild<QPushButton *>(QStringLiteral("btnStop"));
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(stop->isEnabled());
    w.panel->setJobLineFormat([](const QString &t) { return QStringLiteral("job: ") + t; });
    QString logAtEnd;
    QObject::connect(w.panel, &App::JobPanel::ended, [&] { logAtEnd = w.panel->logText(); });
    QSignalSpy lines(w.panel, &App::JobPanel::jobLine);

    w.panel->start(new LinesJob(200, false));
    EXPECT_TRUE(w.panel->isRunning());
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_FALSE(w.start->isEnabled());
    ASSERT_TRUE(w.panel->waitForEnd(10000));
    EXPECT_TRUE(logAtEnd.startsWith("job: 行0\njob: 行1\n"));
    EXPECT_TRUE(logAtEnd.endsWith("job: 行199\njob: 完成"));
    EXPECT_EQ(lines.count(), 201);
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(w.start->isEnabled());
    ASSERT_NE(w.panel->job(), nullptr);   // still readable after its end
    EXPECT_TRUE(w.panel->job()->isFinished());

    // Stop: the dialog's line, its hook, and the job ends stopped.
    int hooks = 0;
    w.panel->setStopLine(QStringLiteral("正在停止..."));
    w.panel->setOnStop([&] { ++hooks; });
    QPointer<App::Job> first = w.panel->job();
    w.panel->start(new LinesJob(0, true));
    EXPECT_TRUE(first.isNull());   // the ended job went with the next start
    stop->click();
    ASSERT_TRUE(w.panel->waitForEnd(10000));
    EXPECT_EQ(hooks, 1);
    EXPECT_TRUE(w.panel->logText().endsWith("正在停止...\njob: 已停止")) << w.panel->logText().toStdString();
    stop->click();   // nothing runs: no line, no hook
    EXPECT_EQ(hooks, 1);
    EXPECT_TRUE(w.panel->logText().endsWith("job: 已停止"));
}

TEST_F(JobPanelTest, ClosingWhileAJobRuns)
{
    using Mode = App::JobPanel::CloseMode;
    const struct {
        const char *name;
        Mode mode;
        QString question;
        QList<bool> answers;
        bool closedAtOnce, closedAtEnd;
    } cases[] = {
        {"release, no", Mode::Release, QStringLiteral("停止并关闭？"), {false}, false, false},
        {"release, yes", Mode::Release, QStringLiteral("停止并关闭？"), {true}, true, true},
        {"after the end", Mode::AfterEnd, {}, {}, false, true},
        {"refuse", Mode::Refuse, {}, {}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_prompt.answers = c.answers;
        const qsizetype asked = m_prompt.asked().size();
        auto *w = new Window;
        w->panel->setCloseMode(c.mode);
        w->panel->setCloseQuestion(c.question);
        w->show();
        auto *job = new LinesJob(0, true);
        QPointer<App::Job> watch = job;
        w->panel->start(job);
        w->close();
        EXPECT_EQ(m_prompt.asked().size() - asked, c.question.isEmpty() ? 0 : 1);
        EXPECT_EQ(!w->isVisible(), c.closedAtOnce);
        if (c.mode == Mode::Release && c.closedAtOnce) {
            // Released: it ends on its own and deletes itself; nobody waited.
            EXPECT_FALSE(w->panel->isRunning());
            EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 10000));
        } else if (c.mode == Mode::AfterEnd) {
            EXPECT_TRUE(job->isStopped());
            w->close();   // a second close while it stops asks nothing more and waits too
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 10000));
            EXPECT_TRUE(job->isFinished());
        } else {
            EXPECT_TRUE(w->panel->isRunning());
            EXPECT_FALSE(job->isStopped());
            w->panel->stop();
            ASSERT_TRUE(w->panel->waitForEnd(10000));
            EXPECT_EQ(!w->isVisible(), c.closedAtEnd);
        }
        delete w;
    }
}

TEST_F(JobPanelTest, ABorrowedJobIsNeverDeletedHere)
{
    LinesJob job(0, true);
    {
        Window w;
        w.panel->startBorrowed(job);
        EXPECT_TRUE(w.panel->isRunning());
    }   // the panel goes first: the job only hears Stop
    EXPECT_TRUE(job.isStopped());
    EXPECT_TRUE(job.wait(10000));
    EXPECT_TRUE(job.isFinished());
}

namespace {

// Counts through `total` items, then ends.
class CountingJob final : public App::Job
{
public:
    explicit CountingJob(int total) : m_total(total) {}

protected:
    void run() override
    {
        for (int i = 1; i <= m_total; ++i)
            emit progress(i, m_total);
        log(QStringLiteral("完成"));
    }

private:
    int m_total;
};

} // namespace

TEST_F(JobPanelTest, AJobThatCountsShowsItsBarWithTheItemCount)
{
    Window w;
    w.show();
    QProgressBar *bar = w.panel->progressBar();
    EXPECT_FALSE(bar->isVisible());
    w.panel->start(new CountingJob(7));
    ASSERT_TRUE(w.panel->waitForEnd(10000));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 7);
    EXPECT_EQ(bar->text(), QStringLiteral("7 / 7"));

    // A job that reports no total leaves a hidden bar hidden.
    Window quiet;
    quiet.show();
    quiet.panel->start(new LinesJob(2, false));
    ASSERT_TRUE(quiet.panel->waitForEnd(10000));
    EXPECT_FALSE(quiet.panel->progressBar()->isVisible());
}
