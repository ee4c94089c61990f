#include "FakeMarket.h"

#include "TestCa.h"
#include "web/HttpClient.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <httplib.h>
#include <zlib.h>
#include <limits>

namespace Test {

namespace {

// Routes are stored under lower-cased host, a newline and the path; an empty host gives a key that
// matches requests from any host.
QString key(const QString &host, const QString &path)
{
    return host.toLower() + QLatin1Char('\n') + path;
}

QString fromStd(const std::string &s)
{
    // The explicit length keeps every byte of the std::string, embedded NULs included.
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

FakeMarket::FakeMarket()
{
    // The HTTPS server uses the test CA's server certificate and key files.
    const TestCa &ca = testCa();
    m_http = std::make_unique<httplib::Server>();
    m_https = std::make_unique<httplib::SSLServer>(ca.serverCertFile.toLocal8Bit().constData(),
                                                   ca.serverKeyFile.toLocal8Bit().constData());
    // Both servers get the same catch-all handler for GET and POST; tls tells handle which server
    // received the request.
    auto setUp = [this](httplib::Server &srv, bool tls) {
        auto h = [this, tls](const httplib::Request &req, httplib::Response &res) { handle(req, res, tls); };
        srv.Get(".*", h);
        srv.Post(".*", h);
        srv.set_keep_alive_max_count(100000);
        // An idle kept-alive connection holds a server thread until this
        // passes, and stopping the server waits for it.
        srv.set_keep_alive_timeout(1);
        // Several workers each keep a connection to every host they ask: the
        // default pool (8) would make the later ones wait for an idle one to end.
        srv.new_task_queue = [] { return new httplib::ThreadPool(32); };
        // Request bodies up to 64 MiB are accepted.
        srv.set_payload_max_length(64 * 1024 * 1024);
        // Headers and body go out as two writes: without this every answer
        // waits for the client's delayed acknowledgement (40 ms).
        srv.set_tcp_nodelay(true);
    };
    setUp(*m_http, false);
    setUp(*m_https, true);
    // Each server takes a free port on loopback only, kept for netSettings.
    m_httpPort = m_http->bind_to_any_port("127.0.0.1");
    m_httpsPort = m_https->bind_to_any_port("127.0.0.1");
    m_httpThread = std::thread([this] { m_http->listen_after_bind(); });
    m_httpsThread = std::thread([this] { m_https->listen_after_bind(); });
    // stop() does nothing to a server that is not running yet.
    while (!m_http->is_running() || !m_https->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // The settings in force before are kept so the destructor can put them back.
    m_saved = Web::netSettings();
    Web::setNetSettings(netSettings());
}

FakeMarket::~FakeMarket()
{
    // Setting m_stopping first ends any pause in progress, so stop() and the joins do not wait out
    // scripted delays or hangs.
    m_stopping = true;
    m_http->stop();
    m_https->stop();
    m_httpThread.join();
    m_httpsThread.join();
    // Restoring comes last, once no handler can run.
    Web::setNetSettings(m_saved);
}

QString FakeMarket::caFile() const
{
    return testCa().caCertFile;
}

Web::NetSettings FakeMarket::netSettings() const
{
    Web::NetSettings s;
    // Ports 80 and 443 are paired with the two local ports, so requests to real host names end up
    // at these servers; the CA file lets clients accept the test certificate.
    s.connectTo << QStringLiteral(":80:127.0.0.1:%1").arg(m_httpPort) << QStringLiteral(":443:127.0.0.1:%1").arg(m_httpsPort);
    s.caFile = caFile();
    return s;
}

QProcessEnvironment FakeMarket::childEnvironment() const
{
    // For child processes: the system environment with the proxy variable removed, the same
    // connect-to entries joined by ';', the CA file and an offscreen Qt platform.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const Web::NetSettings net = netSettings();
    env.remove(QStringLiteral("KARVELO_PROXY"));
    env.insert(QStringLiteral("KARVELO_CONNECT_TO"), net.connectTo.join(u';'));
    env.insert(QStringLiteral("KARVELO_CA_FILE"), net.caFile);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

void FakeMarket::route(const QString &host, const QString &path, const Response &response)
{
    // A single response is a sequence of one, repeated for every request.
    routeSequence(host, path, {response});
}

void FakeMarket::routeSequence(const QString &host, const QString &path, const QList<Response> &responses)
{
    std::lock_guard lock(m_mutex);
    // Replacing a route resets its position, so a sequence starts again from its first response.
    m_routes[key(host, path)] = Route{responses, 0};
}

void FakeMarket::routeFile(const QString &host, const QString &path, const QString &dataFile, const QByteArray &contentType)
{
    // A missing data file still gives a route: a 500 with the file name in the body, so the test
    // fails on the response rather than during setup.
    QFile f(QStringLiteral(KARVELO_TEST_DATA "/") + dataFile);
    Response r;
    if (f.open(QIODevice::ReadOnly)) {
        r.body = f.readAll();
    } else {
        r.status = 500;
        r.body = "missing test data file " + dataFile.toUtf8();
    }
    r.contentType = contentType;
    route(host, path, r);
}

FakeMarket::Response FakeMarket::html(const QByteArray &body, int status)
{
    Response r;
    r.body = body;
    r.status = status;
    return r;
}

QByteArray FakeMarket::gbk(const QString &text)
{
    QStringEncoder enc("GBK");
    return enc.encode(text);
}

QByteArray FakeMarket::padded(const QByteArray &html, int minChars)
{
    if (html.size() >= minChars)
        return html;
    // Padding is an HTML comment of spaces; a 10-byte page with minChars 100 becomes 10 + 5 + 90 +
    // 4 = 109 bytes, so the result is at least minChars, not exactly.
    return html + "\n<!--" + QByteArray(minChars - html.size(), ' ') + "-->\n";
}

QByteArray FakeMarket::gzip(const QByteArray &in)
{
    z_stream z{};
    // 16 + MAX_WBITS asks zlib for a gzip header and trailer.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The buffer is the deflate bound plus a margin, so the single Z_FINISH call writes the whole
    // stream.
    QByteArray out(int(deflateBound(&z, uLong(in.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

QByteArray FakeMarket::gzipBomb(int megabytes)
{
    // Deflate blocks of one MiB of zeros, each ended by a full flush: the
    // compressor starts afresh at a byte boundary, so every block is the same
    // bytes and the bomb is put together without compressing a gigabyte.
    constexpr uInt kBlock = 1u << 20;
    const QByteArray zeros(kBlock, '\0');
    z_stream z{};
    // Negative window bits give raw deflate with no wrapper, so the gzip header and trailer are
    // written by hand below.
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray block(int(deflateBound(&z, kBlock)) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
    z.avail_in = kBlock;
    z.next_out = reinterpret_cast<Bytef *>(block.data());
    z.avail_out = uInt(block.size());
    deflate(&z, Z_FULL_FLUSH);
    // block keeps only the bytes the flush produced.
    block.resize(qsizetype(block.size() - z.avail_out));
    char tail[64];
    z.next_in = nullptr;
    z.avail_in = 0;
    z.next_out = reinterpret_cast<Bytef *>(tail);
    z.avail_out = sizeof tail;
    // Finishing with no input yields the closing deflate bytes that end the stream after the
    // repeated blocks.
    deflate(&z, Z_FINISH);
    const QByteArray end(tail, qsizetype(sizeof tail - z.avail_out));
    deflateEnd(&z);

    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10);
    // crc32_combine joins the known CRC of one block of zeros to the running CRC without reading
    // the data again; the loop appends the same compressed block once per megabyte.
    const uLong blockCrc = crc32(crc32(0L, nullptr, 0), reinterpret_cast<const Bytef *>(zeros.constData()), kBlock);
    uLong crc = crc32(0L, nullptr, 0);
    for (int i = 0; i < megabytes; ++i) {
        out += block;
        crc = crc32_combine(crc, blockCrc, kBlock);
    }
    out += end;
    // The size field holds the length modulo 2^32: for 4096 megabytes the shift gives 2^32, stored
    // as 0.
    const quint32 size = quint32(quint64(megabytes) << 20);
    // CRC and size are written least significant byte first, as gzip requires.
    for (const quint32 v : {quint32(crc), size})
        for (int b = 0; b < 4; ++b)
            out += char((v >> (8 * b)) & 0xff);
    return out;
}

QByteArray FakeMarket::restrictionPage()
{
    return gbk(QStringLiteral("<html><head><title>亲，访问受限了</title></head><body><div>亲，访问受限了</div></body></html>"));
}

QList<FakeMarket::Request> FakeMarket::requests() const
{
    std::lock_guard lock(m_mutex);
    // A copy is returned under the lock, so callers can read it while requests keep arriving.
    return m_requests;
}

int FakeMarket::hits(const QString &host, const QString &path) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    // An empty host counts every host; the path is compared exactly, so the query string is
    // ignored.
    for (const Request &r : m_requests)
        if ((host.isEmpty() || r.host.compare(host, Qt::CaseInsensitive) == 0) && r.path == path)
            ++n;
    return n;
}

void FakeMarket::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
    // The peak of concurrent delayed responses is cleared along with the log.
    m_peakDelayed = 0;
}

bool FakeMarket::findRoute(const QString &host, const QString &path, const QString &target, Response &out)
{
    std::lock_guard lock(m_mutex);
    // Lookup order: this host with the full target, any host with the full target, this host with
    // the path, any host with the path; a route with an empty list is passed over.
    for (const QString &k : {key(host, target), key(QString(), target), key(host, path), key(QString(), path)}) {
        auto it = m_routes.find(k);
        if (it == m_routes.end() || it->responses.isEmpty())
            continue;
        // A sequence hands out its responses in turn and then repeats its last: with {A, B}
        // requests get A, B, B, B.
        out = it->responses.at(qMin(it->next, int(it->responses.size()) - 1));
        ++it->next;
        return true;
    }
    return false;
}

// 25 ms, for example, sleeps 10, 10 and 5 ms, checking m_stopping before each slice.
void FakeMarket::pause(int ms) const
{
    // In slices, so stopping the server never waits for a scripted stall.
    for (int waited = 0; waited < ms && !m_stopping; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(qMin(10, ms - waited)));
}

void FakeMarket::handle(const httplib::Request &req, httplib::Response &res, bool tls)
{
    // Every request is recorded before routing, so requests answered with 404 also show in
    // requests() and hits().
    Request rec;
    rec.method = fromStd(req.method);
    // The Host header loses its port and case so it matches route keys.
    rec.host = fromStd(req.get_header_value("Host")).section(QLatin1Char(':'), 0, 0).toLower();
    rec.path = fromStd(req.path);
    rec.target = fromStd(req.target);
    rec.tls = tls;
    for (const auto &[name, value] : req.headers)
        rec.headers.insert(fromStd(name).toLower(), fromStd(value));
    rec.body = QByteArray::fromStdString(req.body);
    for (const auto &[name, file] : req.files)
        rec.parts << Request::Part{fromStd(file.name), fromStd(file.filename), fromStd(file.content_type),
                                   QByteArray::fromStdString(file.content)};
    {
        std::lock_guard lock(m_mutex);
        m_requests << rec;
    }

    Response r;
    if (!findRoute(rec.host, rec.path, rec.target, r)) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    // Requests marked with x-test-browser or sent by QtWebEngine get browserBody when the route
    // has one.
    const bool browser = rec.headers.contains(QStringLiteral("x-test-browser"))
        || rec.headers.value(QStringLiteral("user-agent")).contains(QLatin1String("QtWebEngine"));
    QByteArray body = browser && r.browserBody ? *r.browserBody : r.body;
    if (r.delayMs > 0) {
        // m_delayed counts responses currently in their delay; the compare-exchange loop raises
        // m_peakDelayed to the new count unless another thread already raised it higher.
        const int now = ++m_delayed;
        for (int peak = m_peakDelayed; now > peak && !m_peakDelayed.compare_exchange_weak(peak, now);)
            ;
    }
    // A hanging route pauses until the market stops.
    pause(r.hang ? std::numeric_limits<int>::max() - 10 : r.delayMs);
    if (r.delayMs > 0)
        --m_delayed;
    res.status = r.status;
    for (const auto &[name, value] : r.headers)
        res.set_header(name.toStdString(), value.toStdString());
    // The body is gzipped only when the route asks for it and the client's accept-encoding allows
    // it.
    if (r.gzip && rec.headers.value(QStringLiteral("accept-encoding")).contains(QLatin1String("gzip"))) {
        body = gzip(body);
        res.set_header("Content-Encoding", "gzip");
    }
    if (body.isEmpty()) {
        res.set_content("", r.contentType.toStdString());
        return;
    }
    // A content provider with a known length: the server sends the bytes as
    // given (no compression of its own), and can stall or stop midway.
    auto data = std::make_shared<QByteArray>(body);
    const size_t total = size_t(body.size());
    const int drop = r.dropAfterBytes;
    const int pauseMs = r.chunkPauseMs;
    const int trickle = r.trickleBytes;
    // The provider is called with growing offsets; returning false ends the response early.
    res.set_content_provider(total, r.contentType.toStdString(),
                             [this, data, total, drop, pauseMs, trickle](size_t offset, size_t length, httplib::DataSink &sink) {
                                 // With dropAfterBytes set, the connection stops once that many
                                 // bytes were sent; 0 sends nothing.
                                 if (drop >= 0 && offset >= size_t(drop))
                                     return false;
                                 size_t n = length;
                                 if (pauseMs > 0) {
                                     // With a chunk pause, each write is at most trickleBytes or,
                                     // without it, total/8 + 1: a 100-byte body goes out in chunks
                                     // of 13, with a pause before every chunk after the first.
                                     n = qMin(n, trickle > 0 ? size_t(trickle) : qMax<size_t>(1, total / 8 + 1));
                                     if (offset > 0)
                                         pause(pauseMs);
                                 }
                                 // The last chunk before a drop is cut so exactly dropAfterBytes
                                 // bytes go out.
                                 if (drop >= 0)
                                     n = qMin(n, size_t(drop) - offset);
                                 return sink.write(data->constData() + offset, n);
                             });
}

std::function<ScriptedBrowser::Page(const QString &)> FakeMarket::browserLoader()
{
    // The client and mutex are shared by every copy of the returned function, so cookies carry
    // over between pages and loads run one at a time.
    auto http = std::make_shared<Web::HttpClient>();
    auto lock = std::make_shared<std::mutex>();
    // This header makes handle serve the routes' browserBody.
    http->setExtraHeaders({QStringLiteral("X-Test-Browser: 1")});
    return [http, lock](const QString &url) {
        std::lock_guard guard(*lock);
        const Web::HttpResult r = http->get(url);
        ScriptedBrowser::Page page;
        if (!r.ok) {
            // A failed load becomes a page of the browser error marker followed by the error text.
            page.html = QLatin1String(Web::kBrowserErrorMarker) + r.errorText;
            return page;
        }
        // Bodies declared GBK in the headers are decoded as GBK, all others as UTF-8.
        if (r.rawHeaders.toLower().contains("charset=gbk")) {
            QStringDecoder dec("GBK");
            page.html = dec.decode(r.body);
        } else {
            page.html = QString::fromUtf8(r.body);
        }
        // The cookie is taken for the final URL of the request.
        page.cookie = http->cookiesFor(r.finalUrl);
        return page;
    };
}

} // namespace Test
