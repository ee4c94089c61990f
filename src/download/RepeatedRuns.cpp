/*
 * Runs rounds made by `m_makeRound` one after another on this job's thread, passing each round's
 * log lines and progress on as its own and folding the rounds' endings into one. Between rounds it
 * logs the wait line and sleeps the set minutes. The loop ends in one of three ways: a round that
 * was itself stopped returns at once, and a Stop seen after a round or during the wait breaks out.
 * Only the breaks set `m_betweenRounds`.
 */
#include "RepeatedRuns.h"

#include <optional>

namespace Download {

namespace {

// Rounds alike end alike; any difference means something was missed.
App::Job::Ending together(App::Job::Ending a, App::Job::Ending b)
{
    // For example, AllDone and AllDone stay AllDone, while AllDone and NothingDone give
    // WithFailures.
    return a == b ? a : App::Job::Ending::WithFailures;
}

} // namespace

RepeatedRuns::RepeatedRuns(MakeRound makeRound, double minutes, QObject *parent)
    : App::Job(parent), m_makeRound(std::move(makeRound)), m_minutes(minutes)
{
}

QString RepeatedRuns::waitLine(double minutes)
{
    return QStringLiteral("%1 分钟后自动重新下载。").arg(minutes);
}

void RepeatedRuns::run()
{
    // Empty until the first round ends, so that round's ending is taken as it is.
    std::optional<Ending> ending;
    for (int round = 1;; ++round) {
        if (round > 1)
            log(QStringLiteral("开始第%1次自动重新下载...").arg(round));
        const std::unique_ptr<App::Job> job = m_makeRound();
        // Each round is destroyed at the end of its iteration, which drops these connections with
        // it.
        connect(job.get(), &App::Job::logLine, this, [this](const QString &line) { emit logLine(line); },
                Qt::DirectConnection);
        connect(job.get(), &App::Job::progress, this, [this](qint64 done, qint64 total) { emit progress(done, total); },
                Qt::DirectConnection);
        job->start();
        // Stop reaches the round under way.
        while (!job->wait(200))
            if (isStopped())
                job->stop();
        // A round that reports a failure counts as WithFailures whatever ending it set.
        const Ending e = job->failure().isEmpty() ? job->ending() : Ending::WithFailures;
        ending = ending ? together(*ending, e) : e;
        // Set after every round so the ending holds on every way out of the loop.
        setEnding(*ending);
        if (job->isStopped())
            return;
        if (isStopped())
            break;
        log(waitLine(m_minutes));
        // In pieces: a wait of days does not fit one.
        bool waited = true;
        // For example, 150 minutes is 9,000,000 ms, waited as 3,600,000, then 3,600,000, then
        // 1,800,000; a fraction such as 0.5 minute gives 30,000 ms, and zero or fewer minutes
        // skips the wait.
        for (qint64 left = qint64(m_minutes * 60000); waited && left > 0; left -= 3600000)
            waited = waitUnlessStopped(int(qMin<qint64>(left, 3600000)));
        if (!waited)
            break;
    }
    m_betweenRounds = true;
}

} // namespace Download
