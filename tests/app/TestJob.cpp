/*
 * Tests App::Job through small subclasses: run on a thread with start, stopped, paused and resumed
 * while running, waited for, or run in the calling thread with runHere. CountingJob's loop shows
 * how a run is expected to check waitWhilePaused and isStopped on each step. The tests also check
 * that log lines, including a caught exception's message, pass through printableLogText, and that
 * the finished signal comes exactly once.
 */
#include "app/Job.h"
#include "support/SlowToGo.h"

#include <QSignalSpy>
#include <QStringList>
#include <gtest/gtest.h>
#include <atomic>
#include <stdexcept>

namespace {

// Counts items until stopped; throws when asked, as a buggy job might.
class CountingJob final : public App::Job
{
public:
    // Items counted so far; the tests read it after wait returns.
    int items = 0;
    // The count at which the loop ends by itself.
    int limit = 1000000;
    bool throwAt3 = false;

protected:
    void run() override
    {
        // The loop ends when waitWhilePaused returns false, which the stop-while-paused test
        // relies on, as well as at the limit.
        while (items < limit && waitWhilePaused()) {
            if (isStopped())
                break;
            ++items;
            // The throw skips the log at the end, so the only line logged is the one made from the
            // caught exception.
            if (throwAt3 && items == 3)
                throw std::runtime_error("bad page");
            // Keeps each step slow enough that a stop 20 ms after start lands well before the
            // limit.
            QThread::usleep(100);
        }
        // The stop test expects this to be the only line logged, with the final count.
        log(QStringLiteral("done %1").arg(items));
    }
};


class ThreadLocalJob final : public App::Job
{
public:
    explicit ThreadLocalJob(std::atomic_int *gone) : m_gone(gone) {}

protected:
    void run() override
    {
        // A thread_local object is made on the thread that runs the job; the test expects its
        // count to reach 1 by the time wait returns.
        thread_local ::Test::SlowToGo kept;
        kept.gone = m_gone;
    }

private:
    std::atomic_int *m_gone;
};

} // namespace

TEST(Job, StopEndsTheRunAndTheEndIsReportedOnce)
{
    CountingJob job;
    QSignalSpy ended(&job, &App::Job::finished);
    QStringList lines;
    QObject::connect(&job, &App::Job::logLine, [&](const QString &l) { lines << l; });
    job.start();
    QThread::msleep(20);
    job.stop();
    // wait takes a timeout, here 5000, and returns false if the run has not ended by then.
    ASSERT_TRUE(job.wait(5000));
    EXPECT_TRUE(job.isFinished());
    EXPECT_LT(job.items, job.limit);
    // Lets queued signals reach the spy before the finished signal is counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(ended.count(), 1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QStringLiteral("done %1").arg(job.items));
}

TEST(Job, PauseHoldsTheRunUntilResumed)
{
    CountingJob job;
    // Pausing before start keeps the run at 0 items.
    job.pause();
    job.start();
    QThread::msleep(50);
    EXPECT_EQ(job.items, 0);
    EXPECT_FALSE(job.isFinished());
    // Set while the run is held, so once resumed the loop stops after 5 items.
    job.limit = 5;
    job.resume();
    ASSERT_TRUE(job.wait(5000));
    EXPECT_EQ(job.items, 5);
}

TEST(Job, StopWhilePausedEndsTheRun)
{
    CountingJob job;
    job.pause();
    job.start();
    // Stopped while paused and just after start: the run ends without counting.
    job.stop();
    ASSERT_TRUE(job.wait(5000));
    EXPECT_EQ(job.items, 0);
}

TEST(Job, AnExceptionIsCaughtLoggedAndEndsTheJob)
{
    CountingJob job;
    job.throwAt3 = true;
    QStringList lines;
    QObject::connect(&job, &App::Job::logLine, [&](const QString &l) { lines << l; });
    // runHere runs the job on the calling thread, so the checks below need no wait.
    job.runHere();
    EXPECT_TRUE(job.isFinished());
    EXPECT_EQ(job.failure(), QStringLiteral("bad page"));
    EXPECT_EQ(lines, QStringList{QStringLiteral("bad page")});
}

TEST(Job, LogLinesReachNoTerminalControls)
{
    const struct {
        const char *what;
        QString in, out;
    } cases[] = {
        {"screen clear and window title", QStringLiteral("失败：\x1b[2J\x1b]0;pwned\x07系统繁忙"), QStringLiteral("失败：[2J]0;pwned系统繁忙")},
        {"C1 controls and DEL", QStringLiteral("a\u009b31mb\u007fc\u0085d"), QStringLiteral("a31mbcd")},
        {"a lone CR would overwrite the line", QStringLiteral("ok\rFAKE"), QStringLiteral("okFAKE")},
        {"tab, line feed and CR LF stay", QStringLiteral("a\tb\r\nc\nd"), QStringLiteral("a\tb\r\nc\nd")},
        {"NUL and backspace", QStringLiteral("x\x08y") + QChar(0) + QStringLiteral("z"), QStringLiteral("xyz")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(App::printableLogText(c.in), c.out) << c.what;

    // The job's own log and its caught exception go through the same filter.
    class EchoJob final : public App::Job
    {
    protected:
        void run() override
        {
            log(QStringLiteral("reply \x1b[31mred"));
            throw std::runtime_error("bad \x1b]0;title\x07 page");
        }
    } job;
    QStringList lines;
    QObject::connect(&job, &App::Job::logLine, [&](const QString &l) { lines << l; });
    job.runHere();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("reply [31mred"), QStringLiteral("bad ]0;title page")}));
}

TEST(Job, ItsThreadIsGoneWholeOnceWaitReturns)
{
    // Not only run() is over: the thread's thread_local objects are gone too,
    // so none of them is still being torn down while the program exits.
    std::atomic_int gone{0};
    ThreadLocalJob job(&gone);
    job.start();
    ASSERT_TRUE(job.wait(10000));
    EXPECT_EQ(gone.load(), 1);
}
