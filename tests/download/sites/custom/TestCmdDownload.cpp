// `karvelo-cli download --site NAME` end to end against the fake Rakuten:
// help and usage errors, a category run listed by `runs`, a failed list page
// continued with `--resume`, the page's postage, and runs repeated until Ctrl-C.
#include "CustomFixtures.h"
#include "app/Database.h"
#include "app/ProgramFolder.h"
#include "app/ShopStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The exit code stays -1 unless a process result fills it in.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class CmdDownloadSiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The CLI is expected at ../program/karvelo-cli beside the test binary; ASSERT ends SetUp
        // when it is absent.
        m_cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../program/karvelo-cli");
        ASSERT_TRUE(QFile::exists(m_cli)) << m_cli.toStdString();
        // Each test starts with the tables copied and the fake Rakuten routed, and may re-route
        // pages afterwards.
        CustomFixtures::shipTables(m_folder.path());
        CustomFixtures::serve(m_market);
    }
    CliRun cli(const QStringList &args)
    {
        QProcess p;
        // The child gets the market's environment, so its requests reach the routes set here and
        // show up in m_market.hits.
        p.setProcessEnvironment(m_market.childEnvironment());
        // Every run is pointed at the throw-away folder through --program-dir.
        p.start(m_cli, QStringList{"--program-dir", m_folder.path()} + args);
        // Output is read only after exit, within 120 s; use start and readUntil when output is
        // needed while the run goes on.
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    int rows() { return App::db().scalar("SELECT count(*) FROM ItemInfo").toInt(); }
    // A run left going: its output is read as it comes.
    void start(QProcess &p, const QStringList &args)
    {
        p.setProcessEnvironment(m_market.childEnvironment());
        p.start(m_cli, QStringList{"--program-dir", m_folder.path()} + args);
        ASSERT_TRUE(p.waitForStarted());
    }
    // Reads until the output holds `text` `times` times; false when the run ended first.
    static bool readUntil(QProcess &p, QByteArray &out, const QString &text, int times = 1)
    {
        const QDeadlineTimer deadline(120000);
        // The count covers everything read so far, so times = 2 includes earlier occurrences.
        while (QString::fromUtf8(out).count(text) < times) {
            // It gives up at the deadline, or once the process has ended with no unread bytes;
            // bytes still buffered after exit are read first.
            if (deadline.hasExpired() || (p.state() == QProcess::NotRunning && !p.bytesAvailable()))
                return false;
            p.waitForReadyRead(500);
            out += p.readAllStandardOutput();
        }
        return true;
    }
    static void interrupt(QProcess &p, QByteArray &out)
    {
        ::kill(pid_t(p.processId()), SIGINT);
        EXPECT_TRUE(p.waitForFinished(60000));
        out += p.readAllStandardOutput();
    }
    // Counts the CSV exports in the program folder's CSV subfolder.
    int csvFiles() const { return int(QDir(m_folder.file("CSV")).entryList({"*.csv"}, QDir::Files).size()); }

    QString m_cli;
    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
};

} // namespace

TEST_F(CmdDownloadSiteTest, HelpAndUsage)
{
    // Help exits 0 and lists every --site flag.
    const CliRun help = cli({"download", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *flag : {"--site ", "--site-category", "--site-item", "--site-from", "--site-to", "--site-postage",
                             "--site-repeat-minutes"})
        EXPECT_TRUE(help.out.contains(flag)) << flag;

    struct Case {
        QStringList args;
        int code;
        const char *says;
    };
    // Each rejected combination exits 2 with its message on stderr; the repeat interval rejects
    // both "soon" and "0".
    const Case cases[] = {
        {{"--site", "nosuch", "--site-category", CustomFixtures::kList}, 2, "unknown site: nosuch"},
        {{"--site", "rakuten"}, 2, "give exactly one of --site-category, --site-item, --site-shop"},
        {{"--site", "rakuten", "--site-shop", CustomFixtures::kList}, 2, "--site rakuten takes only --site-category, --site-item"},
        {{"--site", "rakuten", "--site-item", "http://item.rakuten.co.jp/shop/a001/", "--site-from", "yesterday"}, 2,
         "--site-from takes"},
        {{"--site", "rakuten", "--site-item", "http://item.rakuten.co.jp/shop/a001/", "--amazon-site", "jp"}, 2,
         "--amazon-site is no option"},
        {{"--site", "rakuten", "--site-item", "http://item.rakuten.co.jp/shop/a001/", "--site-postage"}, 2,
         "--site rakuten shows no postage"},
        {{"--site", "rakuten", "--site-item", "http://item.rakuten.co.jp/shop/a001/", "--site-repeat-minutes", "5"}, 2,
         "--site rakuten has no automatic repeat"},
        {{"--site", "asonline", "--site-item", "http://www.as-online.jp/item/a1", "--site-repeat-minutes", "soon"}, 2,
         "--site-repeat-minutes takes a number of minutes above 0"},
        {{"--site", "asonline", "--site-item", "http://www.as-online.jp/item/a1", "--site-repeat-minutes", "0"}, 2,
         "--site-repeat-minutes takes a number of minutes above 0"},
    };
    for (const Case &c : cases) {
        // --no-browser is appended to every case.
        const CliRun r = cli(QStringList{"download"} + c.args + QStringList{"--no-browser"});
        EXPECT_EQ(r.exitCode, c.code) << c.args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    // None of the rejected runs may create a shop.
    EXPECT_TRUE(App::ShopStore(App::db()).list().isEmpty());

    // The rsonline home page gives one category: its title, its label "(35)" and its href made
    // absolute form one listed line.
    m_market.route("china.rs-online.com", "/",
                   CustomFixtures::page("<div class=\"catLink\"><a href=\"/web/c/fuses/\" title=\"保险丝\">"
                                        "<span class=\"label\">(35)</span></a></div>",
                                        "UTF-8"));
    const CliRun list = cli({"download", "--site", "rsonline", "--site-categories", "--no-browser"});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_TRUE(list.out.contains(QStringLiteral("保险丝 (35) = http://china.rs-online.com/web/c/fuses/"))) << list.out.toStdString();
    // Rakuten offers no category listing, so --site-categories there is a usage error.
    EXPECT_EQ(cli({"download", "--site", "rakuten", "--site-categories", "--no-browser"}).exitCode, 2);
    // The list's lines are category addresses as they are.
    m_folder.write("categories.txt", QStringLiteral("砂時計 (1) = %1\n").arg(CustomFixtures::kList).toUtf8());
    const CliRun run = cli({"download", "--site", "rakuten", "--site-category", m_folder.file("categories.txt"), "--no-browser"});
    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(rows(), 3);
}

TEST_F(CmdDownloadSiteTest, CategoryRunFailedPageThenResume)
{
    // Page 2 answers 500: the run exits 1 after storing page 1's two items, and `runs` lists run 1
    // as failed.
    m_market.route("search.rakuten.co.jp", "/search/mall/-/100371-/?p=2", ::Test::FakeMarket::html("", 500));
    const CliRun first = cli({"download", "--site", "rakuten", "--site-category", CustomFixtures::kList, "--no-browser"});
    EXPECT_EQ(first.exitCode, 1) << first.out.toStdString() << first.err.toStdString();
    EXPECT_TRUE(first.out.contains("读取第2页地址失败：")) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains("正在下载 (1) ==> 置き時計 & 目覚まし")) << first.out.toStdString();
    EXPECT_EQ(rows(), 2);
    EXPECT_TRUE(cli({"runs"}).out.contains("\n1\tcustom/rakuten-category\tfailed\t"));

    // Routing again restores page 2; --resume finishes the same run 1, adding the third row, and
    // reuses its single shop.
    CustomFixtures::serve(m_market);
    const CliRun resumed = cli({"download", "--resume", "--no-browser"});
    EXPECT_EQ(resumed.exitCode, 0) << resumed.out.toStdString() << resumed.err.toStdString();
    EXPECT_EQ(rows(), 3);
    EXPECT_TRUE(cli({"runs"}).out.contains("\n1\tcustom/rakuten-category\tdone\t"));
    EXPECT_EQ(App::ShopStore(App::db()).list().size(), 1);
}

TEST_F(CmdDownloadSiteTest, MultiSiteRunExportsIntoTheProgramFoldersCsvFolder)
{
    const QString host = QStringLiteral("www.digikey.cn");
    m_market.route(host, "/list/1.html",
                   CustomFixtures::page("<div class=\"product-item\"><a href=\"/item/d1\"><p class=\"product-name\">Cap</p></a></div>",
                                        "UTF-8"));
    m_market.route(host, "/item/d1",
                   CustomFixtures::page("<h1 class=\"product-title\">Capacitor</h1><span class=\"product-code\">d1</span>"
                                        "<span class=\"product-price\">0.35</span>",
                                        "UTF-8"));
    // An empty --site-csv and a zero delay send the export into the program folder's CSV folder,
    // not into data/CSV.
    const CliRun r = cli({"download", "--site", "digikey", "--site-category", "http://www.digikey.cn/list/1.html",
                          "--site-csv", "", "--site-delay", "0", "--no-browser"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    for (const char *line : {"下载线程退出.", "正在导出CSV文件，请稍候...(", "导出CSV文件完成。("})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(line))) << line << r.out.toStdString();
    EXPECT_EQ(QDir(m_folder.file("CSV")).entryList({"*.csv"}, QDir::Files).size(), 1);
    EXPECT_FALSE(QDir(m_folder.file("data")).exists("CSV"));
}

// Without --site-postage the fees are 8, 15 and 20; with it, the page's "¥6.50" fills all three.
TEST_F(CmdDownloadSiteTest, KongfzPostageFromTheItemPage)
{
    m_market.route("www.kongfz.com", "/item/k1",
                   CustomFixtures::page("<h1 class=\"product-title\">论语集注</h1><span class=\"product-price\">35.00</span>"
                                        "<span class=\"product-postage\">快递 ¥6.50</span>",
                                        "UTF-8"));
    for (const bool postage : {false, true}) {
        QStringList args{"download", "--site", "kongfz", "--site-item", "http://www.kongfz.com/item/k1", "--no-browser"};
        if (postage)
            args << "--site-postage";
        const CliRun r = cli(args);
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        // Reads the newest row by id, so each loop pass checks the row its own run wrote.
        auto fee = [](const char *column) {
            return App::db().scalar(QStringLiteral("SELECT %1 FROM ItemInfo ORDER BY id DESC LIMIT 1").arg(column)).toDouble();
        };
        EXPECT_DOUBLE_EQ(fee("OrdinaryPostFee"), postage ? 6.5 : 8) << postage;
        EXPECT_DOUBLE_EQ(fee("FastPostFee"), postage ? 6.5 : 15) << postage;
        EXPECT_DOUBLE_EQ(fee("EmsPostFee"), postage ? 6.5 : 20) << postage;
    }
}

namespace {

const QString kAsonline = QStringLiteral("www.as-online.jp");
const QString kAsonlineList = QStringLiteral("http://www.as-online.jp/list/1.html");

::Test::FakeMarket::Response asonlineList()
{
    // These pages use page()'s Shift_JIS default.
    return CustomFixtures::page("<div class=\"product-item\"><a href=\"/item/a1\"><p class=\"product-name\">Part a1</p></a></div>");
}

::Test::FakeMarket::Response asonlineItem()
{
    return CustomFixtures::page("<h1 class=\"product-title\">Part a1</h1><span class=\"product-code\">a1</span>"
                                "<span class=\"product-price\">120</span>");
}

} // namespace

TEST_F(CmdDownloadSiteTest, RepeatedRunCutShortInItsSecondRound)
{
    // The second round's list page never answers: Ctrl-C comes while it waits.
    ::Test::FakeMarket::Response silent;
    // routeSequence answers the first list request normally and leaves the second hanging.
    silent.hang = true;
    m_market.routeSequence(kAsonline, "/list/1.html", {asonlineList(), silent});
    m_market.route(kAsonline, "/item/a1", asonlineItem());
    QProcess p;
    // 0.001 minutes is 0.06 s, so the second round begins almost at once.
    start(p, {"download", "--site", "asonline", "--site-category", kAsonlineList, "--site-repeat-minutes", "0.001",
              "--site-csv", "", "--site-delay", "0", "--no-browser"});
    QByteArray out;
    ASSERT_TRUE(readUntil(p, out, QStringLiteral("开始第2次自动重新下载..."))) << out.toStdString();
    ASSERT_TRUE(readUntil(p, out, QStringLiteral("正在读取第1页的宝贝列表..."), 2)) << out.toStdString();
    // Polls every 20 ms, for up to 60 s, until the second list request has arrived, so Ctrl-C
    // lands while it hangs.
    for (const QDeadlineTimer deadline(60000); m_market.hits(kAsonline, "/list/1.html") < 2 && !deadline.hasExpired();)
        QThread::msleep(20);
    interrupt(p, out);
    const QString log = QString::fromUtf8(out);
    // Cut mid-round, the run exits 1 with no third round, one item fetch, one row and one CSV.
    EXPECT_EQ(p.exitCode(), 1) << log.toStdString();
    for (const char *line : {"导出CSV文件完成。(", "0.001 分钟后自动重新下载。", "正在终止程序..."})
        EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line << log.toStdString();
    EXPECT_FALSE(log.contains("开始第3次自动重新下载...")) << log.toStdString();
    EXPECT_EQ(m_market.hits(kAsonline, "/list/1.html"), 2);
    EXPECT_EQ(m_market.hits(kAsonline, "/item/a1"), 1);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(csvFiles(), 1);   // the cut round exports nothing
}

TEST_F(CmdDownloadSiteTest, RepeatedRunStoppedBetweenRoundsEndsAsItsRoundsDid)
{
    m_market.route(kAsonline, "/list/1.html", asonlineList());
    m_market.route(kAsonline, "/item/a1", asonlineItem());
    QProcess p;
    // With a 30-minute interval, Ctrl-C arrives during the wait after round 1.
    start(p, {"download", "--site", "asonline", "--site-category", kAsonlineList, "--site-repeat-minutes", "30",
              "--site-csv", "", "--site-delay", "0", "--no-browser"});
    QByteArray out;
    ASSERT_TRUE(readUntil(p, out, QStringLiteral("30 分钟后自动重新下载。"))) << out.toStdString();
    interrupt(p, out);
    const QString log = QString::fromUtf8(out);
    // Stopped between rounds, the exit code is 0 because the finished round succeeded: one list
    // hit, one row, one CSV.
    EXPECT_EQ(p.exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("导出CSV文件完成。("))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("开始第2次自动重新下载..."))) << log.toStdString();
    EXPECT_EQ(m_market.hits(kAsonline, "/list/1.html"), 1);
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(csvFiles(), 1);
}
