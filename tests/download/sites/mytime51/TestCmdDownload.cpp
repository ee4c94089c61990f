// `karvelo-cli download --market 51mytime` end to end: the built program
// against the fake site, usage errors, `runs` and a failed run continued.
#include "MyTimeFixtures.h"
#include "app/Database.h"
#include "app/ProgramFolder.h"
#include "app/ShopStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class CmdDownloadMyTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The CLI binary is looked up in ../program next to the test binary; the test stops if it
        // is not there.
        m_cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../program/karvelo-cli");
        ASSERT_TRUE(QFile::exists(m_cli)) << m_cli.toStdString();
        MyTimeFixtures::serve(m_market);
    }
    CliRun cli(const QStringList &args)
    {
        QProcess p;
        // The child runs with the fake market's environment and the throw-away folder's path as
        // --program-dir.
        p.setProcessEnvironment(m_market.childEnvironment());
        p.start(m_cli, QStringList{"--program-dir", m_folder.path()} + args);
        // Waits at most two minutes. A timeout fails the test, but whatever the process produced
        // is still returned.
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    QString m_cli;
    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
};

} // namespace

TEST_F(CmdDownloadMyTimeTest, UsageAndHelp)
{
    const CliRun help = cli({"download", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("--mt-category")) << help.out.toStdString();

    struct Case {
        QStringList args;
        int code;
        const char *says;
    };
    // Exit code 2 covers usage errors: a missing option, a path that is neither an address nor a
    // readable file, and an option of another market. The empty /dev/null list passes that check
    // and fails with 1 in the run itself.
    const Case cases[] = {
        {{"--market", "51mytime"}, 2, "give --mt-category"},
        {{"--market", "51mytime", "--mt-category", "/nonexistent/list.txt"}, 2, "not an address and no readable file"},
        {{"--market", "51mytime", "--mt-category", "/dev/null"}, 1, "您还未填入要下载的分类或宝贝地址."},
        {{"--market", "51mytime", "--mt-category", MyTimeFixtures::kCategory, "--pp-count", "5"}, 2,
         "--pp-count is no option of the 51mytime download"},
    };
    for (const Case &c : cases) {
        const CliRun r = cli(QStringList{"download"} + c.args + QStringList{"--no-browser"});
        EXPECT_EQ(r.exitCode, c.code) << c.args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    // None of the rejected invocations may leave a shop behind.
    EXPECT_TRUE(App::ShopStore(App::db()).list().isEmpty());
}

TEST_F(CmdDownloadMyTimeTest, CopiesTheCategoryAndResumesAFailedRun)
{
    // Replaces the serve route for item 12 with a 503 error, so that one item fails while the run
    // carries on.
    m_market.route(MyTimeFixtures::kHost, "/goods.php?id=12", ::Test::FakeMarket::html("", 503));
    const CliRun first = cli({"download", "--market", "51mytime", "--mt-category", MyTimeFixtures::kCategory, "--no-browser"});
    ASSERT_EQ(first.exitCode, 1) << first.out.toStdString() << first.err.toStdString();
    // Item 14 being logged (number 4, first on page 3) shows the run went on past the failure to
    // the last page.
    EXPECT_TRUE(first.out.contains("4 1/3 正在下载 怀表")) << first.out.toStdString();
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    EXPECT_EQ(shops[0].ShopName, "手表");
    // Three of the four items got saved before the run ended as failed.
    EXPECT_EQ(shops[0].ItemCount, 3);

    const CliRun listed = cli({"runs"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // Columns are tab separated: run id, kind, state.
    EXPECT_TRUE(listed.out.contains("\n1\t51mytime/category\tfailed\t")) << listed.out.toStdString();

    // Serving again restores the working item 12. Clearing the requests makes the next hit count
    // cover only the resumed run.
    MyTimeFixtures::serve(m_market);
    m_market.clearRequests();
    const CliRun resumed = cli({"download", "--resume", "--no-browser"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.out.toStdString() << resumed.err.toStdString();
    // Only the item that failed is fetched again, which brings the rows to four.
    EXPECT_EQ(m_market.hits(MyTimeFixtures::kHost, "/goods.php"), 1);
    EXPECT_EQ(App::db().scalar("SELECT count(*) FROM ItemInfo").toInt(), 4);
    EXPECT_TRUE(cli({"runs"}).out.contains("\n1\t51mytime/category\tdone\t"));
}
