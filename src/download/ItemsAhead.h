#pragma once
// Item fetches run by a few workers ahead of the job's own loop, which takes
// the answers in its list order: the loop alone decides, parses, stores and
// counts, so rows, filters and limits are those of a one-worker run. At most
// `window` answers are under way or waiting, so a long list holds a handful.
//
//   ItemsAhead<Fetched> ahead(4, 8, [&](int worker, const QString &key) { return fetchOn(worker, key); }, stop);
//   ahead.plan(keys);                 // in the loop's order
//   for (...) { std::optional<Fetched> f = ahead.take(key); ... }   // or ahead.drop(key)
//   ahead.end();                      // before what `fetch` uses goes
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace Download {

template<typename Result>
class ItemsAhead final
{
public:
    // `fetch` runs on worker threads; `worker` (0 .. workers-1) names the
    // thread, so each can keep its own clients.
    using Fetch = std::function<Result(int worker, const QString &key)>;

    ItemsAhead(int workers, int window, Fetch fetch, const std::atomic_bool *stop)
        : m_fetch(std::move(fetch)), m_stop(stop), m_window(std::max(1, window))
    {
        for (int w = 0; w < std::max(1, workers); ++w)
            m_threads.emplace_back([this, w] { work(w); });
    }
    ~ItemsAhead() { end(); }
    ItemsAhead(const ItemsAhead &) = delete;
    ItemsAhead &operator=(const ItemsAhead &) = delete;

    // Keys the loop will take, in its order; one already planned is not again.
    void plan(const QStringList &keys)
    {
        std::lock_guard lock(m_mutex);
        for (const QString &k : keys)
            if (m_planned.insert(k).second)
                m_queue.push_back(k);
        m_changed.notify_all();
    }
    // The answer for a planned key, once a worker has it; nothing for a key
    // that was never planned or was dropped, or when Stop came first.
    std::optional<Result> take(const QString &key)
    {
        std::unique_lock lock(m_mutex);
        if (!m_planned.count(key))
            return std::nullopt;
        m_changed.wait(lock, [&] { return m_done.count(key) || m_ended || stopped() || !queuedOrRunning(key); });
        auto it = m_done.find(key);
        if (it == m_done.end())
            return std::nullopt;
        std::optional<Result> r = std::move(it->second);
        m_done.erase(it);
        m_planned.erase(key);
        m_changed.notify_all();
        return r;
    }
    // The answer for a planned key if a worker has it by now; nothing otherwise.
    std::optional<Result> takeReady(const QString &key)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_done.find(key);
        if (it == m_done.end())
            return std::nullopt;
        std::optional<Result> r = std::move(it->second);
        m_done.erase(it);
        m_planned.erase(key);
        m_changed.notify_all();
        return r;
    }
    // The loop will not take the key: its fetch is not started, or its answer goes.
    void drop(const QString &key)
    {
        std::lock_guard lock(m_mutex);
        if (!m_planned.erase(key))
            return;
        std::erase(m_queue, key);
        m_done.erase(key);
        m_changed.notify_all();
    }
    // While held no new fetch starts (the ones under way finish): the user is
    // solving a check in the browser.
    void hold(bool on)
    {
        std::lock_guard lock(m_mutex);
        m_held = on;
        m_changed.notify_all();
    }
    // Drops what was not taken and waits for the fetches under way.
    void end()
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_ended)
                return;
            m_ended = true;
            m_queue.clear();
            m_changed.notify_all();
        }
        for (std::thread &t : m_threads)
            t.join();
        m_threads.clear();
        m_done.clear();
    }

private:
    bool stopped() const { return m_stop && m_stop->load(); }
    bool queuedOrRunning(const QString &key) const
    {
        return m_running.count(key) || std::find(m_queue.begin(), m_queue.end(), key) != m_queue.end();
    }
    void work(int worker)
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            // A stop is seen by looking, not by a wake-up.
            m_changed.wait_for(lock, std::chrono::milliseconds(50), [&] {
                return m_ended || (!m_held && !m_queue.empty() && outstanding() < m_window);
            });
            if (m_ended)
                return;
            if (stopped()) {
                m_queue.clear();
                m_changed.notify_all();
                continue;
            }
            if (m_held || m_queue.empty() || outstanding() >= m_window)
                continue;
            const QString key = m_queue.front();
            m_queue.pop_front();
            m_running.insert(key);
            lock.unlock();
            std::optional<Result> r;
            r.emplace(m_fetch(worker, key));
            lock.lock();
            m_running.erase(key);
            if (m_planned.count(key) && !m_ended)
                m_done.emplace(key, std::move(*r));
            m_changed.notify_all();
        }
    }
    int outstanding() const { return int(m_running.size() + m_done.size()); }

    Fetch m_fetch;
    const std::atomic_bool *m_stop;
    const int m_window;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QString> m_queue;
    std::set<QString> m_planned;
    std::set<QString> m_running;
    std::map<QString, Result> m_done;
    bool m_held = false;
    bool m_ended = false;
    std::vector<std::thread> m_threads;
};

} // namespace Download
