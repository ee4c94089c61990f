// A download killed or stopped at any point and then continued with
// `karvelo-cli download --resume` gives the shop one uninterrupted run gives.
#include "ShopFixtures.h"
#include "app/ProgramFolder.h"
#include "app/Database.h"
#include "app/Records.h"
#include "app/ShopStore.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <optional>

namespace {

using Market = ::Test::FakeMarket;

// A shop as the user gets it: rows by ItemID (the shop's own id written as
// <shop>, row ids left out) and picture files by their place in the shop folder.
struct Shot {
    // rows counts every row read, while items keeps one per ItemID. A duplicate save therefore
    // shows up as rows greater than items.size().
    int rows = 0;
    QMap<QString, QVariantMap> items;
    QMap<QString, QByteArray> pictures;
};

// Opens the folder's database and expects exactly one shop. Each of its item rows is keyed by
// ItemID, and every file under its data folder is keyed by relative path.
Shot snapshot(const ProgramFolder &folder)
{
    Shot s;
    App::Database::setProgramFile(folder.file("qzData.dat"));
    const QList<App::TShop> shops = App::ShopStore(App::db()).list();
    EXPECT_EQ(shops.size(), 1);
    if (shops.isEmpty())
        return s;
    const QString shop = shops[0].ShopID;
    App::Query q = App::db().query("select * from ItemInfo where ShopID=?", {shop});
    while (q.next()) {
        ++s.rows;
        QVariantMap row;
        for (int c = 0; c < q.columnCount(); ++c) {
            const QString name = q.columnName(c);
            if (name == QLatin1String("id"))
                continue;
            QVariant v = q.value(c);
            // The shop id is replaced only in string columns, so rows from two folders with
            // different shop ids compare equal.
            if (v.typeId() == QMetaType::QString)
                v = v.toString().replace(shop, QStringLiteral("<shop>"));
            row[name] = v;
        }
        s.items[row.value("ItemID").toString()] = row;
    }
    const QDir dir(folder.file("data/" + shop));
    // QDir::Hidden includes dot-named files, so a leftover picture temporary would add an extra
    // key and fail the comparison.
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        s.pictures[dir.relativeFilePath(path)] = f.readAll();
    }
    return s;
}

void expectSameShop(const Shot &got, const Shot &want)
{
    // got is checked against itself here: a gap between rows and distinct ItemIDs means some item
    // was stored twice.
    EXPECT_EQ(got.rows, got.items.size()) << "an item was saved twice";
    EXPECT_EQ(got.items.keys(), want.items.keys());
    for (auto it = want.items.cbegin(); it != want.items.cend(); ++it) {
        const QVariantMap row = got.items.value(it.key());
        // Only the columns in the wanted row are compared. Each mismatch names the item and the
        // column.
        for (auto c = it->cbegin(); c != it->cend(); ++c)
            EXPECT_EQ(row.value(c.key()), c.value()) << it.key().toStdString() << " " << c.key().toStdString();
    }
    EXPECT_EQ(got.pictures.keys(), want.pictures.keys());
    // Picture bytes are compared per relative path. The path lists have already been compared
    // above.
    for (auto it = want.pictures.cbegin(); it != want.pictures.cend(); ++it)
        EXPECT_TRUE(got.pictures.value(it.key()) == it.value()) << it.key().toStdString();
}

class ResumeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The command-line program is found relative to the test binary's folder. Every test needs
        // it, so SetUp fails the test if it is missing.
        m_cli = QCoreApplication::applicationDirPath() + QStringLiteral("/../program/karvelo-cli");
        ASSERT_TRUE(QFile::exists(m_cli));
        ShopFixtures::serveShop(m_market);
    }

    void start(QProcess &p, const ProgramFolder &folder, const QStringList &args)
    {
        // The child gets the market's environment, so its requests reach m_market, where the tests
        // count them.
        p.setProcessEnvironment(m_market.childEnvironment());
        p.start(m_cli, QStringList{"--program-dir", folder.path()} + args);
    }
    // Runs to the end: exit status and standard output.
    std::pair<int, QString> run(const ProgramFolder &folder, const QStringList &args)
    {
        QProcess p;
        start(p, folder, args);
        // Waits up to 120 s. The exit code and all of standard output are returned together for
        // the assertions.
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
    }
    // Starts a download and ends it (SIGKILL, or `signal`) once its output shows `until`.
    QString interrupt(const ProgramFolder &folder, const std::function<bool(const QByteArray &)> &until,
                      int signal = SIGKILL)
    {
        return interrupt(folder, kDownload, until, signal);
    }
    QString interrupt(const ProgramFolder &folder, const QStringList &args,
                      const std::function<bool(const QByteArray &)> &until, int signal)
    {
        QProcess p;
        start(p, folder, args);
        QByteArray out;
        // Output is gathered in one-second waits until the predicate sees what it wants or the
        // child exits on its own.
        while (!until(out) && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(1000);
            out += p.readAllStandardOutput();
        }
        // The child must still be running when the signal is sent, or the interruption tested
        // nothing.
        EXPECT_EQ(p.state(), QProcess::Running) << out.toStdString();
        ::kill(pid_t(p.processId()), signal);
        EXPECT_TRUE(p.waitForFinished(30000));
        // Output written after the signal is appended, so messages printed while stopping can be
        // checked.
        return QString::fromUtf8(out + p.readAllStandardOutput());
    }
    // The reference: the same download run once without interruption, in a folder of its own.
    Shot uninterrupted()
    {
        ProgramFolder folder;
        const auto [code, out] = run(folder, kDownload);
        EXPECT_EQ(code, 0) << out.toStdString();
        return snapshot(folder);
    }

    // /dev/null gives an empty keyword file, so nothing is black-listed.
    const QStringList kDownload{"download", "--shop", ShopFixtures::kShop, "--keywords", "/dev/null", "--no-browser"};
    const QStringList kResume{"download", "--resume", "--no-browser"};
    QString m_cli;
    Market m_market;
};

// Makes an until-predicate that is true once the output holds at least n success lines.
const auto saved = [](int n) { return [n](const QByteArray &out) { return out.count("..成功！") >= n; }; };

// Item pages from the third on answer slowly: a run is still going after two items.
void slowLaterItems(Market &m)
{
    for (const ShopFixtures::Item &it : ShopFixtures::kItems) {
        // Ids have the same length, so the byte comparison orders them numerically. 1001 and 1002
        // keep normal speed, and 1003 on answer in slow chunks.
        if (QByteArray(it.id) < "1003")
            continue;
        Market::Response page = Market::html(Market::gbk(ShopFixtures::itemPage(
            QString::fromLatin1(it.id), QString::fromUtf8(it.title), QString::fromLatin1(it.price), 2)));
        page.chunkPauseMs = 300;
        m.route("item.taobao.com", QStringLiteral("/item.htm?id=%1&rn=abc").arg(it.id), page);
    }
}

// A second shop beside the first: its own host, items 2001 to 2006; `async`
// replaces its second list page's answer.
const QString kSecondShopHost = QStringLiteral("shop654321.taobao.com");

// The fixtures are rewritten by text: "shop123456" becomes "shop654321" and "100" becomes "200".
// For example, item 1004 becomes 2004.
void serveSecondShop(Market &m, std::optional<Market::Response> async = std::nullopt)
{
    const auto moved = [](const QString &name) {
        return Market::html(Market::gbk(ShopFixtures::text(name)
                                            .replace(QLatin1String("shop123456"), QLatin1String("shop654321"))
                                            .replace(QLatin1String("100"), QLatin1String("200"))));
    };
    m.route(kSecondShopHost, "/", moved("shop_home.htm"));
    m.route(kSecondShopHost, ShopFixtures::categoryTarget(1), moved("list_page1.htm"));
    m.route(kSecondShopHost, ShopFixtures::categoryTarget(2), moved("list_page2.htm"));
    // Only the second list page can be swapped, so a test can slow that page alone.
    m.route(kSecondShopHost, "/i/asynSearch.htm", async ? *async : moved("list_async2.htm"));
    const QByteArray jpeg = ShopFixtures::picture(120, 80, "JPG");
    for (const ShopFixtures::Item &it : ShopFixtures::kItems) {
        const QString id = QString::fromLatin1(it.id).replace(QLatin1String("100"), QLatin1String("200"));
        const auto body = Market::html(Market::gbk(
            ShopFixtures::itemPage(id, QString::fromUtf8(it.title), QString::fromLatin1(it.price), 2)));
        m.route("item.taobao.com", QStringLiteral("/item.htm?id=%1&rn=abc").arg(id), body);
        m.route("img.alicdn.com", QStringLiteral("/bao/uploaded/i1/%1.jpg").arg(id), ShopFixtures::image(jpeg));
        for (int n = 1; n <= 2; ++n)
            m.route("img.alicdn.com", QStringLiteral("/bao/uploaded/i1/%1_%2.jpg").arg(id).arg(n), ShopFixtures::image(jpeg));
    }
}

// With an empty target, every request to the host counts.
int hostHits(const Market &m, const QString &host, const QString &target = {})
{
    int n = 0;
    for (const auto &r : m.requests())
        n += r.host == host && (target.isEmpty() || r.target == target) ? 1 : 0;
    return n;
}

} // namespace

TEST_F(ResumeTest, KilledAtAnyPointThenResumedGivesTheUninterruptedShop)
{
    // Six items and at least one picture are needed, or a matching resumed shop would prove
    // little.
    const Shot want = uninterrupted();
    ASSERT_EQ(want.items.size(), 6);
    ASSERT_FALSE(want.pictures.isEmpty());

    // Slow answers, so that each kill lands inside what it names.
    Market::Response slowList = ShopFixtures::page("list_async2.htm");
    // The 400 ms pause per chunk keeps page 2's answer in flight once the output shows page 2
    // being read.
    slowList.chunkPauseMs = 400;
    const QByteArray jpeg = ShopFixtures::picture(120, 80, "JPG");
    Market::Response slowPicture = ShopFixtures::image(jpeg);
    slowPicture.chunkPauseMs = 200;
    struct Point {
        const char *name;
        std::function<void(Market &)> slow;
        std::function<bool(const QByteArray &)> until;
    };
    // Three kill points: while page 2 loads, after two items are saved with later items slow, and
    // during the gallery pictures after one success.
    const Point points[] = {
        {"during a list page", [&](Market &m) { m.route(ShopFixtures::kShopHost, "/i/asynSearch.htm", slowList); },
         [](const QByteArray &out) { return out.contains("正在读取第 2 页"); }},
        {"between items", slowLaterItems, saved(2)},
        {"during pictures",
         [&](Market &m) {
             for (const ShopFixtures::Item &it : ShopFixtures::kItems)
                 for (int n = 1; n <= 2; ++n)
                     m.route("img.alicdn.com", QStringLiteral("/bao/uploaded/i1/%1_%2.jpg").arg(it.id).arg(n), slowPicture);
         },
         saved(1)},
    };
    for (const Point &point : points) {
        SCOPED_TRACE(point.name);
        // Re-serving the shop undoes the previous point's slow routes before this point applies
        // its own.
        ShopFixtures::serveShop(m_market);
        point.slow(m_market);
        ProgramFolder folder;
        interrupt(folder, point.until);
        ShopFixtures::serveShop(m_market);   // the connection is back to normal

        const auto [code, out] = run(folder, kResume);
        EXPECT_EQ(code, 0) << out.toStdString();
        // The resumed run reports that record 1 did not end normally, and that it keeps the items
        // already saved.
        EXPECT_TRUE(out.contains("下载记录 1 未正常结束")) << out.toStdString();
        EXPECT_TRUE(out.contains("继续下载记录 1：沿用上次已保存的宝贝")) << out.toStdString();
        expectSameShop(snapshot(folder), want);
    }
}

TEST_F(ResumeTest, AStoppedRunContinuesOnceAndThenHasNothingLeft)
{
    const Shot want = uninterrupted();
    ProgramFolder folder;
    slowLaterItems(m_market);
    // SIGINT lets the child stop itself and print the offer to continue record 1.
    const QString stopped = interrupt(folder, saved(2), SIGINT);
    ShopFixtures::serveShop(m_market);
    EXPECT_TRUE(stopped.contains("可以继续上次未完成的下载（记录 1）")) << stopped.toStdString();
    {
        const auto [code, out] = run(folder, {"runs"});
        EXPECT_EQ(code, 0);
        // The runs list shows record 1 of kind taobao/shop as stopped.
        EXPECT_TRUE(out.contains("\n1\ttaobao/shop\tstopped\t")) << out.toStdString();
    }

    m_market.clearRequests();
    const auto [code, out] = run(folder, kResume);
    EXPECT_EQ(code, 0) << out.toStdString();
    // Only the items not saved before are fetched.
    EXPECT_EQ(ShopFixtures::itemHits(m_market), 6 - 2) << out.toStdString();
    expectSameShop(snapshot(folder), want);

    // Nothing is left to do: by number or the newest, it says so and fetches nothing.
    m_market.clearRequests();
    struct Case { QStringList args; const char *says; };
    // Once the run is done, resuming it by number or resuming the newest run both say there is
    // nothing left.
    const Case cases[] = {
        {{"download", "--resume", "1", "--no-browser"}, "下载记录 1 已经全部完成，无需继续。"},
        {kResume, "没有未完成的下载，无需继续。"},
    };
    for (const Case &c : cases) {
        const auto [again, text] = run(folder, c.args);
        EXPECT_EQ(again, 0) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
    }
    // Neither finished-run command may send any request.
    EXPECT_TRUE(m_market.requests().isEmpty());
    const auto [listed, runs] = run(folder, {"runs"});
    // The runs list now shows record 1 as done, and the shop still has exactly 6 rows.
    EXPECT_TRUE(runs.contains("\n1\ttaobao/shop\tdone\t")) << runs.toStdString();
    EXPECT_EQ(snapshot(folder).rows, 6);
}

TEST_F(ResumeTest, ARunSweepsItsOwnShopFolderOfLeftoversAndNeverOpensAnotherShops)
{
    ProgramFolder folder;
    slowLaterItems(m_market);
    interrupt(folder, saved(2), SIGKILL);
    ShopFixtures::serveShop(m_market);
    // The killed run must have made exactly one shop folder, which is the run's own.
    const QStringList shops = QDir(folder.file("data")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(shops.size(), 1);

    // Leftover temporaries in the run's shop, and in another shop's folder;
    // a third folder nobody may read.
    const auto plant = [&](const QString &name) {
        QDir().mkpath(QFileInfo(folder.file(name)).path());
        QFile f(folder.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half");
    };
    // Dot-named temporaries sit beside picture files. Only the first is in the run's shop; the
    // others belong to shop S999.
    const QString own = "data/" + shops[0] + "/1001/.1001_1.jpg.Ab3dE9";
    const QStringList others{"data/S999/.2001.jpg.Ab3dE9", "data/S999/2001/.2001_1.jpg.zzzzzz"};
    plant(own);
    for (const QString &name : others)
        plant(name);
    ASSERT_TRUE(QDir().mkpath(folder.file("data/locked")));
    // Mode 0 means a non-root process cannot even list the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.file("data/locked")).constData(), 0), 0);
    // Any open or listing of the other shop's folders shows here (also as
    // root, whom the locked folder does not stop).
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Watches S999, its item folder and the locked folder for any open or read.
    for (const QString &dir : {QStringLiteral("data/S999"), QStringLiteral("data/S999/2001"), QStringLiteral("data/locked")})
        ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(folder.file(dir)).constData(), IN_OPEN | IN_ACCESS), 0);

    const auto [code, out] = run(folder, kResume);
    char events[4096];
    // The descriptor does not block, so a read of -1 means no event was queued. No watched folder
    // was opened or listed.
    const ssize_t got = ::read(watch, events, sizeof events);
    ::close(watch);
    ::chmod(QFile::encodeName(folder.file("data/locked")).constData(), 0700);

    EXPECT_EQ(code, 0) << out.toStdString();
    // Exactly one temporary, the run's own, is reported and removed. The other shop's two files
    // stay where they are.
    EXPECT_TRUE(out.contains("已清除上次中断留下的 1 个未完成的图片临时文件。")) << out.toStdString();
    EXPECT_FALSE(QFile::exists(folder.file(own)));
    for (const QString &name : others)
        EXPECT_TRUE(QFile::exists(folder.file(name))) << name.toStdString();
    EXPECT_EQ(got, -1) << "another shop's folder was opened";
}

TEST_F(ResumeTest, AListThatChangedMeanwhileGivesItsNewItemsAndNotItsVanishedOnes)
{
    ProgramFolder folder;
    Market::Response slowList = ShopFixtures::page("list_async2.htm");
    slowList.chunkPauseMs = 400;
    m_market.route(ShopFixtures::kShopHost, "/i/asynSearch.htm", slowList);
    // The run is killed while page 2 is loading, after page 1 has been handled.
    interrupt(folder, [](const QByteArray &out) { return out.contains("正在读取第 2 页"); });

    // 1005 leaves the shop, 1007 comes.
    ShopFixtures::serveShop(m_market);
    const QByteArray page2 = ShopFixtures::page("list_async2.htm").body;
    // page2 is const, so a copy is changed instead. Entry 1005 becomes 1007 in the new list.
    m_market.route(ShopFixtures::kShopHost, "/i/asynSearch.htm", Market::html(QByteArray(page2).replace("1005", "1007")));
    const auto item = Market::html(Market::gbk(ShopFixtures::itemPage("1007", "新款 帽子", "20.00", 2)));
    m_market.route("item.taobao.com", "/item.htm?id=1007&rn=abc", item);
    // Item 1007 is served both with and without the "&rn=abc" suffix.
    m_market.route("item.taobao.com", "/item.htm?id=1007", item);
    const QByteArray jpeg = ShopFixtures::picture(120, 80, "JPG");
    m_market.route("img.alicdn.com", "/bao/uploaded/i1/1007.jpg", ShopFixtures::image(jpeg));
    for (int n = 1; n <= 2; ++n)
        m_market.route("img.alicdn.com", QStringLiteral("/bao/uploaded/i1/1007_%1.jpg").arg(n), ShopFixtures::image(jpeg));
    m_market.clearRequests();

    const auto [code, out] = run(folder, kResume);
    EXPECT_EQ(code, 0) << out.toStdString();
    const Shot got = snapshot(folder);
    // The resumed shop has the new item 1007 and lacks 1005, which has left the list. There are
    // still six rows.
    EXPECT_EQ(got.items.keys(), (QStringList{"1001", "1002", "1003", "1004", "1006", "1007"})) << out.toStdString();
    EXPECT_EQ(got.rows, 6);
    // Page 1 was done before the kill, so resuming does not read it again.
    EXPECT_EQ(ShopFixtures::targetHits(m_market, ShopFixtures::categoryTarget(1)), 0) << "page 1 was done";
}

TEST_F(ResumeTest, AListOfShopsGoesOnAtTheLineAndPageItHadReached)
{
    Market::Response slowList = ShopFixtures::page("list_async2.htm");
    // The second shop's page 2 is built with the same text rewrite as serveSecondShop, then
    // slowed.
    slowList.body.replace("shop123456", "shop654321").replace("100", "200");
    slowList.chunkPauseMs = 400;
    for (const int signal : {SIGINT, SIGKILL}) {
        SCOPED_TRACE(signal);
        ProgramFolder folder;
        folder.write("shops.txt", "甲=https://shop123456.taobao.com/\n乙=https://shop654321.taobao.com/\n");
        const QStringList listRun{"download", "--list", folder.file("shops.txt"), "--list-kind", "shop",
                                  "--keywords", "/dev/null", "--no-browser"};
        ShopFixtures::serveShop(m_market);
        serveSecondShop(m_market, slowList);
        // Stopped or killed while the second shop's second list page comes in.
        interrupt(folder, listRun, [](const QByteArray &out) { return out.count("正在读取第 2 页") >= 2; }, signal);
        // The second shop's normal page 2 is served again, and the request record is cleared
        // before resuming.
        serveSecondShop(m_market);
        m_market.clearRequests();

        const auto [code, out] = run(folder, kResume);
        EXPECT_EQ(code, 0) << out.toStdString();
        EXPECT_TRUE(out.contains("从第 2 行的第 2 页继续")) << out.toStdString();
        // Neither the first line nor the second one's first page is read again.
        EXPECT_EQ(hostHits(m_market, ShopFixtures::kShopHost), 0);
        EXPECT_EQ(hostHits(m_market, kSecondShopHost, ShopFixtures::categoryTarget(1)), 0);
        // Only page 2's three entries of the second shop are fetched.
        EXPECT_EQ(ShopFixtures::itemHits(m_market), 3) << out.toStdString();

        App::Database::setProgramFile(folder.file("qzData.dat"));
        const QList<App::TShop> shops = App::ShopStore(App::db()).list();
        // Each line's shop is reused rather than created again, so there are two shops with six
        // items each, twelve rows in all.
        ASSERT_EQ(shops.size(), 2) << "no third shop of the same name";
        for (const App::TShop &shop : shops)
            EXPECT_EQ(App::db().scalar("select count(distinct ItemID) from ItemInfo where ShopID=?", {shop.ShopID}).toInt(), 6)
                << shop.ShopName.toStdString();
        EXPECT_EQ(App::db().scalar("select count(*) from ItemInfo").toInt(), 12);
        EXPECT_TRUE(shops[1].ShopName.startsWith("乙_")) << shops[1].ShopName.toStdString();
    }
}

TEST_F(ResumeTest, ARunWhoseShopWasDeletedStartsOverAndSaysSo)
{
    ProgramFolder folder;
    slowLaterItems(m_market);
    interrupt(folder, saved(2), SIGINT);
    ShopFixtures::serveShop(m_market);
    App::Database::setProgramFile(folder.file("qzData.dat"));
    // The stopped run's shop row is deleted before the resume.
    App::ShopStore(App::db()).remove(App::ShopStore(App::db()).list().value(0).ShopID);

    const auto [code, out] = run(folder, kResume);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("上次下载的店铺已被删除，重新开始下载。")) << out.toStdString();
    // The run starts over and ends with all six rows.
    EXPECT_EQ(snapshot(folder).rows, 6);
}

namespace {

// Item ids in insert order, since id follows the order in which rows were written.
QStringList itemOrder(const ProgramFolder &folder)
{
    App::Database::setProgramFile(folder.file("qzData.dat"));
    QStringList ids;
    App::Query q = App::db().query("select ItemID from ItemInfo order by id");
    while (q.next())
        ids << q.value(0).toString();
    return ids;
}

// Every item page answers slowly: four workers have four in flight.
void slowItems(Market &m)
{
    for (const ShopFixtures::Item &it : ShopFixtures::kItems) {
        Market::Response page = Market::html(Market::gbk(ShopFixtures::itemPage(
            QString::fromLatin1(it.id), QString::fromUtf8(it.title), QString::fromLatin1(it.price), 2)));
        // Each item page answers after 400 ms, so four workers keep several pages pending at once.
        page.delayMs = 400;
        m.route("item.taobao.com", QStringLiteral("/item.htm?id=%1&rn=abc").arg(it.id), page);
    }
}

} // namespace

TEST_F(ResumeTest, FourWorkersGiveTheShopOfOneAlsoWhenKilledOrStoppedWithItemsInFlight)
{
    ProgramFolder one;
    {
        const auto [code, out] = run(one, kDownload);
        ASSERT_EQ(code, 0) << out.toStdString();
    }
    const Shot want = snapshot(one);
    const QStringList wantOrder = itemOrder(one);
    ASSERT_EQ(wantOrder.size(), 6);
    // The same download with four workers, expected to give the same shop as one worker.
    const QStringList four = kDownload + QStringList{"--workers", "4"};

    ShopFixtures::serveShop(m_market);
    slowItems(m_market);
    {
        ProgramFolder folder;
        const auto [code, out] = run(folder, four);
        EXPECT_EQ(code, 0) << out.toStdString();
        EXPECT_TRUE(out.contains("同时下载 4 个宝贝。")) << out.toStdString();
        // The last line of output reports the download speed.
        EXPECT_TRUE(out.trimmed().split('\n').last().contains("下载速度：每分钟")) << out.toStdString();
        expectSameShop(snapshot(folder), want);
        // Rows are written in list order even though four pages are fetched at once.
        EXPECT_EQ(itemOrder(folder), wantOrder);
    }

    for (const int signal : {SIGKILL, SIGINT}) {
        SCOPED_TRACE(signal);
        ShopFixtures::serveShop(m_market);
        slowItems(m_market);
        ProgramFolder folder;
        QProcess p;
        start(p, folder, four);
        QByteArray out;
        // Waits for the first saved item, while other item pages are still in flight.
        while (!saved(1)(out) && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(1000);
            out += p.readAllStandardOutput();
        }
        ASSERT_EQ(p.state(), QProcess::Running) << out.toStdString();
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(30000));
        if (signal == SIGINT) {
            // On SIGINT the child must exit within 5 s, with exit code 1.
            EXPECT_LT(clock.elapsed(), 5000);
            EXPECT_EQ(p.exitCode(), 1);
        }
        // What was stored is whole and in list order.
        const QStringList stored = itemOrder(folder);
        // Whatever was stored must be a prefix of the single-worker order: no gaps and nothing out
        // of order.
        EXPECT_EQ(stored, wantOrder.mid(0, stored.size()));

        ShopFixtures::serveShop(m_market);
        const auto [code, rest] = run(folder, kResume);
        EXPECT_EQ(code, 0) << rest.toStdString();
        expectSameShop(snapshot(folder), want);
    }
}

TEST_F(ResumeTest, BusyAnswersSlowFourWorkersDownToOneAndLoseNoItem)
{
    ProgramFolder one;
    ASSERT_EQ(run(one, kDownload).first, 0);
    const Shot want = snapshot(one);

    // A burst: the first three item pages are answered "busy" twice, then right.
    ShopFixtures::serveShop(m_market);
    for (const ShopFixtures::Item &it : ShopFixtures::kItems) {
        // Ids have equal length, so this keeps 1001 to 1003. Each gets two 503 answers and then
        // its page.
        if (QByteArray(it.id) > "1003")
            continue;
        const Market::Response page = Market::html(Market::gbk(ShopFixtures::itemPage(
            QString::fromLatin1(it.id), QString::fromUtf8(it.title), QString::fromLatin1(it.price), 2)));
        m_market.routeSequence("item.taobao.com", QStringLiteral("/item.htm?id=%1&rn=abc").arg(it.id),
                               {Market::html("busy", 503), Market::html("busy", 503), page});
    }
    ProgramFolder folder;
    const auto [code, out] = run(folder, kDownload + QStringList{"--workers", "4"});
    EXPECT_EQ(code, 0) << out.toStdString();
    // The busy answers first halve the workers to 2 requests with 250 ms between them. Later they
    // drop to a single request.
    EXPECT_TRUE(out.contains("item.taobao.com 网站回答繁忙，放慢下载：同时 2 个请求，间隔 250 毫秒。")) << out.toStdString();
    EXPECT_TRUE(out.contains("网站回答繁忙，放慢下载：同时 1 个请求")) << out.toStdString();
    // Even after the busy answers, no item is lost.
    expectSameShop(snapshot(folder), want);
}

TEST_F(ResumeTest, StopStoresWhatTheWorkersHadReadWholeInListOrder)
{
    ProgramFolder one;
    ASSERT_EQ(run(one, kDownload).first, 0);
    const Shot want = snapshot(one);
    const QStringList wantOrder = itemOrder(one);

    // A long pause after the first item: meanwhile the workers read the next ones whole.
    ShopFixtures::serveShop(m_market);
    ProgramFolder folder;
    QProcess p;
    // "--speed 4000" is passed through as given. The pause it sets lets workers read ahead while
    // the first item is held.
    start(p, folder, kDownload + QStringList{"--workers", "4", "--speed", "4000"});
    QByteArray out;
    // Waits for the first item's download line. Then 1.5 s passes so the other workers can read
    // the next items whole.
    while (!out.contains("1:  1/1  正在下载") && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(1000);
        out += p.readAllStandardOutput();
    }
    QTest::qWait(1500);
    ASSERT_EQ(p.state(), QProcess::Running) << out.toStdString();
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(30000));
    out += p.readAllStandardOutput();
    // A stopped run exits with code 1.
    EXPECT_EQ(p.exitCode(), 1);

    // One item was stored before Stop; the ones read whole by then follow it, in order.
    const QStringList stored = itemOrder(folder);
    // The first item and at least one item already read whole are stored, in list order.
    EXPECT_GE(stored.size(), 2) << out.toStdString();
    EXPECT_EQ(stored, wantOrder.mid(0, stored.size()));

    ShopFixtures::serveShop(m_market);
    const auto [code, rest] = run(folder, kResume);
    EXPECT_EQ(code, 0) << rest.toStdString();
    expectSameShop(snapshot(folder), want);
    // The resumed shop matches the reference, including the order of its rows.
    EXPECT_EQ(itemOrder(folder), wantOrder);
}
