// `karvelo-cli download --market jd` end to end: the built program against
// the fake JD, its run journal and --resume, then the shop exported.
#include "JdFixtures.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/ProgramFolder.h"
#include "app/Records.h"
#include "app/ShopStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Result of one child run; exitCode stays -1 unless the process result is filled in.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class CmdDownloadJdTest : public ::testing::Test {
protected:
    // The CLI is looked up next to the test binary, in ../program. The assert makes a missing
    // build fail at once instead of in every call.
    void SetUp() override
    {
        m_cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../program/karvelo-cli");
        ASSERT_TRUE(QFile::exists(m_cli)) << m_cli.toStdString();
        JdFixtures::serveAll(m_market);
    }
    // The child gets the fake market's environment, so its requests reach the fake JD.
    // --program-dir points it at the throw-away folder, where the test later reads the database
    // back through App::db().
    CliRun cli(const QStringList &args)
    {
        QProcess p;
        p.setProcessEnvironment(m_market.childEnvironment());
        p.start(m_cli, QStringList{"--program-dir", m_folder.path()} + args);
        // A run longer than 120 seconds is flagged as a failure, but the output read so far is
        // still returned.
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    QString m_cli;
    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
};

} // namespace

TEST_F(CmdDownloadJdTest, CopiesACategoryThenExportsIt)
{
    // --jd-pic-dir n12 matches the picture paths the fixtures serve under /n12/.
    const CliRun r = cli({"download", "--market", "jd", "--jd-category", JdFixtures::kCategory, "--jd-pic-dir", "n12",
                          "--no-browser"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    // Eight digits, then a time, then the summary: 3 tried, 3 saved, 0 failed.
    EXPECT_TRUE(r.out.contains(QRegularExpression("\\d{8} \\d\\d:\\d\\d:\\d\\d:  全部下载完成,共下载 3 个，成功 3 个， 失败 0 个。")))
        << r.out.toStdString();
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    // 401 is the shop type a category run gets.
    EXPECT_EQ(shops[0].ShopType, 401);
    EXPECT_EQ(shops[0].ItemCount, 3);
    // Extra pictures are saved as <item id>_<n>.jpg in the shop's data folder.
    EXPECT_TRUE(m_folder.exists("data/" + shops[0].ShopID + "/200003_2.jpg"));

    // The package holds a copy of every picture the rows list (two an item), found under the names the rows give.
    const QString package = m_folder.file("out/jd.csv");
    // The export writes the CSV and, beside it, a folder named after it, out/jd, with .tbi copies.
    const CliRun e = cli({"export", "--shop", shops[0].ShopID, "--out", package});
    ASSERT_EQ(e.exitCode, 0) << e.err.toStdString() << e.out.toStdString();
    EXPECT_TRUE(QFile::exists(package));
    const QStringList copies = QDir(m_folder.file("out/jd")).entryList({"*.tbi"}, QDir::Files);
    // 3 items with two pictures each gives 6 copies.
    EXPECT_EQ(copies.size(), 6) << copies.join(' ').toStdString();
}

TEST_F(CmdDownloadJdTest, UsageAndHelp)
{
    const CliRun help = cli({"download", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    // The help may go to either stream, so both are searched.
    for (const char *flag : {"--jd-category", "--jd-item", "--jd-pic-dir", "--jd-keep-style"})
        EXPECT_TRUE(help.out.contains(flag) || help.err.contains(flag)) << flag;

    struct Case {
        QStringList args;
        int code;
        const char *says;
    };
    m_folder.write("bad.txt", "ftp://x\n");
    // Usage errors exit with 2. A list file that holds no address, /dev/null, passes the checks
    // and exits with 1.
    const Case cases[] = {
        {{"--market", "jd"}, 2, "give exactly one of --jd-category, --jd-item"},
        {{"--market", "jd", "--jd-category", JdFixtures::kCategory, "--jd-item", JdFixtures::kCategory}, 2, "give exactly one of"},
        {{"--market", "jd", "--jd-item", m_folder.file("bad.txt")}, 2, "不是有效的地址：ftp://x"},
        {{"--market", "jd", "--jd-item", "/dev/null"}, 1, "您还未填入要下载的分类或宝贝地址."},
        {{"--market", "jd", "--jd-category", JdFixtures::kCategory, "--jd-pic-dir", "../x"}, 2, "--jd-pic-dir: a folder name"},
        // Flags of another marketplace or of no JD option are refused.
        {{"--market", "jd", "--jd-category", JdFixtures::kCategory, "--ali-separate"}, 2, "--ali-separate is no option of the JD download"},
        {{"--market", "1688", "--ali-shop", "https://shop1.1688.com/", "--jd-pic-dir", "n5"}, 2,
         "--jd-pic-dir is no option of the 1688 download"},
    };
    for (const Case &c : cases) {
        // Every case gets --no-browser; the expected message is looked for on stderr only.
        const CliRun r = cli(QStringList{"download"} + c.args + QStringList{"--no-browser"});
        EXPECT_EQ(r.exitCode, c.code) << c.args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    // None of the refused runs may leave a shop behind.
    EXPECT_TRUE(App::ShopStore(App::db()).list().isEmpty());
}

TEST_F(CmdDownloadJdTest, RunsListsTheRunAndResumeFinishesIt)
{
    // Item 200002 answers 503 in the first run only, so that run ends with 1 saved, 1 failed and
    // exit code 1.
    m_market.route("item.jd.com", "/200002.html", ::Test::FakeMarket::html("", 503));
    m_folder.write("items.txt", "https://item.jd.com/200001.html\nhttps://item.jd.com/200002.html\n");
    const CliRun first = cli({"download", "--market", "jd", "--jd-item", m_folder.file("items.txt"), "--jd-keep-style",
                              "--no-browser"});
    ASSERT_EQ(first.exitCode, 1) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains("全部下载完成,共下载 2 个，成功 1 个， 失败 1 个。")) << first.out.toStdString();

    const CliRun listed = cli({"runs"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // runs prints one tab-separated line per run: id, kind, state.
    EXPECT_TRUE(listed.out.contains(QRegularExpression("\\n1\\tjd/items\\tfailed\\t"))) << listed.out.toStdString();

    // The site answers again; --resume finds the run and its marketplace itself.
    JdFixtures::serveAll(m_market);
    // Clearing the request log makes the hit count below cover the resumed run only.
    m_market.clearRequests();
    const CliRun resumed = cli({"download", "--resume", "--no-browser"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.out.toStdString() << resumed.err.toStdString();
    EXPECT_TRUE(resumed.out.contains("全部下载完成,共下载 1 个，成功 1 个， 失败 0 个。")) << resumed.out.toStdString();
    // The item saved by the first run is not fetched again; only the failed one is.
    EXPECT_EQ(m_market.hits("item.jd.com", "/200001.html"), 0);
    EXPECT_TRUE(cli({"runs"}).out.contains("\n1\tjd/items\tdone\t"));
    // The run's own options came back: the style sheet stays as it came.
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    // --jd-keep-style was given to the first run only. Each description still begins with the
    // style sheet as served, so resume took the option from the run.
    for (const QVariantMap &row : App::ItemStore(App::db()).rows(App::ItemStore(App::db()).idsOfShop(shops[0].ShopID)))
        EXPECT_TRUE(row.value("description").toString().startsWith("<style>.c1")) << row.value("ItemID").toString().toStdString();
}
