/*
 * Counts one run's items and failed lines, with every member taking `m_lock` for its own read or
 * write. ending() and summary() build on counts(), failedList() and hasFailures(), each of which
 * locks separately, so a writer may slip in between their reads.
 */
#include "RunTally.h"

namespace Download {

void RunTally::reset()
{
    const QMutexLocker guard(&m_lock);
    m_counts = {};
    m_failed.clear();
}

int RunTally::begin()
{
    const QMutexLocker guard(&m_lock);
    // Numbers start at 1 after reset().
    return ++m_counts.attempted;
}

void RunTally::saved()
{
    const QMutexLocker guard(&m_lock);
    ++m_counts.saved;
}

void RunTally::failed(const QString &line, bool once)
{
    {
        const QMutexLocker guard(&m_lock);
        ++m_counts.failed;
    }
    // The count and the line are taken under separate locks, so a reader in between can see the
    // count without its line.
    addFailed(line, once);
}

void RunTally::addFailed(const QString &line, bool once)
{
    const QMutexLocker guard(&m_lock);
    // With `once`, a line already listed is skipped; without it, a duplicate is listed again.
    if (!once || !m_failed.contains(line))
        m_failed << line;
}

void RunTally::setFailedPictures(int count)
{
    const QMutexLocker guard(&m_lock);
    m_counts.failedPictures = count;
}

RunTally::Counts RunTally::counts() const
{
    const QMutexLocker guard(&m_lock);
    return m_counts;
}

QStringList RunTally::failedList() const
{
    const QMutexLocker guard(&m_lock);
    return m_failed;
}

bool RunTally::hasFailures() const
{
    const QMutexLocker guard(&m_lock);
    return m_counts.failed > 0 || m_counts.failedPictures > 0 || !m_failed.isEmpty();
}

App::Job::Ending RunTally::ending(bool stopped) const
{
    if (stopped)
        return App::Job::Ending::WithFailures;
    if (!hasFailures())
        return App::Job::Ending::AllDone;
    // For example, 3 failures with 0 saved give NothingDone, and 3 failures with 1 saved give
    // WithFailures.
    return counts().saved == 0 ? App::Job::Ending::NothingDone : App::Job::Ending::WithFailures;
}

QStringList RunTally::summary(const SummaryWords &w) const
{
    const Counts c = counts();
    const QStringList failedLines = failedList();
    QStringList lines;
    // Each arg() fills the lowest remaining marker, so the three figures go to %1, %2 and %3 in
    // that order.
    lines << w.counts.arg(c.attempted).arg(c.saved).arg(c.failed);
    lines << w.afterCounts;
    if (c.failedPictures > 0)
        lines << QStringLiteral("图片下载失败 %1 个，详见 Log/ItemPicErrList.ini").arg(c.failedPictures);
    lines << w.afterPictures;
    if (!failedLines.isEmpty())
        lines << w.failedHeading + w.failedJoin + failedLines.join(w.failedJoin);
    if (w.oneMessage)
        return {lines.join(u'\n')};
    return lines;
}

} // namespace Download
