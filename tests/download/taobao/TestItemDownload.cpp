// One item end to end over loopback: the item page, its SKU data, its
// description (with one failed attempt), the shop's gzip custom area, the
// mobile description and the pictures, into a real database file.
#include "ItemFixtures.h"
#include "app/ProgramFolder.h"
#include "app/Records.h"
#include "app/SkuText.h"
#include "download/taobao/DownloadOptions.h"
#include "download/taobao/FetchPolicy.h"
#include "download/taobao/DownloadPic.h"
#include "download/taobao/ItemDownload.h"
#include "download/taobao/Profiles.h"
#include "support/FakeMarket.h"
#include "web/HttpClient.h"
#include "web/PageFetch.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

using namespace Taobao;
using Test::FakeMarket;

namespace {

FakeMarket::Response jpeg()
{
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::green);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    FakeMarket::Response r;
    r.body = bytes;
    r.contentType = "image/jpeg";
    return r;
}

FakeMarket::Response gbkPage(const QString &text)
{
    return FakeMarket::html(FakeMarket::gbk(text));
}

class ItemDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_shop = useNewItemShop(ctx);
        ctx.options.DataPath = App::ensureAppDir(QStringLiteral("data"));
        ctx.options.LogPath = App::ensureAppDir(QStringLiteral("Log"));
        ctx.options.DownCustomArea = true;

        m_fetch.state().LogPath = ctx.options.LogPath;
        m_fetch.state().ShopID = m_shop.ShopID;
        // The sleep hook does nothing, so any wait the fetch policy asks for between attempts
        // costs the tests no time.
        m_fetch.setSleep([](int) {});
        m_fetch.setLog([this](const QString &l) { m_log << l; });
        // Both clients get the same profile, built from the fetcher's item cookie line, so the
        // item host and the other hosts see the same cookies.
        m_http.setProfile(Taobao::Profiles::threadClient(m_fetch.itemCookieLine()));
        m_itemHttp.setProfile(Taobao::Profiles::threadClient(m_fetch.itemCookieLine()));
        ctx.fetch = &m_fetch;
        ctx.http = &m_http;
        ctx.itemHttp = &m_itemHttp;
        ctx.log = [this](const QString &l) { m_log << l; };
        // Pictures go through spawnPicture with the same options and log; the tests later call
        // PicturePool::instance().waitForIdle before they look at files or requests.
        ctx.startPicture = [this](int kind, const QStringList &paths, int index, const QString &url) {
            spawnPicture(ctx.options, kind, paths, index, url, ctx.log);
        };
        // Each picture path the fixtures name gets its own freshly encoded JPEG. An image request
        // for any other path on this host has no route.
        for (const char *path : {"/imgextra/i1/1/TB1main.jpg", "/imgextra/i2/1/TB1back.jpg", "/imgextra/i3/1/TB1side.jpg",
                                 "/imgextra/i1/1/TB1black.jpg", "/imgextra/i2/1/TB1white.jpg"})
            m_market.route(QStringLiteral("img.alicdn.com"), QString::fromLatin1(path), jpeg());
    }

    // This returns the newest ItemInfo row by descending id. If the table is empty it returns an
    // empty map, so value() on it gives invalid variants instead of failing.
    QVariantMap lastRow()
    {
        App::Query q = App::db().query(QStringLiteral("select * from ItemInfo order by id desc"));
        return q.next() ? q.row() : QVariantMap();
    }
    // This is where downloaded pictures are expected: data/<ShopID>/ under the test's program
    // folder.
    QString shopFile(const QString &name) const
    {
        return m_folder.file(QStringLiteral("data/") + m_shop.ShopID + u'/' + name);
    }

    ProgramFolder m_folder;
    FakeMarket m_market;
    App::TShop m_shop;
    Web::PageFetch m_fetch{Taobao::fetchPolicy()};
    Web::HttpClient m_http;
    Web::HttpClient m_itemHttp;
    // ctx only keeps pointers to m_fetch, m_http and m_itemHttp. It is valid only while this
    // fixture object lives.
    RunContext ctx;
    QStringList m_log;
};

} // namespace

TEST_F(ItemDownloadTest, WholeItemOverLoopback)
{
    // The fixture's mode line is swapped for an async_dc config. The page then names a custom-area
    // address on tds.alicdn.com, which DownCustomArea (set in SetUp) makes the download read.
    QString page = itemFixture("taobao_sku.htm");
    page.replace(QStringLiteral("var mode = 'pc';"),
                 QStringLiteral("Hub.config.set('async_dc', { api: '//tds.alicdn.com/dc/area.htm?id=5' });"));
    m_market.route("item.taobao.com", "/item.htm", gbkPage(page));
    m_market.route("detailskip.taobao.com", "/json/sib.htm", gbkPage(itemFixture("taobao_sku_data.json")));
    // routeSequence answers the first description request with 503 and the second with the script.
    // The hit count of 2 below shows exactly one retry.
    FakeMarket::Response busy;
    busy.status = 503;
    m_market.routeSequence("desc.alicdn.com", "/i6/520000000001/desc.htm",
                           {busy, gbkPage(itemFixture("taobao_desc.js").trimmed())});
    FakeMarket::Response area;
    // The custom area comes gzip-compressed under a generic octet-stream type. Its escaped markup
    // reduces to "<p>店铺公告</p>", which is appended to the description after "\r\n<br>\r\n".
    area.body = FakeMarket::gzip(QStringLiteral("x data-title=\\\"自定义内容区\\\"  ><p>\\r\\n店铺公告</p>"
                                    "<script type=\\\"text/javascript\\\">")
                         .toUtf8());
    area.contentType = "application/octet-stream";
    m_market.route("tds.alicdn.com", "/dc/area.htm", area);
    // Unlike the GBK pages, the mobile answer is UTF-8 JSON.
    FakeMarket::Response mobile = FakeMarket::html(itemFixture("wireless.json").toUtf8());
    mobile.contentType = "application/json; charset=utf-8";
    m_market.route("hws.m.taobao.com", "/cache/mtop.wdetail.getItemDescx/4.9/", mobile);

    const QString url = QStringLiteral("https://item.taobao.com/item.htm?id=520000000001");
    // DownloadItem returns once the record is saved, while pictures may still be downloading. That
    // is why waitForIdle must succeed before any file is checked.
    const ItemDownloadResult r = DownloadItem(ctx, url);
    ASSERT_TRUE(r.saved()) << r.message.toStdString();
    ASSERT_TRUE(PicturePool::instance().waitForIdle(30000));

    const QVariantMap row = lastRow();
    EXPECT_EQ(row.value("ItemID").toString(), "520000000001");
    EXPECT_EQ(row.value("title").toString(), QStringLiteral("夏季纯棉短袖T恤 男款"));
    // The price is the lowest SKU price, and the quantity 13 is the SKU total: 8 + 5 from the two
    // entries below.
    EXPECT_DOUBLE_EQ(row.value("price").toDouble(), 79.0);
    EXPECT_EQ(row.value("quantity").toInt(), 13);
    // Each SKU is written as its price with six decimals, its quantity, then its property pairs,
    // and each entry ends in ';'. Here they are 79 with 8 and 119 with 5.
    EXPECT_EQ(row.value("SellProperties_Price_Qty").toString(),
              "79.000000:8::1627207:28341;20549:28383;119.000000:5::1627207:28320;20549:28383;");
    // The finished description script comes first, then the shop's custom area.
    EXPECT_EQ(row.value("description").toString(),
              QStringLiteral("<p>纯棉面料，<b>舒适</b></p>"
                             "<img src=\"http://img.alicdn.com/imgextra/i1/1/TB1d1.jpg\" />"
                             "<img src=\"http://img.alicdn.com/imgextra/i1/1/TB1d2.jpg\" />"
                             "\r\n<br>\r\n<p>店铺公告</p>"));
    EXPECT_EQ(row.value("WirelessDesc").toString(),
              QStringLiteral("<shortDesc>纯棉 透气</shortDesc><img>http://img.alicdn.com/imgextra/m1.jpg</img>"
                             "<txt>纯棉面料</txt>"));
    EXPECT_EQ(m_market.hits("desc.alicdn.com", "/i6/520000000001/desc.htm"), 2);
    EXPECT_EQ(m_market.hits("detailskip.taobao.com", "/json/sib.htm"), 1);

    // The main picture is saved as <id>.jpg and the three gallery pictures as _1 to _3.
    for (const char *name : {"520000000001.jpg", "520000000001_1.jpg", "520000000001_2.jpg", "520000000001_3.jpg"})
        EXPECT_TRUE(QFileInfo::exists(shopFile(QString::fromLatin1(name)))) << name;
    // Every SKU value picture listed in SellProperties_Pic must have been saved under its base
    // name.
    for (const App::SkuText::ValuePicture &p : App::SkuText::parsePictures(row.value("SellProperties_Pic").toString()))
        EXPECT_TRUE(QFileInfo::exists(shopFile(p.baseName + ".jpg"))) << p.baseName.toStdString();
    EXPECT_TRUE(m_folder.exists("Log/" + m_shop.ShopID + "_-2.htm"));
    EXPECT_TRUE(m_folder.exists("Log/wireless.txt"));
}

TEST_F(ItemDownloadTest, AnUnreadableDescriptionFailsTheItemAndStoresNothing)
{
    // With the mobile description off, only the item page and the description are read.
    ctx.options.DownloadWirelessDesc = false;
    m_market.route("item.taobao.com", "/item.htm?id=540000000004", gbkPage(itemFixture("no_sku.htm")));
    FakeMarket::Response busy;
    busy.status = 503;
    // A plain route answers every attempt with 503. Two hits show one retry before the item gives
    // up.
    m_market.route("desc.alicdn.com", "/i6/540000000004/desc.htm", busy);

    const ItemDownloadResult r = DownloadItem(ctx, "https://item.taobao.com/item.htm?id=540000000004");
    EXPECT_EQ(r.status, ItemDownloadResult::Failed);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("读取宝贝描述失败："))) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("503")) << r.message.toStdString();
    EXPECT_EQ(m_market.hits("desc.alicdn.com", "/i6/540000000004/desc.htm"), 2);   // after its retry
    // The test waits even though no picture is expected, so that a stray picture job would show up
    // in the checks below.
    PicturePool::instance().waitForIdle(30000);
    EXPECT_EQ(App::db().scalar("select count(*) from ItemInfo").toInt(), 0);
    EXPECT_EQ(App::db().scalar("select count(*) from ItemPicMissing").toInt(), 0);
    for (const auto &req : m_market.requests())
        EXPECT_NE(req.host, QStringLiteral("img.alicdn.com")) << req.target.toStdString();
}

TEST_F(ItemDownloadTest, ABrokenPageFailsOnlyItsItem)
{
    ctx.options.DownloadWirelessDesc = false;
    // Routes carrying a query string match only that item. id=404 has no route, and the market
    // answers it with HTTP 404, as the last test shows.
    m_market.route("item.taobao.com", "/item.htm?id=9", gbkPage(itemFixture("not_item.htm")));
    m_market.route("item.taobao.com", "/item.htm?id=540000000004", gbkPage(itemFixture("no_sku.htm")));
    m_market.route("desc.alicdn.com", "/i6/540000000004/desc.htm",
                   gbkPage(QStringLiteral("var desc='<p>保温杯，304不锈钢</p>';")));

    // Three downloads share one context. The two failures must leave the third free to save.
    const ItemDownloadResult broken = DownloadItem(ctx, "https://item.taobao.com/item.htm?id=9");
    EXPECT_EQ(broken.status, ItemDownloadResult::Failed);
    EXPECT_TRUE(broken.message.startsWith(QStringLiteral("不是宝贝页面")));
    const ItemDownloadResult missing = DownloadItem(ctx, "https://item.taobao.com/item.htm?id=404");
    EXPECT_EQ(missing.status, ItemDownloadResult::Failed);
    EXPECT_TRUE(missing.message.startsWith(QStringLiteral("读取宝贝页面失败"))) << missing.message.toStdString();

    const ItemDownloadResult good = DownloadItem(ctx, "https://item.taobao.com/item.htm?id=540000000004");
    ASSERT_TRUE(good.saved()) << good.message.toStdString();
    PicturePool::instance().waitForIdle(30000);
    // Only the good item has a row, and its description is the inline script's text.
    EXPECT_EQ(App::db().scalar("select count(*) from ItemInfo").toInt(), 1);
    EXPECT_EQ(lastRow().value("description").toString(), QStringLiteral("<p>保温杯，304不锈钢</p>"));
    EXPECT_DOUBLE_EQ(lastRow().value("price").toDouble(), 45.0);
}

TEST_F(ItemDownloadTest, AnItemThePagesShowSkippedCostsNoFurtherRequest)
{
    // Which hosts one item asks, in order: a skip decided from the item page
    // or its SKU data ends the reading there.
    m_market.route("item.taobao.com", "/item.htm", gbkPage(itemFixture("taobao_sku.htm")));
    m_market.route("detailskip.taobao.com", "/json/sib.htm", gbkPage(itemFixture("taobao_sku_data.json")));
    m_market.route("desc.alicdn.com", "/i6/520000000001/desc.htm", gbkPage(itemFixture("taobao_desc.js").trimmed()));
    FakeMarket::Response mobile = FakeMarket::html(itemFixture("wireless.json").toUtf8());
    mobile.contentType = "application/json; charset=utf-8";
    m_market.route("hws.m.taobao.com", "/cache/mtop.wdetail.getItemDescx/4.9/", mobile);
    ctx.options.DownloadWirelessDesc = true;
    ctx.options.DownCustomArea = false;

    // Each case has its options and the hosts expected in request order. The picture host is left
    // out because its requests are filtered below.
    struct Case {
        const char *name;
        bool noSku;
        bool freeOnly;
        bool titleAndAddress;
        ItemDownloadResult::Status status;
        QStringList hosts;
    };
    // A NoSKUItem skip is decided from the item page alone. The free-shipping skip needs the SKU
    // data first. Title and address never reads desc.alicdn.com; the whole item reads it last.
    const Case cases[] = {
        {"has SKUs", true, false, false, ItemDownloadResult::Skipped, {"item.taobao.com"}},
        {"not free shipping", false, true, false, ItemDownloadResult::Skipped,
         {"item.taobao.com", "detailskip.taobao.com"}},
        // The mobile description asks the item page first, then its own host.
        {"title and address only", false, false, true, ItemDownloadResult::Saved,
         {"item.taobao.com", "detailskip.taobao.com", "item.taobao.com", "hws.m.taobao.com"}},
        {"whole item", false, false, false, ItemDownloadResult::Saved,
         {"item.taobao.com", "detailskip.taobao.com", "item.taobao.com", "hws.m.taobao.com", "desc.alicdn.com"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ctx.options.NoSKUItem = c.noSku;
        ctx.options.OnlyFreeShipping = c.freeOnly;
        // Whether nodes.txt exists (with "1") picks the title-and-address case. The file is
        // removed in the other cases so it cannot leak between them.
        if (c.titleAndAddress)
            m_folder.write("nodes.txt", "1");
        else
            QFile::remove(m_folder.file("nodes.txt"));
        // The market's request log keeps growing across cases, so mid(before) keeps only this
        // case's requests.
        const qsizetype before = m_market.requests().size();
        const ItemDownloadResult r = DownloadItem(ctx, "https://item.taobao.com/item.htm?id=520000000001");
        EXPECT_EQ(r.status, c.status) << r.message.toStdString();
        // The test waits out this case's picture jobs so none of them run into the next case.
        PicturePool::instance().waitForIdle(30000);
        QStringList hosts;
        for (const FakeMarket::Request &req : m_market.requests().mid(before))
            if (req.host != QStringLiteral("img.alicdn.com"))
                hosts << req.host;
        EXPECT_EQ(hosts, c.hosts);
    }
}

TEST_F(ItemDownloadTest, AnUnreadDescriptionIsATypedFailureOfTheFetch)
{
    ctx.options.DownloadWirelessDesc = false;
    FakeMarket::Response gone;
    gone.status = 410;
    m_market.route("desc.alicdn.com", "/i6/540000000004/desc.htm", gone);
    // The page text is passed in directly, so no item host route is needed. The 410 from the
    // description is recorded in failed (kind, status, and text ending in the address) while the
    // item id is still read.
    const ItemPages pages =
        FetchItemPages(ctx, "https://item.taobao.com/item.htm?id=540000000004", itemFixture("no_sku.htm"), ItemShape());
    EXPECT_EQ(pages.itemId, "540000000004");
    EXPECT_EQ(pages.failed.kind, Web::ErrorKind::HttpStatus);
    EXPECT_EQ(pages.failed.status, 410);
    EXPECT_TRUE(pages.failed.text.endsWith("/i6/540000000004/desc.htm")) << pages.failed.text.toStdString();
    EXPECT_TRUE(pages.description.isEmpty());

    // The item page itself: its pages, or how it failed.
    m_market.route("item.taobao.com", "/item.htm?id=540000000004", gbkPage(itemFixture("no_sku.htm")));
    // read stays true even though the description failed. That failure lives in pages.failed, not
    // in the item's own failed.
    const FetchedItem item = FetchItem(ctx, "https://item.taobao.com/item.htm?id=540000000004", ItemShape());
    ASSERT_TRUE(item.read);
    EXPECT_EQ(item.pages.itemId, "540000000004");
    EXPECT_EQ(item.pages.failed.status, 410);
    // A page that cannot be read gives read false, the failure in item.failed, and an empty page.
    const FetchedItem missing = FetchItem(ctx, "https://item.taobao.com/item.htm?id=404", ItemShape());
    EXPECT_FALSE(missing.read);
    EXPECT_EQ(missing.failed.kind, Web::ErrorKind::HttpStatus);
    EXPECT_EQ(missing.failed.status, 404);
    EXPECT_TRUE(missing.pages.page.isEmpty());
}
