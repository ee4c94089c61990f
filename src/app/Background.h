#pragma once
// Short work nobody waits for (a notice to a service, a page read for a
// dialog) that must still not outlive main(): main() owns one Background;
// going, it raises the stop flag its tasks hand to their HTTP clients and
// joins every thread whole, thread_local clean-up included, so nothing of
// theirs races the process's exit.
#include <QMutex>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <list>
#include <thread>

namespace App {

class Background final
{
public:
    using Task = std::function<void(const std::atomic_bool &stop)>;

    // Becomes the program's while it lives (a test may put one of its own
    // in front of main()'s for a while).
    Background();
    // Stops and joins every task; then the one before it is the program's again.
    ~Background();
    Q_DISABLE_COPY_MOVE(Background)

    // Runs `task` on a thread of its own. False, and nothing runs, when no
    // Background lives, it is closing, or no thread could be had.
    static bool run(Task task);

    // Tasks started and not yet ended.
    int running() const { return m_running.load(); }

private:
    bool start(Task task);
    void joinEnded();

    struct Worker {
        std::thread thread;
        std::atomic_bool ended{false};
    };

    QMutex m_mutex;
    std::list<Worker> m_workers;
    std::atomic_bool m_stop{false};
    std::atomic<int> m_running{0};
    Background *m_previous = nullptr;
};

} // namespace App
