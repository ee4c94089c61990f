/*
 * Runs a proxy on a random loopback port that forwards only allowed host names to a FakeMarket's
 * plain or TLS port. An accept thread polls the listening socket and a wake pipe and hands each
 * connection to its own worker thread, where a peeked first byte picks SOCKS5 or HTTP. Both paths
 * call upstream(), which checks host and port, opens a loopback socket to the market and records
 * the destination as forwarded or refused; pipe() then copies bytes both ways. m_mutex guards the
 * lists, the credentials, the workers and m_open, the sockets the destructor shuts down so blocked
 * workers return and can be joined.
 */
#include "LoopbackProxy.h"

#include "FakeMarket.h"
#include "TestCa.h"

#include <QUrl>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstring>

namespace Test {

namespace {

// Loops because send may write only part of the buffer; MSG_NOSIGNAL makes writing to a closed
// peer return an error instead of raising SIGPIPE, and a zero or negative count returns false with
// an unknown amount already sent.
bool sendAll(int fd, const char *data, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

bool sendAll(int fd, const QByteArray &data)
{
    return sendAll(fd, data.constData(), size_t(data.size()));
}

// Reads exactly n bytes across partial receives; an orderly close or an error before n bytes
// returns false with out partly filled.
bool readExact(int fd, char *out, size_t n)
{
    while (n > 0) {
        const ssize_t r = ::recv(fd, out, n, 0);
        if (r <= 0)
            return false;
        out += r;
        n -= size_t(r);
    }
    return true;
}

// Copies both ways until both sides have finished sending.
void pipe(int a, int b)
{
    bool aOpen = true, bOpen = true;
    char buf[16384];
    while (aOpen || bOpen) {
        // A finished side is left out (a negative descriptor): it would
        // report POLLHUP for ever.
        pollfd fds[2] = {{aOpen ? a : -1, POLLIN, 0}, {bOpen ? b : -1, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            return;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR are taken too, so a closed side gets a recv that returns 0 or an
            // error instead of being skipped.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const int from = i == 0 ? a : b;
            const int to = i == 0 ? b : a;
            const ssize_t r = ::recv(from, buf, sizeof buf, 0);
            // A receive error ends both directions at once, without half-closing either.
            if (r < 0)
                return;
            // End of input from one side, or a failed write to the other, half-closes the other's
            // sending direction so it sees end of stream while the reverse direction keeps
            // flowing; the loop ends once both sides are marked finished.
            if (r == 0 || !sendAll(to, buf, size_t(r))) {
                ::shutdown(to, SHUT_WR);
                (i == 0 ? aOpen : bOpen) = false;
            }
        }
    }
}

// A "*." pattern matches by suffix including the dot, so "*.jd.com" matches "item.jd.com" but not
// "jd.com"; any other pattern must equal the host exactly.
bool hostMatches(const QString &host, const QString &pattern)
{
    if (pattern.startsWith(QLatin1String("*.")))
        return host.endsWith(pattern.mid(1));
    return host == pattern;
}

} // namespace

LoopbackProxy::LoopbackProxy(const FakeMarket &market, const QStringList &extraHosts)
    : m_httpPort(market.httpPort()), m_httpsPort(market.httpsPort()), m_extraHosts(extraHosts)
{
    // Binding to port 0 lets the system pick a free loopback port, which getsockname reads back
    // into m_port.
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::listen(m_listen, 64);
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // The wake pipe lets the destructor interrupt the accept thread's unbounded poll; if it cannot
    // be made, both ends are -1, which poll skips.
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

// Order matters: the accept thread is stopped and joined first so m_workers no longer grows, then
// every open client and upstream socket is shut down so workers blocked in recv or poll return,
// then the workers are joined and descriptors closed.
LoopbackProxy::~LoopbackProxy()
{
    m_stopping = true;
    if (m_wake[1] >= 0)
        (void)!::write(m_wake[1], "x", 1);
    m_acceptThread.join();
    {
        std::lock_guard lock(m_mutex);
        for (int fd : m_open)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread &t : m_workers)
        t.join();
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

QString LoopbackProxy::httpUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString LoopbackProxy::socksUrl() const
{
    return QStringLiteral("socks5://127.0.0.1:%1").arg(m_port);
}

QStringList LoopbackProxy::forwarded() const
{
    std::lock_guard lock(m_mutex);
    return m_forwarded;
}

QStringList LoopbackProxy::refused() const
{
    std::lock_guard lock(m_mutex);
    return m_refused;
}

void LoopbackProxy::requireCredentials(const QString &user, const QString &password)
{
    std::lock_guard lock(m_mutex);
    // Stored as the whole header value, e.g. user "u" and password "p" give "Basic " plus base64
    // of "u:p", so serveHttp compares the received value byte for byte.
    m_credentials = "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

bool LoopbackProxy::allows(const QString &host) const
{
    // The host is lower-cased; the allowed names are those testCertHosts() returns plus
    // m_extraHosts, compared as given.
    const QString h = host.toLower();
    for (const QString &p : testCertHosts() + m_extraHosts)
        if (hostMatches(h, p))
            return true;
    return false;
}

void LoopbackProxy::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // A poll error, m_stopping, or a readable wake pipe ends the loop; a failed accept is
        // skipped.
        if (::poll(fds, 2, -1) < 0 || m_stopping || (fds[1].revents & POLLIN))
            return;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // m_open is shared with workers that erase their sockets when done, so it changes only
        // under the lock.
        std::lock_guard lock(m_mutex);
        m_open.push_back(client);
        m_workers.emplace_back([this, client] { serve(client); });
    }
}

void LoopbackProxy::serve(int client)
{
    // The byte is peeked, not consumed, so the chosen handler reads the request from its start;
    // SOCKS5 greetings begin with version byte 0x05. A connection closed before any byte is simply
    // closed.
    char first = 0;
    if (::recv(client, &first, 1, MSG_PEEK) == 1) {
        if (first == 0x05)
            serveSocks(client);
        else
            serveHttp(client);
    }
    // The socket leaves m_open before it is closed, so the destructor never shuts down a
    // descriptor number already reused.
    std::lock_guard lock(m_mutex);
    std::erase(m_open, client);
    ::close(client);
}

// A socket to the market for an allowed host, or -1 (the refusal is listed).
int LoopbackProxy::upstream(const QString &host, int port, const QString &what)
{
    // Only ports 443 and 80 map to the market; any other port gives 0 and is refused, as are all
    // requests while stopping and any failed connect.
    const int target = port == 443 ? m_httpsPort : port == 80 ? m_httpPort : 0;
    if (m_stopping || !allows(host) || target == 0) {
        std::lock_guard lock(m_mutex);
        m_refused << what;
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(quint16(target));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        std::lock_guard lock(m_mutex);
        m_refused << what;
        return -1;
    }
    // The upstream socket goes into m_open so the destructor can shut it down and unblock pipe().
    std::lock_guard lock(m_mutex);
    m_forwarded << what;
    m_open.push_back(fd);
    return fd;
}

void LoopbackProxy::serveHttp(int client)
{
    QByteArray head;
    QByteArray rest;
    QList<QByteArray> lines;
    QList<QByteArray> requestLine;
    QByteArray method;
    // Requests refused for their credentials keep the connection open, as
    // real proxies do: the next one on it may carry them.
    for (;;) {
        char buf[4096];
        qsizetype end = -1;
        // Reads until the blank line ending the head; bytes after it, the start of a body or of
        // tunnelled data, are kept in rest. A head grown past 65536 bytes or a closed connection
        // ends the worker.
        while ((end = head.indexOf("\r\n\r\n")) < 0) {
            const ssize_t r = ::recv(client, buf, sizeof buf, 0);
            if (r <= 0 || head.size() > 65536)
                return;
            head.append(buf, r);
        }
        rest = head.mid(end + 4);
        lines = head.left(end).split('\n');
        for (QByteArray &l : lines)
            l = l.trimmed();
        // The request line must split into exactly three space-separated parts (method, target,
        // version); anything else drops the connection.
        requestLine = lines.value(0).split(' ');
        if (requestLine.size() != 3)
            return;
        method = requestLine[0];
        QByteArray expected, given;
        {
            std::lock_guard lock(m_mutex);
            expected = m_credentials;
        }
        // The header name is matched case-insensitively, and the last Proxy-Authorization line
        // wins.
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (lines[i].toLower().startsWith("proxy-authorization:"))
                given = lines[i].mid(lines[i].indexOf(':') + 1).trimmed();
        // No credentials required, or an exact match, leaves the loop with method, requestLine,
        // lines and rest of the accepted request.
        if (expected.isEmpty() || given == expected)
            break;
        {
            std::lock_guard lock(m_mutex);
            m_refused << QString::fromLatin1("407 " + method + ' ' + requestLine[1] + (given.isEmpty() ? "" : " (wrong credentials)"));
        }
        if (!sendAll(client, QByteArray("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"loopback\"\r\n"
                                        "Content-Length: 0\r\n\r\n")))
            return;
        head = rest;   // a body of a refused request is not expected (CONNECT, GET)
    }
    int up = -1;
    if (method == "CONNECT") {
        const QString authority = QString::fromLatin1(requestLine[1]);
        // The port follows the last colon, so "item.taobao.com:443" gives host and 443; with no
        // colon the whole authority becomes both host and port text, the port parses as 0 and is
        // refused.
        const int colon = int(authority.lastIndexOf(u':'));
        up = upstream(authority.left(colon), authority.mid(colon + 1).toInt(), QStringLiteral("CONNECT ") + authority);
        if (up < 0) {
            sendAll(client, QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
            return;
        }
        sendAll(client, QByteArray("HTTP/1.1 200 Connection established\r\n\r\n"));
        // Bytes the client sent after the CONNECT head, such as an early TLS hello, are passed on
        // before piping.
        sendAll(up, rest);
    } else {
        // A plain http:// address in absolute form: one request per
        // connection, so every request line passes here.
        const QUrl url(QString::fromLatin1(requestLine[1]));
        // url.port(80) supplies 80 when the address carries no port.
        up = upstream(url.host(), url.port(80), QString::fromLatin1(method + ' ' + requestLine[1]));
        if (up < 0) {
            sendAll(client, QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
            return;
        }
        QByteArray out = method + ' ' + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + ' ' + requestLine[2] + "\r\n";
        if (url.path().isEmpty())
            out = method + " /" + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + ' ' + requestLine[2] + "\r\n";
        // Proxy and connection-control headers are dropped and Connection: close is added, so the
        // market closes after one answer and pipe() then ends.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray name = lines[i].left(lines[i].indexOf(':')).trimmed().toLower();
            if (name == "proxy-connection" || name == "proxy-authorization" || name == "connection" || name == "keep-alive")
                continue;
            out += lines[i] + "\r\n";
        }
        out += "Connection: close\r\n\r\n";
        sendAll(up, out + rest);
    }
    // pipe() returns once both directions are finished; the upstream socket leaves m_open before
    // it is closed.
    pipe(client, up);
    std::lock_guard lock(m_mutex);
    std::erase(m_open, up);
    ::close(up);
}

void LoopbackProxy::serveSocks(int client)
{
    // The greeting is version and method count, then that many method bytes; only method 0 (no
    // authentication) is accepted, and only while no credentials are required, otherwise the reply
    // is 0xFF, no acceptable method.
    unsigned char greeting[2];
    if (!readExact(client, reinterpret_cast<char *>(greeting), 2))
        return;
    QByteArray methods(greeting[1], Qt::Uninitialized);
    bool passwordless = false;
    {
        std::lock_guard lock(m_mutex);
        passwordless = m_credentials.isEmpty();
    }
    if (!readExact(client, methods.data(), size_t(methods.size())) || !methods.contains('\0') || !passwordless) {
        sendAll(client, QByteArray("\x05\xff", 2));
        return;
    }
    sendAll(client, QByteArray("\x05\x00", 2));
    unsigned char req[4];
    // The request header is version, command, reserved and address type; type 3 is a
    // length-prefixed host name, type 1 an IPv4 address, and any other type drops the connection.
    if (!readExact(client, reinterpret_cast<char *>(req), 4))
        return;
    QString host;
    if (req[3] == 0x03) {
        unsigned char len = 0;
        QByteArray name;
        if (!readExact(client, reinterpret_cast<char *>(&len), 1))
            return;
        name.resize(len);
        if (!readExact(client, name.data(), len))
            return;
        host = QString::fromLatin1(name);
    } else if (req[3] == 0x01) {
        unsigned char ip[4];
        if (!readExact(client, reinterpret_cast<char *>(ip), 4))
            return;
        host = QStringLiteral("%1.%2.%3.%4").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]);
    } else {
        return;
    }
    unsigned char portBytes[2];
    if (!readExact(client, reinterpret_cast<char *>(portBytes), 2))
        return;
    // The port is big-endian, e.g. bytes 0x01 0xBB give 443.
    const int port = portBytes[0] << 8 | portBytes[1];
    // Every reply carries an all-zero IPv4 bound address and port, which clients of a CONNECT do
    // not use.
    static const QByteArray boundAny("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
    // Only command 1 (CONNECT) is served; other commands get reply 7, command not supported, and a
    // refusal by upstream() gets reply 2, not allowed by ruleset.
    if (req[1] != 0x01) {
        sendAll(client, QByteArray("\x05\x07", 2) + boundAny);
        return;
    }
    const int up = upstream(host, port, QStringLiteral("SOCKS %1:%2").arg(host).arg(port));
    if (up < 0) {
        sendAll(client, QByteArray("\x05\x02", 2) + boundAny);
        return;
    }
    sendAll(client, QByteArray("\x05\x00", 2) + boundAny);
    pipe(client, up);
    std::lock_guard lock(m_mutex);
    std::erase(m_open, up);
    ::close(up);
}

} // namespace Test
