// The fetch chain under a marketplace policy of the tests' own: failures come
// back as typed values with the texts the logs show, and what counts as a
// restriction page is the policy's business alone.
#include "support/FakeMarket.h"
#include "support/PlainPolicy.h"
#include "support/ScriptedBrowser.h"
#include "web/HttpClient.h"
#include "web/NetSettings.h"
#include "web/PageFetch.h"

#include <gtest/gtest.h>

using ::Test::FakeMarket;
using Web::ErrorKind;

namespace {

class FetchChainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fetch.setSleep([this](int ms) { sleeps << ms; });
        fetch.setStopRequested([this] { return stopped; });
    }

    FakeMarket market;
    ::Test::PlainPolicy policy;
    Web::PageFetch fetch{policy};
    Web::HttpClient http;
    ::Test::ScriptedBrowser browser;
    QList<int> sleeps;
    bool stopped = false;
};

} // namespace

TEST_F(FetchChainTest, FailuresCarryTheirKindAndTheLogText)
{
    market.route("", "/missing", FakeMarket::html("gone", 404));
    const Web::FetchResult status = fetch.GetPage(http, "https://www.1688.com/missing", 2);
    EXPECT_EQ(status.kind, ErrorKind::HttpStatus);
    EXPECT_EQ(status.error, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(market.hits("", "/missing"), 2);

    Web::NetSettings untrusted = market.netSettings();
    untrusted.caFile.clear();
    Web::setNetSettings(untrusted);
    const Web::FetchResult tls = fetch.GetData(http, "https://www.1688.com/missing", 1);
    EXPECT_EQ(tls.kind, ErrorKind::Tls);
    EXPECT_EQ(tls.error, QStringLiteral("网站的安全证书有问题，无法建立安全连接(HTTPS)。"));

    Web::setNetSettings({QString(), {":80:127.0.0.1:1"}, QString()});
    const Web::FetchResult refused = fetch.GetData(http, "http://www.1688.com/", 1);
    EXPECT_EQ(refused.kind, ErrorKind::Socket);
    EXPECT_EQ(refused.error, QStringLiteral("网站拒绝了连接。"));
}

TEST_F(FetchChainTest, AStoppedJobMakesNoRequestAndSaysSo)
{
    market.route("", "/page", FakeMarket::html("page"));
    stopped = true;
    for (const Web::FetchResult &r : {fetch.GetPage(http, "https://www.1688.com/page"),
                                      fetch.GetData(http, "https://www.1688.com/page", 3)}) {
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.kind, ErrorKind::Stopped);
        EXPECT_TRUE(r.text.isEmpty());
    }
    EXPECT_EQ(market.hits("", "/page"), 0);
    EXPECT_TRUE(sleeps.isEmpty());
}

TEST_F(FetchChainTest, OnlyThePolicysMarkersSendAPageToTheBrowser)
{
    // Another marketplace's restriction marker is plain text here.
    market.route("", "/other", FakeMarket::html("<title>SecurityMatrix</title> 列表"));
    const Web::FetchResult plain = fetch.GetPage(http, "https://www.1688.com/other");
    ASSERT_TRUE(plain.ok());
    EXPECT_TRUE(plain.text.contains("SecurityMatrix"));

    market.route("", "/limited", FakeMarket::html(QStringLiteral("亲，访问受限了").toUtf8()));
    const Web::FetchResult noBrowser = fetch.GetPage(http, "https://www.1688.com/limited");
    EXPECT_EQ(noBrowser.kind, ErrorKind::NoBrowser);

    fetch.setBrowser(&browser);
    browser.setPage("https://www.1688.com/limited", {QStringLiteral("还是访问受限"), {}});
    browser.setUserAction([](const QString &) { return std::nullopt; });
    const Web::FetchResult gaveUp = fetch.GetPage(http, "https://www.1688.com/limited");
    EXPECT_EQ(gaveUp.kind, ErrorKind::Restricted);
    EXPECT_EQ(browser.userMessages(), QStringList({policy.handOverMessage()}));
}
