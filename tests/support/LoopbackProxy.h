#pragma once
// A proxy on 127.0.0.1 (random port) in front of a FakeMarket, for code that
// reaches the marketplace through the program's proxy setting (the browser
// engine, which has no routing table of its own, and the HTTP clients alike):
//
//   Test::FakeMarket market;
//   Test::LoopbackProxy proxy(market);
//   Web::NetSettings net;               // only the proxy and the CA
//   net.proxy = proxy.httpUrl();        // or proxy.socksUrl()
//   net.caFile = market.caFile();
//   Web::setNetSettings(net);
//
// One port speaks both HTTP (CONNECT tunnels, and absolute-form requests for
// http:// addresses) and SOCKS5 (CONNECT, host names). Port 443 goes to the
// market's TLS port, port 80 to its plain one. Only the host names the test
// certificate covers (plus `extraHosts`) are forwarded; any other destination
// is refused and listed, so nothing leaves the machine.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Test {

class FakeMarket;

class LoopbackProxy
{
public:
    explicit LoopbackProxy(const FakeMarket &market, const QStringList &extraHosts = {});
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy &) = delete;
    LoopbackProxy &operator=(const LoopbackProxy &) = delete;

    int port() const { return m_port; }
    QString httpUrl() const;    // "http://127.0.0.1:PORT"
    QString socksUrl() const;   // "socks5://127.0.0.1:PORT"

    // Destinations forwarded ("CONNECT host:443", "SOCKS host:443",
    // "GET http://host/path") and refused (same form), in order.
    QStringList forwarded() const;
    // "407 CONNECT host:443" when the credentials were missing, with
    // " (wrong credentials)" when they were wrong.
    QStringList refused() const;

    // From now on HTTP requests must carry these (Basic) credentials and SOCKS5
    // is refused (the browser engine offers no SOCKS5 password).
    void requireCredentials(const QString &user, const QString &password);
    bool allows(const QString &host) const;

private:
    void acceptLoop();
    void serve(int client);
    void serveHttp(int client);
    void serveSocks(int client);
    int upstream(const QString &host, int port, const QString &what);

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    int m_httpPort = 0;
    int m_httpsPort = 0;
    QStringList m_extraHosts;
    std::atomic_bool m_stopping{false};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_workers;
    std::vector<int> m_open;   // sockets to shut down when stopping
    QStringList m_forwarded;
    QStringList m_refused;
    QByteArray m_credentials;   // "Basic ..." expected in Proxy-Authorization; empty: none
};

} // namespace Test
