#pragma once
// The one fetch chain of the download jobs: retries, per-host spacing, the
// restriction test, the hand-over of restricted pages to the embedded browser,
// the log files of failed pages and the login at the start of a run, each
// written once here. What is the marketplace's (cookie lines, charset rule,
// restriction markers, login check) comes from its MarketPolicy. One PageFetch
// per job, used on the job's thread only. Failures come back as values (code 1
// + an error kind and its text), never thrown.
//
//   Web::PageFetch fetch(policy);
//   fetch.setBrowser(browser);              // may stay null (headless)
//   fetch.setLog([&](const QString &l) { log(l); });
//   fetch.setStopRequested([&] { return isStopped(); });
//   fetch.state().LogPath = ...; fetch.state().ShopID = ...;
//   Web::FetchResult r = fetch.GetPage(http, url);
//   if (r.ok()) parse(r.text); else log(r.error);
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

#include "web/FetchError.h"
#include "web/FetchRules.h"

namespace Web {

class Browser;
class HttpClient;
class MarketPolicy;
struct HttpResult;

struct FetchResult {
    int code = 1;     // 0 success, 1 failure (the callers' convention)
    QString text;     // page text, or the diagnostic text on failure
    QString error;    // error text of the last failed attempt
    ErrorKind kind = ErrorKind::None;   // what `error` is
    int status = 0;                     // HTTP status of an HttpStatus failure
    bool ok() const { return code == 0; }
    FetchError failure() const { return {kind, error, status}; }
};

// A request's answer as a page: `body` (decoded by the caller's charset rule)
// as the text on success; on failure the error, and what the site answered
// (headers without cookies, then the body) for the page log.
FetchResult pageOf(const HttpResult &h, const QString &body);

struct ItemPageResult {
    int code = 1;
    QString text;
    QString error;
    ErrorKind kind = ErrorKind::None;
    int status = 0;     // HTTP status of an HttpStatus failure
    bool handedToBrowser = false;
    QString finalUrl;   // the HTTP answer's address after redirects
    bool ok() const { return code == 0; }
    FetchError failure() const { return {kind, error, status}; }
};

// The one retry loop of every request: the tries and pauses of `rules`;
// `sleep` pauses (ending early on a stop is its business), `stopped` ends the
// tries; host spacing is the host gate's. A request never made because of a
// stop comes back with ErrorKind::Stopped and no text.
HttpResult GetWithRetries(HttpClient &http, const QString &url, const FetchRules &rules,
                          const std::function<void(int)> &sleep, const std::function<bool()> &stopped = {});

// A picture through the chain: no marketplace, no decoding, no restriction
// test. The tries and pauses of `rules`; `stop` (the job's flag) ends every
// pause and the transfer under way, and no try starts after it. A stopped
// fetch says so in its text.
HttpResult FetchPicture(HttpClient &http, const QString &url, const FetchRules &rules, const std::atomic_bool *stop);

struct CookieResult {
    int code = 1;
    QString cookie;   // the browser's cookie text
    QString page;
};

// The job's fetch state (field names as the download job has them).
struct FetchState {
    QString TBCookie;
    QString WebBrowserCookie;
    QString CatCookie;
    QString ItemCookie;
    QString EncodeName;               // "utf-8", "utf8", "gbk" or empty
    bool IERetryWhenException = false;
    QString CodeURL;                  // last address handed to the browser
    QString CodeHTML;                 // what the browser returned
    QString LogPath;                  // Log folder, trailing '/'
    QString ShopID;
};

class PageFetch
{
public:
    explicit PageFetch(const MarketPolicy &policy);

    const MarketPolicy &policy() const { return m_policy; }

    FetchState &state() { return m_state; }
    const FetchState &state() const { return m_state; }

    void setBrowser(Browser *browser) { m_browser = browser; }
    Browser *browser() const { return m_browser; }
    void setLog(std::function<void(const QString &)> log) { m_log = std::move(log); }
    void setStopRequested(std::function<bool()> stop) { m_stop = std::move(stop); }
    // The pauses of the fetch rules (retry waits, hand-over waits) go through
    // here; the default sleeps and ends early when a stop is requested.
    void setSleep(std::function<void(int ms)> sleep) { m_sleep = std::move(sleep); }
    // Politeness: at least this long between two requests to one host, any
    // job's (the host gate keeps the times).
    void setHostInterval(int ms) { m_hostIntervalMs = ms; }

    // Any request through the chain: the tries and pauses of `rules`, the
    // host spacing and the stop flag; no decoding, no restriction test.
    HttpResult request(HttpClient &http, const QString &url, const FetchRules &rules);
    // Tells the host gate a restriction page came from the address.
    static void tooFast(HttpClient &http, const QString &url);

    // Every list, shop, category and shop-search page (callers pass 3).
    FetchResult GetPage(HttpClient &http, const QString &url, int attempts = 3);
    // Small data answers (SKU data): no restriction test. Blank referer or
    // agent keep the client's.
    FetchResult GetData(HttpClient &http, const QString &url, int attempts, const QString &referer = QString(),
                        const QString &userAgent = QString());
    // The item page through the item client; `listDriven` for the list-driven
    // downloads (one retry, shorter waits). `startPage` names the log file of
    // a restricted page.
    ItemPageResult GetItemPage(HttpClient &http, const QString &url, bool listDriven, int startPage);

    // Browser hand-over from the job thread; 0 when HTML came back.
    FetchResult FetchByBrowser(const QString &url);
    CookieResult CookieByBrowser(const QString &url);

    // <LogPath><ShopID>_<number>.htm and <LogPath><name>.htm; errors ignored.
    void SavePageLog(int number, const QString &text) const;
    void SaveNamedLog(const QString &name, const QString &text) const;

    // Login by a one-time address at the start of a run: GET it, then the
    // personal page; true when that shows the personal-page link. Logs the
    // outcome and saves the answer as login_result_downpro2016.htm.
    bool LoginAtStart(HttpClient &http, const QString &loginUrl);

    // The marketplace's cookie line for item pages, other pages, an address.
    QString itemCookieLine() const;
    QString listCookieLine() const;
    QString cookieLineFor(const QString &url) const;
    // The marketplace's page charset rule.
    bool decodesAsUtf8(const QString &url) const;
    QString decodePage(const QByteArray &body, const QString &url) const;

    void sleep(int ms) const;
    bool stopRequested() const { return m_stop && m_stop(); }

private:
    FetchResult handOver(const QString &url, bool parameters, int firstWaitMs, int secondWaitMs);
    void log(const QString &text) const;

    const MarketPolicy &m_policy;
    FetchState m_state;
    Browser *m_browser = nullptr;
    std::function<void(const QString &)> m_log;
    std::function<bool()> m_stop;
    std::function<void(int)> m_sleep;
    int m_hostIntervalMs = 0;
};

// The browser's own "cannot show the page" / "navigation cancelled" pages.
bool IsBrowserErrorPage(const QString &html);

} // namespace Web
