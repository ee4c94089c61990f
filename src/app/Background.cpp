/*
 * Background instances form a stack through g_current and each one's m_previous, and the static
 * run hands a task to whichever is on top, under g_lock. Each task gets its own std::thread held
 * in a Worker in m_workers; a worker marks itself ended when its task returns, and ended workers
 * are joined the next time a task starts. Destroying a Background unlinks it, raises m_stop for
 * its tasks and joins every remaining thread.
 */
#include "app/Background.h"

#include <system_error>
#include <utility>

namespace App {

namespace {

QMutex g_lock;   // guards g_current against one going while a task starts
Background *g_current = nullptr;

} // namespace

Background::Background()
{
    const QMutexLocker guard(&g_lock);
    m_previous = g_current;
    g_current = this;
}

Background::~Background()
{
    {
        const QMutexLocker guard(&g_lock);
        // Only the top of the stack restores the one before it.
        if (g_current == this)
            g_current = m_previous;
    }
    m_stop = true;
    std::list<Worker> workers;
    {
        const QMutexLocker lock(&m_mutex);
        // The list is taken out under the lock and joined outside it, so the wait for long tasks
        // never holds m_mutex.
        workers.swap(m_workers);
    }
    for (Worker &w : workers)
        w.thread.join();
}

bool Background::run(Task task)
{
    // g_lock stays held through start, so the Background found here cannot be unlinked and
    // destroyed while the thread is being set up.
    const QMutexLocker guard(&g_lock);
    return g_current && g_current->start(std::move(task));
}

bool Background::start(Task task)
{
    if (m_stop.load())
        return false;
    joinEnded();
    const QMutexLocker lock(&m_mutex);
    // std::list keeps element addresses fixed, which is what lets the thread capture a reference
    // to its own Worker.
    Worker &w = m_workers.emplace_back();
    ++m_running;
    try {
        // The count drops before ended is set, so a worker seen as ended is no longer counted in
        // running().
        w.thread = std::thread([this, &w, task = std::move(task)] {
            task(m_stop);
            --m_running;
            w.ended = true;
        });
    } catch (const std::system_error &) {
        // std::thread throws when no thread can be created; the empty Worker is removed so nothing
        // waits to join it.
        m_workers.pop_back();
        --m_running;
        return false;
    }
    return true;
}

// Threads that have ended are joined as new ones start, so a long session
// does not gather them.
void Background::joinEnded()
{
    std::list<Worker> ended;
    {
        const QMutexLocker lock(&m_mutex);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            auto next = std::next(it);
            if (it->ended.load())
                ended.splice(ended.end(), m_workers, it);
            it = next;
        }
    }
    for (Worker &w : ended)
        w.thread.join();
}

} // namespace App
