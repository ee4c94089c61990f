/*
 * Keeps every request of the process in line per host. enter waits under m_mutex until the host,
 * and the request's run under back-off, has a free place, books a start one spacing after the
 * host's last start, sleeps unlocked and returns a Pass whose release calls leave to free the
 * place. Per-host counts (m_hosts) and per-run back-off state (m_runs) share that one mutex, and
 * every call that frees a place or loosens a limit wakes m_freed so waiting enter calls look
 * again. report feeds each request's outcome into its run's Slow entry for the host, which limitOf
 * and spacingOf then read.
 */
#include "web/HostGate.h"

#include <QThread>
#include <QUrl>
#include <chrono>
#include <utility>

namespace Web {

namespace {

QMutex g_lock;
std::shared_ptr<HostGate> g_gate;

qint64 nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool isSet(const std::atomic_bool *stop)
{
    return stop && stop->load();
}

} // namespace

// Returns a copy of the pointer, so a caller keeps its gate alive even if install replaces or
// clears it meanwhile.
std::shared_ptr<HostGate> HostGate::process()
{
    const QMutexLocker guard(&g_lock);
    return g_gate;
}

void HostGate::install(std::shared_ptr<HostGate> gate)
{
    const QMutexLocker guard(&g_lock);
    g_gate = std::move(gate);
}

void HostGate::setSpacing(int ms)
{
    const QMutexLocker lock(&m_mutex);
    m_spacingMs = qMax(0, ms);
}

void HostGate::setSpacing(const QString &host, int ms)
{
    const QMutexLocker lock(&m_mutex);
    m_hosts[host.toLower()].spacingMs = qMax(0, ms);
}

void HostGate::setLimit(int n)
{
    const QMutexLocker lock(&m_mutex);
    m_limit = qMax(0, n);
    m_freed.wakeAll();
}

void HostGate::setLimit(const QString &host, int n)
{
    const QMutexLocker lock(&m_mutex);
    m_hosts[host.toLower()].limit = qMax(0, n);
    m_freed.wakeAll();
}

// Null both when the run has no entry (run 0 before setBackOff, or an ended run) and when its
// applies filter rejects the host; a null filter takes every host.
const HostGate::Run *HostGate::backingOff(const QString &host, int run) const
{
    const auto it = m_runs.constFind(run);
    if (it == m_runs.cend() || (it->backOff.applies && !it->backOff.applies(host)))
        return nullptr;
    return &*it;
}

// Under back-off the run's slowed limit wins, else its maxInFlight; the host's own limit is still
// checked separately in blocked. Without back-off: the host's limit, else the gate's.
int HostGate::limitOf(const QString &host, const Host &h, int run) const
{
    if (const Run *r = backingOff(host, run)) {
        const Slow s = r->hosts.value(host);
        return s.limit >= 0 ? s.limit : r->backOff.maxInFlight;
    }
    return h.limit >= 0 ? h.limit : m_limit;
}

int HostGate::spacingOf(const QString &host, const Host &h, int run) const
{
    const int own = h.spacingMs >= 0 ? h.spacingMs : m_spacingMs;
    const Run *r = backingOff(host, run);
    const int slow = r ? r->hosts.value(host).spacingMs : -1;
    // Back-off can only lengthen the spacing: own 200 ms with the run slowed to 500 gives 500,
    // slowed to 100 gives 200, not slowed (-1) gives 200.
    return slow >= 0 ? qMax(own, slow) : own;
}

bool HostGate::blocked(const QString &host, int run) const
{
    const Host h = m_hosts.value(host);
    // The host's own limit counts every request to it; a run's back-off only its own.
    const int hostLimit = h.limit >= 0 ? h.limit : m_limit;
    if (hostLimit > 0 && h.inFlight >= hostLimit)
        return true;
    // Compares only this run's requests to the host, so one run's slow-down does not hold back
    // another run's requests.
    if (backingOff(host, run))
        return h.runInFlight.value(run) >= limitOf(host, h, run);
    return false;
}

int HostGate::beginRun(const BackOff &backOff, std::function<void(const QString &)> tell)
{
    const QMutexLocker lock(&m_mutex);
    Run r;
    r.backOff = backOff;
    // Clamped to at least 1, so a back-off limit can never block every request.
    r.backOff.maxInFlight = qMax(1, backOff.maxInFlight);
    r.backOff.recoverAfter = qMax(1, backOff.recoverAfter);
    r.tell = std::move(tell);
    // Ids start at 1; 0 is kept for requests of no run.
    const int id = m_nextRun++;
    m_runs.insert(id, std::move(r));
    m_freed.wakeAll();
    return id;
}

void HostGate::endRun(int run)
{
    if (run <= 0)
        return;
    const QMutexLocker lock(&m_mutex);
    m_runs.remove(run);
    m_freed.wakeAll();
}

void HostGate::setBackOff(const BackOff &backOff)
{
    const QMutexLocker lock(&m_mutex);
    Run r;
    r.backOff = backOff;
    r.backOff.maxInFlight = qMax(1, backOff.maxInFlight);
    r.backOff.recoverAfter = qMax(1, backOff.recoverAfter);
    m_runs.insert(0, std::move(r));
    m_freed.wakeAll();
}

void HostGate::clearBackOff()
{
    const QMutexLocker lock(&m_mutex);
    m_runs.remove(0);
    m_freed.wakeAll();
}

int HostGate::addListener(std::function<void(const QString &)> listener)
{
    const QMutexLocker lock(&m_mutex);
    m_listeners.insert(m_nextListener, std::move(listener));
    return m_nextListener++;
}

void HostGate::removeListener(int id)
{
    const QMutexLocker lock(&m_mutex);
    m_listeners.remove(id);
}

// Runs with m_mutex held (report calls it), so a run's tell or a listener must not call back into
// the gate. A run's lines go only to its own tell; run 0's go to every listener.
void HostGate::tell(int run, const QString &line)
{
    if (run != 0) {
        if (const auto it = m_runs.constFind(run); it != m_runs.cend() && it->tell)
            it->tell(line);
        return;
    }
    for (const auto &listener : std::as_const(m_listeners))
        listener(line);
}

int HostGate::allowed(const QString &host, int run) const
{
    const QMutexLocker lock(&m_mutex);
    return limitOf(host.toLower(), m_hosts.value(host.toLower()), run);
}

int HostGate::spacing(const QString &host, int run) const
{
    const QMutexLocker lock(&m_mutex);
    return spacingOf(host.toLower(), m_hosts.value(host.toLower()), run);
}

void HostGate::report(const QString &url, Sign sign, qint64 sentAtMs, int run)
{
    constexpr int kStepMs = 250;
    constexpr int kMostSpacingMs = 8000;
    const QString host = QUrl(url).host().toLower();
    const QMutexLocker lock(&m_mutex);
    if (host.isEmpty() || !backingOff(host, run))
        return;
    Run &r = m_runs[run];
    const Host &hostState = m_hosts[host];
    const int limit = limitOf(host, hostState, run);
    const int spacing = spacingOf(host, hostState, run);
    Slow &h = r.hosts[host];
    if (sign == Sign::Answered) {
        if (h.limit < 0 && h.spacingMs < 0)
            return;
        // Every answer takes 250 ms off the spacing; every `recoverAfter` in
        // a row give back one request.
        const int own = hostState.spacingMs >= 0 ? hostState.spacingMs : m_spacingMs;
        if (h.spacingMs >= 0)
            h.spacingMs = spacing - kStepMs > own ? spacing - kStepMs : -1;
        if (++h.successes >= r.backOff.recoverAfter) {
            h.successes = 0;
            // With recoverAfter 10 and maxInFlight 4, a host halved to 2 gets 3 after ten answers
            // in a row and 4 after ten more.
            h.limit = qMin(r.backOff.maxInFlight, limit + 1);
        }
        if (h.limit == r.backOff.maxInFlight && h.spacingMs < 0) {
            h.limit = -1;
            tell(run, QStringLiteral("%1 已恢复正常速度：同时 %2 个请求。").arg(host).arg(r.backOff.maxInFlight));
        }
        m_freed.wakeAll();
        return;
    }
    h.successes = 0;
    // A request sent before the last slow-down went at the old pace; its failure would halve again
    // for the same cause, so it is dropped. Unknown times (-1) always count.
    if (sentAtMs >= 0 && sentAtMs < h.slowedAt)
        return;
    h.slowedAt = nowMs();
    // Limit 4 and spacing 200 become 2 and 400; spacing 0 becomes 250; 5000 would double to 10000
    // and is capped at 8000; a limit of 1 stays 1.
    h.limit = qMax(1, limit / 2);
    h.spacingMs = qMin(kMostSpacingMs, spacing > 0 ? spacing * 2 : kStepMs);
    const QString why = sign == Sign::Restricted ? QStringLiteral("网站提示访问受限")
                        : sign == Sign::Busy     ? QStringLiteral("网站回答繁忙")
                                                 : QStringLiteral("请求超时");
    tell(run, QStringLiteral("%1 %2，放慢下载：同时 %3 个请求，间隔 %4 毫秒。")
                  .arg(host, why)
                  .arg(h.limit)
                  .arg(h.spacingMs));
}

int HostGate::inFlight(const QString &host) const
{
    const QMutexLocker lock(&m_mutex);
    return m_hosts.value(host.toLower()).inFlight;
}

bool HostGate::pause(int ms, const std::atomic_bool *stop)
{
    // Short steps: Stop must end a wait long before the user gives up on it.
    const qint64 end = nowMs() + qMax(0, ms);
    // Sleeps at most 20 ms per step and rereads the clock each time: 50 ms sleeps 20, 20, then
    // about 10.
    for (qint64 left = end - nowMs(); left > 0 && !isSet(stop); left = end - nowMs())
        QThread::msleep(quint32(qMin<qint64>(20, left)));
    return !isSet(stop);
}

HostGate::Pass &HostGate::Pass::operator=(Pass &&other) noexcept
{
    if (this != &other) {
        release();
        m_gate = std::exchange(other.m_gate, nullptr);
        m_host = std::move(other.m_host);
        m_run = other.m_run;
        m_sentAt = other.m_sentAt;
    }
    return *this;
}

void HostGate::Pass::release()
{
    // Clears m_gate first, so a second release, or the destructor after one, does not leave twice.
    if (HostGate *gate = std::exchange(m_gate, nullptr))
        gate->leave(m_host, m_run);
}

void HostGate::leave(const QString &host, int run)
{
    const QMutexLocker lock(&m_mutex);
    Host &h = m_hosts[host];
    // Undoes the counts enter added; a run's entry is removed at 0 so ended runs leave no keys
    // behind.
    --h.inFlight;
    if (--h.runInFlight[run] <= 0)
        h.runInFlight.remove(run);
    m_freed.wakeAll();
}

HostGate::Pass HostGate::enter(const QString &url, const std::atomic_bool *stop, int minSpacingMs,
                               const std::function<void(int)> &sleep, int run)
{
    const QString host = QUrl(url).host().toLower();
    bool waited = false;
    QMutexLocker lock(&m_mutex);
    while (blocked(host, run)) {
        if (isSet(stop))
            return {};
        waited = true;
        m_freed.wait(&m_mutex, 20);   // a stop is seen by looking, not by a wake-up
    }
    Host &h = m_hosts[host];
    ++h.inFlight;
    ++h.runInFlight[run];
    Pass pass;
    pass.m_gate = this;
    pass.m_host = host;
    pass.m_run = run;
    // The start is booked now, so that requests waiting together go out one
    // spacing apart, not all at once when the first wait ends.
    const int spacing = qMax(spacingOf(host, h, run), minSpacingMs);
    const qint64 now = nowMs();
    // Spacing 200, host last booked at 1000, now 1050: start 1200 and last becomes 1200; a second
    // request booked at 1060 gets 1400. With no earlier request (last -1) or no spacing it starts
    // now.
    const qint64 start = spacing > 0 && h.last >= 0 ? qMax(now, h.last + spacing) : now;
    h.last = start;
    pass.m_sentAt = start;
    lock.unlock();
    if (start > now) {
        waited = true;
        if (sleep)
            sleep(int(start - now));
        else
            pause(int(start - now), stop);
    }
    // Only a request that waited gives up on stop; returning an empty pass destroys the local one,
    // whose release frees the place counted above.
    if (waited && isSet(stop))
        return {};
    return pass;
}

} // namespace Web
