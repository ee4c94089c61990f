#include "pictures/move/FetchAhead.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QWaitCondition>

namespace Pictures {

struct FetchAhead::Window {
    QMutex lock;
    QWaitCondition changed;
    QStringList plan;                          // fetch addresses in the loop's order
    qsizetype next = 0;                        // first one not started
    qsizetype taken = 0;                       // where the loop is in the plan
    QSet<QString> running;
    QHash<QString, Web::HttpResult> ready;
    QSet<QString> unwanted;                    // running, but the loop went past them

    // Under the lock: what to start now.
    QStringList fill()
    {
        QStringList start;
        for (; next < plan.size() && running.size() + ready.size() < kWindow; ++next) {
            start << plan[next];
            running.insert(plan[next]);
        }
        return start;
    }
    // Under the lock, from the task: its answer.
    void answer(const QString &address, Web::HttpResult &&result)
    {
        running.remove(address);
        if (!unwanted.remove(address))
            ready.insert(address, std::move(result));
        changed.wakeAll();
    }
};

FetchAhead::FetchAhead(Fetch fetch, App::PicturePool::StopFlag stop)
    : m_fetch(std::move(fetch)), m_stop(std::move(stop))
{
}

FetchAhead::~FetchAhead()
{
    end();
}

void FetchAhead::plan(const QStringList &fetchAddresses)
{
    end();
    if (fetchAddresses.size() < 2)
        return;
    m_window = std::make_shared<Window>();
    m_window->plan = fetchAddresses;
    QStringList start;
    {
        const QMutexLocker guard(&m_window->lock);
        start = m_window->fill();
    }
    this->start(start);
}

void FetchAhead::start(const QStringList &fetchAddresses)
{
    // Whether a task runs or is dropped (a stop), it answers: a dropped one
    // as stopped, when the pool lets go of it.
    struct Answer {
        std::shared_ptr<Window> window;
        QString address;
        Web::HttpResult result;
        Answer(std::shared_ptr<Window> w, QString a) : window(std::move(w)), address(std::move(a))
        {
            result.kind = Web::ErrorKind::Stopped;
            result.errorText = QStringLiteral("stopped");
        }
        Answer(const Answer &) = delete;
        Answer &operator=(const Answer &) = delete;
        ~Answer()
        {
            const QMutexLocker guard(&window->lock);
            window->answer(address, std::move(result));
        }
    };
    for (const QString &f : fetchAddresses) {
        auto answer = std::make_shared<Answer>(m_window, f);
        App::PicturePool::instance().start(
            [fetch = m_fetch, answer = std::move(answer)] { answer->result = fetch(answer->address); }, {}, m_stop);
    }
}

Web::HttpResult FetchAhead::take(const QString &fetchAddress)
{
    const std::shared_ptr<Window> w = m_window;
    if (!w)
        return m_fetch(fetchAddress);
    QStringList start;
    {
        QMutexLocker guard(&w->lock);
        // Only what lies ahead in the plan: an address taken before (the same
        // picture under another spelling) is fetched again by the loop.
        const qsizetype at = w->plan.indexOf(fetchAddress, w->taken);
        if (at < 0) {
            guard.unlock();
            return m_fetch(fetchAddress);
        }
        // What the plan had before this address and the loop did not take
        // will never be taken: it leaves the window.
        for (qsizetype j = w->taken; j < at; ++j) {
            const QString &skipped = w->plan[j];
            if (!w->ready.remove(skipped) && w->running.contains(skipped))
                w->unwanted.insert(skipped);
        }
        w->taken = at + 1;
        if (at >= w->next) {
            w->next = at + 1;
            w->running.insert(fetchAddress);
            start << fetchAddress;
        }
    }
    this->start(start);
    Web::HttpResult result;
    {
        QMutexLocker guard(&w->lock);
        while (!w->ready.contains(fetchAddress))
            w->changed.wait(&w->lock);
        result = w->ready.take(fetchAddress);
        start = w->fill();
    }
    this->start(start);
    return result;
}

void FetchAhead::end()
{
    const std::shared_ptr<Window> w = std::exchange(m_window, nullptr);
    if (!w)
        return;
    QMutexLocker guard(&w->lock);
    w->next = w->plan.size();
    w->ready.clear();
    w->unwanted = w->running;
    while (!w->running.isEmpty())
        w->changed.wait(&w->lock);
}

} // namespace Pictures
