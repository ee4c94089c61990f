// The HTTP client against the fake marketplace over real loopback HTTP/TLS.
#include "support/FakeMarket.h"
#include "web/HttpClient.h"
#include "web/NetSettings.h"
#include "web/RequestProfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using Test::FakeMarket;
using Web::HttpClient;
using Web::HttpResult;

namespace {

// Wraps FakeMarket::html and replaces its content type with one that names the UTF-8 charset; the
// other fields stay as html set them, so callers can still add headers, delays or encodings to the
// copy returned.
FakeMarket::Response page(const QByteArray &body)
{
    FakeMarket::Response r = FakeMarket::html(body);
    r.contentType = "text/html; charset=utf-8";
    return r;
}

} // namespace

// Checks the request as the server saw it: the address's path and query arrive as the target, and
// the profile built from the same address and a raw cookie line supplies the referer, the agent
// and a text/html content type. The jar cookie for the host comes before the profile's own cookie
// pairs, joined by a semicolon and a space into a single header.
TEST(HttpClient, GetsRealHostNamesOverVerifiedTlsWithTheProfileHeaders)
{
    FakeMarket market;
    market.route("item.taobao.com", "/item.htm", page("<html>item</html>"));
    HttpClient http;
    http.setProfile(Web::Profiles::getPage("https://item.taobao.com/item.htm?id=7", "Cookie: hng=CN%7Czh-cn%7CCNY; a=1"));
    // A jar entry for the request's own host, added after the profile, so both cookie sources are
    // present when the request is built.
    http.addCookie("item.taobao.com", "jar=2");

    const HttpResult r = http.get("https://item.taobao.com/item.htm?id=7");
    ASSERT_TRUE(r.ok) << r.errorText.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "<html>item</html>");
    // last() of requests() is the most recent request the fake server received, here the one made
    // by the get above.
    const auto req = market.requests().last();
    EXPECT_TRUE(req.tls);
    EXPECT_EQ(req.target, "/item.htm?id=7");
    EXPECT_EQ(req.headers.value("referer"), "https://item.taobao.com/item.htm?id=7");
    EXPECT_EQ(req.headers.value("user-agent"), Web::Profiles::kAgentChrome);
    EXPECT_EQ(req.headers.value("content-type"), "text/html");
    // The profile's cookie line and the jar's cookies travel in one header.
    // (the test server percent-decodes header values)
    EXPECT_EQ(req.headers.value("cookie"), "jar=2; hng=CN|zh-cn|CNY; a=1");
}

// Two clients each keep their own jar. A cookie set with a leading-dot Domain by one host is sent
// by the first client to a sibling host and reported for a third. The second client never logged
// in, so it sends no cookie header at all rather than an empty one.
TEST(HttpClient, KeepsCookiesPerClient)
{
    FakeMarket market;
    FakeMarket::Response login = page("ok");
    // Only the name=value part of this Set-Cookie is expected back in later Cookie headers; Path
    // and Domain are not echoed.
    login.headers << qMakePair(QByteArray("Set-Cookie"), QByteArray("session=s3cr3t; Path=/; Domain=.taobao.com"));
    market.route("login.taobao.com", "/login", login);
    // An empty host makes the route answer for any host name, which is how a host without a route
    // of its own reaches /echo below.
    market.route("", "/echo", page("echo"));

    HttpClient first, second;
    ASSERT_TRUE(first.get("https://login.taobao.com/login").ok);
    ASSERT_TRUE(first.get("https://shop1.taobao.com/echo").ok);
    EXPECT_EQ(market.requests().last().headers.value("cookie"), "session=s3cr3t");
    EXPECT_EQ(first.cookiesFor("https://x.taobao.com/"), "session=s3cr3t");

    ASSERT_TRUE(second.get("https://shop1.taobao.com/echo").ok);
    EXPECT_FALSE(market.requests().last().headers.contains("cookie"));
    EXPECT_TRUE(second.cookiesFor("https://x.taobao.com/").isEmpty());
    // After clearCookies the whole jar reads as empty.
    first.clearCookies();
    EXPECT_TRUE(first.cookieJar().isEmpty());
}

// The redirect starts on plain http and moves to https on another domain. The result reports the
// last address as finalUrl and the body of the last response, while rawHeaders still holds the 302
// response's headers, so it gathers the headers of both hops.
TEST(HttpClient, FollowsRedirects)
{
    FakeMarket market;
    FakeMarket::Response moved = FakeMarket::html("", 302);
    moved.headers << qMakePair(QByteArray("Location"), QByteArray("https://detail.tmall.com/item.htm?id=9"));
    market.route("item.taobao.com", "/item.htm", moved);
    market.route("detail.tmall.com", "/item.htm", page("tmall"));
    HttpClient http;
    const HttpResult r = http.get("http://item.taobao.com/item.htm?id=9");
    ASSERT_TRUE(r.ok) << r.errorText.toStdString();
    EXPECT_EQ(r.body, "tmall");
    EXPECT_EQ(r.finalUrl, "https://detail.tmall.com/item.htm?id=9");
    EXPECT_TRUE(r.rawHeaders.contains("302"));
}

// An HTTP error status is a failure whose text is the response's status line. A connection that
// the server cuts partway through the body is a Socket failure, and its status stays at the 200
// already received. A refused connection gets its own text.
TEST(HttpClient, FailuresGiveTheirKindAndTheCauseInTheSellersWords)
{
    FakeMarket market;
    market.route("", "/missing", FakeMarket::html("gone", 404));
    market.route("", "/busy", FakeMarket::html("busy", 503));
    FakeMarket::Response dropped = page(QByteArray(50000, 'x'));
    // A 50000-byte body of which the server sends only the first 1000 bytes before dropping the
    // connection.
    dropped.dropAfterBytes = 1000;
    market.route("", "/drop", dropped);

    // Each case names the address, the expected failure kind, the exact error text and the status
    // the result reports.
    struct Case {
        const char *url;
        Web::ErrorKind kind;
        const char *error;
        int status;
    } cases[] = {
        {"https://www.taobao.com/missing", Web::ErrorKind::HttpStatus, "HTTP/1.1 404 Not Found", 404},
        {"http://www.taobao.com/busy", Web::ErrorKind::HttpStatus, "HTTP/1.1 503 Service Unavailable", 503},
        {"https://www.taobao.com/drop", Web::ErrorKind::Socket, "连接被网站中断。", 200},
    };
    for (const Case &c : cases) {
        HttpClient http;
        const HttpResult r = http.get(c.url);
        EXPECT_FALSE(r.ok) << c.url;
        EXPECT_EQ(r.kind, c.kind) << c.url;
        EXPECT_EQ(r.errorText, QString::fromUtf8(c.error)) << c.url;
        EXPECT_EQ(r.status, c.status) << c.url;
        // error().status carries the code only for HttpStatus failures: 404 and 503 here, but 0
        // for the dropped body even though its result status is 200.
        EXPECT_EQ(r.error().status, c.kind == Web::ErrorKind::HttpStatus ? c.status : 0) << c.url;
        EXPECT_FALSE(r.isTlsError()) << c.url;
    }
    HttpClient http;
    // Failing on status does not discard the response: the 404's body is still returned.
    EXPECT_EQ(http.get("https://www.taobao.com/missing").body, "gone");

    // Connect-to entries follow curl's host:port:address:port form. The empty host makes this one
    // apply to every host, so port-80 requests go to loopback port 1, where nothing is expected to
    // listen.
    Web::setNetSettings({QString(), {":80:127.0.0.1:1"}, QString()});
    // This client was made before setNetSettings, yet its next request already uses the new
    // routing.
    const HttpResult refused = http.get("http://www.taobao.com/");
    EXPECT_EQ(refused.kind, Web::ErrorKind::Socket);
    EXPECT_EQ(refused.errorText, QStringLiteral("网站拒绝了连接。"));
}

// A listener whose accept queue is full drops new connection requests, so a
// connect on loopback waits like one to a host that never answers.
TEST(HttpClient, AConnectTimeOutIsNotAReadTimeOut)
{
    // A listener on a loopback port chosen by the system: the zeroed address asks for port 0, and
    // getsockname then reads back the real port.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // A backlog of 0 keeps the accept queue as short as the system allows. Nothing ever calls
    // accept, so the queue stays full once it is filled.
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    const int port = ntohs(addr.sin_port);
    std::vector<int> fillers;
    // Three connects fill that queue. They are non-blocking so that a connect left hanging by the
    // full queue cannot stall the test, and their results are not checked.
    for (int i = 0; i < 3; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        fillers.push_back(fd);
    }
    // Gives the filler handshakes time to land in the queue before the client's own connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // Sends every port-80 connection to the listener, so the client's connect is the one left
    // waiting.
    Web::setNetSettings({QString(), {QStringLiteral(":80:127.0.0.1:%1").arg(port)}, QString()});
    HttpClient http;
    // Only the read time-out is set, yet the expected message reports one second for connecting,
    // so this value bounds the connect wait too. The kind must still be ConnectTimeout, not
    // ReadTimeout.
    http.setReadTimeout(1000);
    const HttpResult r = http.get("http://www.taobao.com/");
    // The fillers and the listener are closed only after get returns, which keeps the queue full
    // for the whole attempt.
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.kind, Web::ErrorKind::ConnectTimeout) << r.errorText.toStdString();
    EXPECT_EQ(r.errorText, QStringLiteral("连接网站超时：1 秒内没有连上。"));
}

// With TLS turned off, https addresses fail at once as a TLS error while plain http still works.
// With TLS on but the test CA left out, the handshake fails certificate verification, which is
// also reported as a TLS error.
TEST(HttpClient, UntrustedCertificateAndMissingTlsLayerAreTlsErrors)
{
    FakeMarket market;
    market.route("", "/", page("home"));
    HttpClient noTls;
    noTls.setTlsEnabled(false);
    const HttpResult missing = noTls.get("https://www.taobao.com/");
    EXPECT_EQ(missing.errorText, QStringLiteral("没有可用的安全连接(HTTPS)组件，无法打开 https 网址。"));
    EXPECT_TRUE(missing.isTlsError());
    // This plain http fetch is the single request the server records in this test, and the count
    // at the end relies on it.
    EXPECT_TRUE(noTls.get("http://www.taobao.com/").ok);

    // Routed to the test server but without trusting its CA: verification fails.
    Web::NetSettings untrusted = market.netSettings();
    untrusted.caFile.clear();
    Web::setNetSettings(untrusted);
    HttpClient http;
    const HttpResult r = http.get("https://www.taobao.com/");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorText, QStringLiteral("网站的安全证书有问题，无法建立安全连接(HTTPS)。"));
    EXPECT_TRUE(r.isTlsError());
    EXPECT_EQ(market.requests().size(), 1); // the handshake never reached a request
}

// The read time-out limits the wait between bytes, not the whole transfer. A reply that stays
// silent for 5 s fails as ReadTimeout, with the limit given in whole seconds. A body arriving in
// pieces 400 ms apart completes, even though it takes longer than 2 s in all.
TEST(HttpClient, ReadTimeOutIsAnInactivityLimit)
{
    FakeMarket market;
    FakeMarket::Response silent = page("late");
    silent.delayMs = 5000;
    market.route("", "/silent", silent);
    FakeMarket::Response trickle = page(QByteArray(8000, 'y'));
    trickle.chunkPauseMs = 400; // ~3.2 s in all, never 2 s without a byte
    market.route("", "/trickle", trickle);

    HttpClient http;
    http.setReadTimeout(2000);
    const HttpResult late = http.get("https://www.taobao.com/silent");
    EXPECT_EQ(late.kind, Web::ErrorKind::ReadTimeout);
    EXPECT_EQ(late.errorText, QStringLiteral("网站长时间没有回应：2 秒内没有收到数据。"));
    const HttpResult slow = http.get("https://www.taobao.com/trickle");
    EXPECT_TRUE(slow.ok) << slow.errorText.toStdString();
    EXPECT_EQ(slow.body.size(), 8000);
}

// The flag is already raised when get starts, so the request ends as stopped; the 5 s server delay
// keeps a real answer from arriving first.
TEST(HttpClient, AbortFlagEndsARequestInFlight)
{
    FakeMarket market;
    FakeMarket::Response silent = page("late");
    silent.delayMs = 5000;
    market.route("", "/silent", silent);
    std::atomic_bool stop{true};
    HttpClient http;
    http.setAbortFlag(&stop);
    EXPECT_EQ(http.get("https://www.taobao.com/silent").errorText, "已停止");
}

// The server takes the request and never answers. A second thread waits until hits() shows the
// server saw the request, then raises the flag. The client must notice the flag during the silent
// wait and return Stopped, rather than sit out the 30 s read time-out.
TEST(HttpClient, StopWhileTheServerIsSilentAbortsTheRequestAtOnce)
{
    FakeMarket market;
    FakeMarket::Response silent;
    silent.hang = true;
    market.route("", "/hang", silent);
    std::atomic_bool stop{false};
    HttpClient http;
    http.setAbortFlag(&stop);
    http.setReadTimeout(30000);   // without Stop: a read time-out after 30 s
    // Polls every 5 ms, so the flag goes up only once the request is in flight, which is the case
    // this test is about.
    std::thread stopper([&] {
        while (market.hits("www.taobao.com", "/hang") == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop = true;
    });
    const HttpResult r = http.get("https://www.taobao.com/hang");
    stopper.join();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.kind, Web::ErrorKind::Stopped);
    EXPECT_EQ(r.errorText, "已停止");

    // The same client works again once the flag is down.
    market.route("", "/next", page("<html>next</html>"));
    // Once the flag is lowered, nothing of the stop lingers in the client, and the same client
    // succeeds.
    stop = false;
    const HttpResult next = http.get("https://www.taobao.com/next");
    EXPECT_TRUE(next.ok) << next.errorText.toStdString();
}

// By default the client asks for compression and hands back the decoded body, leaving
// Content-Encoding visible in rawHeaders. Under the mobile description profile no Accept-Encoding
// header is sent. The response then has no Content-Encoding, so the fake server sent it plain, and
// the body is the same either way.
TEST(HttpClient, GzipIsUndoneAndOnlyAskedForWhenTheProfileSaysSo)
{
    FakeMarket market;
    FakeMarket::Response zipped = page(QByteArray(20000, 'z'));
    zipped.gzip = true;
    market.route("", "/desc", zipped);

    HttpClient http;
    HttpResult r = http.get("https://www.taobao.com/desc");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.body, QByteArray(20000, 'z'));
    EXPECT_TRUE(r.rawHeaders.contains("Content-Encoding: gzip"));

    http.setProfile(Web::Profiles::mobileDescription("https://item.taobao.com/item.htm?id=1"));
    r = http.get("https://www.taobao.com/desc");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.body, QByteArray(20000, 'z'));
    EXPECT_FALSE(market.requests().last().headers.contains("accept-encoding"));
    EXPECT_FALSE(r.rawHeaders.contains("Content-Encoding"));
}

namespace {

// The peak resident size of this process, in MiB.
qint64 peakMiB()
{
    // VmHWM in /proc/self/status is the peak resident size in kB, so it is divided by 1024; a line
    // "VmHWM:   204800 kB" gives 200. A missing file or line returns -1.
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return -1;
}

// Adds a Content-Encoding header to a page without touching the body, so the bytes passed in must
// already be in that encoding or be deliberately damaged.
FakeMarket::Response encoded(const QByteArray &coding, const QByteArray &body)
{
    FakeMarket::Response r = page(body);
    r.headers << qMakePair(QByteArray("Content-Encoding"), coding);
    return r;
}

// Compresses with zlib at level 6. A positive windowBits such as MAX_WBITS gives a zlib-wrapped
// stream; a negative one gives a raw deflate stream without header or checksum. The buffer is
// sized to deflateBound plus some slack, so one deflate call with Z_FINISH fits everything, and
// the buffer is then cut back to total_out.
QByteArray deflated(const QByteArray &data, int windowBits)
{
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

} // namespace

// Each case fetches one route as a page or as a picture under tightened transfer bounds. It checks
// the failure kind, the start of the error text and the body.
TEST(HttpClient, BodiesAreWholeBoundedAndInTime)
{
    FakeMarket market;
    const QByteArray text = QByteArray("<html>") + QByteArray(60000, 'p') + "</html>";
    const QByteArray gz = FakeMarket::gzip(text);
    QByteArray badCheck = gz;
    // A gzip trailer is four CRC bytes followed by four length bytes, so size - 6 is the third CRC
    // byte. XOR with 0x55 always changes that byte, which leaves the data intact but makes the
    // check fail.
    badCheck[badCheck.size() - 6] = char(badCheck[badCheck.size() - 6] ^ 0x55);   // CRC of the trailer
    // Two complete gzip streams back to back; the client must decode both and join them, not stop
    // after the first.
    QByteArray twoMembers = FakeMarket::gzip("<html>one") + FakeMarket::gzip(" two</html>");
    // The first half of a valid stream, so decoding runs out of input before the end.
    market.route("", "/cut", encoded("gzip", gz.left(gz.size() / 2)));
    market.route("", "/crc", encoded("gzip", badCheck));
    market.route("", "/members", encoded("gzip", twoMembers));
    // The deflate coding in both forms: zlib-wrapped here and raw in the next route, which is
    // fetched as a picture to cover the picture bounds as well.
    market.route("", "/zlib", encoded("deflate", deflated(text, MAX_WBITS)));
    market.route("", "/raw", encoded("deflate", deflated(text, -MAX_WBITS)));
    market.route("", "/br", encoded("br", "\x0b\x02\x80hello\x03"));
    market.route("", "/bomb", encoded("gzip", FakeMarket::gzipBomb(1024)));
    // 3 MiB of plain text: under the 4 MiB page limit, but over the 1 MiB picture limit.
    market.route("", "/big", page(QByteArray(3 << 20, 'b')));
    FakeMarket::Response trickle = page(QByteArray(6000, 't'));
    // With 100 bytes every 400 ms the rate stays under the 1024 B/s floor, so the low-speed check
    // fails the transfer after its 1 s window.
    trickle.chunkPauseMs = 400;
    trickle.trickleBytes = 100;   // 250 bytes a second
    market.route("", "/trickle", trickle);
    FakeMarket::Response steady = page(QByteArray(60000, 's'));
    // 60000 bytes in 4000-byte pieces makes 15 pieces, and 15 pauses of 300 ms make 4.5 s, which
    // is over the 3 s page total.
    steady.chunkPauseMs = 300;
    steady.trickleBytes = 4000;   // fast enough, but 4.5 s in all
    market.route("", "/steady", steady);

    Web::NetSettings net = market.netSettings();
    // As the expected messages confirm, the four numbers are the total seconds, the most bytes
    // after decoding, the low-speed floor in bytes a second, and the seconds that floor may last.
    // Pages get 3 s and 4 MiB; pictures get 60 s and 1 MiB.
    net.pages = {3, 4LL << 20, 1024, 1};
    net.pictures = {60, 1LL << 20, 1024, 1};
    Web::setNetSettings(net);

    struct Case {
        const char *path;
        bool picture;
        Web::ErrorKind kind;
        const char *error;   // start of the error text; empty when the fetch is good
        QByteArray body;
    } cases[] = {
        {"/cut", false, Web::ErrorKind::Damaged, "数据不完整", {}},
        {"/crc", false, Web::ErrorKind::Damaged, "数据已损坏", {}},
        {"/br", false, Web::ErrorKind::Damaged, "数据无法解码", {}},
        {"/members", false, Web::ErrorKind::None, "", "<html>one two</html>"},
        {"/zlib", false, Web::ErrorKind::None, "", text},
        {"/raw", true, Web::ErrorKind::None, "", text},
        {"/bomb", false, Web::ErrorKind::TooLarge, "数据过大：解压后超过 4 MB", {}},
        {"/big", false, Web::ErrorKind::None, "", QByteArray(3 << 20, 'b')},
        {"/big", true, Web::ErrorKind::TooLarge, "数据过大：解压后超过 1 MB", {}},
        {"/trickle", false, Web::ErrorKind::Timeout, "下载过慢：1 秒内平均每秒不足 1024 字节", {}},
        {"/steady", false, Web::ErrorKind::Timeout, "下载超时：3 秒内未完成", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.picture ? " as a picture" : " as a page"));
        HttpClient http;
        // picture switches the client from the page bounds to the picture bounds, which is why
        // /big passes as a page and fails as a picture.
        http.profile().picture = c.picture;
        const HttpResult r = http.get(QStringLiteral("https://www.taobao.com") + QLatin1String(c.path));
        // A fetch counts as ok exactly when no failure kind is set.
        EXPECT_EQ(r.ok, c.kind == Web::ErrorKind::None) << r.errorText.toStdString();
        EXPECT_EQ(r.kind, c.kind);
        // Only the start of the error text is fixed, since the messages go on after it.
        if (*c.error)
            EXPECT_TRUE(r.errorText.startsWith(QString::fromUtf8(c.error))) << r.errorText.toStdString();
        else
            EXPECT_TRUE(r.errorText.isEmpty()) << r.errorText.toStdString();
        // Every failing case expects an empty body: unlike an HTTP error status, a damaged,
        // oversized or slow transfer keeps none of what arrived.
        EXPECT_EQ(r.body, c.body);
    }
    // 1 GiB behind the bomb; only the limit was ever held.
    EXPECT_LT(peakMiB(), 300);
}

// A multipart post sends a plain field and a file part with its name and type, and the text value
// travels as UTF-8. The fake server's parts hold the file at index 0 and the field at index 1, the
// reverse of the order passed here. postForm sends its body exactly as given.
TEST(HttpClient, PostsMultipartAndForms)
{
    FakeMarket market;
    market.route("", "/upload", page("stored"));
    HttpClient http;
    // Each part lists name, data, file name and content type.
    const HttpResult r = http.postMultipart("https://upload.taobao.com/upload",
                                            {{"name", "值", {}, {}}, {"file", QByteArray("\x89PNG", 4), "a.png", "image/png"}});
    ASSERT_TRUE(r.ok) << r.errorText.toStdString();
    const auto req = market.requests().last();
    EXPECT_EQ(req.method, "POST");
    EXPECT_TRUE(req.headers.value("content-type").startsWith("multipart/form-data; boundary="));
    ASSERT_EQ(req.parts.size(), 2);
    EXPECT_EQ(req.parts[1].name, "name");
    EXPECT_EQ(req.parts[1].data, QString("值").toUtf8());
    EXPECT_EQ(req.parts[0].fileName, "a.png");
    EXPECT_EQ(req.parts[0].contentType, "image/png");
    EXPECT_EQ(req.parts[0].data, QByteArray("\x89PNG", 4));

    ASSERT_TRUE(http.postForm("https://upload.taobao.com/upload", "a=1&b=2").ok);
    EXPECT_EQ(market.requests().last().body, "a=1&b=2");
}

// Only what a request line cannot carry is escaped: non-ASCII text becomes percent-encoded UTF-8
// (连 becomes %E8%BF%9E) and the space becomes %20. Escapes already present stay as they are, and
// blanks around the address are trimmed.
TEST(HttpClient, RequestAddressEncodesOnlyWhatARequestLineCannotHold)
{
    EXPECT_EQ(Web::requestAddress("https://s.taobao.com/search?q=连衣裙 红&s=44"),
              "https://s.taobao.com/search?q=%E8%BF%9E%E8%A1%A3%E8%A3%99%20%E7%BA%A2&s=44");
    EXPECT_EQ(Web::requestAddress(" http://a.com/x?q=%E4%B8%AD&t=1 "), "http://a.com/x?q=%E4%B8%AD&t=1");
}

// Values are hidden, but names and attributes are kept. In Set-Cookie, matched in either letter
// case, only the first pair's value goes, so Path and HttpOnly stay; in Cookie, every pair's value
// goes. In bare cookie text, a piece without '=' is replaced whole.
TEST(HttpClient, RedactsCookieValuesInHeadersAndCookieTexts)
{
    const QByteArray raw = "HTTP/1.1 200 OK\r\nSet-Cookie: cna=abc123; Path=/; HttpOnly\r\nset-cookie: t=zz\r\n"
                           "Cookie: a=1; b=2\r\nContent-Type: text/html\r\n\r\n";
    const QByteArray red = Web::redactHeaders(raw);
    EXPECT_EQ(red, "HTTP/1.1 200 OK\r\nSet-Cookie: cna=<redacted>; Path=/; HttpOnly\r\nset-cookie: t=<redacted>\r\n"
                   "Cookie: a=<redacted>; b=<redacted>\r\nContent-Type: text/html\r\n\r\n");
    EXPECT_EQ(Web::redactCookieText("_tb_token_=e3; cookie2=1f; x"), "_tb_token_=<redacted>; cookie2=<redacted>; <redacted>");
}

// A field is hidden when its name contains password, pwd or passwd with anything before or after,
// as TPL_password and passwd2 show, and its value runs to the next &, ; or blank. A value that
// merely reads password, under another name, is left alone, and empty text stays empty.
TEST(HttpClient, RedactsPasswordFieldsOfAddressesAndForms)
{
    const struct {
        const char *text;
        const char *redacted;
    } cases[] = {
        {"https://login.1688.com/x?loginId=a&TPL_password=s3cr%26t&x=1",
         "https://login.1688.com/x?loginId=a&TPL_password=<redacted>&x=1"},
        {"password=abc;pwd=1 passwd2=q", "password=<redacted>;pwd=<redacted> passwd2=<redacted>"},
        {"https://a.com/?q=password&user=b", "https://a.com/?q=password&user=b"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Web::redactPasswordFields(QString::fromUtf8(c.text)), QString::fromUtf8(c.redacted)) << c.text;
}

// Settings come only from the [Net] section, and the ConnectTo list splits on semicolons and drops
// blank entries. When the two environment variables are set, they replace the file's connect-to
// list and CA file.
TEST(NetSettings, ReadFromTheIniFileWithTheEnvironmentWinning)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("qzConfig.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Other]\nConnectTo=wrong\n[Net]\nProxy=http://127.0.0.1:3128\nConnectTo=:443:127.0.0.1:8443; ;:80:127.0.0.1:8080\n"
            "CAFile=/tmp/ca.pem\n");
    f.close();

    // Cleared first, so the machine's own environment cannot affect the file-only reading.
    qunsetenv("KARVELO_CONNECT_TO");
    qunsetenv("KARVELO_CA_FILE");
    Web::NetSettings s = Web::loadNetSettings(ini);
    EXPECT_EQ(s.proxy, "http://127.0.0.1:3128");
    EXPECT_EQ(s.connectTo, QStringList({":443:127.0.0.1:8443", ":80:127.0.0.1:8080"}));
    EXPECT_EQ(s.caFile, "/tmp/ca.pem");

    qputenv("KARVELO_CONNECT_TO", "item.taobao.com:443:10.0.0.2:443");
    qputenv("KARVELO_CA_FILE", "/etc/mirror.pem");
    s = Web::loadNetSettings(ini);
    // Cleared right after loading and before any assertion, so later tests never see these values.
    qunsetenv("KARVELO_CONNECT_TO");
    qunsetenv("KARVELO_CA_FILE");
    EXPECT_EQ(s.connectTo, QStringList({"item.taobao.com:443:10.0.0.2:443"}));
    EXPECT_EQ(s.caFile, "/etc/mirror.pem");
}

// The bundle is the system's certificates with the extra CA file appended at the end; more than
// one certificate shows the system ones are there. A CA file that cannot be read gives an empty
// bundle, not the system bundle alone.
TEST(NetSettings, ExtraCaIsAddedToTheSystemBundleNotInPlaceOfIt)
{
    FakeMarket market;
    const QByteArray bundle = Web::caBundleWithExtra(market.caFile());
    QFile ca(market.caFile());
    ASSERT_TRUE(ca.open(QIODevice::ReadOnly));
    EXPECT_TRUE(bundle.endsWith(ca.readAll()));
    EXPECT_GT(bundle.count("BEGIN CERTIFICATE"), 1);
    EXPECT_TRUE(Web::caBundleWithExtra("/no/such/file.pem").isEmpty());
}

// caBundleFileWithExtra writes that bundle to a file that group and others cannot write, and
// returns the same path on a second call. An unreadable CA gives an empty path.
TEST(NetSettings, TheBundleFileIsWrittenOnceAndAgainOnlyWhenItWent)
{
    FakeMarket market;
    const QString path = Web::caBundleFileWithExtra(market.caFile());
    ASSERT_FALSE(path.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), Web::caBundleWithExtra(market.caFile()));
    file.close();
    EXPECT_EQ(file.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther), 0);
    EXPECT_EQ(Web::caBundleFileWithExtra(market.caFile()), path);

    // Someone cleaned the temporary folder: the next request still trusts the CA.
    ASSERT_TRUE(QFile::remove(path));
    // This client never calls caBundleFileWithExtra itself, so the request's success, and the file
    // existing afterwards, show that the file is written again when it is missing.
    HttpClient http;
    market.route("item.taobao.com", "/again", page("again"));
    const HttpResult r = http.get("https://item.taobao.com/again");
    EXPECT_TRUE(r.ok) << r.errorText.toStdString();
    EXPECT_TRUE(QFile::exists(Web::caBundleFileWithExtra(market.caFile())));
    EXPECT_TRUE(Web::caBundleFileWithExtra("/no/such/file.pem").isEmpty());
}

TEST(NetSettings, RequestsStartingTogetherAllGetABundleFileThatStays)
{
    // Workers start their first requests at once; none may be handed a file
    // that another one's bundle replaced (curl then cannot load the CAs).
    FakeMarket market;
    // Twenty rounds each delete the file first, so every round exercises the first write with
    // eight threads racing for it.
    for (int round = 0; round < 20; ++round) {
        QFile::remove(Web::caBundleFileWithExtra(market.caFile()));
        std::atomic_bool go{false};
        std::vector<QString> names(8);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < names.size(); ++i)
            threads.emplace_back([&, i] {
                // Each thread spins until go is set, so all eight call at nearly the same moment.
                while (!go)
                    std::this_thread::yield();
                names[i] = Web::caBundleFileWithExtra(market.caFile());
            });
        go = true;
        for (std::thread &t : threads)
            t.join();
        // Checked only after every thread is done, so a file that a later writer removed or
        // replaced in between shows up as missing.
        for (const QString &name : names)
            ASSERT_TRUE(QFile::exists(name)) << "round " << round << ": " << name.toStdString();
    }
}

// Without a file the defaults hold: pages get 120 s and 32 MiB; pictures get 30 MiB and a floor of
// 1024 B/s over 30 s. In the file, MB values are scaled to bytes, and a value that is not a
// number, or is negative, leaves the default.
TEST(NetSettings, TransferBoundsFromTheIniFileWithSaneDefaults)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("qzConfig.ini");
    Web::NetSettings s = Web::loadNetSettings(ini);   // no file
    EXPECT_EQ(s.pages.totalSec, 120);
    EXPECT_EQ(s.pages.maxBytes, 32LL << 20);
    EXPECT_EQ(s.pictures.maxBytes, 30LL << 20);
    EXPECT_EQ(s.pictures.lowSpeedBytesPerSec, 1024);
    EXPECT_EQ(s.pictures.lowSpeedSec, 30);

    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // PageTimeoutSec touches only pages, so pictures keep their total of 300 s; PictureMaxMB=2
    // becomes 2 MiB.
    f.write("[Net]\nPageTimeoutSec=5\nPictureMaxMB=2\nLowSpeedBytesPerSec=10\nLowSpeedSec=-3\nPageMaxMB=lots\n");
    f.close();
    s = Web::loadNetSettings(ini);
    EXPECT_EQ(s.pages.totalSec, 5);
    EXPECT_EQ(s.pictures.totalSec, 300);
    EXPECT_EQ(s.pictures.maxBytes, 2LL << 20);
    EXPECT_EQ(s.pages.maxBytes, 32LL << 20);    // not a number: the default
    EXPECT_EQ(s.pages.lowSpeedBytesPerSec, 10);
    EXPECT_EQ(s.pictures.lowSpeedSec, 30);      // a bound is never switched off
}
