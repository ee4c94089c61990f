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

int HostGate::inFlight(const QString &host) const
{
    const QMutexLocker lock(&m_mutex);
    return m_hosts.value(host.toLower()).inFlight;
}

bool HostGate::pause(int ms, const std::atomic_bool *stop)
{
    // Short steps: Stop must end a wait long before the user gives up on it.
    const qint64 end = nowMs() + qMax(0, ms);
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
    }
    return *this;
}

void HostGate::Pass::release()
{
    if (HostGate *gate = std::exchange(m_gate, nullptr))
        gate->leave(m_host);
}

void HostGate::leave(const QString &host)
{
    const QMutexLocker lock(&m_mutex);
    --m_hosts[host].inFlight;
    m_freed.wakeAll();
}

HostGate::Pass HostGate::enter(const QString &url, const std::atomic_bool *stop, int minSpacingMs,
                               const std::function<void(int)> &sleep)
{
    const QString host = QUrl(url).host().toLower();
    bool waited = false;
    QMutexLocker lock(&m_mutex);
    const auto limitOf = [this](const Host &h) { return h.limit >= 0 ? h.limit : m_limit; };
    while (limitOf(m_hosts[host]) > 0 && m_hosts[host].inFlight >= limitOf(m_hosts[host])) {
        if (isSet(stop))
            return {};
        waited = true;
        m_freed.wait(&m_mutex, 20);   // a stop is seen by looking, not by a wake-up
    }
    Host &h = m_hosts[host];
    ++h.inFlight;
    Pass pass;
    pass.m_gate = this;
    pass.m_host = host;
    // The start is booked now, so that requests waiting together go out one
    // spacing apart, not all at once when the first wait ends.
    const int spacing = qMax(h.spacingMs >= 0 ? h.spacingMs : m_spacingMs, minSpacingMs);
    const qint64 now = nowMs();
    const qint64 start = spacing > 0 && h.last >= 0 ? qMax(now, h.last + spacing) : now;
    h.last = start;
    lock.unlock();
    if (start > now) {
        waited = true;
        if (sleep)
            sleep(int(start - now));
        else
            pause(int(start - now), stop);
    }
    if (waited && isSet(stop))
        return {};
    return pass;
}

} // namespace Web
