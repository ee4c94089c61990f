#pragma once
// The program's HTTP client on libcurl: one connection handle and one cookie
// jar per client object, so a job's clients keep their own cookies and
// connections. Not thread-safe: one client belongs to one thread at a time.
//
// Failures are values, never exceptions: a kind (FetchError.h) for the
// program and the cause in the user's words for the log, among them a
// transfer past its deadline or below its speed floor (Timeout), a gzip/deflate
// body that ends early or fails its check (Damaged) and a body past its size
// limit (TooLarge): the limits of NetSettings for the profile's kind of
// transfer. A status of 400 or more is HttpStatus with the status line as text.
#include "web/FetchError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>
#include <memory>

namespace Web {

class HostGate;

struct HttpResult {
    bool ok = false;
    int status = 0;          // HTTP status of the last answer, 0 when none came
    ErrorKind kind = ErrorKind::None;
    QString errorText;       // empty when ok
    QByteArray body;         // decompressed; also kept for status >= 400
    QByteArray rawHeaders;   // every header block received, redirects included
    QString finalUrl;        // address after redirects

    bool isTlsError() const { return kind == ErrorKind::Tls; }
    FetchError error() const { return {kind, errorText, kind == ErrorKind::HttpStatus ? status : 0}; }
};

// One part of a multipart/form-data POST.
struct FormPart {
    QString name;
    QByteArray data;
    QString fileName;     // non-empty: sent as a file part
    QString contentType;  // optional
};

// The request headers and options of a client (see RequestProfile.h for the
// program's profiles).
struct RequestProfile {
    QString userAgent;
    QString accept;
    QString acceptLanguage;
    QString connection;        // "Keep-Alive", "keep-alive" or empty
    QString referer;
    QString contentType;       // sent on GET too when set
    QStringList extraHeaders;  // "Name: value" lines; a "Cookie:" line joins the jar's cookies
    int readTimeoutMs = 90000; // inactivity limit, not a total one
    bool acceptEncoding = true; // advertise gzip/deflate (an answer in either is undone anyway)
    bool picture = false;       // the picture limits of NetSettings apply, not the page ones
};

class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    RequestProfile &profile() { return m_profile; }
    const RequestProfile &profile() const { return m_profile; }
    void setProfile(const RequestProfile &profile) { m_profile = profile; }

    // Shorthands for the fields callers change per request.
    void setReferer(const QString &referer) { m_profile.referer = referer; }
    void setUserAgent(const QString &agent) { m_profile.userAgent = agent; }
    void setExtraHeaders(const QStringList &lines) { m_profile.extraHeaders = lines; }
    void setReadTimeout(int ms) { m_profile.readTimeoutMs = ms; }

    // false: the client has no TLS layer and refuses https addresses.
    void setTlsEnabled(bool on) { m_tls = on; }
    // The job's "停止": once the flag is up, a request waits for nothing more. It
    // ends as soon as it has gone out (at once when it already had), or half a
    // second after Stop when it cannot even go out (ErrorKind::Stopped).
    void setAbortFlag(const std::atomic_bool *flag) { m_abort = flag; }
    // Every request waits its turn at the host gate (HostGate::process()
    // unless one is set here), which also watches the abort flag.
    void setGate(std::shared_ptr<HostGate> gate) { m_gate = std::move(gate); }
    // The gate its requests pass: its own, else the process's (may be null).
    std::shared_ptr<HostGate> gate() const;
    // The run whose back-off its requests count in (HostGate::beginRun); 0: none.
    void setGateRun(int run) { m_gateRun = run; }
    // This client's own proxy ("http://host:port"), instead of the program's
    // [Net] Proxy; a site that must be reached through its own proxy.
    void setProxy(const QString &proxy) { m_proxy = proxy; }
    const std::optional<QString> &proxy() const { return m_proxy; }
    int gateRun() const { return m_gateRun; }
    // A job's own least spacing between requests to one host, on top of the
    // gate's, and how it pauses for it (default: the gate's wait). 0: none.
    void setHostSpacing(int ms, std::function<void(int)> sleep = {})
    {
        m_spacingMs = ms;
        m_spacingSleep = std::move(sleep);
    }

    HttpResult get(const QString &url);
    // The header blocks of the last answer; kept for the diagnostic log of a
    // request whose caller ended in an exception.
    const QByteArray &lastRawHeaders() const { return m_lastRawHeaders; }
    HttpResult postMultipart(const QString &url, const QList<FormPart> &parts);
    // A form body as given ("a=1&b=2"), sent as application/x-www-form-urlencoded.
    HttpResult postForm(const QString &url, const QByteArray &body);

    // The jar: cookies in Netscape file lines (curl's format), all of them.
    QStringList cookieJar() const;
    // The "name=value; name=value" text the jar would send to the address.
    QString cookiesFor(const QString &url) const;
    // Adds one cookie for a host ("name=value", domain without scheme).
    void addCookie(const QString &domain, const QString &nameValue);
    void clearCookies();

private:
    HttpResult perform(const QString &url, int method, const QByteArray &body, const QList<FormPart> *parts);

    struct Handle;
    std::unique_ptr<Handle> m_h;
    RequestProfile m_profile;
    bool m_tls = true;
    const std::atomic_bool *m_abort = nullptr;
    std::shared_ptr<HostGate> m_gate;
    int m_gateRun = 0;
    std::optional<QString> m_proxy;
    int m_spacingMs = 0;
    std::function<void(int)> m_spacingSleep;
    QByteArray m_lastRawHeaders;
};

// The address as it goes on the request line: characters a request line
// cannot hold (spaces, controls, non-ASCII) percent-encoded as UTF-8, the
// rest (existing escapes included) unchanged.
QByteArray requestAddress(const QString &url);

// Header text with every Set-Cookie / Cookie value replaced by "<redacted>",
// for logs and saved diagnostic pages.
QByteArray redactHeaders(const QByteArray &rawHeaders);
// "a=1; b=2" -> "a=<redacted>; b=<redacted>" (cookie names stay for debugging).
QString redactCookieText(const QString &cookies);
// An address or form text with the values of password fields ("password=",
// "TPL_password=", "pwd=" ...) replaced by "<redacted>", for debug lines.
QString redactPasswordFields(const QString &text);

} // namespace Web
