// `karvelo-cli download` end to end: the built program against the fake shop.
#include "FullShop.h"
#include "SearchFixtures.h"
#include "ShopFixtures.h"
#include "app/ProgramFolder.h"
#include "app/Database.h"
#include "app/Records.h"
#include "app/ShopStore.h"
#include "support/LoopbackProxy.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>

namespace {

// exitCode stays -1 unless a finished process reports one.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Google Test builds a new fixture for each test, so every test starts with its own program folder
// and a freshly routed market; tests re-route targets after SetUp.
class CmdDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The built program is looked for in a program folder beside the test binary's directory.
        m_cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../program/karvelo-cli");
        ASSERT_TRUE(QFile::exists(m_cli)) << "karvelo-cli is built before the tests: " << m_cli.toStdString();
        ShopFixtures::serveShop(m_market);
    }

    void startCli(QProcess &p, const QStringList &args) { startCli(p, args, m_market, m_folder); }
    // `trustMarket` false: no CA file. `viaIni`: the network settings are
    // left to the program folder's qzConfig.ini.
    void startCli(QProcess &p, const QStringList &args, const ::Test::FakeMarket &market, const ProgramFolder &folder,
                  bool trustMarket = true, bool viaIni = false)
    {
        // The child gets the market's environment. viaIni drops KARVELO_CONNECT_TO and
        // KARVELO_CA_FILE so only qzConfig.ini tells the program how to connect; trustMarket false
        // instead sets the CA file to an empty value.
        QProcessEnvironment env = market.childEnvironment();
        if (viaIni)
            for (const char *name : {"KARVELO_CONNECT_TO", "KARVELO_CA_FILE"})
                env.remove(name);
        else if (!trustMarket)
            env.insert("KARVELO_CA_FILE", QString());
        p.setProcessEnvironment(env);
        // The argument order is fixed: --program-dir and the folder, then the "download" command,
        // then the test's own arguments.
        p.start(m_cli, QStringList{"--program-dir", folder.path(), "download"} + args);
    }
    CliRun cli(const QStringList &args) { return cli(args, m_market, m_folder); }
    CliRun cli(const QStringList &args, const ::Test::FakeMarket &market, const ProgramFolder &folder,
               bool trustMarket = true, bool viaIni = false)
    {
        QProcess p;
        startCli(p, args, market, folder, trustMarket, viaIni);
        // EXPECT rather than ASSERT, so that after a two-minute timeout the output read so far is
        // still returned and checked.
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    QString m_cli;
    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
};

} // namespace

TEST_F(CmdDownloadTest, CopiesTheShopWithItsPictures)
{
    // No browser engine: tests never leave the loopback.
    const CliRun r = cli({"--shop", ShopFixtures::kShop, "--keywords", "/dev/null", "--no-browser"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Seven entries but six items: kItems has six, and 1002 appears twice on page 1. The line
    // begins with an 8-digit date and a time.
    EXPECT_TRUE(r.out.contains(QRegularExpression("\\d{8} \\d\\d:\\d\\d:\\d\\d:  程序执行完毕，共下载 7 个宝贝, 成功 6 个，失败 0 个")))
        << r.out.toStdString();
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    EXPECT_EQ(shops[0].ItemCount, 6);
    int pictures = 0;
    // Pictures are counted recursively under data/<ShopID>; at least one per item must be there.
    QDirIterator it(m_folder.file("data/" + shops[0].ShopID), {"*.jpg"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++pictures;
    }
    EXPECT_GE(pictures, 6);
}

TEST_F(CmdDownloadTest, OffscreenBrowserTakesARestrictedListPageThroughTheProxy)
{
    // The first list page is restricted for the HTTP client, fine for the
    // browser. The seller has set nothing but a proxy and the mirror's CA:
    // the page clients and the browser engine both go through the proxy.
    ::Test::FakeMarket::Response restricted = ::Test::FakeMarket::html(::Test::FakeMarket::restrictionPage());
    // The HTTP client gets the restriction page; a request from the browser engine gets the real
    // list page 1.
    restricted.browserBody = ::Test::FakeMarket::gbk(ShopFixtures::text("list_page1.htm"));
    m_market.route(ShopFixtures::kShopHost, ShopFixtures::categoryTarget(1), restricted);
    ::Test::LoopbackProxy proxy(m_market);
    // The ini uses CRLF line ends and names the proxy and the market's CA file.
    m_folder.write("qzConfig.ini", QStringLiteral("[Net]\r\nProxy=%1\r\nCAFile=%2\r\n")
                                       .arg(proxy.httpUrl(), m_market.caFile()).toUtf8());

    // viaIni is true, so the proxy and CA file reach the program only through the ini.
    const CliRun r = cli({"--shop", ShopFixtures::kShop, "--keywords", "/dev/null"}, m_market, m_folder, true, true);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    // kShop ends in "/", so the leading "/" of the target is dropped before joining.
    const QString page1 = ShopFixtures::kShop + ShopFixtures::categoryTarget(1).mid(1);
    EXPECT_TRUE(r.out.contains("开始下载链接..." + page1)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("程序执行完毕，共下载 7 个宝贝, 成功 6 个，失败 0 个")) << r.out.toStdString();
    int fromBrowser = 0;
    // Exactly one request for page 1 must carry a QtWebEngine user agent, the browser's fetch of
    // the restricted page.
    for (const auto &req : m_market.requests())
        fromBrowser += req.target == ShopFixtures::categoryTarget(1) && req.headers.value("user-agent").contains("QtWebEngine");
    EXPECT_EQ(fromBrowser, 1);
    // An https shop page goes through the proxy as a CONNECT tunnel to port 443.
    EXPECT_TRUE(proxy.forwarded().contains("CONNECT shop123456.taobao.com:443")) << proxy.forwarded().join(", ").toStdString();
    // Pictures are plain http:// addresses: forwarded requests, not tunnels.
    EXPECT_TRUE(proxy.forwarded().contains("GET http://img.alicdn.com/bao/uploaded/i1/1001_1.jpg"))
        << proxy.forwarded().join(", ").toStdString();
    // The proxy must not have turned any request away.
    EXPECT_TRUE(proxy.refused().isEmpty()) << proxy.refused().join(", ").toStdString();
}

TEST_F(CmdDownloadTest, CopiesRealisticItemsForTheMainWindow)
{
    FullShop::serve(m_market);
    const CliRun r = cli({"--shop", ShopFixtures::kShop, "--no-browser"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // FullShop's routes yield four items, all saved, and no line may report an error.
    EXPECT_TRUE(r.out.contains("程序执行完毕，共下载 4 个宝贝, 成功 4 个，失败 0 个")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("出错") || r.out.contains("失败:")) << r.out.toStdString();
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    ASSERT_EQ(shops.size(), 1);
    FullShop::expectListedInMainWindow(shops[0].ShopID);
    // The program ends only after its pictures are written.
    FullShop::expectPicturesOnDisk(m_folder.file("data/" + shops[0].ShopID));
}

TEST_F(CmdDownloadTest, CtrlCWhileAnItemPageHangsEndsTheRunStopped)
{
    ::Test::FakeMarket::Response hang;
    // The hanging answer sits on the "&rn=abc" form of item 1001's page.
    hang.hang = true;
    m_market.route("item.taobao.com", "/item.htm?id=1001&rn=abc", hang);
    QProcess p;
    startCli(p, {"--shop", ShopFixtures::kShop, "--no-browser"});
    // Waits up to 60 s for any item page to be asked before interrupting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShopFixtures::itemHits(m_market) > 0; }, 60000));
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(5000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // A normal exit with code 1, not a death by the signal: the program handles SIGINT and
    // finishes its run.
    EXPECT_EQ(p.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains("正在终止程序...")) << out.toStdString();
    EXPECT_TRUE(out.contains("...已停止，本宝贝未保存")) << out.toStdString();
    // The hanging item counts as downloaded but neither saved nor failed, and no ItemInfo row is
    // left.
    EXPECT_TRUE(out.contains("程序执行完毕，共下载 1 个宝贝, 成功 0 个，失败 0 个")) << out.toStdString();
    EXPECT_EQ(App::db().scalar(QStringLiteral("select count(*) from ItemInfo")).toInt(), 0);
}

TEST_F(CmdDownloadTest, RefusesToStartOnBadInput)
{
    // Each case must exit non-zero, name its reason on stderr and never reach the run's summary.
    struct Case { QStringList args; const char *message; };
    const Case cases[] = {
        {{"--shop", "abc"}, "您还没有填写店铺地址"},
        {{"--list", "/dev/null", "--list-kind", "shop"}, "请先输入下载内容."},
        {{}, "give exactly one of"},
        {{"--shop", ShopFixtures::kShop, "--max-items", "x"}, "--max-items needs a number"},
        {{"--search", ""}, "请先输入资料."},
        {{"--fx", "https://fenxiao.taobao.com/search.htm", "--search", "https://s.taobao.com/search"}, "give exactly one of"},
    };
    for (const Case &c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_NE(r.exitCode, 0) << c.message;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains("程序执行完毕"));
    }
}

TEST_F(CmdDownloadTest, AFailedPictureIsCountedRecordedAndMakesTheExitOne)
{
    ::Test::FakeMarket::Response gone;
    // Only the second gallery picture of item 1001 answers 404; every item is still saved, yet the
    // exit code is 1.
    gone.status = 404;
    m_market.route("img.alicdn.com", "/bao/uploaded/i1/1001_2.jpg", gone);
    const CliRun r = cli({"--shop", ShopFixtures::kShop, "--keywords", "/dev/null", "--no-browser"});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("成功 6 个，失败 0 个")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("图片下载失败 1 个")) << r.out.toStdString();

    // Points this process's connection at the child's database file before reading it.
    App::Database::setProgramFile(m_folder.file("qzData.dat"));
    App::Query missing = App::db().query("select PicPath, PicURL from ItemPicMissing");
    ASSERT_TRUE(missing.next());
    // Exactly one missing row: PicPath ends in a backslash-separated file name, PicURL in the
    // picture's address.
    EXPECT_TRUE(missing.text(0).endsWith("\\1001_2.jpg")) << missing.text(0).toStdString();
    EXPECT_TRUE(missing.text(1).endsWith("/bao/uploaded/i1/1001_2.jpg")) << missing.text(1).toStdString();
    EXPECT_FALSE(missing.next());
    // The failed picture is also written to the log folder's ItemPicErrList.ini.
    const QString log = QString::fromUtf8(m_folder.read("Log/ItemPicErrList.ini"));
    EXPECT_TRUE(log.contains("1001_2.jpg")) << log.toStdString();
}

TEST_F(CmdDownloadTest, AnUnreadableShopPageIsNothingDone)
{
    struct Case { QString shop; const char *line; };
    // Three ways a shop page cannot be read: an unrouted host gets 404, port 1 refuses the
    // connection, and the test certificate does not match the host. Each must end with exit code
    // 3.
    const Case cases[] = {
        // Unrouted on the fake market: 404.
        {"https://shop404.taobao.com/", "读取店铺资料失败：店铺网站拒绝了请求，店铺地址可能有误或店铺已关闭，请核对店铺地址。(HTTP/1.1 404 Not Found)"},
        // Nothing listens there.
        {"http://127.0.0.1:1/", "读取店铺资料失败：无法连接到店铺网站，请检查网络连接和店铺地址。"},
        // The test certificate does not name this host.
        {"https://shop1.example.com/", "读取店铺资料失败：无法与店铺网站建立安全连接(HTTPS)，请检查电脑时间和网络代理设置。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shop.toStdString());
        const CliRun r = cli({"--shop", c.shop, "--no-browser"});
        EXPECT_EQ(r.exitCode, 3) << r.out.toStdString();
        QStringList lines = r.out.split(u'\n');
        // Keeps only lines naming the failure; exactly one is expected, ending with the case's
        // message.
        lines.removeIf([](const QString &l) { return !l.contains("读取店铺资料失败"); });
        ASSERT_EQ(lines.size(), 1) << r.out.toStdString();
        EXPECT_TRUE(lines[0].endsWith(QString::fromUtf8(c.line))) << lines[0].toStdString();
        // Library words stay out of the run's log; no empty shop row is left.
        EXPECT_FALSE(r.out.contains("no browser for") || r.out.contains("net::") || r.out.contains("Socket Error"))
            << r.out.toStdString();
        // A run that could not read its shop leaves no shop row behind.
        EXPECT_TRUE(App::ShopStore(App::db()).list().isEmpty());
    }
}

TEST_F(CmdDownloadTest, UsageErrorsExitTwoWithOneLine)
{
    struct Case { QStringList args; const char *message; };
    // Each usage error must exit 2 with one line on stderr and nothing on stdout.
    const Case cases[] = {
        {{"--shop", ShopFixtures::kShop, "--max-items", "-5"}, "--max-items needs a number of 0 or more"},
        {{"--shop", "abc"}, "您还没有填写店铺地址：abc"},
        {{"--shop", "notaurl"}, "店铺地址不是有效的网址，请填写以 https:// 开头的店铺首页地址，例如 https://shop123456.taobao.com/：notaurl"},
        {{"--shop", "shop123456.taobao.com"}, "店铺地址不是有效的网址"},
        {{"--shop", ShopFixtures::kShop, "--max-items"}, "max-items"},
    };
    for (const Case &c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        // One line of ours (Qt may add its own notices about the environment).
        QStringList ours = r.err.trimmed().split(u'\n');
        // Qt's QStandardPaths notices about the environment are dropped before counting lines.
        ours.removeIf([](const QString &l) { return l.startsWith(QLatin1String("QStandardPaths:")); });
        EXPECT_EQ(ours.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

TEST_F(CmdDownloadTest, CategoryAndItemFileKinds)
{
    // Two item addresses, one per CRLF line.
    m_folder.write("items.txt", "https://item.taobao.com/item.htm?id=1001\r\nhttps://item.taobao.com/item.htm?id=1004\r\n");
    struct Case { QStringList args; int shopType; int items; };
    // An items file gives a shop of type 6 holding its two items; a category address gives type 5
    // with all six items of the list.
    const Case cases[] = {
        {{"--items", m_folder.file("items.txt"), "--name", "两件"}, 6, 2},
        {{"--category", ShopFixtures::kShop + ShopFixtures::categoryTarget(1).mid(1), "--only-title-url"}, 5, 6},
    };
    for (const Case &c : cases) {
        const CliRun r = cli(c.args + QStringList{"--no-browser"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QList<App::TShop> shops = App::ShopStore(App::db()).list();
        ASSERT_FALSE(shops.isEmpty());
        EXPECT_EQ(shops.last().ShopType, c.shopType);
        EXPECT_EQ(shops.last().ItemCount, c.items) << r.out.toStdString();
    }
    // Relies on list() returning shops in creation order: the items run, named "两件", ran first.
    EXPECT_EQ(App::ShopStore(App::db()).list().first().ShopName, "两件");
}

TEST_F(CmdDownloadTest, KilledAtAnyPointLeavesWholeFilesAndTheMissingPicturesRecorded)
{
    // Slow pictures: a kill finds some half-way, some not begun, some done.
    const QByteArray jpeg = ShopFixtures::picture(120, 80, "JPG");
    ::Test::FakeMarket::Response slow = ShopFixtures::image(jpeg);
    // 150 ms between chunks of every picture keeps the run slow enough for the kill to land
    // mid-way.
    slow.chunkPauseMs = 150;
    for (const ShopFixtures::Item &it : ShopFixtures::kItems) {
        const QString id = QString::fromLatin1(it.id);
        m_market.route("img.alicdn.com", QStringLiteral("/bao/uploaded/i1/%1.jpg").arg(id), slow);
        for (int n = 1; n <= 2; ++n)
            m_market.route("img.alicdn.com", QStringLiteral("/bao/uploaded/i1/%1_%2.jpg").arg(id).arg(n), slow);
    }
    // Kills after one, three and five "成功！" lines, each run in the same folder and market.
    for (const int savedBeforeKill : {1, 3, 5}) {
        SCOPED_TRACE(savedBeforeKill);
        QProcess p;
        startCli(p, {"--shop", ShopFixtures::kShop, "--keywords", "/dev/null", "--no-browser"});
        QByteArray out;
        // Reads output until enough items are reported saved or the program has ended on its own.
        while (out.count("成功！") < savedBeforeKill && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(1000);
            out += p.readAllStandardOutput();
        }
        // If the program already ended, the kill below would prove nothing.
        ASSERT_EQ(p.state(), QProcess::Running) << out.toStdString();
        p.kill();   // SIGKILL
        p.waitForFinished();

        App::Database::setProgramFile(m_folder.file("qzData.dat"));   // a fresh connection sees the file as left
        // SQLite's integrity_check returns the single row "ok" for an undamaged file.
        EXPECT_EQ(App::db().scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        QDirIterator files(m_folder.file("data"), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QFileInfo f(files.next());
            // Every picture is the same JPEG, so any finished file must be exactly its size;
            // dot-prefixed files are skipped.
            if (!f.fileName().startsWith(u'.'))   // temporary names start with a dot
                EXPECT_EQ(f.size(), jpeg.size()) << f.filePath().toStdString();
        }
        // Each item's stored picture paths are LocalPic plus "data\<ShopID>\<name>" for each
        // ';'-separated PicList entry; any path missing on disk must have exactly one
        // ItemPicMissing row for that item.
        App::Query rows = App::db().query("select id, ShopID, LocalPic, PicList from ItemInfo");
        int checked = 0;
        while (rows.next()) {
            QStringList stored{rows.text(2)};
            for (const QString &name : rows.text(3).split(u';', Qt::SkipEmptyParts))
                stored << QStringLiteral("data\\") + rows.text(1) + u'\\' + name;
            for (const QString &path : stored) {
                if (QFileInfo::exists(m_folder.file(QString(path).replace(u'\\', u'/'))))
                    continue;
                ++checked;
                EXPECT_EQ(App::db().scalar("select count(*) from ItemPicMissing where ItemRowID=? and PicPath=?",
                                           {rows.toInt64(0), path}).toInt(), 1)
                    << path.toStdString();
            }
        }
        // Killed after only the first saved item, at least one picture should still be missing.
        if (savedBeforeKill == 1)
            EXPECT_GT(checked, 0) << "the kill came after every picture";
    }

    // Resuming the last killed run clears what it left half-written in its
    // own shop folder; the other killed runs' folders are not its business.
    const qint64 runId = App::db().scalar("select max(RunID) from DownloadRun").toLongLong();
    // The latest run's shop is where resuming clears leftovers.
    const QString shop = App::db().scalar("select ShopID from DownloadRun where RunID=?", {runId}).toString();
    ASSERT_FALSE(shop.isEmpty());
    QStringList leftovers;
    // The ".*" filter with QDir::Hidden finds the dot-named temporary files.
    QDirIterator temps(m_folder.file("data/" + shop), {".*"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (temps.hasNext())
        leftovers << temps.next();
    if (leftovers.isEmpty()) {
        // A picture is in its temporary file only while it is written: plant
        // one where a kill in that moment leaves it.
        leftovers << m_folder.file("data/" + shop + "/.1001_1.jpg.q7Xz2A");
        m_folder.write("data/" + shop + "/.1001_1.jpg.q7Xz2A", "half a picture");
    }
    QProcess next;
    startCli(next, {"--resume", QString::number(runId), "--no-browser"});
    QByteArray out;
    // Reads until the clearing message appears, then kills the resumed run; only the clearing is
    // checked.
    while (!out.contains("已清除上次中断留下的") && next.state() != QProcess::NotRunning) {
        next.waitForReadyRead(1000);
        out += next.readAllStandardOutput();
    }
    next.kill();
    next.waitForFinished();
    // The reported count must equal the leftovers found or planted, and each must be gone.
    EXPECT_TRUE(QString::fromUtf8(out).contains(QStringLiteral("已清除上次中断留下的 %1 个未完成的图片临时文件。")
                                                    .arg(leftovers.size())))
        << out.toStdString();
    for (const QString &path : leftovers)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
}

TEST_F(CmdDownloadTest, FaultTable)
{
    using Market = ::Test::FakeMarket;
    // Adds a gzip Content-Encoding header to bytes given as they are, so a cut or damaged stream
    // is served unchanged.
    const auto gzipped = [](const QByteArray &bytes) {
        Market::Response r = Market::html(bytes);
        r.headers << qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip"));
        return r;
    };
    // A GBK item page with two gallery pictures, used as the bytes to compress.
    const auto itemPage = [](const char *id) {
        return Market::gbk(ShopFixtures::itemPage(QString::fromLatin1(id), QStringLiteral("宝贝"), "10.00", 2));
    };
    const QString item1001 = QStringLiteral("/item.htm?id=1001&rn=abc");
    const QString pic1001 = QStringLiteral("/bao/uploaded/i1/1001_1.jpg");

    // One row per fault: how it is set up, the expected exit code, counts and log line, and
    // optional checks on requests, shop rows and the run's journal state.
    struct Row {
        const char *name;
        std::function<void(Market &)> fault;
        bool trustMarket;
        int exitCode;
        int saved;            // items stored
        int failed;           // "失败 n 个" of the summary
        int failedPictures;   // rows of ItemPicMissing (the faulty address fills two files of its item)
        const char *logged;   // a line of the log that tells why
        std::function<void(const Market &)> requests = {};   // what was asked of the market
        const char *list = nullptr;   // a --list of shop addresses instead of --shop
        int shops = -1;               // shop rows left (-1: not looked at)
        const char *runState = nullptr;   // the journal's state of the run (nullptr: not looked at)
    };
    const Row rows[] = {
        {"item page gzip cut short",
         [&](Market &m) {
             const QByteArray gz = Market::gzip(itemPage("1001"));
             // Serves only the first half of the compressed page, so the stream ends before its
             // data is complete.
             m.route("item.taobao.com", item1001, gzipped(gz.left(gz.size() / 2)));
         },
         true, 1, 5, 1, 0, "读取宝贝页面失败：数据不完整：压缩数据提前结束。"},
        {"item page gzip fails its check",
         [&](Market &m) {
             QByteArray gz = Market::gzip(itemPage("1001"));
             // A gzip stream ends with an 8-byte trailer, CRC-32 then length, so this flips bits
             // of the CRC's first byte: the data inflates fully but fails its check.
             gz[gz.size() - 8] = char(gz[gz.size() - 8] ^ 0x5a);
             m.route("item.taobao.com", item1001, gzipped(gz));
         },
         true, 1, 5, 1, 0, "数据已损坏：压缩数据校验失败。"},
        {"item page gzip bomb of 1 GiB",
         [&](Market &m) { m.route("item.taobao.com", item1001, gzipped(Market::gzipBomb(1024))); },
         true, 1, 5, 1, 0, "数据过大：解压后超过 32 MB，已放弃。"},
        {"picture trickling below the speed floor",
         [&](Market &m) {
             Market::Response slow = ShopFixtures::image(ShopFixtures::picture(120, 80, "JPG"));
             // 20 bytes per second, far below what LowSpeedSec=2 in the row's ini lets pass.
             slow.chunkPauseMs = 1000;
             slow.trickleBytes = 20;
             m.route("img.alicdn.com", pic1001, slow);
         },
         true, 1, 6, 0, 2, "图片下载失败 2 个"},
        {"picture that is a page",
         [&](Market &m) { m.route("img.alicdn.com", pic1001, ShopFixtures::image("<html>登录</html>", "text/html")); },
         true, 1, 6, 0, 2, "图片下载失败 2 个"},
        {"pager claiming 300 pages of nothing",
         [&](Market &m) {
             // Page 1 claims 300 pages; an empty list page labelled 3/300 is routed on the bare
             // /category.htm path. The request check expects pages 3 to 5 asked once each and page
             // 6 never.
             const QString first = ShopFixtures::text(QStringLiteral("list_page1.htm"))
                                       .replace(QLatin1String("1/2</span>"), QLatin1String("1/300</span>"));
             m.route(ShopFixtures::kShopHost, ShopFixtures::categoryTarget(1), Market::html(Market::gbk(first)));
             m.route(ShopFixtures::kShopHost, "/category.htm",
                     Market::html(Market::padded(Market::gbk(QStringLiteral(
                         "<html><body><div class=\"page-top page-mini\"><span class=\"page-info\">3/300</span></div>"
                         "</body></html>")))));
         },
         true, 1, 6, 0, 0, "连续 3 页未能读出任何宝贝，停止读取列表。",
         [](const Market &m) {
             for (int page = 3; page <= 5; ++page)
                 EXPECT_EQ(ShopFixtures::targetHits(m, ShopFixtures::categoryTarget(page)), 1) << page;
             EXPECT_EQ(ShopFixtures::targetHits(m, ShopFixtures::categoryTarget(6)), 0);
         }},
        {"TLS refused without a browser", [](Market &) {}, false, 3, 0, 0, 0,
         "读取店铺资料失败：无法与店铺网站建立安全连接(HTTPS)"},
        // Gone from the site: a failure of this run, nothing a continued run could get.
        {"item page gone",
         [&](Market &m) { m.route("item.taobao.com", item1001, Market::html("", 404)); },
         true, 1, 5, 1, 0, "读取宝贝页面失败：HTTP/1.1 404 Not Found", {}, nullptr, 1, "done"},
        // The second shop's entries were all saved in the first: its list was read, its row stays.
        {"list run whose second shop holds only repeats",
         [&](Market &m) {
             // Both list entries are the same shop, so the second finds only items already saved;
             // its row stays and the run ends "failed".
             const QByteArray gz = Market::gzip(itemPage("1001"));
             m.route("item.taobao.com", item1001, gzipped(gz.left(gz.size() / 2)));
         },
         true, 1, 5, 1, 0, "读取宝贝页面失败：数据不完整：压缩数据提前结束。", {},
         "甲=https://shop123456.taobao.com/\n乙=https://shop123456.taobao.com/\n", 2, "failed"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh market and folder for each row keep one fault from reaching the next.
        Market market;
        ShopFixtures::serveShop(market);
        row.fault(market);
        ProgramFolder folder;
        // Small bounds so that a stalled transfer ends within seconds.
        folder.write("qzConfig.ini", "[Net]\r\nLowSpeedSec=2\r\nPictureTimeoutSec=4\r\n");
        QStringList args{"--shop", ShopFixtures::kShop};
        if (row.list) {
            folder.write("list.txt", row.list);
            args = QStringList{"--list", folder.file("list.txt"), "--list-kind", "shop"};
        }
        const CliRun r = cli(args + QStringList{"--keywords", "/dev/null", "--no-browser"}, market, folder, row.trustMarket);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(row.logged))) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains("no browser for")) << r.out.toStdString();
        // Runs that could not read their shop (exit 3) print no summary line.
        if (row.exitCode != 3)
            EXPECT_TRUE(r.out.contains(QStringLiteral("成功 %1 个，失败 %2 个").arg(row.saved).arg(row.failed)))
                << r.out.toStdString();

        // Each row's database is a different file, so the connection is pointed at it before
        // counting.
        App::Database::setProgramFile(folder.file("qzData.dat"));
        EXPECT_EQ(App::db().scalar("select count(*) from ItemInfo").toInt(), row.saved);
        // Nothing half-read is stored: every row is one of the shop's items with its price.
        EXPECT_EQ(App::db().scalar("select count(*) from ItemInfo where ItemID not between '1001' and '1006' "
                                   "or price <= 0").toInt(), 0);
        EXPECT_EQ(App::db().scalar("select count(*) from ItemPicMissing").toInt(), row.failedPictures);
        if (row.requests)
            row.requests(market);
        if (row.shops >= 0)
            EXPECT_EQ(App::db().scalar("select count(*) from ShopInfo").toInt(), row.shops);
        if (row.runState)
            EXPECT_EQ(App::db().scalar("select State from DownloadRun").toString(), row.runState);
    }
    // RUSAGE_CHILDREN reports the peak resident size of the largest waited-for child; on Linux
    // ru_maxrss is in kilobytes, so dividing by 1024 gives MiB.
    rusage children{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss / 1024, 300) << "MiB at the peak of a child, the gzip bomb's among them";
}

TEST_F(CmdDownloadTest, SearchAndDistributionRunsAreListedAndGoOnWhereTheyFailed)
{
    using namespace SearchFixtures;
    // A search result page of two items and a distribution page of two
    // products; one of each fails the first time.
    m_market.route("s.taobao.com", "/search?q=cli", utf8(searchPage(1, "1/1", 2801, 2802)));
    // Only 2801 is served; 2802 answers 500 on the first run.
    serveItems(m_market, 2801, 2801);
    m_market.route("item.taobao.com", "/item.htm?id=2802", Market::html("busy", 500));
    // One distribution result page lists products 1 and 2; product 2 answers 500 on the first run.
    m_market.route(kFxHost, fxPageTarget(1), utf8(fxResultPage(1, 1, 1, 2)));
    serveFxProducts(m_market, 1, 1);
    m_market.route(kFxHost, "/product/detail.htm?pid=2", Market::html("busy", 500));

    struct Case {
        QStringList args;
        const char *kind;
        QString fixed;   // the target that failed, then answers
        int id;
    };
    const Case cases[] = {
        {{"--search", "https://s.taobao.com/search?q=cli", "--name", "搜索"}, "taobao/search", "/item.htm?id=2802", 2802},
        {{"--fx", kFxSearch, "--name", "分销"}, "taobao/fx", "/product/detail.htm?pid=2", 2},
    };
    // Run ids are expected as 1 then 2, one per case, in this test's own fresh database.
    int runId = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        ++runId;
        // Each first run saves one item and fails one, so it exits 1.
        const CliRun first = cli(c.args + QStringList{"--no-browser", "--no-wireless-desc"});
        EXPECT_EQ(first.exitCode, 1) << first.out.toStdString() << first.err.toStdString();
        EXPECT_TRUE(first.out.contains("成功 1 个，失败 1 个")) << first.out.toStdString();
        QProcess runs;
        runs.setProcessEnvironment(m_market.childEnvironment());
        // The "runs" command lists each run as "<id>\t<kind>\t<state>\t...".
        runs.start(m_cli, {"--program-dir", m_folder.path(), "runs"});
        ASSERT_TRUE(runs.waitForFinished(30000));
        const QString listed = QString::fromUtf8(runs.readAllStandardOutput());
        EXPECT_TRUE(listed.contains(QStringLiteral("\n%1\t%2\tfailed\t").arg(runId).arg(c.kind))) << listed.toStdString();

        // Ids above 100 are search items, the others distribution products; the failed one is now
        // served properly.
        if (c.id > 100)
            serveItems(m_market, c.id, c.id);
        else
            serveFxProducts(m_market, c.id, c.id);
        // Clearing first makes the checks below see only the resumed run's requests.
        m_market.clearRequests();
        const CliRun again = cli({"--resume", QString::number(runId), "--no-browser"});
        EXPECT_EQ(again.exitCode, 0) << again.out.toStdString() << again.err.toStdString();
        // The saved one is not asked for again; the failed one is stored now.
        int asked = 0;
        for (const auto &r : m_market.requests())
            asked += r.target == c.fixed ? 1 : 0;
        EXPECT_GE(asked, 1);
        for (const auto &r : m_market.requests())
            EXPECT_FALSE(r.target == (c.id > 100 ? "/item.htm?id=2801" : "/product/detail.htm?pid=1")) << r.target.toStdString();
        // The resumed run reports reusing the one item saved before.
        EXPECT_TRUE(again.out.contains("沿用上次已保存的宝贝 1 个")) << again.out.toStdString();
        App::Database::setProgramFile(m_folder.file("qzData.dat"));
        EXPECT_EQ(App::db().scalar("select count(*) from ItemInfo where ItemID=?", {QString::number(c.id)}).toInt(), 1);
    }
    QProcess runs;
    runs.setProcessEnvironment(m_market.childEnvironment());
    runs.start(m_cli, {"--program-dir", m_folder.path(), "runs"});
    ASSERT_TRUE(runs.waitForFinished(30000));
    const QString listed = QString::fromUtf8(runs.readAllStandardOutput());
    EXPECT_TRUE(listed.contains("\n1\ttaobao/search\tdone\t")) << listed.toStdString();
    EXPECT_TRUE(listed.contains("\n2\ttaobao/fx\tdone\t")) << listed.toStdString();
    // Two items per run: the one saved first plus the one the resume stored.
    EXPECT_EQ(App::db().scalar("select count(*) from ItemInfo").toInt(), 4);
}
