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
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

using Test::FakeMarket;
using Test::LoopbackProxy;

namespace {

// Runs `job` on its own thread while this (user-interface) thread keeps the
// engine going.
void runAsJob(const std::function<void()> &job)
{
    QEventLoop loop;
    std::thread worker([&] {
        job();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(120000);
    loop.exec();
    worker.join();
}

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
        "<html><head><meta charset=\"gbk\"></head><body><div class=\"shop-list\">浏览器里的宝贝列表</div></body></html>")));
    restricted.headers << qMakePair(QByteArray("Set-Cookie"), QByteArray("x5sec=passed; Path=/"));
    market.route("shop1.taobao.com", "/category.htm", restricted);
    market.route("login.taobao.com", "/member/login.jhtml",
                 FakeMarket::html("<html><body><form id=\"login-form\"><input id=\"fm-login-id\"></form></body></html>"));
    FakeMarket::Response translate = FakeMarket::html(
        "<html><body><textarea id=\"source\"></textarea><input type=\"button\" id=\"gt-submit\">"
        "<span id=\"result_box\"></span></body></html>");
    translate.contentType = "text/html; charset=utf-8";
    market.route("translate.google.cn", "/", translate);

    // The HTTP clients take the same proxy: curl's socks5h:// leaves the names
    // to the proxy as the engine always does.
    struct Case {
        const char *kind;
        QString (LoopbackProxy::*url)() const;
        const char *tunnel;
    };
    const Case cases[] = {{"http", &LoopbackProxy::httpUrl, "CONNECT "}, {"socks5h", &LoopbackProxy::socksUrl, "SOCKS "}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        LoopbackProxy proxy(market);
        QString setting = (proxy.*c.url)();
        if (QLatin1String(c.kind) == QLatin1String("socks5h"))
            setting.replace("socks5://", "socks5h://");
        useOnly(setting, market.caFile());
        market.clearRequests();

        Web::EngineBrowser engine;
        auto browser = std::make_shared<Web::BrowserProxy>(&engine);
        QStringList log;
        QObject::connect(&engine, &Web::EngineBrowser::logLine, &engine, [&](const QString &l) { log << l; });
        const QString list = QStringLiteral("https://shop1.taobao.com/category.htm?pageNo=1");
        Web::FetchResult handedOver;
        QString cookie, loginPage, translatePage;
        runAsJob([&] {
            Web::PageFetch fetch(Taobao::fetchPolicy());
            fetch.setBrowser(browser.get());
            fetch.setSleep([](int) {});
            Web::HttpClient http;
            handedOver = fetch.GetPage(http, list, 1);
            cookie = fetch.state().WebBrowserCookie;
            loginPage = load(*browser, "https://login.taobao.com/member/login.jhtml");
            translatePage = load(*browser, "https://translate.google.cn/#zh-CN/en/");
        });

        ASSERT_TRUE(handedOver.ok()) << handedOver.error.toStdString() << log.join('\n').toStdString();
        EXPECT_TRUE(cookie.contains("x5sec=passed")) << cookie.toStdString();
        EXPECT_TRUE(handedOver.text.contains(QStringLiteral("浏览器里的宝贝列表"))) << handedOver.text.left(300).toStdString();
        EXPECT_TRUE(loginPage.contains("fm-login-id")) << loginPage.left(300).toStdString();
        EXPECT_TRUE(translatePage.contains("result_box")) << translatePage.left(300).toStdString();
        // The HTTP client met the restriction page first, through the proxy too.
        EXPECT_EQ(market.requests().value(0).path, "/category.htm");
        EXPECT_FALSE(market.requests().value(0).headers.value("user-agent").contains("QtWebEngine"));
        EXPECT_TRUE(fromEngine(market, "shop1.taobao.com", "/category.htm"));
        EXPECT_TRUE(fromEngine(market, "login.taobao.com", "/member/login.jhtml"));
        EXPECT_TRUE(fromEngine(market, "translate.google.cn", "/"));
        const QStringList tunnels = proxy.forwarded();
        for (const char *host : {"shop1.taobao.com:443", "login.taobao.com:443", "translate.google.cn:443"})
            EXPECT_TRUE(tunnels.contains(QLatin1String(c.tunnel) + QLatin1String(host))) << host << " " << tunnels.join(", ").toStdString();
        EXPECT_TRUE(proxy.refused().isEmpty()) << proxy.refused().join(", ").toStdString();
        browser->shutDown();
    }
}

TEST(EngineThroughProxy, CertificatesTheCaFileDoesNotVouchForAreRefused)
{
    FakeMarket market;
    // Each case its own host: the engine remembers an accepted certificate per
    // host for the rest of the session.
    LoopbackProxy proxy(market, {"mirror.example.net"});
    struct Case {
        const char *name;
        QString proxy;
        QString caFile;
        const char *host;
        const char *logged;
    };
    const Case cases[] = {
        {"another authority", proxy.httpUrl(), ::Test::otherTestCa().caCertFile, "other-ca.taobao.com", "certificateError"},
        {"no CA file", proxy.httpUrl(), QString(), "no-ca.taobao.com", "certificateError"},
        {"a name the certificate lacks", proxy.httpUrl(), market.caFile(), "mirror.example.net", "certificateError"},
        {"a proxy the engine cannot use", QStringLiteral("socks4://127.0.0.1:%1").arg(proxy.port()), market.caFile(),
         "socks4.taobao.com", "不能用于浏览器"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString host = QString::fromLatin1(c.host);
        market.route(host, "/page.htm", FakeMarket::html("<html><body>secret page</body></html>"));
        useOnly(c.proxy, c.caFile);
        Web::EngineBrowser engine;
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
}
