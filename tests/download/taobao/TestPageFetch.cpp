// The fetch chain with Taobao's policy against the fake marketplace, with the
// scripted browser standing in for the dialog's browser.
#include "support/FakeMarket.h"
#include "support/ScriptedBrowser.h"
#include "app/AppPath.h"
#include "download/taobao/FetchPolicy.h"
#include "download/taobao/Profiles.h"
#include "web/HttpClient.h"
#include "web/NetSettings.h"
#include "web/PageFetch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using Test::FakeMarket;
using Test::ScriptedBrowser;

namespace {

const QString kList = QStringLiteral("https://shop1.taobao.com/category.htm?pageNo=1");
const QString kItem = QStringLiteral("https://item.taobao.com/item.htm?id=42");

// listPage returns a GBK-encoded page wrapped by FakeMarket::padded, so each test also exercises
// the GBK decode.
QByteArray listPage(const QString &marker = QStringLiteral("列表页"))
{
    return FakeMarket::padded(FakeMarket::gbk(QStringLiteral("<html><body>") + marker + QStringLiteral("</body></html>")));
}

QString bigHtml(const QString &marker)
{
    // The 12000 spaces keep the page above the short-page size that RestrictionTest shows counts
    // as restricted. A page of 9999 characters is restricted, while 12000 spaces are not. Without
    // the padding, a browser result would be taken for a restriction again.
    return QStringLiteral("<html><body>") + marker + QString(12000, QLatin1Char(' ')) + QStringLiteral("</body></html>");
}

class PageFetchTest : public ::testing::Test
{
protected:
    // The temporary directory serves as the program folder, where login.txt and Encode.TXT are
    // read, and as the log folder.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        App::setAppPath(m_dir.path());
        fetch.setBrowser(&browser);
        // Only positive waits are recorded, so the expected lists contain only real pauses.
        fetch.setSleep([this](int ms) {
            if (ms > 0)
                sleeps << ms;
        });
        fetch.setLog([this](const QString &l) { logs << l; });
        // LogPath needs its trailing slash, since page logs are written directly under it.
        fetch.state().LogPath = m_dir.path() + QLatin1Char('/');
        // Page log files are named from ShopID plus a suffix, as logFile reads "..._3.htm".
        fetch.state().ShopID = QStringLiteral("20261213000000000");
    }

    // logFile returns an empty string when the file does not exist.
    QString logFile(const QString &name) const
    {
        QFile f(m_dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir m_dir;
    FakeMarket market;
    ScriptedBrowser browser;
    // The fetch chain runs on Taobao's policy, which decides which failures and pages go to the
    // browser.
    Web::PageFetch fetch{Taobao::fetchPolicy()};
    Web::HttpClient http;
    QList<int> sleeps;
    QStringList logs;
};

} // namespace

TEST_F(PageFetchTest, GetPageDecodesGbkAndSendsTheListCookieLine)
{
    market.route("shop1.taobao.com", "/category.htm", FakeMarket::html(listPage()));
    // Only CatCookie appears in the request for a list address; TBCookie is left out. The server
    // sees the hng value percent-decoded, whereas cookieLineFor holds it encoded.
    fetch.state().CatCookie = QStringLiteral("cat=1");
    fetch.state().TBCookie = QStringLiteral("tb=1");

    const Web::FetchResult r = fetch.GetPage(http, kList);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_TRUE(r.text.contains(QStringLiteral("列表页")));
    const auto req = market.requests().last();
    // The list page sends its own address as the referer.
    EXPECT_EQ(req.headers.value("referer"), kList);
    EXPECT_EQ(req.headers.value("cookie"), "hng=CN|zh-cn|CNY; cat=1"); // the server percent-decodes
    EXPECT_TRUE(browser.navigations().isEmpty());
}

TEST_F(PageFetchTest, GetPageRetriesAfterHalfASecond)
{
    market.routeSequence("shop1.taobao.com", "/category.htm",
                         {FakeMarket::html("busy", 503), FakeMarket::html("busy", 503), FakeMarket::html(listPage())});
    // Two 503 answers followed by a page use all three attempts. There is one 500 ms wait before
    // each retry and none after the success.
    const Web::FetchResult r = fetch.GetPage(http, kList, 3);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(market.hits("shop1.taobao.com", "/category.htm"), 3);
    EXPECT_EQ(sleeps, QList<int>({500, 500}));
}

TEST_F(PageFetchTest, FailedAttemptsReturnTheDiagnosticWithoutTheBrowserUnlessAsked)
{
    FakeMarket::Response busy = FakeMarket::html("busy", 503);
    busy.headers << qMakePair(QByteArray("Set-Cookie"), QByteArray("sid=topsecret; Path=/"));
    market.route("shop1.taobao.com", "/category.htm", busy);

    // When every attempt fails, code is 1 and error is the last status line. text starts with the
    // address, then each attempt's response, each set off by a blank line.
    Web::FetchResult r = fetch.GetPage(http, kList, 3);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.error, "HTTP/1.1 503 Service Unavailable");
    EXPECT_TRUE(r.text.startsWith(kList + "\n\nHTTP/1.1 503 Service Unavailable\n\nHTTP/1.1 503")) << r.text.toStdString();
    // Cookie values in the diagnostic text are replaced with "<redacted>".
    EXPECT_TRUE(r.text.contains("sid=<redacted>"));
    EXPECT_FALSE(r.text.contains("topsecret"));
    EXPECT_EQ(market.hits("shop1.taobao.com", "/category.htm"), 3);
    EXPECT_TRUE(browser.navigations().isEmpty());

    // IERetryWhenException sends the same failed fetch on to the browser, which supplies the page.
    fetch.state().IERetryWhenException = true;
    browser.setPage(kList, {bigHtml("浏览器列表"), "b=1"});
    r = fetch.GetPage(http, kList, 3);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.text.contains("浏览器列表"));
    EXPECT_EQ(browser.navigations(), QStringList({kList}));
}

TEST_F(PageFetchTest, RestrictedPageGoesToTheBrowserWhichGetsTheRealPage)
{
    FakeMarket::Response restricted = FakeMarket::html(FakeMarket::restrictionPage());
    // The browser loader serves browserBody in place of the restriction page, and the Set-Cookie
    // header becomes WebBrowserCookie.
    restricted.browserBody = listPage(QStringLiteral("真正的列表"));
    restricted.headers << qMakePair(QByteArray("Set-Cookie"), QByteArray("x5sec=ok; Path=/"));
    market.route("shop1.taobao.com", "/category.htm", restricted);
    browser.setLoader(market.browserLoader());

    const Web::FetchResult r = fetch.GetPage(http, kList, 3);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_TRUE(r.text.contains(QStringLiteral("真正的列表")));
    // The browser's page is also kept in state as CodeHTML.
    EXPECT_EQ(fetch.state().CodeHTML, r.text);
    EXPECT_EQ(fetch.state().WebBrowserCookie, "x5sec=ok");
    EXPECT_TRUE(logs.contains(QStringLiteral("开始下载链接...") + kList));
    EXPECT_EQ(sleeps, QList<int>({500, 500})); // the thread's two waits around the hand-over
    EXPECT_FALSE(browser.busy());
}

TEST_F(PageFetchTest, ShortValidAnswerGoesToTheBrowserThroughGetPageButNotThroughGetData)
{
    FakeMarket::Response sku = FakeMarket::html("{\"price\":\"9.90\"}");
    market.route("mdskip.taobao.com", "/json/sib.htm", sku);
    const QString url = QStringLiteral("https://mdskip.taobao.com/json/sib.htm?id=42");

    // GetData returns the short JSON answer as it is and sends the requested user agent. It never
    // consults the browser.
    const Web::FetchResult data = fetch.GetData(http, url, 3, kItem + "&qq-pf-to=pcqq.c2c", Web::Profiles::kAgentFirefox);
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(data.text, "{\"price\":\"9.90\"}");
    EXPECT_EQ(market.requests().last().headers.value("user-agent"), Web::Profiles::kAgentFirefox);
    EXPECT_TRUE(browser.navigations().isEmpty());

    browser.setPage(url, {bigHtml("browser"), {}});
    // GetPage treats the same short answer as restricted and hands it to the browser.
    EXPECT_TRUE(fetch.GetPage(http, url).text.contains("browser"));
    EXPECT_EQ(browser.navigations(), QStringList({url}));
}

TEST_F(PageFetchTest, GetDataRetriesAndKeepsTheErrorText)
{
    market.route("", "/json/sib.htm", FakeMarket::html("no", 500));
    // With two attempts there is one wait of 600 ms, and both failures stay in the text.
    const Web::FetchResult r = fetch.GetData(http, "https://mdskip.taobao.com/json/sib.htm", 2);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.text.startsWith("HTTP/1.1 500 Internal Server Error\n\nHTTP/1.1 500"));
    EXPECT_EQ(sleeps, QList<int>({600}));
}

TEST_F(PageFetchTest, BrowserStillRestrictedWaitsForTheUser)
{
    market.route("shop1.taobao.com", "/category.htm", FakeMarket::html(FakeMarket::restrictionPage()));
    // The browser's page is still restricted, so the user is shown one message and whatever page
    // the user action returns is used.
    browser.setPage(kList, {QStringLiteral("<html><p>亲，这是个机器人猖狂的时代，请输入验证码证明咱是正常人！</p></html>"), "c=1"});

    browser.setUserAction([](const QString &) { return std::optional<QString>(bigHtml("验证后")); });
    Web::FetchResult r = fetch.GetPage(http, kList);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.text.contains("验证后"));
    EXPECT_EQ(browser.userMessages().size(), 1);
    EXPECT_TRUE(browser.userMessages().first().contains("继续"));
    // The cookie c=1 belongs to the restricted browser page, so it is not kept in state.
    EXPECT_TRUE(fetch.state().WebBrowserCookie.isEmpty()); // the restricted page's cookie is not kept

    // "停止" (or closing the dialog) wakes the job with an empty page.
    browser.setUserAction([](const QString &) { return std::nullopt; });
    // An empty user action ends the wait with code 1, empty text and an error.
    r = fetch.GetPage(http, kList);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.text.isEmpty());
    EXPECT_FALSE(r.error.isEmpty());
}

TEST_F(PageFetchTest, BrowserErrorPageIsRetriedOnceAfter800ms)
{
    market.route("shop1.taobao.com", "/category.htm", FakeMarket::html(FakeMarket::restrictionPage()));
    const QString error = QStringLiteral("<html><head><TITLE>导航已取消</TITLE></head></html>");
    // The first browser error page is retried once after 800 ms. The second error page is returned
    // as the result, so the third page is never read.
    browser.setPages(kList, {{error, {}}, {error, {}}, {bigHtml("third"), {}}});
    const Web::FetchResult r = fetch.GetPage(http, kList);
    EXPECT_EQ(browser.navigations().size(), 2);
    EXPECT_TRUE(r.text.contains("导航已取消"));
    EXPECT_TRUE(sleeps.contains(800));
}

TEST_F(PageFetchTest, ShortBrowserPageWithAJumpTargetFollowsIt)
{
    market.route("shop1.taobao.com", "/category.htm", FakeMarket::html(FakeMarket::restrictionPage()));
    const QString target = QStringLiteral("https://shop1.taobao.com/category.htm?pageNo=1&from=sm");
    // A short browser page holding an smReturn address makes the browser follow it after 600 ms.
    // The spaces around the address are trimmed before navigation.
    browser.setPage(kList, {QStringLiteral("<script>var c={smReturn:\" ") + target + QStringLiteral(" \"};</script>"), {}});
    browser.setPage(target, {bigHtml("跳转后"), {}});
    const Web::FetchResult r = fetch.GetPage(http, kList);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.text.contains("跳转后"));
    EXPECT_EQ(browser.navigations(), QStringList({kList, target}));
    EXPECT_TRUE(sleeps.contains(600));
}

TEST_F(PageFetchTest, HandOverReadsDirectlyAfterTenSecondsAndGivesUpAtForty)
{
    // The third field is false, so the page never reports that it finished loading. It already
    // holds a full page, so the page is read directly without any reload.
    browser.setPage(kList, {bigHtml("late but there"), {}, false});
    Web::FetchResult r = fetch.FetchByBrowser(kList);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(browser.reloads(), 0);

    const QString never = QStringLiteral("https://shop1.taobao.com/never");
    // An empty page that never finishes triggers reloads until the hand-over gives up.
    browser.setPage(never, {QString(), {}, false});
    r = fetch.FetchByBrowser(never);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(browser.reloads(), 60); // one per half second from 10 s to 40 s
}

TEST_F(PageFetchTest, TlsErrorOnAnItemPageGoesToTheBrowserNotToTheFailures)
{
    market.route("item.taobao.com", "/item.htm", FakeMarket::html(listPage(QStringLiteral("宝贝"))));
    // Clearing caFile leaves the server's certificate untrusted, so every HTTPS connection fails
    // TLS.
    Web::NetSettings untrusted = market.netSettings();
    untrusted.caFile.clear();
    Web::setNetSettings(untrusted);
    browser.setPage(kItem, {bigHtml("浏览器宝贝"), "item=1"});
    http.setProfile(Taobao::Profiles::threadClient(fetch.itemCookieLine()));

    // With a browser present, the TLS failure of a list-driven item page is handed straight over.
    // No request reaches the server.
    const Web::ItemPageResult r = fetch.GetItemPage(http, kItem, true, 3);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_TRUE(r.handedToBrowser);
    EXPECT_TRUE(r.text.contains("浏览器宝贝"));
    // One attempt only: a TLS error is not retried.
    EXPECT_EQ(market.requests().size(), 0);
    // The page log keeps why the browser got the address.
    const QString pageLog = logFile("20261213000000000_3.htm");
    // The page log begins with the address, then the TLS message that sent it to the browser.
    EXPECT_TRUE(pageLog.startsWith(kItem + QStringLiteral("\n\n网站的安全证书有问题，无法建立安全连接(HTTPS)。")))
        << pageLog.toStdString();
    EXPECT_TRUE(logs.contains(QStringLiteral("请稍候,继续执行中...")));
    EXPECT_EQ(sleeps, QList<int>({100, 300})); // list-driven waits
}

TEST_F(PageFetchTest, WithoutABrowserAFailedPageKeepsItsRealCause)
{
    // Without a browser nothing can be handed over, even with IERetryWhenException set.
    fetch.setBrowser(nullptr);
    fetch.state().IERetryWhenException = true;
    FakeMarket::Response silent = FakeMarket::html(listPage());
    // The 3000 ms delay outlasts the 1 s total allowed below, so this path reports a timeout.
    silent.delayMs = 3000;
    const QByteArray gz = FakeMarket::gzip(listPage());
    // Half of a gzip stream under a gzip Content-Encoding header is reported as damaged data.
    FakeMarket::Response cut = FakeMarket::html(gz.left(gz.size() / 2));
    cut.headers << qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip"));
    market.route("shop1.taobao.com", "/busy.htm", FakeMarket::html("busy", 503));
    market.route("shop1.taobao.com", "/silent.htm", silent);
    market.route("shop1.taobao.com", "/cut.htm", cut);

    struct Case {
        const char *path;
        Web::ErrorKind kind;
        const char *error;
    } cases[] = {
        {"/busy.htm", Web::ErrorKind::HttpStatus, "HTTP/1.1 503 Service Unavailable"},
        {"/silent.htm", Web::ErrorKind::Timeout, "下载超时：1 秒内未完成。"},
        {"/cut.htm", Web::ErrorKind::Damaged, "数据不完整：压缩数据提前结束。"},
    };
    Web::NetSettings quick = market.netSettings();
    quick.pages.totalSec = 1;
    Web::setNetSettings(quick);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const Web::FetchResult r = fetch.GetPage(http, QStringLiteral("https://shop1.taobao.com") + QLatin1String(c.path), 1);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.error, QString::fromUtf8(c.error));
    }

    // An item page refused by TLS: the TLS error, not a hand-over that cannot happen.
    market.route("item.taobao.com", "/item.htm", FakeMarket::html(listPage(QStringLiteral("宝贝"))));
    Web::NetSettings untrusted = market.netSettings();
    untrusted.caFile.clear();
    Web::setNetSettings(untrusted);
    http.setProfile(Taobao::Profiles::threadClient(fetch.itemCookieLine()));
    // The item page now fails with its TLS kind and message, and handedToBrowser stays false.
    const Web::ItemPageResult item = fetch.GetItemPage(http, kItem, true, 3);
    EXPECT_FALSE(item.ok());
    EXPECT_FALSE(item.handedToBrowser);
    EXPECT_EQ(item.kind, Web::ErrorKind::Tls);
    EXPECT_EQ(item.error, QStringLiteral("网站的安全证书有问题，无法建立安全连接(HTTPS)。"));
}

TEST_F(PageFetchTest, ItemPageFailuresAndPlainPages)
{
    market.routeSequence("item.taobao.com", "/item.htm", {FakeMarket::html("x", 502), FakeMarket::html(listPage(QStringLiteral("宝贝")))});
    http.setProfile(Taobao::Profiles::threadClient(fetch.itemCookieLine()));
    fetch.state().ItemCookie = QStringLiteral("item=7");

    // A list-driven item fetch gets one retry, so the 502 is followed by the page.
    Web::ItemPageResult r = fetch.GetItemPage(http, kItem, true, 1); // list-driven: retried once
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_TRUE(r.text.contains(QStringLiteral("宝贝")));
    EXPECT_EQ(market.hits("item.taobao.com", "/item.htm"), 2);
    // Item requests carry the hng prefix plus ItemCookie, and a dnt header of 1.
    EXPECT_EQ(market.requests().last().headers.value("cookie"), "hng=CN|zh-cn|CNY; item=7");
    EXPECT_EQ(market.requests().last().headers.value("dnt"), "1");

    market.route("item.taobao.com", "/item.htm", FakeMarket::html("x", 502));
    // An item-address job tries only once. The third hit is this single request.
    r = fetch.GetItemPage(http, kItem, false, 1); // item-address job: once
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.error, "HTTP/1.1 502 Bad Gateway");
    EXPECT_FALSE(r.handedToBrowser);
    EXPECT_EQ(market.hits("item.taobao.com", "/item.htm"), 3);
}

TEST(RestrictionTest, GetPageMarkers)
{
    const QString pad(12000, QLatin1Char(' '));
    struct Case {
        QString page;
        bool restricted;
    } cases[] = {
        {pad, false},
        {QString(9999, 'a'), true},
        {pad + QStringLiteral("<div>亲，慢慢来，请先坐下来喝口水</div>"), true},
        {pad + "<title>SecurityMatrix</title>", true},
        {pad + "<a href=\"https://login.taobao.com/x?r=\"http%3A%2F%2Fsec.taobao.com%2Fquery.htm%3Fa\">", true},
        // The security-check address alone is not enough, it needs the submit button.
        {pad + "https://sec.taobao.com/query.htm?x", false},
        {pad + "https://sec.taobao.com/query.htm?x <input class=\"submit\" >", true},
        {pad + "<img id=\"checkcodeImg\">", false},
        {pad + "<img id=checkcodeImg src=x>", true},
        // Markers are exact: another letter case is another text.
        {pad + "<TITLE>SecurityMatrix</TITLE>", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Taobao::IsRestrictedPage(c.page), c.restricted) << c.page.trimmed().toStdString();
    // A page that could not be read at all goes to the browser by its kind.
    EXPECT_TRUE(Taobao::fetchPolicy().failureGoesToBrowser(Web::FetchForm::Page, Web::ErrorKind::ReadTimeout));

    EXPECT_TRUE(Taobao::IsRestrictedItemPage("x <title>亲，访问受限了</title>"));
    // The TLS failure of an item page goes to the browser by its kind, not its text.
    EXPECT_TRUE(Taobao::fetchPolicy().failureGoesToBrowser(Web::FetchForm::ItemPage, Web::ErrorKind::Tls));
    EXPECT_TRUE(Taobao::IsRestrictedItemPage("https://ynuf.taobao.com/auction/checkcode?x"));
    EXPECT_FALSE(Taobao::IsRestrictedItemPage(QStringLiteral("<title>宝贝</title>")));
    // The browser's page is matched regardless of how the engine writes tags.
    EXPECT_TRUE(Taobao::HasBrowserRestriction("<div class=\"login\" id=\"x\"><DIV CLASS=LOGIN ID=J_LOGIN>"));
    EXPECT_FALSE(Taobao::HasBrowserRestriction(QStringLiteral("<title>SecurityMatrix</title>")));
    EXPECT_TRUE(Web::IsBrowserErrorPage(QLatin1String(Web::kBrowserErrorMarker) + "net::ERR"));
}

TEST_F(PageFetchTest, CookieLinesAndCharsetRule)
{
    // With no cookies set, the line holds only the encoded hng value and a trailing "; ".
    EXPECT_EQ(fetch.itemCookieLine(), "Cookie: hng=CN%7Czh-cn%7CCNY; ");
    fetch.state().TBCookie = "tb=1";
    fetch.state().WebBrowserCookie = "  ";
    // A WebBrowserCookie holding only spaces is ignored, so the item line falls back to TBCookie.
    EXPECT_EQ(fetch.cookieLineFor(kItem), "Cookie: hng=CN%7Czh-cn%7CCNY; tb=1");
    fetch.state().WebBrowserCookie = "wb=1";
    fetch.state().CatCookie = "cat=1";
    EXPECT_EQ(fetch.cookieLineFor("https://detail.tmall.com/item.htm?id=1"), "Cookie: hng=CN%7Czh-cn%7CCNY; wb=1");
    // List addresses use CatCookie even when a browser cookie is set.
    EXPECT_EQ(fetch.cookieLineFor(kList), "Cookie: hng=CN%7Czh-cn%7CCNY; cat=1");

    struct Case {
        const char *encode;
        const char *url;
        bool utf8;
    } cases[] = {
        {"", "https://shop1.taobao.com/", false},
        {"utf8", "https://shop1.taobao.com/", true},
        {"utf-8", "https://shop1.taobao.com/", true},
        {"gbk", "https://s.taobao.com/search?q=1", true},
        {"gbk", "https://shopsearch.taobao.com/search?app=shopsearch", true},
        {"gbk", "https://shop1.taobao.com/", false},
    };
    for (const Case &c : cases) {
        fetch.state().EncodeName = c.encode;
        EXPECT_EQ(fetch.decodesAsUtf8(c.url), c.utf8) << c.encode << " " << c.url;
    }
    fetch.state().EncodeName.clear();
    // With no EncodeName, a shop page's GBK bytes are decoded as GBK.
    EXPECT_EQ(fetch.decodePage(FakeMarket::gbk(QStringLiteral("中文")), kList), QStringLiteral("中文"));
}

TEST_F(PageFetchTest, EncodeTxtAndLoginTxtFromTheProgramFolder)
{
    EXPECT_TRUE(Taobao::ReadLoginAddress().isEmpty());
    QFile login(QDir(App::AppPath()).filePath("login.txt"));
    ASSERT_TRUE(login.open(QIODevice::WriteOnly));
    // The address is the first non-empty line, with surrounding whitespace trimmed.
    login.write("\r\n  https://login.taobao.com/loginByIm.do?t=9 \r\nsecond\r\n");
    login.close();
    EXPECT_EQ(Taobao::ReadLoginAddress(), "https://login.taobao.com/loginByIm.do?t=9");

    EXPECT_TRUE(Taobao::ReadEncodeName().isEmpty());
    QFile f(QDir(App::AppPath()).filePath("Encode.TXT"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The Taobao value is trimmed and returned in lower case. Without the file, the result is
    // empty.
    f.write("[encode]\r\nother=gbk\r\nTaobao = UTF-8 \r\n");
    f.close();
    EXPECT_EQ(Taobao::ReadEncodeName(), "utf-8");
}

TEST_F(PageFetchTest, LoginAtStartChecksThePersonalPageAndSavesTheAnswer)
{
    market.route("login.taobao.com", "/loginByIm.do", FakeMarket::html("ok"));
    market.route("i.taobao.com", "/my_taobao.htm", FakeMarket::html(FakeMarket::gbk("<a href=\"//i.taobao.com/my\">我的淘宝</a>")));
    // The login address is hit once and the personal page is checked. Because that page holds the
    // expected link text, login succeeds and the page is saved to the login result file.
    EXPECT_TRUE(fetch.LoginAtStart(http, "https://login.taobao.com/loginByIm.do?t=1"));
    EXPECT_EQ(logs.last(), "登录成功.");
    EXPECT_TRUE(logFile("login_result_downpro2016.htm").contains("我的淘宝"));
    EXPECT_EQ(market.hits("login.taobao.com", "/loginByIm.do"), 1);

    market.route("i.taobao.com", "/my_taobao.htm", FakeMarket::html("nope", 403));
    // A failing personal page makes login return false, and the log says the download continues
    // with the status line attached.
    EXPECT_FALSE(fetch.LoginAtStart(http, "https://login.taobao.com/loginByIm.do?t=2"));
    EXPECT_EQ(logs.last(), "登录出错，程序忽略登录继续下载. (HTTP/1.1 403 Forbidden)");
}

TEST_F(PageFetchTest, HostIntervalSpacesRequestsToOneHostOnly)
{
    market.route("", "/category.htm", FakeMarket::html(listPage()));
    // The interval spaces requests to the same host only: the shop2 request waits nothing.
    fetch.setHostInterval(5000);
    ASSERT_TRUE(fetch.GetPage(http, kList).ok());
    EXPECT_TRUE(sleeps.isEmpty());
    ASSERT_TRUE(fetch.GetPage(http, "https://shop2.taobao.com/category.htm").ok());
    EXPECT_TRUE(sleeps.isEmpty());
    ASSERT_TRUE(fetch.GetPage(http, kList).ok());
    // The return to shop1 waits the rest of the 5000 ms interval, so less than the full interval
    // but more than 3000 ms.
    ASSERT_EQ(sleeps.size(), 1);
    EXPECT_GT(sleeps.first(), 3000);
    EXPECT_LE(sleeps.first(), 5000);
}

TEST_F(PageFetchTest, PageDeclaringUtf8IsDecodedOnceFromItsBytes)
{
    // A text GBK cannot hold: a GBK decode followed by a round trip loses it.
    const QString text = QStringLiteral("<html><head><META CHARSET=\"UTF-8\"/></head><body>分类👍€</body></html>");
    market.route("shop1.taobao.com", "/category.htm", FakeMarket::html(FakeMarket::padded(text.toUtf8())));
    const Web::FetchResult r = fetch.GetPage(http, kList);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_TRUE(r.text.contains(QStringLiteral("分类👍€")));

    // Without the declaration the page stays GBK.
    market.route("shop1.taobao.com", "/category.htm", FakeMarket::html(listPage(QStringLiteral("分类€"))));
    const Web::FetchResult gbk = fetch.GetPage(http, kList);
    ASSERT_TRUE(gbk.ok());
    EXPECT_TRUE(gbk.text.contains(QStringLiteral("分类€")));
}
