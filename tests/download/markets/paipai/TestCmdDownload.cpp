// `karvelo-cli download --market paipai` end to end: the built program against
// the fake PaiPai, the shop exported as a package, a failed run continued.
#include "PaiPaiFixtures.h"
#include "app/Database.h"
#include "app/ProgramFolder.h"
#include "app/Records.h"
#include "app/ShopStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// exitCode stays -1 unless the process's code is copied in.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class CmdDownloadPaiPaiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The CLI is expected next to the test binary's folder, and SetUp stops the test when it
        // is not built.
        m_cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../program/karvelo-cli");
        ASSERT_TRUE(QFile::exists(m_cli)) << m_cli.toStdString();
        PaiPaiFixtures::serveShop(m_market);
    }
    CliRun cli(const QStringList &args)
    {
        QProcess p;
        // The child runs with the fake market's environment.
        p.setProcessEnvironment(m_market.childEnvironment());
        // "--program-dir" comes first on every command, so download, export and runs within one
        // test share one folder.
        p.start(m_cli, QStringList{"--program-dir", m_folder.path()} + args);
        // Waits at most two minutes. A timeout fails the expectation, but whatever output exists
        // is still read.
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    QString m_cli;
    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
};

} // namespace

TEST_F(CmdDownloadPaiPaiTest, CopiesTheShopThenExportsIt)
{
    const CliRun r = cli({"download", "--market", "paipai", "--pp-shop", PaiPaiFixtures::kShop, "--no-browser"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    // The summary line is prefixed with eight digits, a space and a time, then ":  ".
    EXPECT_TRUE(r.out.contains(QRegularExpression("\\d{8} \\d\\d:\\d\\d:\\d\\d:  全部下载完成,共下载 3 个，成功 3 个， 失败 0 个。")))
        << r.out.toStdString();
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    // 300 marks a whole shop; the thread tests expect 301 for a category and 302 for a search.
    EXPECT_EQ(shops[0].ShopType, 300);
    EXPECT_EQ(shops[0].ItemCount, 3);

    const QString package = m_folder.file("out/paipai.csv");
    const CliRun e = cli({"export", "--shop", shops[0].ShopID, "--out", package});
    ASSERT_EQ(e.exitCode, 0) << e.err.toStdString() << e.out.toStdString();
    EXPECT_TRUE(QFile::exists(package));
    // Every picture the rows name was found and copied: two per item.
    EXPECT_EQ(QDir(m_folder.file("out/paipai")).entryList({"*.tbi"}, QDir::Files).size(), 6)
        << QDir(m_folder.file("out")).entryList().join(' ').toStdString();
}

TEST_F(CmdDownloadPaiPaiTest, SearchWithItsCount)
{
    const CliRun r = cli({"download", "--market", "paipai", "--pp-search", PaiPaiFixtures::kSearch, "--pp-count", "1",
                          "--no-browser"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    // With --pp-count 1 the run stops after the first saved item and still exits 0.
    EXPECT_TRUE(r.out.contains(".....已达到设定下载的数量(1)，程序停止!")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("全部下载完成,共下载 1 个，成功 1 个， 失败 0 个。"));
}

TEST_F(CmdDownloadPaiPaiTest, UsageAndHelp)
{
    const CliRun help = cli({"download", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *flag : {"--pp-shop", "--pp-category", "--pp-item", "--pp-search", "--pp-count"})
        EXPECT_TRUE(help.out.contains(flag) || help.err.contains(flag)) << flag;

    struct Case {
        QStringList args;
        int code;
        const char *says;
    };
    // Argument errors exit 2. An item list from "/dev/null" passes the checks, but the job finds
    // no address and exits 1.
    const Case cases[] = {
        {{"--market", "paipai"}, 2, "give exactly one of --pp-shop, --pp-category, --pp-item, --pp-search"},
        {{"--market", "paipai", "--pp-shop", PaiPaiFixtures::kShop, "--pp-item", PaiPaiFixtures::kShop}, 2, "give exactly one of"},
        {{"--market", "paipai", "--pp-item", "/nonexistent/list.txt"}, 2, "not an address and no readable file"},
        {{"--market", "paipai", "--pp-search", PaiPaiFixtures::kSearch, "--pp-count", "0"}, 2, "--pp-count needs a number of 1 or more"},
        {{"--market", "paipai", "--pp-shop", PaiPaiFixtures::kShop, "--pp-count", "5"}, 2, "--pp-count counts search results"},
        {{"--market", "paipai", "--pp-item", "/dev/null"}, 1, "您还未填入要下载的分类或宝贝地址."},
        {{"--market", "paipai", "--pp-shop", PaiPaiFixtures::kShop, "--ali-separate"}, 2,
         "--ali-separate is no option of the PaiPai download"},
    };
    for (const Case &c : cases) {
        const CliRun r = cli(QStringList{"download"} + c.args + QStringList{"--no-browser"});
        EXPECT_EQ(r.exitCode, c.code) << c.args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    // None of these runs left a shop behind.
    EXPECT_TRUE(App::ShopStore(App::db()).list().isEmpty());
}

TEST_F(CmdDownloadPaiPaiTest, RunsListsTheRunAndResumeRetriesWhatFailed)
{
    // A2's page answers 503 until serveShop is called again below.
    m_market.route("auction1.paipai.com", "/A2", ::Test::FakeMarket::html("", 503));
    const CliRun first = cli({"download", "--market", "paipai", "--pp-category", PaiPaiFixtures::kCategory, "--no-browser"});
    ASSERT_EQ(first.exitCode, 1) << first.out.toStdString();

    const CliRun listed = cli({"runs"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // The listing holds a tab-separated row for run 1, of kind "paipai/category" and state
    // "failed".
    EXPECT_TRUE(listed.out.contains(QRegularExpression("\\n1\\tpaipai/category\\tfailed\\t\\d+\\t2\\t2\\t1\\t")))
        << listed.out.toStdString();

    PaiPaiFixtures::serveShop(m_market);
    m_market.clearRequests();
    // --resume without a market or an address continues the last run.
    const CliRun resumed = cli({"download", "--resume", "--no-browser"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.out.toStdString() << resumed.err.toStdString();
    EXPECT_TRUE(resumed.out.contains("重试上次失败的宝贝 1 个。")) << resumed.out.toStdString();
    // A1 was saved in the first run, so continuing does not fetch it again.
    EXPECT_EQ(m_market.hits("auction1.paipai.com", "/A1"), 0);
    // Three rows in all, so the retried item was not stored twice.
    EXPECT_EQ(App::db().scalar("SELECT count(*) FROM ItemInfo").toInt(), 3);
    EXPECT_TRUE(cli({"runs"}).out.contains("\n1\tpaipai/category\tdone\t"));
}
