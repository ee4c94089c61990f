// The PaiPai download job against the fake PaiPai over loopback: a real job,
// a real SQLite file in a throw-away program folder, real HTTP, real pictures.
#include "PaiPaiFixtures.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/PicturePool.h"
#include "app/ProgramFolder.h"
#include "app/Records.h"
#include "app/RunJournal.h"
#include "app/ShopStore.h"
#include "download/markets/paipai/DownloadThread.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <gtest/gtest.h>

using Download::DownItemOptions;

namespace {

// Runs PaiPai jobs synchronously with runHere against the routes SetUp registers. run() copies the
// job's counters, shop ids, ending and run id into members, so a test can run twice and check each
// run.
class PaiPaiThreadTest : public ::testing::Test {
protected:
    void SetUp() override { PaiPaiFixtures::serveShop(m_market); }

    // downType chooses what the lines of URLStr are: 0 a shop, 1 categories, 2 items and 3
    // searches, as these tests use them.
    DownItemOptions options(int downType, const QString &lines) const
    {
        DownItemOptions o;
        o.ShopType = Download::ShopTypePaiPai;
        o.DownType = downType;
        o.URLStr = lines;
        // Pictures land under "data/<shop>/" and saved pages under "Log/<shop>/", where the tests
        // read them through m_folder.
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        return o;
    }

    void run(const DownItemOptions &o, qint64 resume = 0, const std::function<void(PaiPai::DownloadThread &, const QString &)> &onLine = {})
    {
        PaiPai::DownloadThread job(o);
        // An empty sleep, so pauses between requests cost the test no time.
        job.setSleep([](int) {});
        // A non-zero id continues that run in the journal instead of starting a new one.
        if (resume)
            job.setResume(resume);
        // Each log line is kept for logged(), and onLine sees it while the job still runs, so a
        // test can stop the job midway.
        QObject::connect(&job, &App::Job::logLine, [&](const QString &l) {
            m_log << l;
            if (onLine)
                onLine(job, l);
        });
        job.runHere();
        // The picture pool may still be writing files after runHere returns, so the test waits up
        // to 30 s before reading them.
        App::PicturePool::instance().waitForIdle(30000);
        m_counters = job.counters();
        m_shopIds = job.shopIds();
        m_ending = job.ending();
        m_runId = job.runId();
    }
    bool logged(const QString &text) const
    {
        for (const QString &l : m_log)
            if (l.contains(text))
                return true;
        return false;
    }
    QList<App::TShop> shops() { return App::ShopStore(App::db()).list(); }
    // Scans every row of the shop for the ItemID and returns an empty map when none matches.
    QVariantMap item(const QString &shopId, const QString &itemId)
    {
        for (const QVariantMap &row : App::ItemStore(App::db()).rows(App::ItemStore(App::db()).idsOfShop(shopId)))
            if (row.value("ItemID").toString() == itemId)
                return row;
        return {};
    }
    // Counts the rows for pictures that could not be fetched.
    int missingPictures() { return App::db().scalar("SELECT count(*) FROM ItemPicMissing").toInt(); }

    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
    QStringList m_log;
    Download::TDownItemThr::Counters m_counters;
    QStringList m_shopIds;
    App::Job::Ending m_ending = App::Job::Ending::AllDone;
    qint64 m_runId = 0;
};

} // namespace

TEST_F(PaiPaiThreadTest, WholeShopWalksItsCategoryPageByPage)
{
    // From the shop address the job follows the home page link to the category and walks both list
    // pages.
    run(options(0, PaiPaiFixtures::kShop));

    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].ShopType, 300);
    EXPECT_EQ(s[0].ShopType2, App::PlatformPaiPai);
    EXPECT_TRUE(s[0].ShopName.startsWith("拍拍整店-")) << s[0].ShopName.toStdString();
    EXPECT_EQ(s[0].ItemCount, 3);
    // Each item page is fetched once, and the second list page is read once.
    EXPECT_EQ(PaiPaiFixtures::itemHits(m_market), 3);
    EXPECT_EQ(m_market.hits("shop.paipai.com", PaiPaiFixtures::listPage(2)), 1);
    EXPECT_TRUE(logged("准备下载第 1 个店铺 " + PaiPaiFixtures::kShop));
    EXPECT_TRUE(logged("共有 41 个宝贝,共 2 页"));
    EXPECT_TRUE(logged("正在读取第 2/2 页的商品列表..."));
    EXPECT_TRUE(logged("正在下载第 3(1/2/2/1) 个商品=> 帆布鞋"));
    // Every item saved counts as saved.
    EXPECT_TRUE(logged("全部下载完成,共下载 3 个，成功 3 个， 失败 0 个。"));
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);

    // GBK pages decoded as such.
    const QVariantMap row = item(s[0].ShopID, "A1");
    EXPECT_EQ(row.value("title").toString(), "纯棉T恤 白色");
    // 69 is the top of A1's current range "49.00-69.00", not the hidden price 59.00.
    EXPECT_DOUBLE_EQ(row.value("price").toDouble(), 69.0);
    EXPECT_EQ(row.value("quantity").toInt(), 35);
    EXPECT_EQ(row.value("propertiesStr").toString(), "品牌=示例牌;材质=棉;");
    EXPECT_EQ(row.value("SellpropertiesStr").toString(), "颜色:白色|10");
    EXPECT_EQ(row.value("PicList").toString(), "A1_1.jpg;A1_2.jpg;");
    EXPECT_EQ(row.value("pictURL").toString(), "http://img.paipai.com/A1_1.jpg");
    // pictURL holds the first picture's address while LocalPic stays empty.
    EXPECT_EQ(row.value("LocalPic").toString(), "");
    EXPECT_EQ(row.value("description").toString(), "<p>纯棉T恤 白色 的描述</p>");
    // A3 comes from the second list page, so this checks that pictures from that page were written
    // too.
    for (const QString &name : {"A1_1.jpg", "A1_2.jpg", "A3_2.jpg"})
        EXPECT_FALSE(QImage(m_folder.file("data/" + s[0].ShopID + "/" + name)).isNull()) << name.toStdString();
    EXPECT_EQ(missingPictures(), 0);
}

// One job with three category lines: one with items, one that claims 0 items, and one that is no
// category address.
TEST_F(PaiPaiThreadTest, CategoryCountsAndBadAddresses)
{
    m_market.route("shop.paipai.com", "/12345/0-55-0-1-1-40-0-0-0-0/index.shtml",
                   PaiPaiFixtures::page("<html><body>搜到<strong>0</strong>件宝贝</body></html>"));
    const QString empty = QStringLiteral("http://shop.paipai.com/12345/0-55-0-1-1-40-0-0-0-0/index.shtml");
    const QString bad = QStringLiteral("http://shop.paipai.com/nocategory");
    run(options(1, PaiPaiFixtures::kCategory + "\n" + empty + "\n" + bad));
    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 1);
    // All items of the job go into one shop, of type 301.
    EXPECT_EQ(s[0].ShopType, 301);
    EXPECT_EQ(m_counters.saved, 3);
    EXPECT_TRUE(logged(empty + "  该页面宝贝数量为0,跳过. "));
    EXPECT_TRUE(logged("商品列表地址分析失败.跳过本地址." + bad));
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);
}

TEST_F(PaiPaiThreadTest, SearchSkipsDuplicatesAndStopsAtItsCount)
{
    // A3 was stored by an earlier job.
    App::ItemStore(App::db()).append({{"ShopID", "20200101000000000"}, {"ItemID", "A3"}, {"title", "旧的"}});
    // Search job: A1 shows up on both result pages, and A3 was stored before under another shop
    // id.
    run(options(3, PaiPaiFixtures::kSearch));
    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].ShopType, 302);
    EXPECT_TRUE(s[0].ShopName.startsWith("拍拍搜索结果-"));
    EXPECT_TRUE(logged("准备下载第 1 个搜索结果 " + PaiPaiFixtures::kSearch));
    EXPECT_TRUE(logged("当前页面： 1 ,共 2 页"));
    // The first skip is for an item already seen in this job, the second for an item already in
    // ItemInfo.
    EXPECT_TRUE(logged("纯棉T恤 白色 ..已经下载过,本次跳过....该宝贝本次已经下载过,自动忽略重复显示的宝贝."));
    EXPECT_TRUE(logged("帆布鞋 ..已经下载过,本次跳过....该宝贝以前已经下载过,本次不再下载."));
    // Skipped items are not counted, and are not fetched.
    EXPECT_TRUE(logged("全部下载完成,共下载 2 个，成功 2 个， 失败 0 个。"));
    // A1 is fetched only on its first appearance, and A3 not at all.
    EXPECT_EQ(m_market.hits("auction1.paipai.com", "/A1"), 1);
    EXPECT_EQ(m_market.hits("auction1.paipai.com", "/A3"), 0);
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);

    // The item count: no further item, page or line after it.
    m_market.clearRequests();
    m_log.clear();
    App::db().exec("DELETE FROM ItemInfo");
    // Two search lines with a limit of one item.
    DownItemOptions o = options(3, PaiPaiFixtures::kSearch + "\n" + PaiPaiFixtures::kSearch);
    o.DownItemCount = 1;
    run(o);
    EXPECT_EQ(m_counters.saved, 1);
    EXPECT_TRUE(logged(".....已达到设定下载的数量(1)，程序停止!"));
    // The limit ends the whole job: A2, result page 2 and the second line are never reached.
    EXPECT_EQ(m_market.hits("auction1.paipai.com", "/A2"), 0);
    EXPECT_EQ(m_market.hits("search.paipai.com", "/search?kw=abc&page=2"), 0);
    EXPECT_FALSE(logged("准备下载第 2 个搜索结果"));
    // The seller's own limit is no stop: the run is done.
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);
    EXPECT_EQ(App::RunJournal(App::db()).find(m_runId)->state, "done");
}

TEST_F(PaiPaiThreadTest, PagesAreGbkUnlessTheirBytesSayUtf8)
{
    PaiPaiFixtures::Item utf8Item{"U1", "真丝围巾", "30.00", ""};
    QString html = PaiPaiFixtures::itemPage(utf8Item);
    // The page now declares UTF-8 in its meta, and its bytes are UTF-8 with no charset in the
    // content type.
    html.replace("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">", "<meta charset=\"utf-8\">");
    ::Test::FakeMarket::Response r = ::Test::FakeMarket::html(html.toUtf8());
    r.contentType = "text/html";
    m_market.route("auction1.paipai.com", "/U1", r);
    // U1 must be read as UTF-8 while A2, from the fixture, is read as GBK, in the same job.
    run(options(2, "http://auction1.paipai.com/U1\nhttp://auction1.paipai.com/A2"));
    ASSERT_EQ(m_counters.saved, 2);
    EXPECT_EQ(item(m_shopIds.value(0), "U1").value("title").toString(), "真丝围巾");
    EXPECT_EQ(item(m_shopIds.value(0), "A2").value("title").toString(), "牛仔短裤");
    EXPECT_TRUE(logged("准备下载第 2 个商品 http://auction1.paipai.com/A2"));
}

TEST_F(PaiPaiThreadTest, TitleOnlyOnePictureAndSavedPages)
{
    DownItemOptions o = options(1, PaiPaiFixtures::kCategory);
    // With OnlyTitleAndURL the rows come from the list entries alone. No item page is fetched, and
    // the numeric columns stay 0.
    o.OnlyTitleAndURL = true;
    run(o);
    EXPECT_EQ(PaiPaiFixtures::itemHits(m_market), 0);
    ASSERT_EQ(m_counters.saved, 3);
    const QVariantMap row = item(m_shopIds.value(0), "A2");
    EXPECT_EQ(row.value("title").toString(), "牛仔短裤");
    EXPECT_EQ(row.value("ItemURL").toString(), "http://auction1.paipai.com/A2");
    for (const char *column : {"category", "quantity", "shippingOption", "price"})
        EXPECT_EQ(row.value(column).toDouble(), 0) << column;

    // "只下载第一张主图", and "saveitem.txt" keeps every item page read.
    m_folder.write("saveitem.txt", "");
    o = options(2, "http://auction1.paipai.com/A1");
    // Only the first picture is fetched, so the second picture is never requested.
    o.OnleOnePic = true;
    run(o);
    const QString shop = m_shopIds.value(0);
    EXPECT_EQ(item(shop, "A1").value("PicList").toString(), "A1_1.jpg;");
    EXPECT_EQ(m_market.hits("img.paipai.com", "/A1_2.jpg"), 0);
    // The saved page is named after the shop with "_10001.htm". It holds the item address, blank
    // lines and then the page.
    const QString saved = QString::fromUtf8(m_folder.read("Log/" + shop + "/" + shop + "_10001.htm"));
    EXPECT_TRUE(saved.startsWith("http://auction1.paipai.com/A1\r\n\r\n\r\n<html>")) << saved.left(80).toStdString();
}

TEST_F(PaiPaiThreadTest, AnIdFromThePageNamesFilesOnlyInsideTheShop)
{
    QString html = PaiPaiFixtures::itemPage(PaiPaiFixtures::kItems[1]);
    // The page's hidden itemid now contains path separators.
    html.replace("name=\"itemid\" value=\"A2\"", "name=\"itemid\" value=\"../../evil\"");
    m_market.route("auction1.paipai.com", "/E1", PaiPaiFixtures::page(html));
    run(options(2, "http://auction1.paipai.com/E1"));
    ASSERT_EQ(m_counters.saved, 1);
    const QVariantMap row = App::ItemStore(App::db()).rows(App::ItemStore(App::db()).idsOfShop(m_shopIds.value(0))).value(0);
    const QString id = row.value("ItemID").toString();
    // The stored ItemID has no '/', and the picture names in PicList start with that same id.
    EXPECT_FALSE(id.contains(u'/'));
    // The row names the files that were written, so the export finds them.
    const QStringList names = row.value("PicList").toString().split(u';', Qt::SkipEmptyParts);
    ASSERT_EQ(names.size(), 2);
    for (const QString &name : names) {
        EXPECT_TRUE(name.startsWith(id + "_"));
        EXPECT_FALSE(QImage(m_folder.file("data/" + m_shopIds.value(0) + "/" + name)).isNull()) << name.toStdString();
    }
    // Nothing is written into the program folder under the id's last part.
    EXPECT_FALSE(QFileInfo::exists(m_folder.file("evil_1.jpg")));
}

TEST_F(PaiPaiThreadTest, FailedPagesAreCountedAndListed)
{
    ::Test::FakeMarket::Response down = ::Test::FakeMarket::html("", 503);
    // The second category page and A2's page both answer 503.
    m_market.route("shop.paipai.com", PaiPaiFixtures::listPage(2), down);
    m_market.route("auction1.paipai.com", "/A2", down);
    run(options(1, PaiPaiFixtures::kCategory));
    const QString page2 = "http://shop.paipai.com" + PaiPaiFixtures::listPage(2);
    // A1 is saved and A2 fails. A3 is never listed, because its list page failed.
    EXPECT_EQ(m_counters.saved, 1);
    EXPECT_EQ(m_counters.failed, 1);
    EXPECT_TRUE(logged(page2 + "  读取分类地址失败: "));
    EXPECT_TRUE(logged("....失败：http://auction1.paipai.com/A2  读取宝贝地址失败: "));
    EXPECT_TRUE(logged("全部下载完成,共下载 2 个，成功 1 个， 失败 1 个。"));
    // The closing message lists each failed address on its own CRLF-separated line, the item
    // before the list page.
    EXPECT_TRUE(logged("本次有读取失败的URL，您可以重新下载URL：\r\nhttp://auction1.paipai.com/A2\r\n" + page2));
    EXPECT_EQ(m_ending, App::Job::Ending::WithFailures);

    // Continued once the site answers: the failed page and item, nothing saved twice.
    PaiPaiFixtures::serveShop(m_market);
    m_market.clearRequests();
    m_log.clear();
    const qint64 first = m_runId;
    // Continuing run `first` with type 2 and no lines: the journal supplies what failed.
    run(options(2, QString()), first);
    EXPECT_TRUE(logged("重试上次失败的宝贝 2 个。"));
    EXPECT_EQ(m_counters.saved, 2);
    EXPECT_EQ(m_market.hits("auction1.paipai.com", "/A1"), 0);
    // Equal distinct and total counts mean every item has one row.
    EXPECT_EQ(App::db().scalar("SELECT count(DISTINCT ItemID) FROM ItemInfo").toInt(), 3);
    EXPECT_EQ(App::db().scalar("SELECT count(*) FROM ItemInfo").toInt(), 3);
    EXPECT_EQ(App::RunJournal(App::db()).find(first)->state, "done");
}

TEST_F(PaiPaiThreadTest, StoppedRunGoesOnWhereItStopped)
{
    // The handler stops the job as soon as the first item is logged as a success.
    run(options(0, PaiPaiFixtures::kShop), 0, [](PaiPai::DownloadThread &job, const QString &l) {
        if (l.endsWith("....成功!"))
            job.stop();
    });
    // One item is saved before the stop takes effect, and the journal records the run as "stopped"
    // under its kind.
    ASSERT_EQ(m_counters.saved, 1);
    const qint64 runId = m_runId;
    std::optional<App::RunEntry> entry = App::RunJournal(App::db()).find(runId);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->kind, "paipai/shop");
    EXPECT_EQ(entry->state, "stopped");

    m_market.clearRequests();
    m_log.clear();
    // Continuing the stopped run saves the two remaining items into the same shop.
    run(options(2, QString()), runId);
    EXPECT_EQ(m_counters.saved, 2);
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);
    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(App::ItemStore(App::db()).countOfShop(s[0].ShopID), 3);
    // A1, saved before the stop, is not fetched again; only the two other item pages are.
    EXPECT_EQ(m_market.hits("auction1.paipai.com", "/A1"), 0);
    EXPECT_EQ(PaiPaiFixtures::itemHits(m_market), 2);
    EXPECT_EQ(App::RunJournal(App::db()).find(runId)->state, "done");
}
