// The program's picture pool: Stop drops what a job still has in line and ends
// a wait on the bound; other jobs' tasks are not touched.
#include "app/Job.h"
#include "app/PicturePool.h"
#include "support/SlowToGo.h"

#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>

namespace {

class IdleJob final : public App::Job
{
protected:
    void run() override {}
};

// Holds every worker of the pool until released, so that later tasks queue.
class BusyWorkers
{
public:
    explicit BusyWorkers(App::PicturePool &pool) : m_pool(pool)
    {
        for (int i = 0; i < pool.workerCount(); ++i)
            pool.start([this] {
                m_started.release();
                m_gate.acquire();
            });
        m_started.acquire(pool.workerCount());
    }
    ~BusyWorkers() { release(); }
    void release()
    {
        m_gate.release(m_pool.workerCount() - m_released);
        m_released = m_pool.workerCount();
    }

private:
    App::PicturePool &m_pool;
    QSemaphore m_started;
    QSemaphore m_gate;
    int m_released = 0;
};

} // namespace

TEST(PicturePool, StopDropsTheQueuedTasksOfItsJobOnly)
{
    App::PicturePool &pool = App::PicturePool::instance();
    IdleJob stopped, other;
    std::atomic_int ranStopped{0}, ranOther{0};
    {
        BusyWorkers busy(pool);
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(pool.start([&] { ++ranStopped; }, {}, stopped.stopFlag()));
            EXPECT_TRUE(pool.start([&] { ++ranOther; }, {}, other.stopFlag()));
        }
        stopped.stop();
        // Offered after Stop: refused at once.
        EXPECT_FALSE(pool.start([&] { ++ranStopped; }, {}, stopped.stopFlag()));
    }
    ASSERT_TRUE(pool.waitForIdle(10000));
    EXPECT_EQ(ranStopped.load(), 0);
    EXPECT_EQ(ranOther.load(), 5);
}

TEST(PicturePool, StopEndsAWaitOnTheBound)
{
    App::PicturePool &pool = App::PicturePool::instance();
    IdleJob job;
    QStringList log;
    bool started = true;
    {
        BusyWorkers busy(pool);
        while (pool.running() <= App::PicturePool::kHigh)
            pool.start([] {});
        // The spawner blocks on the bound until its job is stopped.
        QThread *spawner = QThread::create([&] { started = pool.start([] {}, [&](const QString &l) { log << l; }, job.stopFlag()); });
        spawner->start();
        EXPECT_FALSE(spawner->wait(200));
        job.stop();
        EXPECT_TRUE(spawner->wait(10000));
        delete spawner;
    }
    ASSERT_TRUE(pool.waitForIdle(10000));
    EXPECT_FALSE(started);
    EXPECT_EQ(log, QStringList{QStringLiteral("当前下载图片线程数量过多，进入等待时间，请稍候...")});
}

TEST(PicturePool, ShutdownReturnsOnceEveryWorkerIsGoneWhole)
{
    App::PicturePool &mains = App::PicturePool::instance();
    std::atomic_int gone{0};
    int workers = 0;
    {
        App::PicturePool pool;
        EXPECT_EQ(&App::PicturePool::instance(), &pool);
        workers = pool.workerCount();
        QSemaphore started, gate;
        for (int i = 0; i < workers; ++i)
            pool.start([&] {
                thread_local ::Test::SlowToGo kept;
                kept.gone = &gone;
                started.release();
                gate.acquire();
            });
        started.acquire(workers);   // one on every worker
        gate.release(workers);
        pool.shutdown();
        // Not only the tasks are over: nothing of a worker is still being
        // torn down while the program goes on to exit.
        EXPECT_EQ(gone.load(), workers);
    }
    EXPECT_EQ(&App::PicturePool::instance(), &mains);
}
