// `karvelo-cli download --market alibaba-en` end to end: the built program
// against the fake shop, the shop exported as a package, a failed run continued.
#include "AliEnFixtures.h"
#include "app/Database.h"
#include "app/ProgramFolder.h"
#include "app/Records.h"
#include "app/ShopStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class CmdDownloadAliEnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program is looked up relative to the test binary's folder. If it is missing, the
        // ASSERT ends the test here, before any route is registered.
        m_cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../program/karvelo-cli");
        ASSERT_TRUE(QFile::exists(m_cli)) << m_cli.toStdString();
        AliEnFixtures::serveShop(m_market);
    }
    CliRun cli(const QStringList &args)
    {
        QProcess p;
        // The child runs with the environment the fake market provides for child processes.
        // --program-dir points it at this test's folder, whose database the later App::db() checks
        // read.
        p.setProcessEnvironment(m_market.childEnvironment());
        p.start(m_cli, QStringList{"--program-dir", m_folder.path()} + args);
        // EXPECT rather than ASSERT: a run that outlasts 120 s is recorded as a failure, but its
        // exit code and output are still returned.
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    QString m_cli;
    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
};

} // namespace

TEST_F(CmdDownloadAliEnTest, CopiesTheShopThenExportsIt)
{
    const CliRun r = cli({"download", "--market", "alibaba-en", "--ali-en-shop", AliEnFixtures::kShop, "--no-browser"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QRegularExpression("\\d{8} \\d\\d:\\d\\d:\\d\\d:  全部下载完成,共下载 3 个，成功 3 个， 失败 0 个。")))
        << r.out.toStdString();
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    // 210 is the shop type a whole-shop download records; the thread tests expect 211 for a
    // category and 202 for an item list.
    EXPECT_EQ(shops[0].ShopType, 210);
    EXPECT_EQ(shops[0].ItemCount, 3);

    const QString package = m_folder.file("out/english.csv");
    const CliRun e = cli({"export", "--shop", shops[0].ShopID, "--out", package});
    ASSERT_EQ(e.exitCode, 0) << e.err.toStdString() << e.out.toStdString();
    // The expected 15 files are three products times five listed pictures each.
    EXPECT_TRUE(QFile::exists(package));
    // The five listed pictures of each product are in the package.
    EXPECT_EQ(QDir(m_folder.file("out/english")).entryList({"*.tbi"}, QDir::Files).size(), 15);
}

TEST_F(CmdDownloadAliEnTest, UsageAndHelp)
{
    const CliRun help = cli({"download", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Each flag may be documented on either output stream.
    for (const char *flag : {"--ali-en-shop", "--ali-en-category", "--ali-en-item", "alibaba-en"})
        EXPECT_TRUE(help.out.contains(flag) || help.err.contains(flag)) << flag;

    struct Case {
        QStringList args;
        int code;
        const char *says;
    };
    // Exit code 2 marks options refused before any download. The empty /dev/null list is readable,
    // so it passes that check and ends with exit code 1 and the program's own message.
    const Case cases[] = {
        {{"--market", "alibaba-en"}, 2, "give exactly one of --ali-en-shop, --ali-en-category, --ali-en-item"},
        {{"--market", "alibaba-en", "--ali-en-item", "/nonexistent/list.txt"}, 2, "not an address and no readable file"},
        {{"--market", "alibaba-en", "--ali-en-item", "/dev/null"}, 1, "您还未填入要下载的分类或宝贝地址."},
        {{"--market", "alibaba-en", "--ali-en-shop", AliEnFixtures::kShop, "--pp-count", "3"}, 2,
         "--pp-count is no option of the Alibaba English site download"},
    };
    for (const Case &c : cases) {
        const CliRun r = cli(QStringList{"download"} + c.args + QStringList{"--no-browser"});
        EXPECT_EQ(r.exitCode, c.code) << c.args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    // None of the refused runs may leave a shop behind.
    EXPECT_TRUE(App::ShopStore(App::db()).list().isEmpty());
}

TEST_F(CmdDownloadAliEnTest, RunsListsTheRunAndResumeRetriesWhatFailed)
{
    // Page 2 of the category answers 503, so the first run saves only 601 and 603 from page 1 yet
    // exits with 1.
    m_market.route(AliEnFixtures::kHost, "/productgrouplist-100-2/Bolts.html", ::Test::FakeMarket::html("", 503));
    const CliRun first = cli({"download", "--market", "alibaba-en", "--ali-en-category", AliEnFixtures::kCategory, "--no-browser"});
    ASSERT_EQ(first.exitCode, 1) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains("全部下载完成,共下载 2 个，成功 2 个， 失败 0 个。")) << first.out.toStdString();

    const CliRun listed = cli({"runs"});
    EXPECT_TRUE(listed.out.contains(QRegularExpression("\\n1\\talibaba-en/category\\tfailed\\t\\d+\\t1\\t2\\t")))
        << listed.out.toStdString();

    // serveShop routes page 2 again with its real content. Clearing the requests makes the hit
    // counts below cover only the resumed run.
    AliEnFixtures::serveShop(m_market);
    m_market.clearRequests();
    const CliRun resumed = cli({"download", "--resume", "--no-browser"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.out.toStdString() << resumed.err.toStdString();
    EXPECT_TRUE(resumed.out.contains("全部下载完成,共下载 1 个，成功 1 个， 失败 0 个。")) << resumed.out.toStdString();
    // Resume fetches only what failed: 602 is the one new product, 601 is not fetched again, and
    // the table ends with three rows.
    EXPECT_EQ(m_market.hits(AliEnFixtures::kHost, "/product/601/item.html"), 0);
    EXPECT_EQ(App::db().scalar("SELECT count(*) FROM ItemInfo").toInt(), 3);
    EXPECT_TRUE(cli({"runs"}).out.contains("\n1\talibaba-en/category\tdone\t"));
}
