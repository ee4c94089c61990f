/*
 * Carries every page request of a download job through one chain. GetWithRetries runs the tries
 * and pauses, and request wraps it with this job's host spacing and stop check. GetPage and
 * GetItemPage then decode the answer by the marketplace's charset rule and ask routeOf whether to
 * keep it; an answer that is not kept is reported to the host gate, and the address may go on to
 * the embedded browser through handOver. handOver writes the address, the browser's HTML and its
 * cookie into the shared FetchState, which the cookie-line, charset and log helpers also read.
 * Failures become result values through takeFailure or pageOf.
 */
#include "web/PageFetch.h"

#include "app/AppPath.h"
#include "web/Browser.h"
#include "web/BrowserHandOver.h"
#include "web/HostGate.h"
#include "web/HttpClient.h"
#include "web/MarketPolicy.h"
#include "web/RequestProfiles.h"
#include "web/TextFile.h"
#include "web/TextUtils.h"

#include <QElapsedTimer>
#include <QStringDecoder>
#include <QThread>
#include <QUrl>

namespace Web {

namespace {

// Joins the address, the error text and the answer's headers (after redactHeaders), separated by
// blank lines. This is the text that failures return and that page logs store.
QString diagnostic(const QString &url, const QString &error, const QByteArray &headers)
{
    return url + QStringLiteral("\n\n") + error + QStringLiteral("\n\n") + QString::fromLatin1(redactHeaders(headers));
}

} // namespace

bool IsBrowserErrorPage(const QString &html)
{
    // ContainsText ignores ASCII case for the first three markers, but QString::contains on
    // kBrowserErrorMarker is case-sensitive.
    return ContainsText(html, u"<TITLE>Internet Explorer 无法显示该网页</TITLE>")
        || ContainsText(html, u"src=\"res://ieframe.dll\"") || ContainsText(html, u"<TITLE>导航已取消</TITLE>")
        || html.contains(QLatin1String(kBrowserErrorMarker));
}

// Trace with tries 3, firstPauseMs 0 and pauseMs 1000: try 0 runs at once; if it fails, try 1
// first checks the TLS rule and the stop, then sleeps 1000 ms and fetches again. The result of the
// last attempt is returned. With tries of 0 or less, no request is made and the
// default-constructed result comes back.
HttpResult GetWithRetries(HttpClient &http, const QString &url, const FetchRules &rules,
                          const std::function<void(int)> &sleep, const std::function<bool()> &stopped)
{
    // stopped may be an empty std::function, and calling an empty one throws, so it is tested
    // before it is called.
    const auto stopping = [&stopped] { return stopped && stopped(); };
    HttpResult h;
    if (rules.skipWhenStopped && stopping()) {
        h.kind = ErrorKind::Stopped;
        return h;
    }
    for (int i = 0; i < rules.tries; ++i) {
        const int pause = i == 0 ? rules.firstPauseMs : rules.pauseMs;
        if (i > 0) {
            // Only after a failed try: a TLS failure ends the loop unless the rules allow retrying
            // it.
            if (h.isTlsError() && !rules.retryTls)
                break;
            if (stopping())
                break;
        }
        // The first try sleeps only when firstPauseMs is positive; every later try goes through
        // sleep, even when pauseMs is 0.
        if (pause > 0 || i > 0) {
            if (sleep)
                sleep(pause);
            if (rules.skipWhenStopped && stopping()) {
                // The kind is set to Stopped only when no request has been made yet; after a real
                // attempt, that attempt's error is kept for the caller.
                if (i == 0)
                    h.kind = ErrorKind::Stopped;
                break;
            }
        }
        h = http.get(url);
        if (h.ok)
            break;
    }
    return h;
}

HttpResult FetchPicture(HttpClient &http, const QString &url, const FetchRules &rules, const std::atomic_bool *stop)
{
    // The flag is put on the client so that a stop can also end the transfer under way, not only
    // the pauses; it is cleared afterwards, so the client keeps no pointer to the job's flag after
    // this call.
    http.setAbortFlag(stop);
    HttpResult h = GetWithRetries(
        http, url, rules, [stop](int ms) { HostGate::pause(ms, stop); }, [stop] { return stop && stop->load(); });
    http.setAbortFlag(nullptr);
    // An empty error text means that no request was made because of the stop, so the result is
    // labelled Stopped with the stop text.
    if (!h.ok && h.errorText.isEmpty()) {
        h.kind = ErrorKind::Stopped;
        h.errorText = QStringLiteral("已停止");
    }
    return h;
}

// The policy is held by reference, so it must outlive this PageFetch.
PageFetch::PageFetch(const MarketPolicy &policy) : m_policy(policy) {}

void PageFetch::log(const QString &text) const
{
    if (m_log)
        m_log(text);
}

// An injected sleep replaces this one entirely. The default polls the stop every 20 ms at most; 50
// ms runs as 20 + 20 + 10, and 0 or less returns at once.
void PageFetch::sleep(int ms) const
{
    if (m_sleep) {
        m_sleep(ms);
        return;
    }
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !stopRequested())
        QThread::msleep(quint32(qMin<qint64>(20, ms - t.elapsed())));
}

QString PageFetch::itemCookieLine() const
{
    return m_policy.itemCookieLine(m_state);
}

QString PageFetch::listCookieLine() const
{
    return m_policy.listCookieLine(m_state);
}

QString PageFetch::cookieLineFor(const QString &url) const
{
    // The policy decides whether the address is an item page; each of the two lines is built from
    // the current FetchState.
    return m_policy.isItemPageAddress(url) ? itemCookieLine() : listCookieLine();
}

bool PageFetch::decodesAsUtf8(const QString &url) const
{
    return m_policy.decodesAsUtf8(url, m_state.EncodeName);
}

QString PageFetch::decodePage(const QByteArray &body, const QString &url) const
{
    // UTF-8 is used when the policy's rule for this address and EncodeName says so, or when the
    // body itself declares UTF-8. Otherwise the body goes through the policy's legacy charset.
    if (decodesAsUtf8(url) || m_policy.bodyDeclaresUtf8(body))
        return QString::fromUtf8(body);
    QStringDecoder legacy(m_policy.legacyCharset().constData());
    // A charset name that QStringDecoder does not know falls back to the local 8-bit codec.
    if (!legacy.isValid())
        return QString::fromLocal8Bit(body);
    return legacy.decode(body);
}

void PageFetch::tooFast(HttpClient &http, const QString &url)
{
    // A restriction page came: the host is asked too fast.
    if (const std::shared_ptr<HostGate> gate = http.gate())
        gate->report(url, HostGate::Sign::Restricted, -1, http.gateRun());
}

HttpResult PageFetch::request(HttpClient &http, const QString &url, const FetchRules &rules)
{
    // The spacing is the process's host gate's, which every client passes;
    // this job's own interval only adds to it.
    http.setHostSpacing(m_hostIntervalMs, [this](int ms) { sleep(ms); });
    HttpResult h = GetWithRetries(
        http, url, rules, [this](int ms) { sleep(ms); }, [this] { return stopRequested(); });
    http.setHostSpacing(0);
    return h;
}

// The failure of a request as the callers see it: the error of the last
// attempt and the diagnostic text, or nothing at all when the stop came first.
template<typename Result>
static void takeFailure(Result &r, const HttpResult &h, const QString &diagnosticText)
{
    r.kind = h.kind;
    // The status is copied even in the stop case.
    r.status = h.error().status;
    // An empty error text marks a request that was never made because of the stop. error and text
    // then stay empty.
    if (h.errorText.isEmpty()) {
        r.kind = ErrorKind::Stopped;
        return;
    }
    r.error = h.errorText;
    r.text = diagnosticText;
}

// On failure, code stays 1, an empty error text becomes the stop text, and the text is the
// redacted headers followed directly by the body, with no separator.
FetchResult pageOf(const HttpResult &h, const QString &body)
{
    FetchResult r;
    r.kind = h.kind;
    if (h.ok) {
        r.code = 0;
        r.text = body;
        return r;
    }
    r.status = h.status;
    r.error = h.errorText.isEmpty() ? QStringLiteral("已停止") : h.errorText;
    r.text = QString::fromLatin1(redactHeaders(h.rawHeaders)) + body;
    return r;
}

FetchResult PageFetch::GetPage(HttpClient &http, const QString &url, int attempts)
{
    FetchResult r;
    // The profile replaces the client's headers, with this address as the Referer and the cookie
    // line chosen for it.
    http.setProfile(Profiles::getPage(url, cookieLineFor(url)));
    const HttpResult h = request(http, url, FetchRules::page(attempts));
    if (h.ok) {
        r.code = 0;
        r.text = decodePage(h.body, url);
    } else {
        takeFailure(r, h, diagnostic(url, h.errorText, h.rawHeaders));
    }
    // Keep returns the result as it is, success or failure. Any other route means a successful
    // answer was judged a restriction, or a failure may be retried by the browser.
    if (routeOf(m_policy, FetchForm::Page, h.ok ? ErrorKind::None : r.kind, r.text) == Route::Keep)
        return r;
    if (h.ok)
        tooFast(http, url);
    // A failure goes to the browser only when the job asks for that; without
    // a browser nothing can retry it: the real cause is the answer.
    if (!h.ok && (!m_state.IERetryWhenException || !m_browser))
        return r;
    // Nothing came back and no browser could try: that is the cause to tell.
    if (h.ok && IsBlank(r.text) && !m_browser) {
        // Code 1 with Damaged marks a blank answer when no browser is there. An answer that is not
        // blank goes on to FetchByBrowser even without a browser, and handOver then returns a
        // NoBrowser failure.
        r.code = 1;
        r.kind = ErrorKind::Damaged;
        r.error = QStringLiteral("网页返回的内容为空");
        return r;
    }

    // From here, the browser's result replaces the HTTP result completely.
    FetchResult b = FetchByBrowser(url);
    // The browser's own error page gets one more try after 800 ms.
    if (IsBrowserErrorPage(b.text) && !stopRequested()) {
        sleep(800);
        b = FetchByBrowser(url);
    }
    // A short page (under 5000 characters) may carry smReturn:"address". The address between the
    // quotes is then fetched once more through the browser after 600 ms.
    if (b.text.size() < 5000) {
        const QString target = Trim(TextBetween(b.text, u"smReturn:\"", u"\""));
        if (!target.isEmpty() && !stopRequested()) {
            sleep(600);
            b = FetchByBrowser(target);
        }
    }
    return b;
}

FetchResult PageFetch::GetData(HttpClient &http, const QString &url, int attempts, const QString &referer,
                               const QString &userAgent)
{
    // No profile is set here, so the caller's profile (for example Profiles::skuData) applies. A
    // blank agent or referer leaves the client's own value in place.
    if (!IsBlank(userAgent))
        http.setUserAgent(userAgent);
    if (!IsBlank(referer))
        http.setReferer(referer);
    FetchResult r;
    const HttpResult h = request(http, url, FetchRules::data(attempts));
    if (h.ok) {
        r.code = 0;
        r.text = decodePage(h.body, url);
    } else {
        // There is no restriction test here. The diagnostic text starts with the error rather than
        // the address.
        takeFailure(r, h, h.errorText + QStringLiteral("\n\n") + QString::fromLatin1(redactHeaders(h.rawHeaders)));
    }
    return r;
}

ItemPageResult PageFetch::GetItemPage(HttpClient &http, const QString &url, bool listDriven, int startPage)
{
    ItemPageResult r;
    // The client's current extra headers are kept, except any Cookie: line (matched
    // case-insensitively), which is replaced by the item cookie line.
    QStringList headers = http.profile().extraHeaders;
    headers.removeIf([](const QString &l) { return l.startsWith(QLatin1String("Cookie:"), Qt::CaseInsensitive); });
    headers << itemCookieLine(); // the line chosen for an item address
    http.setExtraHeaders(headers);

    const HttpResult h = request(http, url, FetchRules::itemPage(listDriven));
    r.finalUrl = h.finalUrl;
    // On failure, the diagnostic text is what routeOf examines and what the log receives.
    const QString page = h.ok ? decodePage(h.body, url) : diagnostic(url, h.errorText, h.rawHeaders);
    const Route route = routeOf(m_policy, FetchForm::ItemPage, h.ok ? ErrorKind::None : h.kind, page);
    // A failed request is never returned as success here, even when its route is Keep.
    if (h.ok && route == Route::Keep) {
        r.code = 0;
        r.text = page;
        return r;
    }
    if (h.ok)
        tooFast(http, url);
    // A failure the browser cannot take is the item's failure.
    if (!h.ok && (route == Route::Keep || !m_browser)) {
        // A successful answer that was not kept still goes to the hand-over when there is no
        // browser, and handOver then reports NoBrowser.
        takeFailure(r, h, page);
        return r;
    }

    // The page log is written under the startPage number before the browser takes over.
    SavePageLog(startPage, page);
    r.handedToBrowser = true;
    // Waits after the hand-over: a list-driven download adds 0 + 100 + 300 ms; any other adds 500
    // + 100 + 500 = 1100 ms.
    const FetchResult b = handOver(url, false, listDriven ? 0 : 500, 0);
    sleep(100);
    log(QStringLiteral("请稍候,继续执行中..."));
    sleep(listDriven ? 300 : 500);
    r.code = b.code;
    r.text = b.text;
    // Only the kind and an error naming the address are set; status stays 0.
    if (!b.ok()) {
        r.kind = b.kind;
        r.error = QStringLiteral("restricted page: ") + url;
    }
    return r;
}

FetchResult PageFetch::handOver(const QString &url, bool parameters, int firstWaitMs, int secondWaitMs)
{
    FetchResult r;
    // The address is recorded, and the old HTML cleared, before any check. A failed hand-over
    // therefore leaves no stale page in the state.
    m_state.CodeURL = url;
    m_state.CodeHTML.clear();
    if (!m_browser || stopRequested()) {
        // With no browser, the result is NoBrowser even if a stop was also requested.
        r.kind = m_browser ? ErrorKind::Stopped : ErrorKind::NoBrowser;
        r.error = QStringLiteral("no browser for ") + url;
        return r;
    }
    const HandOverResult h = RunHandOver(*m_browser, url, parameters, m_log, m_policy);
    m_state.CodeHTML = h.html;
    // The browser's cookie replaces the stored one only when the hand-over did not wait for the
    // user and brought HTML back.
    if (!h.waitedForUser && !h.html.isEmpty())
        m_state.WebBrowserCookie = h.cookie;
    // Both waits run even when the browser returned nothing.
    sleep(firstWaitMs);
    sleep(secondWaitMs);
    r.text = m_state.CodeHTML;
    r.code = r.text.isEmpty() ? 1 : 0;
    if (r.code) {
        // An empty page counts as Stopped when a stop came in meanwhile, and as Restricted
        // otherwise.
        r.kind = stopRequested() ? ErrorKind::Stopped : ErrorKind::Restricted;
        r.error = QStringLiteral("empty page from the browser: ") + url;
    }
    return r;
}

FetchResult PageFetch::FetchByBrowser(const QString &url)
{
    return handOver(url, false, 500, 500);
}

CookieResult PageFetch::CookieByBrowser(const QString &url)
{
    const FetchResult f = handOver(url, true, 200, 100);
    // The cookie is read from the state after the hand-over, so when the browser did not update
    // it, the earlier value is returned.
    return {f.code, m_state.WebBrowserCookie, f.text};
}

void PageFetch::SavePageLog(int number, const QString &text) const
{
    // Nothing is inserted between the parts, so LogPath must end in '/'. For example, ShopID 42
    // and number 3 give <LogPath>42_3.htm.
    WriteTextFile(m_state.LogPath + m_state.ShopID + QLatin1Char('_') + QString::number(number) + QStringLiteral(".htm"), text);
}

void PageFetch::SaveNamedLog(const QString &name, const QString &text) const
{
    WriteTextFile(m_state.LogPath + name + QStringLiteral(".htm"), text);
}

bool PageFetch::LoginAtStart(HttpClient &http, const QString &loginUrl)
{
    // A blank address returns false without any request or log.
    if (IsBlank(loginUrl))
        return false;
    // Both requests use the client's current profile; the login counts only when the personal page
    // loads and the policy finds the login sign in it.
    http.get(loginUrl); // errors ignored: the personal page tells
    const QString personal = m_policy.personalPage();
    const HttpResult h = http.get(personal);
    const QString answer = h.ok ? decodePage(h.body, personal) : diagnostic(personal, h.errorText, h.rawHeaders);
    const bool ok = h.ok && m_policy.showsLogin(answer);
    // The answer, or the diagnostic text, is saved whether the login worked or not.
    SaveNamedLog(QStringLiteral("login_result_downpro2016"), answer);
    if (ok)
        log(QStringLiteral("登录成功."));
    else
        log(QStringLiteral("登录出错，程序忽略登录继续下载. (") + (h.ok ? QStringLiteral("未登录") : h.errorText) + QLatin1Char(')'));
    return ok;
}

} // namespace Web
