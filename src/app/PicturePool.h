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
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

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

    // Becomes the program's pool while it lives (a test may put one of its
    // own in front of main()'s for a while).
    PicturePool();
    // shutdown(), then the pool before it is the program's again.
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
    // their own deadline. On return every worker thread has ended whole,
    // its thread_local objects (HTTP client, database connection) destroyed:
    // nothing of the pool is left to race the process's exit.
    void shutdown();

private:
    void finished();
    void work();
    // With m_mutex held: hands the queue to idle workers and starts new ones
    // up to the count; false when no worker could be started for it.
    bool staffLocked();
    // With m_mutex held: takes the workers that have left their loop out of
    // m_workers, to be joined once the lock is released.
    std::vector<std::thread> takeEndedLocked();

    std::atomic<int> m_inFlight{0};
    std::atomic_bool m_closed{false};
    QMutex m_mutex;
    QWaitCondition m_changed;   // fewer in flight, or the pool closed
    QWaitCondition m_queued;    // a task for an idle worker, or the pool closed
    std::deque<Task> m_queue;
    // Joined, never detached: a QThread's wait() returns before the thread's
    // thread_local objects are destroyed.
    std::vector<std::thread> m_workers;
    std::vector<std::thread::id> m_ended;   // of those, the ones past their loop
    std::atomic<int> m_maxWorkers{4};
    int m_live = 0;   // workers in their loop
    int m_idle = 0;   // of those, the ones waiting for a task
    PicturePool *m_previous = nullptr;
};

} // namespace App
