#pragma once
// The program's picture workers: picture downloads, the export's picture
// copies and picture moving all run here, on a small fixed set of threads
// with a bound on how many wait in line. main() (the program's, karvelo-cli's,
// the tests' and the benchmarks') owns the one pool and shuts it down before
// the application object goes; jobs reach it through instance().
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

namespace App {

class PicturePool final
{
public:
    // A caller that finds more than kHigh tasks in flight (queued or running)
    // waits until kLow or fewer remain, unless it brings bounds of its own.
    static constexpr int kHigh = 60;
    static constexpr int kLow = 20;
    struct Bounds {
        int high;   // 0: kHigh
        int low;    // 0: kLow
    };

    using Task = std::function<void()>;
    using Log = std::function<void(const QString &)>;
    // The flag of the job a task belongs to (App::Job::stopFlag()).
    using StopFlag = std::shared_ptr<const std::atomic_bool>;

    // Becomes the program's pool; there is one at a time.
    PicturePool();
    // shutdown(), then no pool is the program's any more.
    ~PicturePool();
    Q_DISABLE_COPY_MOVE(PicturePool)

    // The program's pool. Calling it without one is a programming error.
    static PicturePool &instance();
    // Wakes a caller waiting on the bound, so that it sees its job's stop.
    static void wakeWaiters();

    // Queues one task; blocks while the pool is over its bound (`log` gets the
    // one-time wait notice; Stop ends the wait). A task whose job was stopped
    // before it began is dropped, and so is one offered while that job is
    // stopped (false).
    bool start(Task task, const Log &log = {}, StopFlag stop = {}, Bounds bounds = {0, 0});

    int running() const { return m_inFlight.load(); }
    // Waits until no task is in flight; false on time-out (msecs < 0: forever).
    bool waitForIdle(int msecs = -1);
    // Worker threads (default four per core, 1 to kHigh).
    void setWorkerCount(int n);
    int workerCount() const;

    // Drops what is queued and waits for the running tasks; later tasks are
    // dropped too. Running tasks end through their own job's stop flag or
    // their own deadline.
    void shutdown();

private:
    void finished();

    std::unique_ptr<QThreadPool> m_pool;
    std::atomic<int> m_inFlight{0};
    std::atomic_bool m_closed{false};
    QMutex m_mutex;
    QWaitCondition m_changed;
};

} // namespace App
