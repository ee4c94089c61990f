// Which fetch outcomes go to the browser and which fail, per marketplace and
// fetch form: decided by the outcome's kind, and on success by the body alone.
#include "support/FakeMarket.h"
#include "support/ScriptedBrowser.h"
#include "download/markets/1688/FetchPolicy.h"
#include "download/taobao/FetchPolicy.h"
#include "web/HttpClient.h"
#include "web/MarketPolicy.h"
#include "web/NetSettings.h"
#include "web/PageFetch.h"

#include <gtest/gtest.h>

using Web::ErrorKind;
using Web::FetchForm;
using Web::Route;

namespace {

// One 1688 policy built at file scope serves every test below; Taobao's comes from its own
// accessor instead.
const Ali1688::FetchPolicy kAli1688;

// 'B': the browser gets the address; '-': the caller keeps the outcome (a
// failure fails). Columns: Taobao page, item page, data; 1688 page, item page, data.
struct Row {
    const char *what;
    ErrorKind kind;
    // Six route letters, Taobao's three then 1688's, with one space between the marketplaces that
    // the tests strip before comparing, so "BB- -B-" becomes "BB--B-".
    const char *routes;
};

// In this table no kind sends a data fetch to the browser, Stopped sends nothing at all, and TLS
// is the only kind that sends item pages there.
const Row kFailures[] = {
    {"refused, reset, no host", ErrorKind::Socket, "B-- B--"},
    {"connect time-out", ErrorKind::ConnectTimeout, "B-- B--"},
    {"read time-out", ErrorKind::ReadTimeout, "B-- ---"},
    {"deadline or too slow", ErrorKind::Timeout, "B-- ---"},
    {"other transport failure", ErrorKind::Network, "B-- ---"},
    {"broken body", ErrorKind::Damaged, "B-- ---"},
    {"body too large", ErrorKind::TooLarge, "B-- ---"},
    {"TLS", ErrorKind::Tls, "BB- -B-"},
    {"HTTP status", ErrorKind::HttpStatus, "B-- ---"},
    {"stopped", ErrorKind::Stopped, "--- ---"},
};

// The body is the marker plus `length` spaces between html tags, so bodyOf(1000) has 1013
// characters, under both list-page lengths, and bodyOf(12000) has 12013, past both.
QString bodyOf(int length, const QString &marker = {})
{
    return QStringLiteral("<html>") + marker + QString(length, u' ') + QStringLiteral("</html>");
}

} // namespace

TEST(FailureRoutes, KindByMarketplaceByFetchForm)
{
    const Web::MarketPolicy *markets[] = {&Taobao::fetchPolicy(), &kAli1688};
    const FetchForm forms[] = {FetchForm::Page, FetchForm::ItemPage, FetchForm::Data};
    for (const Row &row : kFailures) {
        SCOPED_TRACE(row.what);
        const QString expected = QString::fromLatin1(row.routes).remove(u' ');
        QString got;
        // Markets are the outer loop and forms the inner one, so the letters come out in the
        // table's column order; the empty body leaves the kind alone to decide.
        for (const Web::MarketPolicy *m : markets)
            for (FetchForm f : forms)
                got += Web::routeOf(*m, f, row.kind, QString()) == Route::Browser ? u'B' : u'-';
        // Compared as std::string so that a mismatch prints both route strings.
        EXPECT_EQ(got.toStdString(), expected.toStdString());
    }
}

TEST(FailureRoutes, OnSuccessOnlyTheBodyCounts)
{
    struct Case {
        const char *what;
        QString body;
        const char *routes;   // as above
    };
    const Case cases[] = {
        {"ordinary page", bodyOf(12000, QStringLiteral("宝贝")), "--- ---"},
        // Taobao's list pages need 10000 characters, 1688's 1222; item pages no length.
        {"short page", bodyOf(1000), "B-- BB-"},
        {"login page", bodyOf(12000, QStringLiteral("亲，慢慢来，请先坐下来喝口水")), "B-- BB-"},
        {"item restriction title", bodyOf(12000, QStringLiteral("<title>亲，访问受限了</title>")), "BB- BB-"},
        // A page that merely mentions a library's error words is a page.
        {"error words in a page", bodyOf(12000, QStringLiteral("Socket Error with SSL IOHandler value is not valid")),
         "--- ---"},
    };
    const Web::MarketPolicy *markets[] = {&Taobao::fetchPolicy(), &kAli1688};
    const FetchForm forms[] = {FetchForm::Page, FetchForm::ItemPage, FetchForm::Data};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString got;
        // ErrorKind::None stands for a fetch that succeeded, so only the body's length and words
        // choose the route.
        for (const Web::MarketPolicy *m : markets)
            for (FetchForm f : forms)
                got += Web::routeOf(*m, f, ErrorKind::None, c.body) == Route::Browser ? u'B' : u'-';
        EXPECT_EQ(got.toStdString(), QString::fromLatin1(c.routes).remove(u' ').toStdString());
    }
}

// The same decisions through the chain, on real failures of loopback requests.
TEST(FailureRoutes, Ali1688PagesGoToTheBrowserOnlyWhenTheConnectionFailed)
{
    ::Test::FakeMarket market;
    ::Test::FakeMarket::Response silent = ::Test::FakeMarket::html("late");
    // Three seconds of silence against the one-second page total below makes the fetch end as a
    // Timeout, which the table keeps away from the browser for 1688 pages.
    silent.delayMs = 3000;
    market.route("", "/slow.html", silent);
    Web::NetSettings quick = market.netSettings();
    quick.pages.totalSec = 1;
    // The settings are set through a free function, so they stay in force for the later fetches in
    // this test until they are replaced below.
    Web::setNetSettings(quick);

    Web::PageFetch fetch(kAli1688);
    ::Test::ScriptedBrowser browser;
    fetch.setBrowser(&browser);
    // A sleep that returns at once keeps any waits between attempts from slowing the test.
    fetch.setSleep([](int) {});
    fetch.state().IERetryWhenException = true;
    Web::HttpClient http;

    const QString slow = QStringLiteral("https://detail.1688.com/slow.html");
    const Web::FetchResult late = fetch.GetPage(http, slow, 1);
    EXPECT_FALSE(late.ok());
    EXPECT_EQ(late.kind, ErrorKind::Timeout);
    EXPECT_TRUE(browser.navigations().isEmpty());

    const QString offer = QStringLiteral("http://detail.1688.com/offer/1.html");
    browser.setPage(offer, {bodyOf(2000, QStringLiteral("浏览器里的宝贝")), {}});
    // The only entry here maps the offer's port 80 to loopback port 1; the test expects that to
    // fail as a Socket error, a kind the table sends to the browser for 1688 pages.
    Web::setNetSettings({QString(), {QStringLiteral(":80:127.0.0.1:1")}, QString()});
    const Web::FetchResult refused = fetch.GetPage(http, offer, 1);
    // The failure is replaced by the scripted browser's page, so the result succeeds and carries
    // that page's text.
    ASSERT_TRUE(refused.ok()) << refused.error.toStdString();
    EXPECT_TRUE(refused.text.contains(QStringLiteral("浏览器里的宝贝")));
    EXPECT_EQ(browser.navigations(), QStringList({offer}));

    // Without a browser the refusal is the page's failure, in the seller's words.
    fetch.setBrowser(nullptr);
    // The same refused connection now stays the result: its kind is Socket and its error is the
    // fixed message checked next.
    const Web::FetchResult alone = fetch.GetPage(http, offer, 1);
    EXPECT_EQ(alone.kind, ErrorKind::Socket);
    EXPECT_EQ(alone.error, QStringLiteral("网站拒绝了连接。"));
}

// Host checks ignore case, and look-alike hosts that only contain or extend the domain fail; shop
// hosts belong to the market without being item-page hosts.
TEST(FailureRoutes, ProfileHosts)
{
    struct Case {
        const Web::MarketPolicy *market;
        const char *host;
        bool item, marketHost;
    };
    const Case cases[] = {
        {&Taobao::fetchPolicy(), "item.taobao.com", true, true},
        {&Taobao::fetchPolicy(), "DETAIL.TMALL.COM", true, true},
        {&Taobao::fetchPolicy(), "shop1.taobao.com", false, true},
        {&Taobao::fetchPolicy(), "evil-taobao.com", false, false},
        {&Taobao::fetchPolicy(), "taobao.com.example", false, false},
        {&kAli1688, "detail.1688.com", true, true},
        {&kAli1688, "detail.not1688.com", false, false},
        {&kAli1688, "shop1.1688.com", false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.market->isItemPageHost(QString::fromLatin1(c.host)), c.item) << c.host;
        EXPECT_EQ(c.market->isMarketHost(QString::fromLatin1(c.host)), c.marketHost) << c.host;
    }
}
