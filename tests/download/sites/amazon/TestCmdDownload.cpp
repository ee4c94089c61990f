// `karvelo-cli download --market amazon` end to end against the fake Amazon:
// usage errors, a list run, `runs` and a failed run continued.
#include "AmazonFixtures.h"
#include "app/Database.h"
#include "app/ProgramFolder.h"
#include "app/ShopStore.h"
#include "support/LoopbackProxy.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// One finished CLI process: its exit code and its stdout and stderr decoded as UTF-8. The exit
// code stays -1 until a run sets it.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class CmdDownloadAmazonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The CLI is looked for in ../program next to the test binary; if it is missing, setup
        // fails before any test body runs.
        m_cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../program/karvelo-cli");
        ASSERT_TRUE(QFile::exists(m_cli)) << m_cli.toStdString();
        AmazonFixtures::serve(m_market);
    }
    CliRun cli(const QStringList &args)
    {
        QProcess p;
        // The market's child environment includes KARVELO_CONNECT_TO and KARVELO_CA_FILE, as the
        // proxy test below shows by removing them.
        p.setProcessEnvironment(m_market.childEnvironment());
        // --program-dir comes first on every call, so each run of a test shares the test's folder
        // and its database.
        p.start(m_cli, QStringList{"--program-dir", m_folder.path()} + args);
        // A run gets two minutes; a hang fails the expectation, and the outputs are still read.
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    // Counts ItemInfo rows through App::db(), where the child's saved items are expected to
    // appear.
    int rows() { return App::db().scalar("SELECT count(*) FROM ItemInfo").toInt(); }

    QString m_cli;
    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
};

} // namespace

TEST_F(CmdDownloadAmazonTest, UsageAndHelp)
{
    const CliRun help = cli({"download", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *flag : {"--amazon-list", "--amazon-item", "--amazon-site", "--amazon-only-kindle", "--amazon-no-desc",
                             "--amazon-not-repeat", "--amazon-item-wait", "--amazon-login"})
        EXPECT_TRUE(help.out.contains(flag)) << flag;

    struct Case {
        QStringList args;
        int code;
        const char *says;
    };
    const QString item = QStringLiteral("https://www.amazon.com/dp/B0HARD0001");
    // Each bad combination must exit with 2 and name the problem on stderr. --no-browser is
    // appended to every case, and that flag is what makes a bare --amazon-login fail.
    const Case cases[] = {
        {{"--market", "amazon"}, 2, "give exactly one of --amazon-list, --amazon-item"},
        {{"--market", "amazon", "--amazon-item", item, "--amazon-site", "uk"}, 2, "--amazon-site: us or jp"},
        {{"--market", "amazon", "--amazon-item", item, "--amazon-site", "jp", "--amazon-only-kindle"}, 2,
         "--amazon-only-kindle is for the US site"},
        {{"--market", "amazon", "--amazon-item", item, "--amazon-item-wait", "-1"}, 2, "--amazon-item-wait needs a number"},
        {{"--market", "amazon", "--amazon-item", item, "--amazon-site", "jp", "--amazon-login"}, 2,
         "--amazon-login is for the US site"},
        {{"--market", "amazon", "--amazon-item", item, "--amazon-login"}, 2, "leave out --no-browser"},
    };
    for (const Case &c : cases) {
        const CliRun r = cli(QStringList{"download"} + c.args + QStringList{"--no-browser"});
        EXPECT_EQ(r.exitCode, c.code) << c.args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    // No rejected run may leave a shop behind.
    EXPECT_TRUE(App::ShopStore(App::db()).list().isEmpty());
}

TEST_F(CmdDownloadAmazonTest, ListRunThenAFailedFormatIsRetriedOnResume)
{
    // Only the Kindle format's page fails with a 503. The run exits 1, logs that format's failure
    // and saves the other three rows: two formats and the wall clock.
    m_market.route(AmazonFixtures::kUs, "/dp/B0KIND0001", ::Test::FakeMarket::html("", 503));
    const CliRun first = cli({"download", "--market", "amazon", "--amazon-list", AmazonFixtures::kSearch, "--no-browser"});
    EXPECT_EQ(first.exitCode, 1) << first.out.toStdString() << first.err.toStdString();
    EXPECT_TRUE(first.out.contains("...下载Kindle Edition 版本失败:")) << first.out.toStdString();
    EXPECT_EQ(rows(), 3);
    EXPECT_TRUE(cli({"runs"}).out.contains("\n1\tamazon/us-list\tfailed\t"));

    // serve puts the Kindle route back. --resume with no other arguments continues run 1, saves
    // only the missing row and marks the run done.
    AmazonFixtures::serve(m_market);
    const CliRun resumed = cli({"download", "--resume", "--no-browser"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.out.toStdString() << resumed.err.toStdString();
    EXPECT_EQ(rows(), 4);
    EXPECT_TRUE(cli({"runs"}).out.contains("\n1\tamazon/us-list\tdone\t"));
}

// A Japanese product is read in the offscreen browser engine (through the
// seller's proxy, as the program's clients are); --no-browser reads it directly.
TEST_F(CmdDownloadAmazonTest, JapaneseProductThroughTheOffscreenEngineOrDirectly)
{
    ::Test::LoopbackProxy proxy(m_market);
    // The config file uses CRLF lines to set the proxy address and the CA file for the market's
    // certificate.
    m_folder.write("qzConfig.ini", QStringLiteral("[Net]\r\nProxy=%1\r\nCAFile=%2\r\n")
                                       .arg(proxy.httpUrl(), m_market.caFile()).toUtf8());
    // The seller's settings alone: clients and engine both go through the proxy.
    const auto viaProxy = [this](const QStringList &args) {
        QProcess p;
        QProcessEnvironment env = m_market.childEnvironment();
        // With these variables removed, the settings in qzConfig.ini are the only way left for the
        // child to reach the market.
        for (const char *name : {"KARVELO_CONNECT_TO", "KARVELO_CA_FILE"})
            env.remove(name);
        p.setProcessEnvironment(env);
        p.start(m_cli, QStringList{"--program-dir", m_folder.path()} + args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return CliRun{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    };
    // Counts requests for the Japanese product whose user-agent contains QtWebEngine, that is,
    // reads made by the engine.
    const auto fromEngine = [this] {
        int n = 0;
        for (const auto &r : m_market.requests())
            n += r.path == "/dp/B0JAPAN001" && r.headers.value("user-agent").contains("QtWebEngine");
        return n;
    };
    const QString url = QStringLiteral("https://www.amazon.co.jp/dp/B0JAPAN001");
    // An item wait of 0 keeps the test from sleeping.
    const QStringList args{"download", "--market", "amazon", "--amazon-site", "jp", "--amazon-item", url,
                           "--amazon-item-wait", "0"};
    const CliRun engine = viaProxy(args);
    EXPECT_EQ(engine.exitCode, 0) << engine.out.toStdString() << engine.err.toStdString();
    EXPECT_TRUE(engine.out.contains("开始下载链接..." + url)) << engine.out.toStdString();
    EXPECT_EQ(fromEngine(), 1);
    EXPECT_EQ(rows(), 1);

    // The second run is checked on its own requests: no engine read, one direct hit. The row count
    // reaches 2 because the first run's row stays.
    m_market.clearRequests();
    const CliRun direct = viaProxy(args + QStringList{"--no-browser"});
    EXPECT_EQ(direct.exitCode, 0) << direct.out.toStdString();
    EXPECT_FALSE(direct.out.contains("开始下载链接...")) << direct.out.toStdString();
    EXPECT_EQ(fromEngine(), 0);
    EXPECT_EQ(m_market.hits(AmazonFixtures::kJp, "/dp/B0JAPAN001"), 1);
    EXPECT_EQ(rows(), 2);
}
