#pragma once
// The door every request of the process goes through, whatever job sends it:
// pages, data, pictures, picture moving, the property service. Per host it
// keeps the time of the last request (so that a spacing holds between two
// jobs, or a job and its pictures) and the requests in flight. main() (the
// program's, karvelo-cli's, the tests' and the benchmarks') installs the one
// gate; HttpClient passes through it on every request. A fresh gate has no
// spacing and no limit: requests go out as they come, in their order.
//
//   Web::ProcessHostGate hostGate;   // in main(), before the picture pool
//   Web::HostGate::process()->setSpacing("img.alicdn.com", 200);
//   Web::HostGate::process()->setLimit("img.alicdn.com", 4);
#include <QHash>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace Web {

class HostGate final
{
public:
    HostGate() = default;
    ~HostGate() = default;
    HostGate(const HostGate &) = delete;
    HostGate &operator=(const HostGate &) = delete;

    // The process's gate; null when none was installed (then requests go out
    // unchecked). Held by a request until it ends, so a gate replaced
    // meanwhile stays valid for it.
    static std::shared_ptr<HostGate> process();
    static void install(std::shared_ptr<HostGate> gate);

    // Least time between the starts of two requests to one host (every host,
    // or one host over that); 0: none.
    void setSpacing(int ms);
    void setSpacing(const QString &host, int ms);
    // Most requests to one host in flight at once; 0: no limit.
    void setLimit(int n);
    void setLimit(const QString &host, int n);

    // Counts one request in flight until it goes (moved, never copied). An
    // empty pass means the request must not go out: Stop came while it waited.
    class Pass
    {
    public:
        Pass() = default;
        ~Pass() { release(); }
        Pass(Pass &&other) noexcept { *this = std::move(other); }
        Pass &operator=(Pass &&other) noexcept;
        explicit operator bool() const { return m_gate != nullptr; }
        void release();
        qint64 sentAtMs() const { return m_sentAt; }

    private:
        friend class HostGate;
        HostGate *m_gate = nullptr;
        QString m_host;
        int m_run = 0;
        qint64 m_sentAt = -1;
    };

    // Waits for the request's turn: a place under its host's limit (and
    // under its run's back-off, see beginRun), then the spacing since that
    // host's last request (the larger of the gate's, the run's and
    // `minSpacingMs`, a job's own politeness). `sleep` makes the spacing pause
    // (default: a wait that ends on `stop`). A request that had to wait and
    // saw `stop` meanwhile gets an empty pass; one that had nothing to wait
    // for always gets its pass.
    Pass enter(const QString &url, const std::atomic_bool *stop, int minSpacingMs = 0,
               const std::function<void(int)> &sleep = {}, int run = 0);

    // Requests to the host in flight now.
    int inFlight(const QString &host) const;

    // Back-off for runs that ask one host with several workers. While on,
    // every host starts at `maxInFlight` requests in flight and the gate's
    // spacing. A sign that it asks too fast (a restriction page, a 429 or
    // 503, a time-out) halves the requests allowed in flight (down to 1) and
    // doubles the spacing (0 becomes 250 ms, at most 8 s); every answer that
    // went well takes 250 ms off the spacing, and every `recoverAfter` of them
    // in a row give back one request. Signs of requests sent before the last
    // slow-down were sent at the old pace and count once, with it.
    // Off (the default) the gate neither slows down nor listens.
    enum class Sign { Answered, Restricted, Busy, TimedOut };
    struct BackOff {
        int maxInFlight = 1;
        int recoverAfter = 10;
        std::function<bool(const QString &host)> applies;   // null: every host
    };
    // Each run has a back-off of its own: the requests of its clients
    // (HttpClient::setGateRun) count, slow down and recover on their own
    // answers, whatever another run meets, and ending it leaves the others
    // as they are. `tell` hears its slow-downs ("…放慢…" lines). Gives the run's
    // number for its clients.
    int beginRun(const BackOff &backOff, std::function<void(const QString &)> tell = {});
    void endRun(int run);
    // The back-off of requests that belong to no run (run 0).
    void setBackOff(const BackOff &backOff);
    void clearBackOff();
    // What a request's end says of its host; ignored while its run's back-off
    // is off. `sentAtMs`: when the request went (its pass's); -1 unknown.
    void report(const QString &url, Sign sign, qint64 sentAtMs = -1, int run = 0);
    // Where run 0's slow-downs are told; one listener per job.
    int addListener(std::function<void(const QString &)> listener);
    void removeListener(int id);
    // The host's allowed requests in flight and spacing now for a run's
    // requests (0: none).
    int allowed(const QString &host, int run = 0) const;
    int spacing(const QString &host, int run = 0) const;

    // Waits `ms` in short steps, ending early when `stop` is up; false then.
    static bool pause(int ms, const std::atomic_bool *stop);

private:
    struct Host {
        qint64 last = -1;   // start of the last request (ms, steady clock)
        int inFlight = 0;
        QHash<int, int> runInFlight;   // of those, each run's
        int spacingMs = -1; // -1: the gate's
        int limit = -1;     // -1: the gate's
    };
    // A run's back-off at one host (-1: not slowed yet).
    struct Slow {
        int limit = -1;
        int spacingMs = -1;
        int successes = 0;
        qint64 slowedAt = -1;
    };
    struct Run {
        BackOff backOff;
        std::function<void(const QString &)> tell;
        QHash<QString, Slow> hosts;
    };
    void leave(const QString &host, int run);
    // The run's back-off when it applies to the host, else null.
    const Run *backingOff(const QString &host, int run) const;
    int limitOf(const QString &host, const Host &h, int run) const;
    int spacingOf(const QString &host, const Host &h, int run) const;
    bool blocked(const QString &host, int run) const;
    void tell(int run, const QString &line);

    QHash<int, Run> m_runs;   // 0: requests of no run
    int m_nextRun = 1;
    QHash<int, std::function<void(const QString &)>> m_listeners;
    int m_nextListener = 1;

    mutable QMutex m_mutex;
    QWaitCondition m_freed;
    QHash<QString, Host> m_hosts;   // key: host name, lower case
    int m_spacingMs = 0;
    int m_limit = 0;
};

// main()'s: a fresh gate is the process's while this lives.
class ProcessHostGate final
{
public:
    ProcessHostGate() : m_gate(std::make_shared<HostGate>()) { HostGate::install(m_gate); }
    ~ProcessHostGate() { HostGate::install(nullptr); }
    ProcessHostGate(const ProcessHostGate &) = delete;
    ProcessHostGate &operator=(const ProcessHostGate &) = delete;
    HostGate &gate() const { return *m_gate; }

private:
    std::shared_ptr<HostGate> m_gate;
};

} // namespace Web
