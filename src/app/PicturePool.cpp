#include "app/PicturePool.h"

#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <system_error>
#include <utility>

namespace App {

namespace {

QMutex g_lock;   // guards g_pool against a pool going while a stop wakes it
PicturePool *g_pool = nullptr;

// A worker idle this long ends; the next picture starts a new one.
constexpr int kIdleMs = 5000;

bool isSet(const PicturePool::StopFlag &stop)
{
    return stop && stop->load();
}

} // namespace

PicturePool::PicturePool()
{
    // Pictures wait on the network far more than on the CPU, but on loopback
    // more workers than a few per core only fight over it.
    m_maxWorkers = qBound(4, 4 * QThread::idealThreadCount(), kHigh);
    const QMutexLocker guard(&g_lock);
    m_previous = g_pool;
    g_pool = this;
}

PicturePool::~PicturePool()
{
    shutdown();
    const QMutexLocker guard(&g_lock);
    if (g_pool == this)
        g_pool = m_previous;
}

PicturePool &PicturePool::instance()
{
    const QMutexLocker guard(&g_lock);
    if (!g_pool)
        qFatal("PicturePool::instance(): main() has not created the picture pool");
    return *g_pool;
}

void PicturePool::wakeWaiters()
{
    const QMutexLocker guard(&g_lock);
    if (g_pool) {
        const QMutexLocker lock(&g_pool->m_mutex);
        g_pool->m_changed.wakeAll();
    }
}

void PicturePool::setWorkerCount(int n)
{
    std::vector<std::thread> ended;
    {
        const QMutexLocker lock(&m_mutex);
        m_maxWorkers = qBound(1, n, kHigh);
        // Fewer: idle workers over the count leave now. More: queued tasks get theirs.
        m_queued.wakeAll();
        ended = takeEndedLocked();
        if (!m_closed.load())
            staffLocked();
    }
    for (std::thread &t : ended)
        t.join();
}

int PicturePool::workerCount() const
{
    return m_maxWorkers.load();
}

bool PicturePool::start(Task task, const Log &log, StopFlag stop, Bounds bounds)
{
    const int high = bounds.high > 0 ? bounds.high : kHigh;
    const int low = bounds.low > 0 ? qMin(bounds.low, high) : qMin(kLow, high);
    if (m_inFlight.load() > high) {
        if (log)
            log(QStringLiteral("当前下载图片线程数量过多，进入等待时间，请稍候..."));
        QMutexLocker lock(&m_mutex);
        while (m_inFlight.load() > low && !isSet(stop) && !m_closed.load())
            m_changed.wait(&m_mutex);
    }
    if (isSet(stop) || m_closed.load())
        return false;
    std::vector<std::thread> ended;
    {
        const QMutexLocker lock(&m_mutex);
        if (m_closed.load())
            return false;
        ++m_inFlight;
        m_queue.push_back([this, task = std::move(task), stop = std::move(stop)] {
            // Stop drops what its job still has in line; running ones end through
            // the same flag (their HTTP client watches it).
            if (!isSet(stop) && !m_closed.load())
                task();
            finished();
        });
        if (!staffLocked()) {
            m_queue.pop_back();
            --m_inFlight;
            m_changed.wakeAll();
            return false;
        }
        ended = takeEndedLocked();
    }
    // Outside the lock: an ended worker may still be destroying its thread_local objects.
    for (std::thread &t : ended)
        t.join();
    return true;
}

bool PicturePool::staffLocked()
{
    if (m_idle > 0)
        m_queued.wakeOne();
    while (qsizetype(m_queue.size()) > m_idle && m_live < m_maxWorkers.load()) {
        try {
            m_workers.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
            break;   // no thread to be had now; the workers there take the task
        }
        ++m_live;
    }
    return m_live > 0 || m_queue.empty();
}

void PicturePool::work()
{
    QMutexLocker lock(&m_mutex);
    while (m_live <= m_maxWorkers.load()) {
        if (m_queue.empty()) {
            if (m_closed.load())
                break;
            ++m_idle;
            const bool woken = m_queued.wait(&m_mutex, QDeadlineTimer(kIdleMs));
            --m_idle;
            if (!woken && m_queue.empty())
                break;
            continue;
        }
        Task task = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        task();
        lock.relock();
    }
    --m_live;
    m_ended.push_back(std::this_thread::get_id());
}

std::vector<std::thread> PicturePool::takeEndedLocked()
{
    std::vector<std::thread> out;
    for (const std::thread::id id : std::exchange(m_ended, {})) {
        const auto it = std::find_if(m_workers.begin(), m_workers.end(),
                                     [id](const std::thread &t) { return t.get_id() == id; });
        if (it != m_workers.end()) {
            out.push_back(std::move(*it));
            m_workers.erase(it);
        }
    }
    return out;
}

void PicturePool::finished()
{
    const QMutexLocker lock(&m_mutex);
    --m_inFlight;
    m_changed.wakeAll();
}

bool PicturePool::waitForIdle(int msecs)
{
    const QDeadlineTimer deadline(msecs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(msecs));
    QMutexLocker lock(&m_mutex);
    while (m_inFlight.load() > 0)
        if (!m_changed.wait(&m_mutex, deadline))
            return m_inFlight.load() == 0;
    return true;
}

void PicturePool::shutdown()
{
    std::vector<std::thread> workers;
    {
        const QMutexLocker lock(&m_mutex);
        m_closed = true;
        m_changed.wakeAll();
        m_queued.wakeAll();
        workers = std::exchange(m_workers, {});
        m_ended.clear();
    }
    // The workers drop what is still queued, then leave; joined, they are gone whole.
    for (std::thread &t : workers)
        t.join();
}

} // namespace App
