/*
 * Runs HTTP requests through libcurl and turns every outcome into an HttpResult value. Each
 * request first passes the host gate. It then sets its headers and options on the client's one
 * reusable easy handle and runs through a multi handle, so the abort flag is checked every few
 * milliseconds. BodySink decodes gzip or deflate as the body arrives and bounds the decoded size,
 * while Progress enforces the deadline, the speed floor and the inactivity limit. errorFor ranks
 * the flags these two leave against curl's own code to pick one error kind, and perform then
 * clears every per-request option and pointer so nothing carries into the next request. The file
 * also holds helpers that read and edit the handle's cookie jar, escape addresses and redact
 * cookies and passwords for logs.
 */
#include "web/HttpClient.h"

#include "web/HostGate.h"
#include "web/NetSettings.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <curl/curl.h>
#include <zlib.h>
#include <cstring>
#include <mutex>

namespace Web {

namespace {

// call_once runs curl_global_init a single time, even when the first clients are built on several
// threads at once.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The body as it arrives. gzip and deflate are undone here rather than by
// curl: curl takes a stream that simply stops for a whole one, and the decoded
// size must be bounded while it grows, not after.
struct BodySink {
    // Unknown marks a Content-Encoding this sink cannot decode; start then sets damaged and
    // refuses the body.
    enum class Coding { Identity, Gzip, Deflate, Unknown };

    // Points at the result's body; perform sets it before the transfer and the sink never owns it.
    QByteArray *body = nullptr;
    QByteArray *headers = nullptr;
    // A bound on the decoded size; 0 or less means no bound, because keep tests maxBytes > 0
    // first.
    qint64 maxBytes = 0;
    qint64 received = 0;          // bytes off the wire, headers included
    QByteArray encoding;          // Content-Encoding of the answer under way
    Coding coding = Coding::Identity;
    // Set by the first body chunk, which picks the decoder once; a new sink is made for each
    // request.
    bool started = false;
    bool ended = false;           // the compressed stream reached its end
    bool tooLarge = false;
    bool damaged = false;
    // True only while z holds an initialised inflate state, so closeZ and the destructor end it
    // exactly once.
    bool zOpen = false;
    z_stream z{};

    ~BodySink() { closeZ(); }

    void closeZ()
    {
        if (zOpen)
            inflateEnd(&z);
        zOpen = false;
    }

    // Keeps every raw header line for the result and counts it as received, so the speed floor
    // also sees header bytes.
    void headerLine(const char *data, size_t len)
    {
        headers->append(data, qsizetype(len));
        received += qint64(len);
        // trimmed drops the CR LF, so the prefix tests below see the bare line.
        const QByteArray line = QByteArray(data, qsizetype(len)).trimmed();
        if (line.startsWith("HTTP/")) {   // a new answer (after a redirect or a 100)
            encoding.clear();
        } else if (line.toLower().startsWith("content-encoding:")) {
            // mid(17) skips the 17 characters of "content-encoding:"; for example
            // "Content-Encoding: GZip\r\n" leaves "gzip".
            encoding = line.mid(17).trimmed().toLower();
        }
    }

    // Called with the first body chunk, after all headers of the final answer are in. It returns
    // false for an unknown coding or a failed inflateInit2, and feed passes that up, which stops
    // the transfer.
    bool start(const char *data, size_t len)
    {
        started = true;
        if (encoding.isEmpty() || encoding == "identity") {
            coding = Coding::Identity;
            return true;
        }
        int bits = 0;
        if (encoding == "gzip" || encoding == "x-gzip") {
            coding = Coding::Gzip;
            // 16 + MAX_WBITS tells zlib to expect a gzip wrapper, per zlib's documented windowBits
            // convention.
            bits = 16 + MAX_WBITS;
        } else if (encoding == "deflate") {
            coding = Coding::Deflate;
            // "deflate" should be zlib-wrapped; some servers send it bare.
            const bool zlibHeader = len < 2 || ((uchar(data[0]) & 0x0f) == 8 && ((uchar(data[0]) << 8) | uchar(data[1])) % 31 == 0);
            // The test applies the zlib header rule: the low nibble of the first byte must be 8,
            // and the first two bytes read as a big-endian number must divide by 31. For example,
            // 0x78 0x9C gives 30876 = 31 × 996, so the stream is wrapped. Fewer than two bytes
            // count as wrapped, and negative bits select raw deflate.
            bits = zlibHeader ? MAX_WBITS : -MAX_WBITS;
        } else {
            coding = Coding::Unknown;
            damaged = true;
            return false;
        }
        // Clears any earlier state so inflateInit2 starts from zeroed allocator fields.
        z = z_stream{};
        zOpen = inflateInit2(&z, bits) == Z_OK;
        damaged = !zOpen;
        return zOpen;
    }

    // Checks the bound before appending. With maxBytes 1,048,576, a body of 1,040,000 and a chunk
    // of 10,000, the total of 1,050,000 is over the bound, so nothing is kept and tooLarge is set.
    bool keep(const char *data, qint64 len)
    {
        if (maxBytes > 0 && body->size() + len > maxBytes) {
            tooLarge = true;
            return false;
        }
        body->append(data, qsizetype(len));
        return true;
    }

    // Returns false to stop the transfer. The cause stays in tooLarge or damaged for errorFor to
    // read.
    bool feed(const char *data, size_t len)
    {
        // Counts wire bytes (compressed sizes) before any decoding, for the progress speed floor.
        received += qint64(len);
        if (!started && !start(data, len))
            return false;
        if (coding == Coding::Identity)
            return keep(data, qint64(len));
        // The cast only satisfies zlib's non-const next_in; inflate reads input through it and
        // does not write it.
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        z.avail_in = uInt(len);
        // One 32 KiB stack buffer is reused for every inflate round; each round's output is copied
        // out by keep.
        char out[32768];
        // The outer loop exists so input left after one gzip member can start the next member.
        while (z.avail_in > 0) {
            if (ended) {
                // Another gzip member may follow; anything else after the end is ignored.
                if (coding != Coding::Gzip || z.next_in[0] != 0x1f || inflateReset(&z) != Z_OK)
                    return true;
                ended = false;
            }
            // Repeats inflate while input remains or the buffer came back full, since a full
            // buffer can mean more output is pending.
            do {
                z.next_out = reinterpret_cast<Bytef *>(out);
                z.avail_out = sizeof out;
                const int rc = inflate(&z, Z_NO_FLUSH);
                // Z_BUF_ERROR only means no progress was possible with what is here, so it ends
                // this chunk rather than the transfer.
                if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                    damaged = true;
                    return false;
                }
                if (!keep(out, qint64(sizeof out - z.avail_out)))
                    return false;
                // After Z_STREAM_END the inner loop exits, and the outer loop decides whether the
                // remaining input is another member.
                if (rc == Z_STREAM_END)
                    ended = true;
                else if (rc == Z_BUF_ERROR)
                    break;
            } while (!ended && (z.avail_in > 0 || z.avail_out == 0));
        }
        return true;
    }

    // After curl called the transfer done: a compressed body must have ended.
    bool whole() const { return !started || coding == Coding::Identity || ended; }
};

// Returning anything other than size * n makes curl end the transfer with a write error; 0 is
// returned when the sink refuses the data.
size_t onBody(char *data, size_t size, size_t n, void *sink)
{
    return static_cast<BodySink *>(sink)->feed(data, size * n) ? size * n : 0;
}

// Headers are always accepted; only body data can stop a transfer.
size_t onHeader(char *data, size_t size, size_t n, void *sink)
{
    static_cast<BodySink *>(sink)->headerLine(data, size * n);
    return size * n;
}

// Per-request state shared by onProgress and errorFor: the clock and counters drive the checks,
// and the four flags record which limit stopped the transfer.
struct Progress {
    QElapsedTimer clock;
    qint64 lastActivity = 0;
    // Starts at -1 so the first progress call always counts as activity and stamps lastActivity.
    curl_off_t lastBytes = -1;
    // The inactivity limit from the profile; 0 or less turns it off.
    int limitMs = 0;
    TransferLimits limits;
    const BodySink *sink = nullptr;
    qint64 windowStart = -1;      // speed floor: the window under way and the bytes at its start
    qint64 windowBytes = 0;
    bool timedOut = false;
    bool pastDeadline = false;
    bool tooSlow = false;
    bool aborted = false;
};

// The read time-out counts from the last byte that moved, like a socket read
// time-out, so a slow but living answer is not cut off; the deadline and the
// speed floor bound such an answer all the same.
int onProgress(void *p, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto *pr = static_cast<Progress *>(p);
    // Checks run in a fixed order: total deadline, then the speed window, then inactivity. Any
    // non-zero return makes curl abort the transfer.
    const qint64 now = pr->clock.elapsed();
    if (pr->limits.totalSec > 0 && now > qint64(pr->limits.totalSec) * 1000) {
        pr->pastDeadline = true;
        return 1;
    }
    const qint64 received = pr->sink ? pr->sink->received : 0;
    // The first window opens only once the sink has counted a byte, so connecting and waiting for
    // the first byte never count against the speed floor.
    if (pr->windowStart < 0 && received > 0) {
        pr->windowStart = now;
        pr->windowBytes = received;
    } else if (pr->windowStart >= 0 && pr->limits.lowSpeedSec > 0
               && now - pr->windowStart >= qint64(pr->limits.lowSpeedSec) * 1000) {
        // With lowSpeedSec 10 and lowSpeedBytesPerSec 1000, each 10-second window must add at
        // least 10,000 received bytes, or the transfer is cut.
        if (received - pr->windowBytes < qint64(pr->limits.lowSpeedBytesPerSec) * pr->limits.lowSpeedSec) {
            pr->tooSlow = true;
            return 1;
        }
        pr->windowStart = now;
        pr->windowBytes = received;
    }
    // Upload bytes count too, so a long POST body still going out is activity.
    if (dlnow + ulnow != pr->lastBytes) {
        pr->lastBytes = dlnow + ulnow;
        pr->lastActivity = now;
        return 0;
    }
    if (pr->limitMs > 0 && now - pr->lastActivity > pr->limitMs) {
        pr->timedOut = true;
        return 1;
    }
    return 0;
}

// The set of TLS codes that errorFor reports with the generic TLS message when no more specific
// case matched first.
bool isTlsCode(CURLcode c)
{
    switch (c) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

// lastIndexOf picks the last header block. After a 301 and then a 404, this gives the 404's line,
// and a fixed "HTTP/1.1 <status>" line is used when no block is found.
QString statusLine(const QByteArray &raw, int status)
{
    // The status line of the last header block (after redirects).
    const qsizetype at = raw.lastIndexOf("HTTP/");
    if (at >= 0) {
        qsizetype end = raw.indexOf('\n', at);
        if (end < 0)
            end = raw.size();
        const QString line = QString::fromLatin1(raw.mid(at, end - at)).trimmed();
        if (!line.isEmpty())
            return line;
    }
    return QStringLiteral("HTTP/1.1 %1").arg(status);
}

// The kind decides what the program does; the text is the cause in the
// seller's words (the browser's load failures say the same).
FetchError errorFor(CURLcode code, bool https, bool tlsOn, bool connected, const Progress &pr, const BodySink &sink)
{
    // The sink and progress flags come before curl's code, because curl reports each of those
    // stops only as an abort or a write error. The order sets precedence: stop, size, damage,
    // deadline, speed, inactivity.
    if (pr.aborted)
        return {ErrorKind::Stopped, QStringLiteral("已停止")};
    if (sink.tooLarge)
        return {ErrorKind::TooLarge, QStringLiteral("数据过大：解压后超过 %1 MB，已放弃。").arg(sink.maxBytes >> 20)};
    if (sink.damaged)
        return {ErrorKind::Damaged, sink.coding == BodySink::Coding::Unknown
                                        ? QStringLiteral("数据无法解码：不支持的压缩格式 \"%1\"。").arg(QString::fromLatin1(sink.encoding))
                                        : QStringLiteral("数据已损坏：压缩数据校验失败。")};
    if (pr.pastDeadline)
        return {ErrorKind::Timeout, QStringLiteral("下载超时：%1 秒内未完成。").arg(pr.limits.totalSec)};
    if (pr.tooSlow)
        return {ErrorKind::Timeout, QStringLiteral("下载过慢：%1 秒内平均每秒不足 %2 字节，已放弃。")
                                        .arg(pr.limits.lowSpeedSec)
                                        .arg(pr.limits.lowSpeedBytesPerSec)};
    if (pr.timedOut || code == CURLE_OPERATION_TIMEDOUT) {
        // Rounds milliseconds up to seconds: 90000 gives 90 and 1500 gives 2. A non-zero connect
        // time tells a silent site from one never reached.
        const int seconds = (qMax(pr.limitMs, 0) + 999) / 1000;
        return connected ? FetchError{ErrorKind::ReadTimeout, QStringLiteral("网站长时间没有回应：%1 秒内没有收到数据。").arg(seconds)}
                         : FetchError{ErrorKind::ConnectTimeout, QStringLiteral("连接网站超时：%1 秒内没有连上。").arg(seconds)};
    }
    // With TLS switched off, only http is allowed, so an https address fails as an unsupported
    // protocol and is reported as missing TLS.
    if ((code == CURLE_UNSUPPORTED_PROTOCOL && https && !tlsOn) || code == CURLE_SSL_ENGINE_NOTFOUND
        || code == CURLE_SSL_ENGINE_INITFAILED || code == CURLE_NOT_BUILT_IN)
        return {ErrorKind::Tls, QStringLiteral("没有可用的安全连接(HTTPS)组件，无法打开 https 网址。")};
    // Certificate and pin failures get their own message, ahead of the generic TLS check below.
    if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_ISSUER_ERROR || code == CURLE_SSL_INVALIDCERTSTATUS
        || code == CURLE_SSL_PINNEDPUBKEYNOTMATCH)
        return {ErrorKind::Tls, QStringLiteral("网站的安全证书有问题，无法建立安全连接(HTTPS)。")};
    if (isTlsCode(code))
        return {ErrorKind::Tls, QStringLiteral("无法与网站建立安全连接(HTTPS)。")};
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return {ErrorKind::Socket, QStringLiteral("网站拒绝了连接。")};
    case CURLE_COULDNT_RESOLVE_HOST:
        return {ErrorKind::Socket, QStringLiteral("找不到该网站(域名无法解析)，请检查网址和网络。")};
    case CURLE_COULDNT_RESOLVE_PROXY:
        return {ErrorKind::Socket, QStringLiteral("找不到代理服务器，请检查代理设置。")};
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return {ErrorKind::Socket, QStringLiteral("连接被网站中断。")};
    case CURLE_GOT_NOTHING:
        return {ErrorKind::Socket, QStringLiteral("网站没有返回任何内容。")};
    case CURLE_TOO_MANY_REDIRECTS:
        return {ErrorKind::Network, QStringLiteral("网页跳转次数过多。")};
    default:
        return {ErrorKind::Network, QStringLiteral("网络错误(错误码 %1)。").arg(int(code))};
    }
}

// Matches the "Cookie:" prefix in any letter case.
bool isCookieLine(const QString &line)
{
    return line.startsWith(QLatin1String("Cookie:"), Qt::CaseInsensitive);
}

} // namespace

// Owns one easy handle and one multi handle for the client's lifetime. Options set on the easy
// handle stay between requests, which is why HttpClient::perform clears its per-request ones.
struct HttpClient::Handle {
    CURL *curl = nullptr;
    CURLM *multi = nullptr;   // holds the connection cache across requests
    char errbuf[CURL_ERROR_SIZE] = {};
    QByteArray defaultCa;   // curl's own bundle, null when it has none
    QByteArray caFile;      // the bundle set on the handle now
    Handle()
    {
        globalInit();
        curl = curl_easy_init();
        multi = curl_multi_init();
        // An empty cookie file switches on the jar of this handle only.
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
        char *ca = nullptr;
        // CURLINFO_CAINFO reports the built-in CA path, so trust can later return to it.
        if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &ca) == CURLE_OK && ca)
            defaultCa = QByteArray(ca);
        caFile = defaultCa;
    }
    // The trusted bundle as a file: curl then keeps the store it reads from it
    // for the handle's connections instead of parsing a copy per request.
    void trust(const QByteArray &file)
    {
        // Skips an unchanged bundle, so curl can keep the store it already loaded.
        if (file == caFile)
            return;
        // A null value clears the CA file option rather than passing an empty path.
        curl_easy_setopt(curl, CURLOPT_CAINFO, file.isNull() ? nullptr : file.constData());
        caFile = file;
    }
    ~Handle()
    {
        // The easy handle was already removed from the multi in perform, so the multi can go
        // first.
        curl_multi_cleanup(multi);
        curl_easy_cleanup(curl);
    }

    // curl_easy_perform, except that the abort flag is looked at between short
    // waits on the sockets: curl's own progress call comes only about once a
    // second while a server keeps silent, too late for "停止". Stop lets the
    // step under way go out (the request reaches the site, as it always did)
    // but never waits for an answer; a request that cannot even go out within
    // kSendGraceMs (a host that takes no connection) is given up as well.
    CURLcode perform(const std::atomic_bool *abort, bool *aborted)
    {
        constexpr int kAbortCheckMs = 50;
        constexpr int kSendGraceMs = 500;
        CURLcode result = CURLE_OK;
        bool done = false;
        QElapsedTimer sinceStop;
        // The handle joins the multi only for this call and leaves it at the end, whatever the
        // result.
        curl_multi_add_handle(multi, curl);
        for (int running = 1; !done;) {
            if (abort && abort->load()) {
                if (!sinceStop.isValid())
                    sinceStop.start();
                long sent = 0;
                // A non-zero request size means the request went out. If a host never accepts the
                // connection, the size stays 0, and the call gives up once 500 ms have passed
                // since the flag was first seen.
                curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &sent);
                if (sent > 0 || sinceStop.elapsed() >= kSendGraceMs) {
                    *aborted = true;
                    result = CURLE_ABORTED_BY_CALLBACK;
                    break;
                }
            }
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                result = CURLE_OUT_OF_MEMORY;
                break;
            }
            int left = 0;
            // Drains every queued message, but only a done message for this handle ends the loop.
            while (CURLMsg *m = curl_multi_info_read(multi, &left)) {
                if (m->msg == CURLMSG_DONE && m->easy_handle == curl) {
                    result = m->data.result;
                    done = true;
                }
            }
            if (!done && running == 0) { // ended without a message: should not happen
                result = CURLE_RECV_ERROR;
                break;
            }
            // Waits at most 50 ms for socket activity, then the loop checks the abort flag again.
            if (!done && curl_multi_poll(multi, nullptr, 0, kAbortCheckMs, nullptr) != CURLM_OK) {
                result = CURLE_OUT_OF_MEMORY;
                break;
            }
        }
        curl_multi_remove_handle(multi, curl);
        return result;
    }
};

HttpClient::HttpClient() : m_h(std::make_unique<Handle>()) {}
HttpClient::~HttpClient() = default;

// perform's method codes are 0 for GET, 1 for a form body and any other value for multipart.
HttpResult HttpClient::get(const QString &url)
{
    return perform(url, 0, {}, nullptr);
}

HttpResult HttpClient::postMultipart(const QString &url, const QList<FormPart> &parts)
{
    return perform(url, 2, {}, &parts);
}

HttpResult HttpClient::postForm(const QString &url, const QByteArray &body)
{
    return perform(url, 1, body, nullptr);
}

std::shared_ptr<HostGate> HttpClient::gate() const
{
    return m_gate ? m_gate : HostGate::process();
}

// Steps in order: wait at the gate, build the headers and options, run the transfer, classify the
// result, then clear every per-request option and free the lists before reporting to the gate.
HttpResult HttpClient::perform(const QString &url, int method, const QByteArray &body, const QList<FormPart> *parts)
{
    CURL *c = m_h->curl;
    HttpResult r;
    // Held until the request has ended: it counts in flight at its host.
    const std::shared_ptr<HostGate> gate = m_gate ? m_gate : HostGate::process();
    HostGate::Pass pass;
    if (gate) {
        // enter may block for spacing; an empty pass means the wait ended because of the abort
        // flag.
        pass = gate->enter(url, m_abort, m_spacingMs, m_spacingSleep, m_gateRun);
        if (!pass) {
            r.kind = ErrorKind::Stopped;
            r.errorText = QStringLiteral("已停止");
            // Cleared so lastRawHeaders never shows an earlier request's headers.
            m_lastRawHeaders.clear();
            return r;
        }
    }
    const NetSettings net = netSettings();
    const QByteArray address = requestAddress(url);
    // Tests the escaped address, so leading spaces are gone; only the all-lower and all-upper
    // scheme forms count.
    const bool https = address.startsWith("https:") || address.startsWith("HTTPS:");

    curl_slist *headers = nullptr;
    curl_slist *connectTo = nullptr;
    curl_mime *mime = nullptr;
    // Empty profile fields send no header at all.
    auto add = [&headers](const QString &name, const QString &value) {
        if (!value.isEmpty())
            headers = curl_slist_append(headers, (name + QStringLiteral(": ") + value).toUtf8().constData());
    };
    add(QStringLiteral("Accept"), m_profile.accept);
    add(QStringLiteral("Accept-Language"), m_profile.acceptLanguage);
    add(QStringLiteral("Connection"), m_profile.connection);
    // Only GET sends the profile's Content-Type; for POSTs curl sets the type from the body.
    if (method == 0)
        add(QStringLiteral("Content-Type"), m_profile.contentType);
    QByteArray cookieLine;
    for (const QString &line : m_profile.extraHeaders) {
        if (isCookieLine(line))
            cookieLine = line.mid(7).trimmed().toUtf8(); // joins the jar's cookies in one header
        else if (!line.trimmed().isEmpty())
            headers = curl_slist_append(headers, line.toUtf8().constData());
    }
    if (m_profile.acceptEncoding)
        headers = curl_slist_append(headers, "Accept-Encoding: gzip, deflate");
    headers = curl_slist_append(headers, "Expect:"); // no 100-continue round trip on POST
    // A client with its own proxy leaves the routing to that proxy: curl would
    // otherwise ask the proxy for the routed address instead of the site.
    if (!m_proxy)
        for (const QString &entry : net.connectTo)
            connectTo = curl_slist_append(connectTo, entry.toUtf8().constData());

    const QByteArray agent = m_profile.userAgent.toUtf8();
    const QByteArray referer = m_profile.referer.toUtf8();
    // The client's own proxy wins over the settings; either way an empty string means a direct
    // connection.
    const QByteArray proxy = m_proxy.value_or(net.proxy).toUtf8();
    const QString bundleFile = caBundleFileWithExtra(net.caFile);

    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_h->errbuf);
    m_h->errbuf[0] = 0;
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Setting the environment variable turns on curl's verbose trace.
    curl_easy_setopt(c, CURLOPT_VERBOSE, long(qEnvironmentVariableIsSet("KARVELO_CURL_VERBOSE")));
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 15L);
    // Forces HTTP/1.1 on every request.
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // Redirects are held to the same protocol set, so a redirect cannot reach https while TLS is
    // off.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, m_tls ? "http,https" : "http");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, m_tls ? "http,https" : "http");
    curl_easy_setopt(c, CURLOPT_USERAGENT, agent.isEmpty() ? nullptr : agent.constData());
    curl_easy_setopt(c, CURLOPT_REFERER, referer.isEmpty() ? nullptr : referer.constData());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_COOKIE, cookieLine.isEmpty() ? nullptr : cookieLine.constData());
    // Null keeps curl from sending its own Accept-Encoding; the profile's header above is the only
    // one.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(c, CURLOPT_HTTP_CONTENT_DECODING, 0L);   // BodySink undoes it
    // The read timeout also bounds connecting; 0 lets curl use its default.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(m_profile.readTimeoutMs > 0 ? m_profile.readTimeoutMs : 0));
    curl_easy_setopt(c, CURLOPT_PROXY, proxy.constData()); // "" also ignores *_proxy variables
    curl_easy_setopt(c, CURLOPT_CONNECT_TO, connectTo);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty bundle path falls back to curl's own bundle.
    m_h->trust(bundleFile.isEmpty() ? m_h->defaultCa : QFile::encodeName(bundleFile));

    switch (method) {
    case 0:
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        break;
    case 1:
        // The size is set first, so the copy takes exactly body.size() bytes, even when the body
        // holds zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(body.size()));
        curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, body.constData());
        break;
    default:
        // Each part's name, data, file name and type are handed to curl as the loop builds the
        // form.
        mime = curl_mime_init(c);
        for (const FormPart &p : *parts) {
            curl_mimepart *part = curl_mime_addpart(mime);
            curl_mime_name(part, p.name.toUtf8().constData());
            curl_mime_data(part, p.data.constData(), size_t(p.data.size()));
            if (!p.fileName.isEmpty())
                curl_mime_filename(part, p.fileName.toUtf8().constData());
            if (!p.contentType.isEmpty())
                curl_mime_type(part, p.contentType.toUtf8().constData());
        }
        curl_easy_setopt(c, CURLOPT_MIMEPOST, mime);
        break;
    }

    // sink and pr live on this stack frame; their pointers are cleared from the handle before the
    // function returns.
    BodySink sink;
    sink.body = &r.body;
    sink.headers = &r.rawHeaders;
    Progress pr;
    pr.clock.start();
    pr.limitMs = m_profile.readTimeoutMs;
    // The profile's picture flag picks the limit set, and the size bound comes from the same set.
    pr.limits = m_profile.picture ? net.pictures : net.pages;
    pr.sink = &sink;
    sink.maxBytes = pr.limits.maxBytes;
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &pr);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink);

    const CURLcode code = m_h->perform(m_abort, &pr.aborted);

    long status = 0;
    // The status stays 0 when no answer arrived.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    r.status = int(status);
    char *eff = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff)
        r.finalUrl = QString::fromUtf8(eff);
    curl_off_t connectTime = 0;
    curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectTime);

    // curl's error comes first, then a compressed body that never reached its end, then a status
    // of 400 or more; only what passes all three is ok.
    if (code != CURLE_OK) {
        const FetchError e = errorFor(code, https, m_tls, connectTime > 0, pr, sink);
        r.kind = e.kind;
        r.errorText = e.text;
    } else if (!sink.whole()) {
        // What came is a cut-off part: never a page or a picture.
        r.kind = ErrorKind::Damaged;
        r.errorText = QStringLiteral("数据不完整：压缩数据提前结束。");
    } else if (r.status >= 400) {
        r.kind = ErrorKind::HttpStatus;
        r.errorText = statusLine(r.rawHeaders, r.status);
    } else {
        r.ok = true;
    }

    // Nothing of this request may reach the next one.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_CONNECT_TO, nullptr);
    curl_easy_setopt(c, CURLOPT_MIMEPOST, nullptr);
    // An HttpStatus failure keeps its body (an error page); any other failure drops the partial
    // data.
    if (!r.ok && r.kind != ErrorKind::HttpStatus)
        r.body.clear();   // a part of something is nothing to keep
    // The data pointers go, because sink and pr end with this call.
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, nullptr);
    curl_slist_free_all(headers);
    curl_slist_free_all(connectTo);
    curl_mime_free(mime);
    m_lastRawHeaders = r.rawHeaders;
    // Only answered, busy (429 or 503) and timed-out results are reported; other failures tell the
    // gate nothing.
    if (pass) {
        // What the answer says of the host's pace; the gate listens only while it backs off.
        if (r.ok)
            gate->report(url, HostGate::Sign::Answered, pass.sentAtMs(), m_gateRun);
        else if (r.kind == ErrorKind::HttpStatus && (r.status == 429 || r.status == 503))
            gate->report(url, HostGate::Sign::Busy, pass.sentAtMs(), m_gateRun);
        else if (r.kind == ErrorKind::ConnectTimeout || r.kind == ErrorKind::ReadTimeout || r.kind == ErrorKind::Timeout)
            gate->report(url, HostGate::Sign::TimedOut, pass.sentAtMs(), m_gateRun);
    }
    return r;
}

QStringList HttpClient::cookieJar() const
{
    QStringList out;
    curl_slist *list = nullptr;
    // The list curl returns belongs to the caller and is freed after copying.
    if (curl_easy_getinfo(m_h->curl, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (curl_slist *l = list; l; l = l->next)
            out << QString::fromUtf8(l->data);
        curl_slist_free_all(list);
    }
    return out;
}

QString HttpClient::cookiesFor(const QString &url) const
{
    const QUrl u(url);
    const QString host = u.host().toLower();
    const QString path = u.path().isEmpty() ? QStringLiteral("/") : u.path();
    const bool secure = u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QStringList pairs;
    for (const QString &line : cookieJar()) {
        // domain, subdomains flag, path, secure, expiry, name, value
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() < 7)
            continue;
        QString domain = f[0].toLower();
        if (domain.startsWith(QLatin1String("#httponly_")))
            domain = domain.mid(10);
        const bool tail = f[1] == QLatin1String("TRUE");
        if (domain.startsWith(QLatin1Char('.')))
            domain = domain.mid(1);
        const bool hostOk = host == domain || (tail && host.endsWith(QLatin1Char('.') + domain));
        const qint64 expiry = f[4].toLongLong();
        if (!hostOk || !path.startsWith(f[2]) || (f[3] == QLatin1String("TRUE") && !secure) || (expiry != 0 && expiry < now))
            continue;
        pairs << f[5] + QLatin1Char('=') + f[6];
    }
    return pairs.join(QStringLiteral("; "));
}

void HttpClient::addCookie(const QString &domain, const QString &nameValue)
{
    // The cookie is fed to the jar as a Set-Cookie header line would be, with path "/".
    const QByteArray line = QStringLiteral("Set-Cookie: %1; domain=%2; path=/").arg(nameValue, domain).toUtf8();
    curl_easy_setopt(m_h->curl, CURLOPT_COOKIELIST, line.constData());
}

void HttpClient::clearCookies()
{
    // "ALL" erases every cookie in this handle's jar.
    curl_easy_setopt(m_h->curl, CURLOPT_COOKIELIST, "ALL");
}

// For example, "a b/é" becomes "a%20b/%C3%A9". '%' is not escaped, so existing escapes pass
// through unchanged.
QByteArray requestAddress(const QString &url)
{
    static const char unsafe[] = " \"<>\\^`{|}";
    const QByteArray utf8 = url.trimmed().toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        if (b <= 0x20 || b >= 0x7f || std::strchr(unsafe, ch)) {
            static const char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// For example, "Set-Cookie: sid=abc; Path=/" becomes "Set-Cookie: sid=<redacted>; Path=/". The
// Latin-1 round trip keeps every byte as it was.
QByteArray redactHeaders(const QByteArray &rawHeaders)
{
    static const QRegularExpression re(QStringLiteral("^((?:Set-Cookie2?|Cookie):[ \\t]*)([^\\r\\n]*)"),
                                       QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    QString text = QString::fromLatin1(rawHeaders);
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // Copies everything since the previous match up to the start of this header's value.
        out += text.mid(last, m.capturedStart(2) - last);
        QString value = m.captured(2);
        // Only the cookie values go; names and attributes help diagnose.
        if (m.captured(1).startsWith(QLatin1String("Set"), Qt::CaseInsensitive)) {
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            const qsizetype semi = value.indexOf(QLatin1Char(';'));
            // The '=' must come before the first ';'; otherwise the whole value is replaced.
            if (eq >= 0 && (semi < 0 || eq < semi))
                value = value.left(eq + 1) + QStringLiteral("<redacted>") + (semi >= 0 ? value.mid(semi) : QString());
            else
                value = QStringLiteral("<redacted>");
        } else {
            value = redactCookieText(value);
        }
        out += value;
        last = m.capturedEnd(2);
    }
    out += text.mid(last);
    return out.toLatin1();
}

// Empty pieces are dropped and a piece without '=' becomes "<redacted>"; for example, "a=1;;b"
// gives "a=<redacted>; <redacted>".
QString redactCookieText(const QString &cookies)
{
    QStringList out;
    for (const QString &pair : cookies.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString p = pair.trimmed();
        const qsizetype eq = p.indexOf(QLatin1Char('='));
        out << (eq >= 0 ? p.left(eq + 1) + QStringLiteral("<redacted>") : QStringLiteral("<redacted>"));
    }
    return out.join(QStringLiteral("; "));
}

// For example, "user=x&TPL_password=s3&next=1" becomes "user=x&TPL_password=<redacted>&next=1".
// The field name must follow the start of the text, '?', '&', ';' or whitespace, and the value
// runs up to '&', ';' or whitespace.
QString redactPasswordFields(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("((?:^|[?&;\\s])[^=&;?\\s]*(?:password|passwd|pwd)[^=&;?\\s]*=)[^&;\\s]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    return out.replace(re, QStringLiteral("\\1<redacted>"));
}

} // namespace Web
