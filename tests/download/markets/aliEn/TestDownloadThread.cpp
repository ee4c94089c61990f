// The Alibaba English site's download job against its fake shop over
// loopback: a real job, a real SQLite file, real HTTPS, real pictures.
#include "AliEnFixtures.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/PicturePool.h"
#include "app/ProgramFolder.h"
#include "app/Records.h"
#include "app/RunJournal.h"
#include "app/ShopStore.h"
#include "download/markets/aliEn/DownloadThread.h"
#include "download/markets/aliEn/Hosts.h"

#include <QImage>
#include <QRegularExpression>
#include <QStringEncoder>
#include <gtest/gtest.h>

using Download::DownItemOptions;

namespace {

// Runs the site's download job in-process against the fake shop. Each run() keeps the log lines,
// counters, shop ids, ending and run id for the checks that follow it.
class AliEnThreadTest : public ::testing::Test {
protected:
    void SetUp() override { AliEnFixtures::serveShop(m_market); }

    DownItemOptions options(int downType, const QString &lines) const
    {
        // The tests use DownType 0 for a whole shop, 1 for a category and 2 for a
        // newline-separated list of product addresses. The data and log folders come from
        // ensureAppDir.
        DownItemOptions o;
        o.ShopType = Download::ShopTypeAliEnglish;
        o.DownType = downType;
        o.URLStr = lines;
        o.DataPath = App::ensureAppDir(QStringLiteral("data"));
        o.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        return o;
    }

    void run(const DownItemOptions &o, qint64 resume = 0,
             const std::function<void(AliEn::DownloadThread &, const QString &)> &onLine = {})
    {
        AliEn::DownloadThread job(o);
        // The job's sleep is replaced by one that returns at once, so waits between requests cost
        // no time.
        job.setSleep([](int) {});
        if (resume)
            job.setResume(resume);
        // The handler holds job by reference, so onLine can act on the running job, as the stop
        // test does from inside a log line.
        QObject::connect(&job, &App::Job::logLine, [&](const QString &l) {
            m_log << l;
            if (onLine)
                onLine(job, l);
        });
        job.runHere();
        // Pictures may still be in the picture pool after runHere returns. Waiting up to 30 s for
        // it to go idle lets the file checks find them.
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
    // Requests for one address, query included.
    int targetHits(const QString &host, const QString &target) const
    {
        int n = 0;
        for (const ::Test::FakeMarket::Request &r : m_market.requests())
            n += r.host == host && r.target == target;
        return n;
    }
    // Returns an empty map when the shop has no such item, so value() then yields an invalid
    // QVariant, read as an empty string or 0.
    QVariantMap item(const QString &shopId, const QString &itemId)
    {
        for (const QVariantMap &row : App::ItemStore(App::db()).rows(App::ItemStore(App::db()).idsOfShop(shopId)))
            if (row.value("ItemID").toString() == itemId)
                return row;
        return {};
    }

    ProgramFolder m_folder;
    ::Test::FakeMarket m_market;
    QStringList m_log;
    Download::TDownItemThr::Counters m_counters;
    QStringList m_shopIds;
    App::Job::Ending m_ending = App::Job::Ending::AllDone;
    qint64 m_runId = 0;
};

} // namespace

TEST_F(AliEnThreadTest, WholeShopOverItsGalleryPages)
{
    run(options(0, AliEnFixtures::kShop));

    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].ShopType, 210);
    EXPECT_TRUE(s[0].ShopName.startsWith("阿里英文站-")) << s[0].ShopName.toStdString();
    EXPECT_EQ(s[0].ItemCount, 3);
    EXPECT_EQ(AliEnFixtures::productHits(m_market), 3);
    EXPECT_TRUE(logged("正在读取第2页的宝贝列表..."));
    EXPECT_TRUE(logged("正在下载第 3 个宝贝 Wall Anchor  (https://acme.en.alibaba.com/product/603/item.html)"));
    EXPECT_TRUE(logged("下载链接 https://acme.en.alibaba.com/productlist-2.html?isGallery=Y  完成!"));
    // Items saved count as saved.
    EXPECT_TRUE(logged("全部下载完成,共下载 3 个，成功 3 个， 失败 0 个。"));
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);

    const QVariantMap row = item(s[0].ShopID, "601");
    EXPECT_EQ(row.value("title").toString(), "Steel Bolt – M8 “Heavy”");
    // The lower end of the range "US $1.50 - 3.00" is taken as the price.
    EXPECT_DOUBLE_EQ(row.value("price").toDouble(), 1.5);
    EXPECT_EQ(row.value("quantity").toInt(), 599);
    // LocalPic keeps a backslash-separated path under the program folder, while the file itself is
    // checked with forward slashes.
    EXPECT_EQ(row.value("LocalPic").toString(), "data\\" + s[0].ShopID + "\\601.jpg");
    EXPECT_EQ(row.value("pictURL").toString(), "https://sc01.alicdn.com/kf/601_main.jpg");
    // Six gallery pictures fetched, five listed.
    EXPECT_EQ(row.value("PicList").toString(), "601_1.jpg;601_2.jpg;601_3.jpg;601_4.jpg;601_5.jpg;");
    // 601_6.jpg is on disk even though PicList names only five pictures.
    for (const QString &name : {"601.jpg", "601_1.jpg", "601_6.jpg"})
        EXPECT_FALSE(QImage(m_folder.file("data/" + s[0].ShopID + "/" + name)).isNull()) << name.toStdString();
    // The thousands comma in "US $1,250.00" is dropped, giving 1250.
    EXPECT_DOUBLE_EQ(item(s[0].ShopID, "602").value("price").toDouble(), 1250.0);
    // Every picture goes with the site's shop page as Referer.
    int pictures = 0;
    for (const ::Test::FakeMarket::Request &r : m_market.requests())
        if (r.host == "sc01.alicdn.com") {
            ++pictures;
            EXPECT_EQ(r.headers.value("referer"), AliEn::kPictureReferer) << r.path.toStdString();
        }
    // 21 picture requests: three products, each with one main picture and six thumbnails.
    EXPECT_EQ(pictures, 21);
}

TEST_F(AliEnThreadTest, CategoryFollowsItsNextPage)
{
    run(options(1, AliEnFixtures::kCategory));
    const QList<App::TShop> s = shops();
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].ShopType, 211);
    EXPECT_EQ(m_counters.saved, 3);
    EXPECT_TRUE(logged("准备下载第 1 个分类链接 " + AliEnFixtures::kCategory));
    EXPECT_TRUE(logged("当前页码为:2 ,总页数:2"));
    EXPECT_TRUE(logged("第 2 页下载完毕."));
    EXPECT_TRUE(logged(AliEnFixtures::kCategory + "--->下载完成! "));
    // Page 2, reached through the Next link, is also kept in the shop's log folder as Cat_2.html.
    EXPECT_TRUE(m_folder.exists("Log/" + s[0].ShopID + "/Cat_2.html"));
    // The list pages' Referer is the site's home page.
    for (const ::Test::FakeMarket::Request &r : m_market.requests())
        if (r.path.startsWith("/productgrouplist"))
            EXPECT_EQ(r.headers.value("referer"), AliEn::kHomePage);
}

TEST_F(AliEnThreadTest, ProductPagesAreUtf8WhenTheyDeclareIt)
{
    // A page without the declaration is read as the client reads it (Latin-1).
    QString latin = AliEnFixtures::productPage({"701", "Café Table", "US $9.00 / Piece"});
    // Removing the declaration leaves "Café Table" as Latin-1 bytes, which read correctly only as
    // Latin-1.
    latin.remove("<meta charset=\"utf-8\" />");
    ::Test::FakeMarket::Response r = ::Test::FakeMarket::html(QStringEncoder(QStringEncoder::Latin1).encode(latin));
    r.contentType = "text/html";
    m_market.route(AliEnFixtures::kHost, "/product/701/item.html", r);
    // Both addresses go in one item-list run, so both products land in the same shop,
    // m_shopIds[0], stored as type 202.
    run(options(2, "https://acme.en.alibaba.com/product/601/item.html\nhttps://acme.en.alibaba.com/product/701/item.html"));
    ASSERT_EQ(m_counters.saved, 2);
    EXPECT_EQ(item(m_shopIds.value(0), "601").value("title").toString(), "Steel Bolt – M8 “Heavy”");
    EXPECT_EQ(item(m_shopIds.value(0), "701").value("title").toString(), "Café Table");
    EXPECT_EQ(shops().value(0).ShopType, 202);
}

TEST_F(AliEnThreadTest, GalleryPagesCannotLoopOrRetryForEver)
{
    // No pager label: the walk goes on from the page it asked for.
    QString unlabelled = AliEnFixtures::galleryPage(1);
    // All three pages serve this same copy of page 1, without its label and claiming three pages
    // in all. Each is fetched once and page 4 never.
    unlabelled.replace(QRegularExpression("<label class=\"ui-pager-label\">.*?</label>"), QString());
    unlabelled.replace("totalPages : 2", "totalPages : 3");
    DownItemOptions o = options(0, "https://plain.en.alibaba.com/");
    o.OnlyTitleAndURL = true;
    for (int k = 1; k <= 3; ++k)
        m_market.route("plain.en.alibaba.com", QStringLiteral("/productlist-%1.html?isGallery=Y").arg(k),
                       AliEnFixtures::page(unlabelled));
    run(o);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(targetHits("plain.en.alibaba.com", QStringLiteral("/productlist-%1.html?isGallery=Y").arg(k)), 1) << k;
    EXPECT_EQ(m_market.hits("plain.en.alibaba.com", "/productlist-4.html"), 0);

    // A page that never comes: the fetch's tries, then the failed list and the walk ends.
    m_log.clear();
    m_market.clearRequests();
    // This host's first gallery page always answers 503. hits counts all three tries under the
    // bare path.
    m_market.route("down.en.alibaba.com", "/productlist-1.html?isGallery=Y", ::Test::FakeMarket::html("", 503));
    run(options(0, "https://down.en.alibaba.com"));
    EXPECT_EQ(m_market.hits("down.en.alibaba.com", "/productlist-1.html"), 3);
    EXPECT_TRUE(logged("读取第1页地址失败："));
    EXPECT_TRUE(logged("本次有读取失败的URL，您可以重新下载URL：\r\nhttps://down.en.alibaba.com/productlist-1.html?isGallery=Y"));
    EXPECT_EQ(m_ending, App::Job::Ending::NothingDone);
}

TEST_F(AliEnThreadTest, TitleOnlyOnePictureAndSavedPages)
{
    DownItemOptions o = options(0, AliEnFixtures::kShop);
    // OnlyTitleAndURL takes the title and address from the list entries, so no product page is
    // fetched and the price stays 0.
    o.OnlyTitleAndURL = true;
    run(o);
    EXPECT_EQ(AliEnFixtures::productHits(m_market), 0);
    ASSERT_EQ(m_counters.saved, 3);
    const QVariantMap row = item(m_shopIds.value(0), "602");
    EXPECT_EQ(row.value("title").toString(), "Hex Nut M6");
    EXPECT_EQ(row.value("ItemURL").toString(), "https://acme.en.alibaba.com/product/602/item.html");
    EXPECT_EQ(row.value("price").toDouble(), 0);

    // With an empty saveitem.txt in the program folder, the check below expects the product page
    // saved under Log, prefixed by its address and blank lines.
    m_folder.write("saveitem.txt", "");
    o = options(2, "https://acme.en.alibaba.com/product/603/item.html");
    // OnleOnePic keeps one gallery picture, so 603_t2.jpg is never requested.
    o.OnleOnePic = true;
    run(o);
    const QString shop = m_shopIds.value(0);
    EXPECT_EQ(item(shop, "603").value("PicList").toString(), "603_1.jpg;");
    EXPECT_EQ(m_market.hits("sc01.alicdn.com", "/kf/603_t2.jpg"), 0);
    EXPECT_TRUE(QString::fromUtf8(m_folder.read("Log/" + shop + "/" + shop + "_10001.htm"))
                    .startsWith("https://acme.en.alibaba.com/product/603/item.html\r\n\r\n\r\n<!DOCTYPE html>"));
}

TEST_F(AliEnThreadTest, StoppedRunGoesOnWhereItStopped)
{
    // Stops the job at the first "....成功!" line. This leaves one product saved and the run
    // journalled as stopped under its kind.
    run(options(1, AliEnFixtures::kCategory), 0, [](AliEn::DownloadThread &job, const QString &l) {
        if (l.endsWith("....成功!"))
            job.stop();
    });
    ASSERT_EQ(m_counters.saved, 1);
    const qint64 runId = m_runId;
    EXPECT_EQ(App::RunJournal(App::db()).find(runId)->kind, "alibaba-en/category");
    EXPECT_EQ(App::RunJournal(App::db()).find(runId)->state, "stopped");

    m_market.clearRequests();
    m_log.clear();
    // Resuming by run id with an empty address list finishes the rest: two more products and no
    // second fetch of 601. That makes three distinct rows in all, and the journal is marked done.
    run(options(2, QString()), runId);
    EXPECT_EQ(m_counters.saved, 2);
    EXPECT_EQ(m_ending, App::Job::Ending::AllDone);
    EXPECT_EQ(App::db().scalar("SELECT count(DISTINCT ItemID) FROM ItemInfo").toInt(), 3);
    EXPECT_EQ(App::db().scalar("SELECT count(*) FROM ItemInfo").toInt(), 3);
    EXPECT_EQ(m_market.hits(AliEnFixtures::kHost, "/product/601/item.html"), 0);
    EXPECT_EQ(App::RunJournal(App::db()).find(runId)->state, "done");
}
