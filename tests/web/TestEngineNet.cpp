// The program's proxy setting as the browser engine takes it, and the test
// that lets the CA file vouch for a server the engine refused.
#include "support/TestCa.h"
#include "web/engine/EngineNet.h"

#include <QSslCertificate>
#include <gtest/gtest.h>

TEST(EngineNet, ProxySettingInCurlFormBecomesTheEnginesProxy)
{
    struct Case {
        const char *setting;
        QNetworkProxy::ProxyType type;
        const char *host;
        int port;
        bool problem;
    };
    const Case cases[] = {
        {"", QNetworkProxy::NoProxy, "", 0, false},
        {"http://127.0.0.1:3128", QNetworkProxy::HttpProxy, "127.0.0.1", 3128, false},
        {"HTTP://proxy.lan:8080/", QNetworkProxy::HttpProxy, "proxy.lan", 8080, false},
        {"proxy.lan:3128", QNetworkProxy::HttpProxy, "proxy.lan", 3128, false},   // curl: no scheme is http
        {"http://proxy.lan", QNetworkProxy::HttpProxy, "proxy.lan", 1080, false}, // curl's default port
        {"socks5://10.0.0.1:1080", QNetworkProxy::Socks5Proxy, "10.0.0.1", 1080, false},
        {"socks5h://10.0.0.1:9050", QNetworkProxy::Socks5Proxy, "10.0.0.1", 9050, false},
        {"https://proxy.lan:443", QNetworkProxy::NoProxy, "", 0, true},
        {"socks4://proxy.lan:1080", QNetworkProxy::NoProxy, "", 0, true},
        {"http://:3128", QNetworkProxy::NoProxy, "", 0, true},
    };
    for (const Case &c : cases) {
        const Web::EngineProxy p = Web::engineProxy(QString::fromLatin1(c.setting));
        EXPECT_EQ(p.proxy.type(), c.type) << c.setting;
        EXPECT_EQ(p.proxy.hostName(), QString::fromLatin1(c.host)) << c.setting;
        EXPECT_EQ(p.proxy.port(), c.port) << c.setting;
        EXPECT_EQ(!p.problem.isEmpty(), c.problem) << c.setting;
    }
    const Web::EngineProxy refused = Web::engineProxy("socks4://u:secret@proxy.lan:1080");
    EXPECT_TRUE(refused.problem.contains(QStringLiteral("不能用于浏览器"))) << refused.problem.toStdString();
    EXPECT_FALSE(refused.problem.contains("secret"));
    const Web::EngineProxy withUser = Web::engineProxy("http://u%20v:p%40ss%3A1@proxy.lan:3128");
    EXPECT_EQ(withUser.user, "u v");
    EXPECT_EQ(withUser.password, "p@ss:1");
    EXPECT_TRUE(withUser.proxy.user().isEmpty());   // answered once by the browser, never resent by the engine
}

TEST(EngineNet, OnlyTheCaFileVouchesAndOnlyForTheNamesOfTheCertificate)
{
    const ::Test::TestCa &ca = ::Test::testCa();
    const ::Test::TestCa &other = ::Test::otherTestCa();
    ASSERT_TRUE(ca.ok && other.ok);
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(ca.serverCertFile);
    ASSERT_EQ(chain.size(), 1);
    // The authority sent along by the server is no anchor: only the file is.
    const QList<QSslCertificate> withOtherRoot = chain + QSslCertificate::fromPath(other.caCertFile);

    struct Case {
        QList<QSslCertificate> chain;
        const char *host;
        QString caFile;
        bool vouched;
    };
    const Case cases[] = {
        {chain, "item.taobao.com", ca.caCertFile, true},
        {chain, "a.m.taobao.com", ca.caCertFile, true},
        {chain, "translate.google.cn", ca.caCertFile, true},
        {chain, "127.0.0.1", ca.caCertFile, true},
        {chain, "item.taobao.com", other.caCertFile, false},    // someone else's authority
        {withOtherRoot, "item.taobao.com", other.caCertFile, false},
        {chain, "item.taobao.com", QString(), false},           // no CA file: nothing extra trusted
        {chain, "item.taobao.com", ca.serverKeyFile, false},    // not a certificate file
        {chain, "item.taobao.com", "/nonexistent/ca.pem", false},
        {chain, "a.b.taobao.com", ca.caCertFile, false},        // a wildcard covers one label
        {chain, "taobao.com.evil.net", ca.caCertFile, false},
        {chain, "127.0.0.2", ca.caCertFile, false},
        {{}, "item.taobao.com", ca.caCertFile, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Web::caFileVouchesFor(c.chain, QString::fromLatin1(c.host), c.caFile), c.vouched)
            << c.host << " " << c.caFile.toStdString();
}
