/*
 * Forwards each Browser request to the EngineBrowser on the user-interface thread and turns the
 * engine's callback answer into a blocking return value. call() wraps an operation with a done
 * callback that fills a per-call Slot under the Shared mutex and wakes the condition variable.
 * Shared::waitFor then blocks a job thread on that variable, or pumps events when the caller is
 * the user-interface thread, which must stay free to deliver the answer. Every posted lambda holds
 * its own shared_ptr to Shared, so an answer that arrives late still writes into live state.
 * shutDown and continueFromUser only set flags under the mutex and wake every waiter.
 */
#include "web/engine/BrowserProxy.h"

#include "web/engine/EngineBrowser.h"

#include <QCoreApplication>
#include <QThread>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Web {

namespace {
// Time-out for each single command; kForever, or any negative value, means waitFor has no
// deadline.
constexpr int kCommandMs = 10000;
constexpr int kForever = -1;

// One result cell per call, so an answer that arrives after its call timed out cannot fill a later
// call's result.
template<typename T>
struct Slot {
    bool done = false;
    T value{};
};

// False when no application object exists.
bool onUiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}
} // namespace

struct BrowserProxy::Shared {
    // Becomes null once the engine is destroyed, so run() answers with the fallback instead of
    // calling into a deleted object.
    QPointer<EngineBrowser> engine;   // dereferenced on the user-interface thread only
    std::mutex mutex;
    std::condition_variable cond;
    bool shutDown = false;
    bool continued = false;
    // True only while waitForUser is inside its wait, for the dialog to query through
    // isWaitingForUser.
    bool waitingForUser = false;

    // Blocks until `ready` (tested under the mutex), shut-down or the time-out.
    // On the user-interface thread it keeps the events flowing instead.
    void waitFor(const std::function<bool()> &ready, int timeoutMs)
    {
        using Clock = std::chrono::steady_clock;
        // A negative time-out yields a deadline of now, but that deadline is never consulted,
        // since both branches test timeoutMs < 0 first.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
        // Blocking here would deadlock, because the answer comes from a callback run on this same
        // thread; instead the loop checks under the mutex, then processes events for up to 20 ms
        // and sleeps 2 ms.
        if (onUiThread()) {
            for (;;) {
                {
                    std::lock_guard lock(mutex);
                    if (ready() || shutDown)
                        return;
                }
                if (timeoutMs >= 0 && Clock::now() >= deadline)
                    return;
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                QThread::msleep(2);
            }
        }
        // The predicate is tested under the lock before sleeping, so a notify that came before the
        // wait is not lost.
        std::unique_lock lock(mutex);
        auto pred = [&] { return ready() || shutDown; };
        if (timeoutMs < 0)
            cond.wait(lock, pred);
        else
            cond.wait_until(lock, deadline, pred);
    }
};

BrowserProxy::BrowserProxy(EngineBrowser *engine) : m_shared(std::make_shared<Shared>())
{
    m_shared->engine = engine;
}

BrowserProxy::~BrowserProxy()
{
    shutDown();
}

template<typename T>
T BrowserProxy::call(std::function<void(EngineBrowser *, std::function<void(T)>)> op, T fallback, int timeoutMs)
{
    const std::shared_ptr<Shared> shared = m_shared;
    {
        std::lock_guard lock(shared->mutex);
        // After shutDown the engine is never touched; the fallback returns at once.
        if (shared->shutDown)
            return fallback;
    }
    auto slot = std::make_shared<Slot<T>>();
    // The first value wins and later ones are dropped; notify_all because several calls can wait
    // on the one condition variable.
    std::function<void(T)> done = [shared, slot](T value) {
        std::lock_guard lock(shared->mutex);
        if (!slot->done) {
            slot->done = true;
            slot->value = std::move(value);
        }
        shared->cond.notify_all();
    };
    // Runs on the user-interface thread; a destroyed engine answers with the fallback so the
    // waiter does not sit out its whole time-out.
    auto run = [shared, op, done, fallback] {
        if (shared->engine)
            op(shared->engine.data(), done);
        else
            done(fallback);
    };
    // From a job thread run is queued to the application object, which lives on the user-interface
    // thread; from that thread op runs directly, and its done may fire inside it or later from the
    // event loop.
    if (onUiThread())
        run();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), run, Qt::QueuedConnection);
    shared->waitFor([&] { return slot->done; }, timeoutMs);
    std::lock_guard lock(shared->mutex);
    // Example: readHtml unanswered after 10 s leaves slot->done false, so the caller gets the
    // timed-out text; a later answer lands in the abandoned slot.
    return slot->done ? slot->value : fallback;
}

void BrowserProxy::navigate(const QString &url)
{
    // Answers as soon as the load is started; waiting for the page is waitForLoad's job.
    call<bool>([url](EngineBrowser *e, auto done) { e->navigate(QUrl(url)); done(true); }, false, kCommandMs);
}

bool BrowserProxy::waitForLoad(int timeoutMs)
{
    // A load that ends in failure also answers true; false comes only from time-out, shut-down or
    // a missing engine. The connection sits in a shared_ptr so the lambda can disconnect itself
    // after the first loadCompleted.
    return call<bool>(
        [](EngineBrowser *e, std::function<void(bool)> done) {
            if (e->isLoaded()) {
                done(true);
                return;
            }
            auto conn = std::make_shared<QMetaObject::Connection>();
            *conn = QObject::connect(e, &EngineBrowser::loadCompleted, e, [conn, done](bool) {
                QObject::disconnect(*conn);
                done(true);
            });
        },
        false, timeoutMs);
}

QString BrowserProxy::documentHtml()
{
    const QString timedOut = QStringLiteral("获取HTML失败(gs):timed out");
    const QString html = call<QString>([](EngineBrowser *e, auto done) { e->readHtml(done); }, timedOut, kCommandMs);
    // After a shut-down the job gets empty text rather than a page to parse.
    return isShutDown() ? QString() : html;
}

QString BrowserProxy::cookie()
{
    return call<QString>([](EngineBrowser *e, auto done) { e->readCookie(done); }, QString(), kCommandMs);
}

QString BrowserProxy::currentUrl()
{
    return call<QString>([](EngineBrowser *e, auto done) { done(e->url().toString()); }, QString(), kCommandMs);
}

std::optional<QString> BrowserProxy::runScript(const QString &script)
{
    using Answer = std::optional<QString>;
    const Answer answer = call<Answer>([script](EngineBrowser *e, std::function<void(Answer)> done) { e->runScript(script, done); },
                                       std::nullopt, kCommandMs);
    return isShutDown() ? std::nullopt : answer;
}

void BrowserProxy::stop()
{
    call<bool>([](EngineBrowser *e, auto done) { e->stop(); done(true); }, false, kCommandMs);
}

void BrowserProxy::reload()
{
    call<bool>([](EngineBrowser *e, auto done) { e->reload(); done(true); }, false, kCommandMs);
}

void BrowserProxy::setBusy(bool busy)
{
    call<bool>([busy](EngineBrowser *e, auto done) { e->setBusy(busy); done(true); }, false, kCommandMs);
}

bool BrowserProxy::waitForUser(const QString &message)
{
    const std::shared_ptr<Shared> shared = m_shared;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->shutDown)
            return false;
        // A "继续" from an earlier wait must not end this one.
        shared->continued = false;
        shared->waitingForUser = true;
    }
    // This command has its own 10 s limit; the wait after it has none and ends only on
    // continueFromUser or shutDown.
    call<bool>([message](EngineBrowser *e, auto done) { e->requestUserAction(message); done(true); }, false, kCommandMs);
    shared->waitFor([&] { return shared->continued; }, kForever);
    std::lock_guard lock(shared->mutex);
    shared->waitingForUser = false;
    // A shut-down beats a simultaneous 继续; continued is cleared so the next wait starts fresh.
    const bool go = shared->continued && !shared->shutDown;
    shared->continued = false;
    return go;
}

void BrowserProxy::continueFromUser()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->continued = true;
    m_shared->cond.notify_all();
}

void BrowserProxy::shutDown()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->shutDown = true;
    // Job-thread waiters wake now; a user-interface-thread waitFor sees the flag on its next poll.
    m_shared->cond.notify_all();
}

bool BrowserProxy::isShutDown() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->shutDown;
}

bool BrowserProxy::isWaitingForUser() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->waitingForUser;
}

} // namespace Web
