// The real browser engine, offscreen, reaching the fake marketplace under its
// real host names the way a seller's program does: with nothing set but the
// proxy and the CA file (no routing table, which the engine cannot follow).
#include "support/FakeMarket.h"
#include "support/LoopbackProxy.h"
#include "support/TestCa.h"
#include "download/taobao/FetchPolicy.h"
#include "web/HttpClient.h"
#include "web/NetSettings.h"
#include "web/PageFetch.h"
#include "web/engine/BrowserProxy.h"
#include "web/engine/EngineBrowser.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include "support/RunAsJob.h"

#include <gtest/gtest.h>
#include <thread>

using Test::FakeMarket;
using Test::LoopbackProxy;

using Test::runAsJob;

namespace {

// Only the proxy and the CA file, as a seller behind a proxy sets them.
void useOnly(const QString &proxy, const QString &caFile)
{
    Web::NetSettings net;
    net.proxy = proxy;
    net.caFile = caFile;
    Web::setNetSettings(net);
}

QString load(Web::BrowserProxy &browser, const QString &url)
{
    browser.navigate(url);
    return browser.waitForLoad(30000) ? browser.documentHtml() : QStringLiteral("(no load)");
}

// The engine's network side learns of a new proxy setting a moment after the
// first request that follows it. The program sets it once, before any page;
// a test that changes it waits until requests reach the new proxy.
bool settle(Web::EngineBrowser &engine, const LoopbackProxy &proxy)
{
    for (int i = 0; i < 50; ++i) {
        QSignalSpy done(&engine, &Web::EngineBrowser::loadCompleted);
        engine.navigate(QUrl(QStringLiteral("http://proxy-settled.taobao.com/")));
        done.wait(10000);
        if ((proxy.forwarded() + proxy.refused()).join(' ').contains("proxy-settled.taobao.com"))
            return true;
    }
    return false;
}

bool fromEngine(const FakeMarket &market, const QString &host, const QString &path)
{
    for (const auto &r : market.requests())
        if (r.host == host && r.path == path && r.tls && r.headers.value("user-agent").contains("QtWebEngine"))
            return true;
    return false;
}

} // namespace

TEST(EngineThroughProxy, HandOverLoginAndTranslationPagesComeThroughTheProxy)
{
    FakeMarket market;
    FakeMarket::Response restricted = FakeMarket::html(FakeMarket::restrictionPage());
    restricted.browserBody = FakeMarket::padded(FakeMarket::gbk(QStringLiteral(
        "<html><head><meta charset=\"gbk\"><script src=\"https://g.alicdn.com/x.js\"></script></head><body>"
        "<img src=\"https://img.alicdn.com/x.png\"><div class=\"shop-list\">浏览器里的宝贝列表</div></body></html>")));
    restricted.headers << qMakePair(QByteArray("Set-Cookie"), QByteArray("x5sec=passed; Path=/"));
    market.route("shop1.taobao.com", "/category.htm", restricted);
    market.route("login.taobao.com", "/member/login.jhtml",
                 FakeMarket::html("<html><body><form id=\"login-form\"><input id=\"fm-login-id\"></form></body></html>"));
    market.route("www.amazon.com", "/ap/signin",
                 FakeMarket::html("<html><body><form name=\"signIn\"><input id=\"ap_email\"></form></body></html>"));
    FakeMarket::Response translate = FakeMarket::html(
        "<html><body><textarea id=\"source\"></textarea><input type=\"button\" id=\"gt-submit\">"
        "<span id=\"result_box\"></span></body></html>");
    translate.contentType = "text/html; charset=utf-8";
    market.route("translate.google.cn", "/", translate);

    // The HTTP clients take the same proxy: curl's socks5h:// leaves the names
    // to the proxy as the engine always does.
    struct Case {
        const char *kind;
        bool socks;
        bool password;
        const char *tunnel;
    };
    const Case cases[] = {{"http", false, false, "CONNECT "},
                          {"socks5h", true, false, "SOCKS "},
                          {"http with a password", false, true, "CONNECT "}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        LoopbackProxy proxy(market);
        QString setting = c.socks ? QStringLiteral("socks5h://127.0.0.1:%1").arg(proxy.port()) : proxy.httpUrl();
        if (c.password) {
            proxy.requireCredentials("seller", "p@ss:1");
            setting = QStringLiteral("http://seller:p%40ss%3A1@127.0.0.1:%1").arg(proxy.port());
        }
        useOnly(setting, market.caFile());
        Web::EngineBrowser engine;
        ASSERT_TRUE(settle(engine, proxy));
        market.clearRequests();
        auto browser = std::make_shared<Web::BrowserProxy>(&engine);
        QStringList log;
        QObject::connect(&engine, &Web::EngineBrowser::logLine, &engine, [&](const QString &l) { log << l; });
        const QString list = QStringLiteral("https://shop1.taobao.com/category.htm?pageNo=1");
        Web::FetchResult handedOver;
        QString cookie, loginPage, amazonLogin, translatePage;
        runAsJob([&] {
            Web::PageFetch fetch(Taobao::fetchPolicy());
            fetch.setBrowser(browser.get());
            fetch.setSleep([](int) {});
            Web::HttpClient http;
            handedOver = fetch.GetPage(http, list, 1);
            cookie = fetch.state().WebBrowserCookie;
            loginPage = load(*browser, "https://login.taobao.com/member/login.jhtml");
            amazonLogin = load(*browser, "https://www.amazon.com/ap/signin");
            translatePage = load(*browser, "https://translate.google.cn/#zh-CN/en/");
        });

        ASSERT_TRUE(handedOver.ok()) << handedOver.error.toStdString() << log.join('\n').toStdString();
        EXPECT_TRUE(cookie.contains("x5sec=passed")) << cookie.toStdString();
        EXPECT_TRUE(handedOver.text.contains(QStringLiteral("浏览器里的宝贝列表"))) << handedOver.text.left(300).toStdString();
        EXPECT_TRUE(loginPage.contains("fm-login-id")) << loginPage.left(300).toStdString();
        EXPECT_TRUE(amazonLogin.contains("ap_email")) << amazonLogin.left(300).toStdString();
        EXPECT_TRUE(translatePage.contains("result_box")) << translatePage.left(300).toStdString();
        // The HTTP client met the restriction page first, through the proxy too.
        QStringList listAgents;
        for (const auto &r : market.requests())
            if (r.path == QLatin1String("/category.htm"))
                listAgents << (r.headers.value("user-agent").contains("QtWebEngine") ? "engine" : "client");
        EXPECT_EQ(listAgents, QStringList({"client", "engine"}));
        EXPECT_TRUE(fromEngine(market, "shop1.taobao.com", "/category.htm"));
        EXPECT_TRUE(fromEngine(market, "login.taobao.com", "/member/login.jhtml"));
        EXPECT_TRUE(fromEngine(market, "translate.google.cn", "/"));
        // The page's script and picture on other hosts: vouched for one by one.
        EXPECT_TRUE(fromEngine(market, "g.alicdn.com", "/x.js"));
        EXPECT_TRUE(fromEngine(market, "img.alicdn.com", "/x.png"));
        const QStringList tunnels = proxy.forwarded();
        for (const char *host : {"shop1.taobao.com:443", "login.taobao.com:443", "translate.google.cn:443"})
            EXPECT_TRUE(tunnels.contains(QLatin1String(c.tunnel) + QLatin1String(host))) << host << " " << tunnels.join(", ").toStdString();
        // Only the engine's first try at a locked proxy goes without the password.
        EXPECT_LE(proxy.refused().size(), c.password ? 1 : 0) << proxy.refused().join(", ").toStdString();
        browser->shutDown();
    }
}

TEST(EngineThroughProxy, CertificatesTheCaFileDoesNotVouchForAreRefused)
{
    FakeMarket market;
    // Each case its own host: the engine remembers an accepted certificate per
    // host for the rest of the session.
    LoopbackProxy proxy(market, {"mirror.example.net"});
    LoopbackProxy locked(market);
    locked.requireCredentials("seller", "right");
    struct Case {
        const char *name;
        QString proxy;
        QString caFile;
        const LoopbackProxy *through;   // null: no proxy the engine can use
        const char *host;
        const char *logged;
    };
    const Case cases[] = {
        {"another authority", proxy.httpUrl(), ::Test::otherTestCa().caCertFile, &proxy, "other-ca.taobao.com",
         "certificateError"},
        {"no CA file", proxy.httpUrl(), QString(), &proxy, "no-ca.taobao.com", "certificateError"},
        {"a name the certificate lacks", proxy.httpUrl(), market.caFile(), &proxy, "mirror.example.net", "certificateError"},
        {"a proxy the engine cannot use", QStringLiteral("socks4://127.0.0.1:%1").arg(proxy.port()), market.caFile(), nullptr,
         "socks4.taobao.com", "不能用于浏览器"},
        {"a wrong proxy password", QStringLiteral("http://seller:wrong@127.0.0.1:%1").arg(locked.port()), market.caFile(),
         &locked, "locked.taobao.com", "proxyAuthenticationRequired"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString host = QString::fromLatin1(c.host);
        market.route(host, "/page.htm", FakeMarket::html("<html><body>secret page</body></html>"));
        useOnly(c.proxy, c.caFile);
        Web::EngineBrowser engine;
        if (c.through)
            ASSERT_TRUE(settle(engine, *c.through));
        Web::BrowserProxy browser(&engine);
        QStringList log;
        QObject::connect(&engine, &Web::EngineBrowser::logLine, &engine, [&](const QString &l) { log << l; });
        const QString html = load(browser, QStringLiteral("https://%1/page.htm").arg(host));
        EXPECT_TRUE(Web::IsBrowserErrorPage(html)) << html.left(300).toStdString();
        EXPECT_FALSE(html.contains("secret page"));
        EXPECT_EQ(market.hits(host, "/page.htm"), 0);
        EXPECT_TRUE(log.join('\n').contains(QString::fromUtf8(c.logged))) << log.join('\n').toStdString();
    }
    // The refusals were the certificate's, not the proxy's.
    EXPECT_TRUE(proxy.forwarded().contains("CONNECT mirror.example.net:443")) << proxy.forwarded().join(", ").toStdString();
    EXPECT_FALSE(proxy.forwarded().join(' ').contains("socks4.taobao.com"));
    // The wrong password is tried once, not again and again.
    EXPECT_TRUE(locked.forwarded().isEmpty());
    const QStringList tries = locked.refused().filter("locked.taobao.com");
    EXPECT_EQ(tries, QStringList({"407 CONNECT locked.taobao.com:443", "407 CONNECT locked.taobao.com:443 (wrong credentials)"}));
}
