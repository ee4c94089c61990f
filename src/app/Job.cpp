#include "app/Job.h"

#include "app/Database.h"
#include "app/PicturePool.h"

#include <QDeadlineTimer>
#include <QSet>
#include <exception>

namespace App {

QString printableLogText(const QString &text)
{
    const auto unwanted = [&text](qsizetype i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\t' || c == u'\n')
            return false;
        if (c == u'\r')
            return i + 1 >= text.size() || text.at(i + 1) != u'\n';
        return c < 0x20 || (c >= 0x7f && c <= 0x9f);
    };
    qsizetype i = 0;
    while (i < text.size() && !unwanted(i))
        ++i;
    if (i == text.size())
        return text;
    QString out = text.left(i);
    for (; i < text.size(); ++i)
        if (!unwanted(i))
            out += text.at(i);
    return out;
}

namespace {
// Jobs under way: a lock time-out on any of their threads (pictures included) stops them.
QMutex g_runningMutex;
QSet<Job *> g_running;
std::atomic<quint64> g_lockStops{0};
} // namespace

quint64 Job::lockStops()
{
    return g_lockStops.load();
}

Job::Job(QObject *parent)
    : QObject(parent)
{
}

Job::~Job()
{
    // A job destroyed while running would leave its thread on a dead object.
    if (m_thread.joinable()) {
        stop();
        join();
    }
}

void Job::start()
{
    if (m_started.exchange(true))
        return;
    m_running = true;
    m_thread = std::thread([this] { execute(); });
}

void Job::join()
{
    const QMutexLocker lock(&m_joinMutex);
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();   // deleted by a slot on its own thread, which cannot wait for itself
    else
        m_thread.join();
}

void Job::runHere()
{
    if (m_started.exchange(true))
        return;
    m_running = true;
    execute();
}

void Job::onDatabaseLocked()
{
    QMutexLocker lock(&g_runningMutex);
    for (Job *job : std::as_const(g_running))
        job->databaseLocked();
}

void Job::databaseLocked()
{
    // One line, then the job ends: waiting again item after item would take days.
    if (!m_lockStopped.exchange(true)) {
        g_lockStops.fetch_add(1);
        emit logLine(databaseLockedMessage());
    }
    stop();
}

void Job::execute()
{
    Database::setLockTimeoutHook(&Job::onDatabaseLocked);
    Database::beginJobScope();
    const quint64 commitsBefore = Database::commitCount();
    {
        QMutexLocker lock(&g_runningMutex);
        g_running.insert(this);
    }
    try {
        run();
    } catch (const std::exception &e) {
        QMutexLocker lock(&m_mutex);
        m_failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        QMutexLocker lock(&m_mutex);
        m_failure = QStringLiteral("unknown error");
    }
    {
        QMutexLocker lock(&g_runningMutex);
        g_running.remove(this);
    }
    Database::endJobScope();
    if (m_lockStopped.load())
        m_ending = Database::commitCount() == commitsBefore ? Ending::NothingDone : Ending::WithFailures;
    const QString failed = failure();
    if (!failed.isEmpty() && !m_lockStopped.load())   // the lock line said it in the seller's words
        emit logLine(printableLogText(failed));
    {
        QMutexLocker lock(&m_mutex);
        m_running = false;
        m_finished = true;
        m_endCond.wakeAll();
    }
    emit finished();
}

void Job::stop()
{
    QMutexLocker lock(&m_mutex);
    m_stop->store(true);
    m_paused = false;
    m_pauseCond.wakeAll();
    lock.unlock();
    // A spawn waiting on the picture pool's bound looks at the flag again.
    PicturePool::wakeWaiters();
}

void Job::pause()
{
    m_paused = true;
}

void Job::resume()
{
    QMutexLocker lock(&m_mutex);
    m_paused = false;
    m_pauseCond.wakeAll();
}

bool Job::waitWhilePaused()
{
    QMutexLocker lock(&m_mutex);
    while (m_paused.load() && !m_stop->load())
        m_pauseCond.wait(&m_mutex);
    return !m_stop->load();
}

bool Job::waitUnlessStopped(int msecs)
{
    QDeadlineTimer deadline(qMax(0, msecs));
    QMutexLocker lock(&m_mutex);
    while (!m_stop->load() && !deadline.hasExpired())
        m_pauseCond.wait(&m_mutex, deadline);
    return !m_stop->load();
}

bool Job::wait(unsigned long msecs)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_started.load() && !m_finished.load()) {
            if (!m_endCond.wait(&m_mutex, msecs))
                return false;
        }
    }
    join();
    return true;
}

void Job::releaseWhenFinished()
{
    setParent(nullptr);
    // `finished` comes from the worker thread; this object lives on the
    // owner's, so the deletion runs there once the signal was delivered.
    // Deleting twice is ruled out by Qt: deleteLater() may be called again.
    connect(this, &Job::finished, this, &QObject::deleteLater, Qt::QueuedConnection);
    if (!m_started.load() || isFinished())
        deleteLater();
}

QString Job::failure() const
{
    QMutexLocker lock(&m_mutex);
    return m_failure;
}

} // namespace App
