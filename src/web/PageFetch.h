#pragma once
// The page-fetch conventions of the download jobs: GetPage with its retries
// and restriction test, GetData, the item page request, the hand-over of
// restricted pages to the embedded browser, the log files of failed pages and
// the login at the start of a run. One PageFetch per job, used on the job's
// thread only. Failures come back as values (code 1 + texts), never thrown.
//
//   Web::PageFetch fetch;
//   fetch.setBrowser(browser);              // may stay null (headless)
//   fetch.setLog([&](const QString &l) { log(l); });
//   fetch.setStopRequested([&] { return isStopped(); });
//   fetch.state().LogPath = ...; fetch.state().ShopID = ...;
//   Web::FetchResult r = fetch.GetPage(http, url);
//   if (r.ok()) parse(r.text); else log(r.error);
#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>

namespace Web {

class Browser;
class HttpClient;

struct FetchResult {
    int code = 1;     // 0 success, 1 failure (the callers' convention)
    QString text;     // page text, or the diagnostic text on failure
    QString error;    // error text of the last failed attempt
    bool ok() const { return code == 0; }
};

struct ItemPageResult {
    int code = 1;
    QString text;
    QString error;
    bool handedToBrowser = false;
    QString finalUrl;   // the HTTP answer's address after redirects
    bool ok() const { return code == 0; }
};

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
    PageFetch();

    FetchState &state() { return m_state; }
    const FetchState &state() const { return m_state; }

    void setBrowser(Browser *browser) { m_browser = browser; }
    Browser *browser() const { return m_browser; }
    void setLog(std::function<void(const QString &)> log) { m_log = std::move(log); }
    void setStopRequested(std::function<bool()> stop) { m_stop = std::move(stop); }
    // The pauses of the fetch rules (retry waits, hand-over waits) go through
    // here; the default sleeps and ends early when a stop is requested.
    void setSleep(std::function<void(int ms)> sleep) { m_sleep = std::move(sleep); }
    // Politeness: at least this long between two requests to one host.
    void setHostInterval(int ms) { m_hostIntervalMs = ms; }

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

    // "Cookie: hng=CN%7Czh-cn%7CCNY; " + the first non-blank cookie source.
    QString itemCookieLine() const;
    QString listCookieLine() const;
    QString cookieLineFor(const QString &url) const;
    // The page charset rule.
    bool decodesAsUtf8(const QString &url) const;
    QString decodePage(const QByteArray &body, const QString &url) const;

    void sleep(int ms) const;
    bool stopRequested() const { return m_stop && m_stop(); }

private:
    FetchResult handOver(const QString &url, bool parameters, int firstWaitMs, int secondWaitMs);
    void politeWait(const QString &url);
    void log(const QString &text) const;

    FetchState m_state;
    Browser *m_browser = nullptr;
    std::function<void(const QString &)> m_log;
    std::function<bool()> m_stop;
    std::function<void(int)> m_sleep;
    int m_hostIntervalMs = 0;
    QHash<QString, qint64> m_lastRequest;
};

// The restriction test of GetPage (`allFailed`: every attempt failed).
bool IsRestrictedPage(const QString &page, bool allFailed);
// The shorter test of item pages.
bool IsRestrictedItemPage(const QString &page);
// The markers a page coming back from the browser must not hold.
bool HasBrowserRestriction(const QString &html);
// The browser's own "cannot show the page" / "navigation cancelled" pages.
bool IsBrowserErrorPage(const QString &html);

// login.txt in the program folder: the first non-blank line (the login
// address used when the account list says "本地登录文件"); empty without it.
QString ReadLoginAddress();

// encode.txt in the program folder: key "taobao", lower-cased; empty without it.
QString ReadEncodeName();

} // namespace Web
