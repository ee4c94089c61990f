// `karvelo-cli download --market 1688` end to end: the built program against
// the fake 1688 shop, then the shop exported as a package.
#include "AliFixtures.h"
#include "app/Database.h"
#include "app/ProgramFolder.h"
#include "app/Records.h"
#include "app/ShopStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Runs the built command-line program as a child process against the fake 1688 shop and checks its
// exit code, its console text and what it leaves in the program folder. SetUp finds the executable
// and starts serving the shop. Every cli() call then passes the fixture's throw-away folder
// through --program-dir, so download, export and runs all work on one folder. The tests afterwards
// read that folder's results through App::db(). Exit code 0 means success, 1 means the run ended
// with failures or nothing to do, and 2 means refused arguments.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class CmdDownload1688Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program is looked for in a sibling "program" directory one level above the directory
        // holding the test binary.
        m_cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../program/karvelo-cli");
        // ASSERT inside SetUp ends this test before any child is started, and the message shows
        // the path that was looked for.
        ASSERT_TRUE(QFile::exists(m_cli)) << m_cli.toStdString();
        // Routes must exist before the first cli() call, because the child reaches the fake market
        // as soon as it starts.
        AliFixtures::serveShop(m_market);
    }
    // Starts one child and waits for it; a timeout only records a failed expectation and the exit
    // code and output are still collected.
    CliRun cli(const QStringList &args)
    {
        QProcess p;
        // The child gets the fake market's environment instead of the test process's own.
        p.setProcessEnvironment(m_market.childEnvironment());
        // --program-dir goes before the subcommand arguments on every call, so each invocation
        // shares the same database and data folders.
        p.start(m_cli, QStringList{"--program-dir", m_folder.path()} + args);
        EXPECT_TRUE(p.waitForFinished(120000));
        // stdout and stderr are kept apart so tests can require a message on one specific stream.
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    QString m_cli;
    // The tests read the database after the child exits and expect the child's rows, so the child
    // and App::db() must both refer to this folder.
    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
};

} // namespace

TEST_F(CmdDownload1688Test, CopiesTheShopThenExportsIt)
{
    const CliRun r = cli({"download", "--market", "1688", "--ali-shop", AliFixtures::kShop, "--no-browser"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    // The pattern accepts any eight-digit date and time before the summary, which must report 3
    // read, 3 succeeded and 0 failed.
    EXPECT_TRUE(r.out.contains(QRegularExpression("\\d{8} \\d\\d:\\d\\d:\\d\\d:  全部下载完成,共下载 3 个，成功 3 个， 失败 0 个。")))
        << r.out.toStdString();
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    // 200 is the shop type of a whole-shop download; the job tests show 201 for category addresses
    // and 202 for item addresses.
    EXPECT_EQ(shops[0].ShopType, 200);
    EXPECT_EQ(shops[0].ItemCount, 3);
    // Pictures land under data/<ShopID>/, and the SKU picture is named by item id plus "_s1".
    EXPECT_TRUE(m_folder.exists("data/" + shops[0].ShopID + "/5001_s1.jpg"));

    const QString package = m_folder.file("out/1688.csv");
    // The export run reuses the ShopID read back from the database, so it depends on the download
    // having stored exactly one shop.
    const CliRun e = cli({"export", "--shop", shops[0].ShopID, "--out", package});
    ASSERT_EQ(e.exitCode, 0) << e.err.toStdString() << e.out.toStdString();
    EXPECT_TRUE(QFile::exists(package));
}

TEST_F(CmdDownload1688Test, ItemFileAndFailures)
{
    // The blank line between the two addresses is skipped, so the summary counts 2 items, not 3.
    m_folder.write("items.txt", "https://detail.1688.com/offer/5001.html\n\nhttps://detail.1688.com/offer/404.html\n");
    const CliRun r = cli({"download", "--market", "1688", "--ali-item", m_folder.file("items.txt"), "--no-browser"});
    // One success and one failure still exit with 1, which separates this case from a clean run
    // (0) and from a usage error (2).
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("全部下载完成,共下载 2 个，成功 1 个， 失败 1 个。")) << r.out.toStdString();
}

TEST_F(CmdDownload1688Test, UsageAndHelp)
{
    const CliRun help = cli({"download", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Help text may go to either stream, but all five --ali-* flags must appear in it.
    for (const char *flag : {"--ali-shop", "--ali-category", "--ali-item", "--ali-separate", "--ali-custom-desc"})
        EXPECT_TRUE(help.out.contains(flag) || help.err.contains(flag)) << flag;

    struct Case {
        QStringList args;
        int code;
        const char *says;
    };
    const Case cases[] = {
        {{"--market", "1688"}, 2, "give exactly one of --ali-shop, --ali-category, --ali-item"},
        {{"--market", "1688", "--ali-shop", AliFixtures::kShop, "--ali-item", AliFixtures::kShop}, 2, "give exactly one of"},
        {{"--market", "1688", "--ali-item", "/nonexistent/list.txt"}, 2, "not an address and no readable file"},
        {{"--market", "1688", "--ali-item", m_folder.file("bad.txt")}, 2, "不是有效的地址：ftp://x"},
        {{"--market", "1688", "--ali-item", "/dev/null"}, 1, "您还未填入要下载的分类或宝贝地址."},
        // Flags of another marketplace or of no 1688 option are refused.
        {{"--market", "1688", "--ali-shop", AliFixtures::kShop, "--shop", AliFixtures::kShop}, 2,
         "--shop is no option of the 1688 download"},
        {{"--market", "1688", "--ali-shop", AliFixtures::kShop, "--max-items", "5"}, 2,
         "--max-items is no option of the 1688 download"},
    };
    // The table only stores the file path, so writing bad.txt after building it is enough as long
    // as it happens before the loop.
    m_folder.write("bad.txt", "ftp://x\n");
    for (const Case &c : cases) {
        const CliRun r = cli(QStringList{"download"} + c.args + QStringList{"--no-browser"});
        EXPECT_EQ(r.exitCode, c.code) << c.args.join(' ').toStdString() << r.err.toStdString();
        // Error texts are checked on stderr only.
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    // Nothing was made by any of them.
    EXPECT_TRUE(App::ShopStore(App::db()).list().isEmpty());
}

TEST_F(CmdDownload1688Test, RunsListsTheRunAndResumeRetriesWhatFailed)
{
    ::Test::FakeMarket::Response down = ::Test::FakeMarket::html("", 503);
    // Only offer 5002 answers 503, so the first run saves 5001 and fails 5002.
    m_market.route("detail.1688.com", "/offer/5002.html", down);
    m_folder.write("items.txt", "https://detail.1688.com/offer/5001.html\nhttps://detail.1688.com/offer/5002.html\n");
    const CliRun first = cli({"download", "--market", "1688", "--ali-item", m_folder.file("items.txt"), "--no-browser"});
    ASSERT_EQ(first.exitCode, 1) << first.out.toStdString();

    const CliRun listed = cli({"runs"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // The runs listing is tab-separated: run id 1, kind 1688/items, state failed, a number, then
    // the values 0, 1 and 1.
    EXPECT_TRUE(listed.out.contains(QRegularExpression("\\n1\\t1688/items\\tfailed\\t\\d+\\t0\\t1\\t1\\t")))
        << listed.out.toStdString();

    // The site answers again; --resume finds the run and its marketplace itself.
    AliFixtures::serveShop(m_market);
    // Hit counts below then cover only the resumed run.
    m_market.clearRequests();
    // No marketplace and no run number are given; run 1 is the only run in this folder.
    const CliRun resumed = cli({"download", "--resume", "--no-browser"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.out.toStdString() << resumed.err.toStdString();
    EXPECT_TRUE(resumed.out.contains("重试上次失败的宝贝 1 个。")) << resumed.out.toStdString();
    EXPECT_TRUE(resumed.out.contains("全部下载完成,共下载 1 个，成功 1 个， 失败 0 个。")) << resumed.out.toStdString();
    // The offer saved by the first run is not fetched again.
    EXPECT_EQ(m_market.hits("detail.1688.com", "/offer/5001.html"), 0);
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    // One shop now holds two item rows, one from each run.
    EXPECT_EQ(App::db().scalar("SELECT count(*) FROM ItemInfo").toInt(), 2);
    EXPECT_TRUE(cli({"runs"}).out.contains("\n1\t1688/items\tdone\t"));

    // A 1688 run is no Taobao one, and a Taobao-only marketplace filter finds none of it.
    const CliRun wrong = cli({"download", "--market", "taobao", "--resume", "1", "--no-browser"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.err.contains("run 1 is a 1688/items run, not one of taobao")) << wrong.err.toStdString();
}
