#pragma once
// Base of every long job (downloads, exports, picture moving): runs on its own
// worker thread, tests a stop flag between items, can pause, reports log lines
// and progress through queued signals, and never lets an exception cross the
// thread boundary. The same object runs under a dialog or under karvelo-cli.
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>
#include <atomic>
#include <memory>
#include <thread>

namespace App {

// A line as it may reach a terminal, a dialog or a log file: text from pages
// and replies can carry escape sequences (screen clear, window title), so
// every control character goes except tab, line feed and a CR that ends a line.
QString printableLogText(const QString &text);

class Job : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Job)

public:
    explicit Job(QObject *parent = nullptr);
    ~Job() override;

    // Starts run() on a new worker thread and returns at once. A job runs once.
    void start();
    // Runs the job on the calling thread (tests, scripted use); returns at its end.
    void runHere();

    // Thread-safe. run() sees them through isStopped()/waitWhilePaused().
    void stop();
    void pause();
    void resume();
    bool isStopped() const { return m_stop->load(); }
    // The stop flag itself, for what must notice Stop while it blocks (an HTTP
    // client's request, a picture queued on the pool). Shared: a picture may
    // still be queued after its job object is gone.
    std::shared_ptr<const std::atomic_bool> stopFlag() const { return m_stop; }
    bool isPaused() const { return m_paused.load(); }
    bool isRunning() const { return m_running.load(); }
    bool isFinished() const { return m_finished.load(); }

    // Blocks until the job has ended and its thread is gone, the thread's own
    // clean-up included; false on time-out. Must not be called from the job's
    // own thread.
    bool wait(unsigned long msecs = ULONG_MAX);

    // For an owner that goes before the job has ended (a dialog closed during
    // a run): the job leaves its parent and deletes itself once it has ended,
    // so nobody blocks on it and it never reports to a dead object.
    void releaseWhenFinished();

    // The message of an exception caught by the catch-all, empty if none.
    QString failure() const;

    // How the run ended, as the job judges it (front ends turn it into an
    // exit status). Unset: all done unless failure() says otherwise.
    enum class Ending { AllDone, WithFailures, NothingDone };
    Ending ending() const { return m_ending.load(); }
    // The job stopped because another program kept the database locked.
    bool stoppedByLock() const { return m_lockStopped.load(); }
    // How many jobs of this process stopped so (a front end says it once).
    static quint64 lockStops();

signals:
    void logLine(const QString &text);
    void progress(qint64 done, qint64 total);
    // Emitted once, after run() returned or failed, from the worker thread.
    void finished();

protected:
    // The job's work. Test isStopped() between items; call waitWhilePaused()
    // where a pause may take effect.
    virtual void run() = 0;

    void log(const QString &text) { emit logLine(printableLogText(text)); }
    void setEnding(Ending e) { m_ending = e; }
    // Blocks while paused; returns false when the job was stopped meanwhile.
    bool waitWhilePaused();
    // Waits `msecs` (retry waits, the user's pause between items, per-host
    // spacing); Stop ends the wait at once. Returns false when stopped.
    bool waitUnlessStopped(int msecs);

private:
    void execute();
    void join();
    void databaseLocked();
    static void onDatabaseLocked();

    std::shared_ptr<std::atomic_bool> m_stop = std::make_shared<std::atomic_bool>(false);
    std::atomic<Ending> m_ending{Ending::AllDone};
    std::atomic_bool m_paused{false};
    std::atomic_bool m_running{false};
    std::atomic_bool m_finished{false};
    std::atomic_bool m_started{false};
    std::atomic_bool m_lockStopped{false};
    mutable QMutex m_mutex;
    QWaitCondition m_pauseCond;   // also woken by stop()
    QWaitCondition m_endCond;
    QString m_failure;
    // Joined, never detached: a QThread's wait() returns before the thread's
    // thread_local objects (its database connection, its HTTP client) are
    // destroyed, and that clean-up then races the process's exit.
    std::thread m_thread;
    QMutex m_joinMutex;
};

} // namespace App
