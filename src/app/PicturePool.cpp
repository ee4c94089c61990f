#include "app/PicturePool.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

namespace App {

namespace {

QMutex g_lock;   // guards g_pool against a pool going while a stop wakes it
PicturePool *g_pool = nullptr;

bool isSet(const PicturePool::StopFlag &stop)
{
    return stop && stop->load();
}

} // namespace

PicturePool::PicturePool()
    : m_pool(std::make_unique<QThreadPool>())
{
    // Pictures wait on the network far more than on the CPU, but on loopback
    // more workers than a few per core only fight over it.
    m_pool->setMaxThreadCount(qBound(4, 4 * QThread::idealThreadCount(), kHigh));
    m_pool->setExpiryTimeout(5000);
    const QMutexLocker guard(&g_lock);
    Q_ASSERT_X(!g_pool, "PicturePool", "one picture pool at a time");
    g_pool = this;
}

PicturePool::~PicturePool()
{
    shutdown();
    const QMutexLocker guard(&g_lock);
    if (g_pool == this)
        g_pool = nullptr;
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
    m_pool->setMaxThreadCount(qBound(1, n, kHigh));
}

int PicturePool::workerCount() const
{
    return m_pool->maxThreadCount();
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
    ++m_inFlight;
    m_pool->start([this, task = std::move(task), stop = std::move(stop)] {
        // Stop drops what its job still has in line; running ones end through
        // the same flag (their HTTP client watches it).
        if (!isSet(stop) && !m_closed.load())
            task();
        finished();
    });
    return true;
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
    {
        const QMutexLocker lock(&m_mutex);
        m_closed = true;
        m_changed.wakeAll();
    }
    m_pool->waitForDone();
}

} // namespace App
