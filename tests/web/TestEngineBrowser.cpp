// The real browser engine, offscreen, loading pages from the loopback test
// server, driven from a job thread through the thread-safe proxy. The engine
// does not use the program's routing table, so it is pointed at the server's
// own loopback address.
#include "support/FakeMarket.h"
#include "support/PlainPolicy.h"
#include "web/Browser.h"
#include "web/HttpClient.h"
#include "web/PageFetch.h"
#include "web/engine/BrowserProxy.h"
#include "web/engine/EngineBrowser.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include "support/RunAsJob.h"

#include <gtest/gtest.h>
#include <thread>

using Test::FakeMarket;

using Test::runAsJob;

namespace {

QString local(const FakeMarket &market, const QString &path)
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(market.httpPort()).arg(path);
}

} // namespace

// The HTTP client is served the restriction page and the engine is served browserBody, so the list
// text can only come from the engine. The body is GBK and sets a cookie by script, so the gathered
// cookie must hold both the server's and the script's.
TEST(EngineBrowser, RestrictedPageIsFetchedByTheRealBrowserWithItsCookie)
{
    FakeMarket market;
    FakeMarket::Response r = FakeMarket::html(FakeMarket::restrictionPage());
    r.browserBody = FakeMarket::padded(FakeMarket::gbk(QStringLiteral(
        "<html><head><meta charset=\"gbk\"><script>document.cookie='js=1; path=/';</script></head>"
        "<body><div id=list>浏览器里的列表</div></body></html>")));
    r.headers << qMakePair(QByteArray("Set-Cookie"), QByteArray("srv=abc; Path=/"));
    market.route("", "/category.htm", r);

    Web::EngineBrowser engine;
    auto proxy = std::make_shared<Web::BrowserProxy>(&engine);
    const QString url = local(market, "/category.htm");
    Web::FetchResult result;
    QString cookie;
    // The fetch runs on a job thread while runAsJob keeps this thread's event loop going, which
    // the engine needs in order to answer the proxy.
    runAsJob([&] {
        const ::Test::PlainPolicy policy;
        Web::PageFetch fetch(policy);
        // With "gbk", PlainPolicy::decodesAsUtf8 returns false, so the page is not read as UTF-8.
        fetch.state().EncodeName = QStringLiteral("gbk");
        fetch.setBrowser(proxy.get());
        Web::HttpClient http;
        result = fetch.GetPage(http, url);
        cookie = fetch.state().WebBrowserCookie;
    });
    ASSERT_TRUE(result.ok()) << result.error.toStdString() << result.text.left(300).toStdString();
    EXPECT_TRUE(result.text.contains(QStringLiteral("浏览器里的列表")));
    EXPECT_TRUE(cookie.contains("srv=abc")) << cookie.toStdString();
    EXPECT_TRUE(cookie.contains("js=1")) << cookie.toStdString();
    // The HTTP client met the restriction page, the engine the real one.
    const auto reqs = market.requests();
    // The first request, from the HTTP client, and the last, from the engine, are told apart by
    // user agent.
    ASSERT_GE(reqs.size(), 2);
    EXPECT_FALSE(reqs.first().headers.value("user-agent").contains("QtWebEngine"));
    EXPECT_TRUE(reqs.last().headers.value("user-agent").contains("QtWebEngine"));
    EXPECT_FALSE(engine.busy());
}

TEST(EngineBrowser, UserContinueWakesTheJobAndShutDownEndsEveryWait)
{
    FakeMarket market;
    market.route("", "/check", FakeMarket::html("<html><body>verify</body></html>"));
    Web::EngineBrowser engine;
    auto proxy = std::make_shared<Web::BrowserProxy>(&engine);
    QStringList asked;
    // The handler runs in the engine's context and answers at once, so the wake-up may come before
    // waitForUser is called on the job thread.
    QObject::connect(&engine, &Web::EngineBrowser::userActionRequested, &engine, [&](const QString &m) {
        asked << m;
        // "继续" at once, possibly before the job thread has begun to wait:
        // that wake-up must not be lost.
        proxy->continueFromUser();
    });

    bool continued = false;
    QString html;
    runAsJob([&] {
        proxy->navigate(local(market, "/check"));
        if (proxy->waitForLoad(30000))
            continued = proxy->waitForUser("请验证");
        html = proxy->documentHtml();
    });
    // The continued wait returns true, the message arrives exactly once, and the page read
    // afterwards is the loaded one.
    EXPECT_TRUE(continued);
    EXPECT_EQ(asked, QStringList({"请验证"}));
    EXPECT_TRUE(html.contains("verify"));

    // "停止" while the job waits: it wakes with nothing, and stays off the engine.
    QObject::disconnect(&engine, nullptr, nullptr, nullptr);
    // The handler now shuts the proxy down 50 ms after the request, while the job is already
    // waiting. The lambdas hold the shared proxy by value.
    QObject::connect(&engine, &Web::EngineBrowser::userActionRequested, &engine,
                     [proxy] { QTimer::singleShot(50, [proxy] { proxy->shutDown(); }); });
    bool woke = true;
    runAsJob([&] {
        woke = proxy->waitForUser("请验证");
        html = proxy->documentHtml();
    });
    EXPECT_FALSE(woke);
    EXPECT_TRUE(html.isEmpty());
    EXPECT_FALSE(proxy->isWaitingForUser());
}

TEST(EngineBrowser, FailedLoadCountsAsTheBrowsersErrorPageAndUserPagesKeepCookies)
{
    FakeMarket market;
    FakeMarket::Response page = FakeMarket::html("<html><body>shop</body></html>");
    page.headers << qMakePair(QByteArray("Set-Cookie"), QByteArray("kept=1; Path=/"));
    market.route("", "/shop", page);
    Web::EngineBrowser engine;
    Web::BrowserProxy proxy(&engine);

    QStringList lines;
    QObject::connect(&engine, &Web::EngineBrowser::logLine, [&](const QString &l) { lines << l; });
    // From the user-interface thread itself the proxy runs the engine inline.
    proxy.navigate("http://127.0.0.1:1/");
    ASSERT_TRUE(proxy.waitForLoad(30000));
    EXPECT_TRUE(Web::IsBrowserErrorPage(proxy.documentHtml()));
    // The seller reads why in Chinese, not the engine's code (net::ERR_UNSAFE_PORT).
    EXPECT_TRUE(lines.contains("浏览器打开网页失败：浏览器不允许访问该网址的端口。(http://127.0.0.1:1/)"))
        << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.join('\n').contains("ERR_")) << lines.join('\n').toStdString();

    proxy.navigate(local(market, "/shop"));
    ASSERT_TRUE(proxy.waitForLoad(30000));
    EXPECT_FALSE(Web::IsBrowserErrorPage(proxy.documentHtml()));
    // The cookie shows up in keptCookies some time after the load, so events are pumped in up to
    // 3000 rounds of processing plus a 10 ms sleep until kept=1 appears.
    for (int i = 0; i < 3000 && !engine.keptCookies().browser.contains("kept=1"); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    EXPECT_TRUE(engine.keptCookies().browser.contains("kept=1")) << engine.keptCookies().browser.toStdString();
}

TEST(EngineBrowser, TrappedNavigationIsCancelledAndReported)
{
    FakeMarket market;
    market.route("", "/quick", FakeMarket::html("<html><body><script>location.href='/member/loginByIm.do?t=1';</script></body></html>"));
    market.route("", "/member/loginByIm.do", FakeMarket::html("logged in"));
    Web::EngineBrowser engine;
    // Navigations matching the trap are cancelled, reported through navigationTrapped with the
    // target address, and never reach the server (zero hits).
    engine.setNavigationTrap("loginByIm.do");
    QSignalSpy trapped(&engine, &Web::EngineBrowser::navigationTrapped);
    engine.navigate(QUrl(local(market, "/quick")));
    ASSERT_TRUE(trapped.wait(30000));
    EXPECT_EQ(trapped.first().first().toUrl().path(), "/member/loginByIm.do");
    EXPECT_EQ(market.hits("", "/member/loginByIm.do"), 0);
}

TEST(EngineBrowser, NewWindowRequestsOpenInTheSameBrowser)
{
    FakeMarket market;
    market.route("", "/opener", FakeMarket::html("<html><body><script>window.open('/popup');</script></body></html>"));
    market.route("", "/popup", FakeMarket::html("<html><body>popup</body></html>"));
    Web::EngineBrowser engine;
    // window.open is served by this same engine: its address moves to /popup and the server sees
    // exactly one request for it.
    engine.navigate(QUrl(local(market, "/opener")));
    // The address changes when the navigation starts, before the server has
    // the request: wait for both.
    for (int i = 0; i < 3000 && (engine.url().path() != "/popup" || market.hits("", "/popup") == 0); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    EXPECT_EQ(engine.url().path(), "/popup");
    EXPECT_EQ(market.hits("", "/popup"), 1);
}

TEST(EngineBrowser, LoadFailuresAreToldInTheSellersWords)
{
    struct Case { const char *engine; const char *line; };
    // Known engine codes map to a specific reason. An unknown code falls back to the generic
    // network error, and the address follows in parentheses each time.
    const Case cases[] = {
        {"net::ERR_NAME_NOT_RESOLVED", "浏览器打开网页失败：找不到该网站(域名无法解析)，请检查网址和网络。(https://x.cn/)"},
        {"net::ERR_CONNECTION_TIMED_OUT", "浏览器打开网页失败：网站长时间没有回应。(https://x.cn/)"},
        {"net::ERR_CONNECTION_REFUSED", "浏览器打开网页失败：网站拒绝了连接。(https://x.cn/)"},
        {"net::ERR_CERT_DATE_INVALID", "浏览器打开网页失败：网站的安全证书有问题，无法建立安全连接(HTTPS)。(https://x.cn/)"},
        {"net::ERR_SOMETHING_NEW", "浏览器打开网页失败：网络错误。(https://x.cn/)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Web::browserLoadFailureLine(c.engine, "https://x.cn/"), QString::fromUtf8(c.line)) << c.engine;
}

TEST(EngineBrowser, ScriptsRunInThePageFromAJobThread)
{
    FakeMarket market;
    market.route("", "/form", FakeMarket::html("<html><body><span id=\"box\">一</span></body></html>"));
    Web::EngineBrowser engine;
    auto proxy = std::make_shared<Web::BrowserProxy>(&engine);
    std::optional<QString> text, number, thrown, after;
    runAsJob([&] {
        proxy->navigate(local(market, "/form"));
        // ASSERT_TRUE inside the lambda only returns from the lambda, so a failed load skips the
        // scripts and leaves every optional empty.
        ASSERT_TRUE(proxy->waitForLoad(30000));
        proxy->runScript("document.getElementById('box').innerText = '二'");
        // Results come back as text: a string as is, an object as JSON, and a script that throws
        // gives no value.
        text = proxy->runScript("document.getElementById('box').innerText");
        number = proxy->runScript("({n: 1 + 1})");
        thrown = proxy->runScript("missing.call()");
        proxy->shutDown();
        // Once shutDown has run, no script runs any more and every call answers nullopt.
        after = proxy->runScript("1");
    });
    EXPECT_EQ(text, QStringLiteral("二"));
    EXPECT_EQ(number, QStringLiteral("{\"n\":2}"));
    EXPECT_FALSE(thrown);   // no value: the script failed
    EXPECT_FALSE(after);    // shut down: nothing runs
}
