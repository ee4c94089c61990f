#include "app/ui/JobPanel.h"

#include "app/Job.h"
#include "app/Prompt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace App {

JobPanel::JobPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("jobPanel"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("mmoLog"));
    m_log->setReadOnly(true);
    root->addWidget(m_log, 1);
    m_bottom = new QHBoxLayout;
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pbJob"));
    m_progress->setVisible(false);
    // How many of how many, not only a share: sellers count items.
    m_progress->setFormat(QStringLiteral("%v / %m"));
    m_stop = new QPushButton(QStringLiteral("停止"), this);
    m_stop->setObjectName(QStringLiteral("btnStop"));
    m_stop->setEnabled(false);
    m_bottom->addWidget(m_progress, 1);
    m_bottom->addWidget(m_stop);
    root->addLayout(m_bottom);
    connect(m_stop, &QPushButton::clicked, this, &JobPanel::stop);
}

JobPanel::~JobPanel()
{
    // The dialog's members the hook may use are gone by now: a dialog with a
    // hook releases the job in its own destructor.
    m_onStop = nullptr;
    releaseJob();
}

QTabWidget *JobPanel::addPage(QWidget *page, const QString &caption, const QString &logCaption)
{
    if (!m_pages) {
        auto *root = static_cast<QVBoxLayout *>(layout());
        m_pages = new QTabWidget(this);
        root->replaceWidget(m_log, m_pages);
        root->setStretchFactor(m_pages, 1);
        m_pages->addTab(m_log, logCaption);
    }
    m_pages->addTab(page, caption);
    return m_pages;
}

void JobPanel::log(const QString &text)
{
    appendLine(m_ownFormat ? m_ownFormat(text) : text);
}

void JobPanel::appendLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    if (m_log->blockCount() + lines.size() - 1 > m_cap)
        m_log->clear();
    // A batch longer than the log holds keeps its end.
    const QStringList kept = lines.size() > m_cap + 1 ? lines.mid(lines.size() - m_cap - 1) : lines;
    const QString text = kept.join(u'\n');
    // An empty log still counts one block: the first line takes it.
    if (m_log->document()->isEmpty())
        m_log->setPlainText(text);
    else
        m_log->appendPlainText(text);
}

QString JobPanel::logText() const
{
    return m_log->toPlainText();
}

void JobPanel::clearLog()
{
    m_log->clear();
}

void JobPanel::addIdleOnly(QWidget *w)
{
    m_idleOnly.append(w);
    w->setEnabled(!m_running);
}

void JobPanel::setRunning(bool running)
{
    m_running = running;
    m_stop->setEnabled(running);
    for (QWidget *w : std::as_const(m_idleOnly))
        w->setEnabled(!running);
    emit runningChanged(running);
}

void JobPanel::start(Job *job)
{
    run(job, true);
}

void JobPanel::startBorrowed(Job &job)
{
    run(&job, false);
}

void JobPanel::run(Job *job, bool owned)
{
    if (m_running || !job)
        return;
    if (m_owned)
        delete m_job;
    m_job = job;
    m_owned = owned;
    if (owned)
        job->setParent(this);
    m_closeWhenEnded = false;
    // Both queued to this object from the job's thread: every line arrives before the end.
    connect(job, &Job::logLine, this,
            [this](const QString &line) {
                const QString shown = m_jobFormat ? m_jobFormat(line) : line;
                appendLine(shown);
                emit jobLine(shown);
            },
            Qt::QueuedConnection);
    connect(job, &Job::progress, this, [this](qint64 done, qint64 total) {
        if (!m_followProgress)
            return;
        if (total > 0) {
            m_progress->setRange(0, int(qMin<qint64>(total, INT_MAX)));
            // A job that counts shows its bar, whatever the dialog started with.
            m_progress->setVisible(true);
        }
        m_progress->setValue(int(qMin<qint64>(done, INT_MAX)));
    }, Qt::QueuedConnection);
    connect(job, &Job::finished, this, &JobPanel::jobFinished, Qt::QueuedConnection);
    setRunning(true);
    emit started();
    job->start();
}

void JobPanel::jobFinished()
{
    if (!m_running)
        return;
    // `finished` is the worker's last word; its thread is only returning.
    m_job->wait();
    setRunning(false);
    emit ended();
    if (m_closeWhenEnded) {
        m_closeWhenEnded = false;
        window()->close();
    }
}

void JobPanel::stop()
{
    if (!m_running || !m_job)
        return;
    if (!m_stopLine.isEmpty())
        log(m_stopLine);
    m_job->stop();
    if (m_onStop)
        m_onStop();
}

bool JobPanel::mayClose()
{
    if (!m_running)
        return true;
    if (m_closeWhenEnded)
        return false;   // already stopping; the window goes at the end
    if (m_closeMode == CloseMode::Refuse)
        return false;
    if (!m_closeQuestion.isEmpty() && !askYesNo(m_closeQuestion))
        return false;
    if (m_closeMode == CloseMode::AfterEnd) {
        m_closeWhenEnded = true;
        stop();
        return false;
    }
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);   // the lines so far
    releaseJob();
    return true;
}

void JobPanel::releaseJob()
{
    if (!m_job)
        return;
    Job *job = m_job;
    m_job = nullptr;
    disconnect(job, nullptr, this, nullptr);
    if (m_running)
        setRunning(false);
    if (!m_owned) {
        // Its owner waits for it; it only hears that it should stop.
        job->stop();
        return;
    }
    if (job->isFinished()) {
        job->wait();
        delete job;
        return;
    }
    // The run ends after its current step; nobody waits for it here, and it
    // never reports to a dead window.
    job->stop();
    if (m_onStop)
        m_onStop();
    job->releaseWhenFinished();
}

bool JobPanel::waitForEnd(int msecs)
{
    if (!m_running)
        return true;
    QEventLoop loop;
    connect(this, &JobPanel::ended, &loop, &QEventLoop::quit);
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
    return !m_running;
}

} // namespace App
