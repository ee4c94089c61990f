// Saving items into a real item database in a throw-away program folder: the
// row's columns, picture names and downloads, description clean-up, skip and
// failure paths, the total limit and the pause.
#include "ItemFixtures.h"
#include "app/ProgramFolder.h"
#include "app/Records.h"
#include "download/RunTally.h"
#include "download/taobao/DownloadOptions.h"
#include "download/taobao/FetchPolicy.h"
#include "download/taobao/SaveItem.h"
#include "web/PageFetch.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace Taobao;

namespace {

// One call of the fixture's startPicture callback. Every entry of paths goes through
// QDir::cleanPath, so it compares equal to a shopFile() result. path is paths.value(0), which is
// an empty QString if the call carried no paths.
struct StartedPicture {
    int kind;
    QString path;        // the first of paths
    int index;
    QString url;
    QStringList paths;   // every file the one fetch fills
};

// Each test gets a fresh ProgramFolder and a new shop. The RunContext callbacks only record what
// they are asked to do: no picture is downloaded, no stop is acted on and no pause is waited out.
class SaveItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shop's ShopID names the data subfolder that shopFile() builds and that the LocalPic
        // column is expected to name.
        m_shop = useNewItemShop(ctx);
        ctx.options.DownloadWirelessDesc = false; // no network here
        ctx.log = [this](const QString &l) { m_log << l; };
        // requestStop only counts its calls. The total-limit test needs exactly one.
        ctx.requestStop = [this] { ++m_stops; };
        // The saver is given the same RunTally that a test updates by hand, so the limit check
        // sees the counts the test builds up.
        ctx.tally = &tally;
        // The saver's picture requests are captured instead of fetched. One call can name several
        // files for a single URL, and all of them are kept.
        ctx.startPicture = [this](int kind, const QStringList &paths, int index, const QString &url) {
            QStringList clean;
            for (const QString &p : paths)
                clean << QDir::cleanPath(p);
            m_pictures.append({kind, clean.value(0), index, url, clean});
        };
        // The pause between items goes into m_sleeps in milliseconds instead of being slept, so
        // the SpeedTime check runs at once.
        m_fetch.setSleep([this](int ms) { m_sleeps << ms; });
        ctx.fetch = &m_fetch;
    }

    // The fixture page is handed to SaveItem as an already-read body, so no network is touched.
    // The default address carries id=1.
    ItemDownloadResult save(const QString &fixture, const QString &url = QStringLiteral("https://item.taobao.com/item.htm?id=1"))
    {
        return SaveItem(ctx, url, QString(), itemFixture(fixture));
    }
    int rows() { return App::db().scalar(QStringLiteral("select count(*) from ItemInfo")).toInt(); }
    // Returns the newest row, taken by descending id, or an empty map when ItemInfo holds nothing.
    // Tests that save several times therefore always see the latest save.
    QVariantMap lastRow()
    {
        App::Query q = App::db().query(QStringLiteral("select * from ItemInfo order by id desc"));
        return q.next() ? q.row() : QVariantMap();
    }
    // Absolute path under the throw-away folder: data/<ShopID>/<rest>. The callback's cleaned
    // paths are compared against it.
    QString shopFile(const QString &rest) const
    {
        return QDir(m_folder.path()).filePath(QStringLiteral("data/") + m_shop.ShopID + u'/' + rest);
    }

    // Declaration order matters. ctx holds pointers to m_fetch and tally, and because members are
    // destroyed in reverse order, ctx goes first while both are still alive.
    ProgramFolder m_folder;
    App::TShop m_shop;
    Web::PageFetch m_fetch{Taobao::fetchPolicy()};
    Download::RunTally tally;
    RunContext ctx;
    QList<StartedPicture> m_pictures;
    QStringList m_log;
    QList<int> m_sleeps;
    int m_stops = 0;
};

} // namespace

TEST_F(SaveItemTest, FullItemRowHasEveryColumn)
{
    const QString url = QStringLiteral("https://item.taobao.com/item.htm?id=520000000001");
    const ItemDownloadResult r = save("taobao_sku.htm", url);
    ASSERT_TRUE(r.saved()) << r.message.toStdString();
    EXPECT_EQ(r.itemId, "520000000001");
    EXPECT_EQ(ctx.FItemName, QStringLiteral("夏季纯棉短袖T恤 男款"));
    EXPECT_EQ(ctx.counters.lineCount, 1);
    EXPECT_TRUE(ctx.ItemIDList.contains("520000000001"));

    const QVariantMap row = lastRow();
    const QString title = QStringLiteral("夏季纯棉短袖T恤 男款");
    // Each column is paired with its expected value. Double values are compared with
    // EXPECT_DOUBLE_EQ and all others as strings, so the int 50000436 must read back as the text
    // "50000436".
    const QList<std::pair<const char *, QVariant>> expected = {
        {"ShopID", m_shop.ShopID},
        {"ServerItemID", QStringLiteral("小明的店")},
        {"OwnerID", QString()},
        {"ItemID", "520000000001"},
        {"auctionType", "b"},
        {"category", 50000436},
        {"quantity", 15},   // 10 + 5; the stock 0 and stock 2 combinations are out
        {"title", title},
        {"price", 99.0},    // lowest SKU price
        {"shippingOption", 1},
        {"story", "{\"cat\":\"50000436\"}"},
        {"LocalPic", "data\\" + m_shop.ShopID + "\\520000000001.jpg"},
        {"ItemURL", url},
        {"stuffStatus", 1},
        {"secureTradeAgree", 1},
        {"prov", QStringLiteral("浙江")},
        {"City", QStringLiteral("杭州")},
        {"OrdinaryPostFee", 8.0},
        {"FastPostFee", 15.0},
        {"EmsPostFee", 20.0},
        {"propertiesStr", QStringLiteral("品牌=优衣库;材质=纯棉;材质=精梳棉;材质=纯棉 精梳棉;CCC证书编号=CCC2016;")},
        {"SellProperties", "1627207:28341;1627207:28320;20549:28383;20549:28384;"},
        {"SellpropertiesStr", QStringLiteral("颜色分类=黑色;颜色分类=白色;尺码=L;尺码=XL;")},
        {"SellProperties_Name", QStringLiteral("1627207:28341:黑色;1627207:28320:白色;20549:28383:L;20549:28384:XL;")},
        {"SellProperties_Price_Qty", "99.000000:10::1627207:28341;20549:28383;119.000000:5::1627207:28320;20549:28383;"},
        {"SellProperties_Price_Qty_Text", QString()},
        {"input_custom_cpv", QString()},
        {"CatPathStr", QString()},
        // No description text: the title is appended.
        {"description", QStringLiteral("\r\n<br><br>") + title},
        {"PicList", "520000000001_1.jpg;520000000001_2.jpg;520000000001_3.jpg;"},
        {"pictURL", "http://img.alicdn.com/imgextra/i1/1/TB1main.jpg"},
        {"WirelessDesc", QString()},
        {"SellingDesc", QStringLiteral("吸汗透气 四色可选")},
        {"SizeInfo", QString()},
        {"qualification", "%7B%20%22var_org_auth_tri_c_code%22%20%3A%20%22CCC2016%22%20%7D"},
    };
    // A missing column stops the test through ASSERT, and SCOPED_TRACE names the column that
    // failed.
    for (const auto &[column, value] : expected) {
        SCOPED_TRACE(column);
        ASSERT_TRUE(row.contains(QString::fromLatin1(column)));
        if (value.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(row.value(column).toDouble(), value.toDouble());
        else
            EXPECT_EQ(row.value(column).toString(), value.toString());
    }
    // The SKU picture column is not compared literally. The test only requires that it parses back
    // into two pictures, one for each colour.
    const QString sellPic = row.value("SellProperties_Pic").toString();
    EXPECT_EQ(App::SkuText::parsePictures(sellPic).size(), 2);

    // Gallery 1..3, the first one fetched once for its file and the main
    // picture's, then the two SKU pictures.
    ASSERT_EQ(m_pictures.size(), 5);
    // Gallery picture 1 is fetched once but fills two files: the gallery file <id>_1.jpg and the
    // main picture <id>.jpg named in LocalPic.
    EXPECT_EQ(m_pictures[0].kind, 1);
    EXPECT_EQ(m_pictures[0].index, 1);
    EXPECT_EQ(m_pictures[0].url, "http://img.alicdn.com/imgextra/i1/1/TB1main.jpg");
    EXPECT_EQ(m_pictures[0].paths, QStringList({QDir::cleanPath(shopFile("520000000001_1.jpg")),
                                                QDir::cleanPath(shopFile("520000000001.jpg"))}));
    // Gallery picture 3 is the fourth gallery entry's neighbour in call order (index 2) and fills
    // a single file.
    EXPECT_EQ(m_pictures[2].url, "http://img.alicdn.com/imgextra/i3/1/TB1side.jpg");
    EXPECT_EQ(m_pictures[2].paths.size(), 1);
    // Kind 2 marks SKU pictures. The file name is the base name parsed from SellProperties_Pic
    // plus ".jpg", so the column and the download agree.
    EXPECT_EQ(m_pictures[3].kind, 2);
    EXPECT_EQ(m_pictures[3].url, "http://img.alicdn.com/imgextra/i1/1/TB1black.jpg");
    EXPECT_EQ(m_pictures[3].path, QDir::cleanPath(shopFile(App::SkuText::parsePictures(sellPic).first().baseName + ".jpg")));

    // The run's picture log holds the item's main picture URL with no trailing line break.
    EXPECT_EQ(m_folder.read("Log/ItemPicList.txt"), "http://img.alicdn.com/imgextra/i1/1/TB1main.jpg");
}

TEST_F(SaveItemTest, DescriptionCleanUpAppliedOnSave)
{
    struct Case {
        const char *name;
        bool autoDelRecommend;
        const char *switchFile;
        QString expected;
    };
    // Expected result when AutoDelRecommend is on: the recommendation block is removed, then
    // "\r\n<br><br>" and the title are appended.
    const QString cleaned = QStringLiteral("<p>景德镇手工</p><img src='http://img.alicdn.com/imgextra/i4/1/TB1cup.jpg'>"
                                           "\r\n<br><br>手工陶瓷茶杯");
    const Case cases[] = {
        {"cleaned", true, nullptr, cleaned},
        {"recommendation kept", false, nullptr, QString()},
        {"title and address only", true, "nodes.txt",
         QStringLiteral("手工陶瓷茶杯\r\nhttps://item.taobao.com/item.htm?id=1")},
    };
    // All cases share one fixture. Rows pile up and lastRow() reads the newest. nodes.txt is
    // written only by the last case and is never removed, so the order of the cases matters.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ctx.options.AutoDelRecommend = c.autoDelRecommend;
        if (c.switchFile)
            m_folder.write(c.switchFile, "1");
        ASSERT_TRUE(save("inline_desc.htm").saved());
        const QString desc = lastRow().value("description").toString();
        // An empty expected value means the recommendation was kept. Only its start anchor is
        // checked, not the whole text.
        if (c.expected.isEmpty())
            EXPECT_TRUE(desc.contains("<a name=\"recommend_start\"></a>")) << desc.toStdString();
        else
            EXPECT_EQ(desc, c.expected);
        EXPECT_EQ(lastRow().value("shippingOption").toInt(), 2);
    }
}

TEST_F(SaveItemTest, SkipsAndFailuresStoreNothingAndTheNextItemSaves)
{
    // With NoSKUItem set, a page that has sale properties is skipped with a message rather than
    // stored.
    ctx.options.NoSKUItem = true;
    const ItemDownloadResult skip = save("taobao_sku.htm");
    EXPECT_EQ(skip.status, ItemDownloadResult::Skipped);
    EXPECT_EQ(skip.message, QStringLiteral("...失败 : 此宝贝有销售属性!"));

    // The fetch-error overload receives no page. The message is a fixed prefix followed by the
    // error's own text, and ctx.FSaveItemMsg mirrors it.
    const ItemDownloadResult failedFetch =
        SaveItem(ctx, "https://item.taobao.com/item.htm?id=2", Web::FetchError{Web::ErrorKind::Timeout, "Read timed out."});
    EXPECT_EQ(failedFetch.status, ItemDownloadResult::Failed);
    EXPECT_EQ(failedFetch.message, QStringLiteral("读取宝贝页面失败：Read timed out."));
    EXPECT_EQ(ctx.FSaveItemMsg, failedFetch.message);

    // A page that is not an item page fails. Its message starts with fixed text and ends with the
    // address, here the one carrying id=3.
    const ItemDownloadResult broken = save("not_item.htm", "https://item.taobao.com/item.htm?id=3");
    EXPECT_EQ(broken.status, ItemDownloadResult::Failed);
    EXPECT_TRUE(broken.message.startsWith(QStringLiteral("不是宝贝页面"))) << broken.message.toStdString();
    EXPECT_TRUE(broken.message.endsWith("id=3"));
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(m_pictures.isEmpty());

    // NoSKUItem is still set, yet a page without SKUs saves. lineCount is 1, so the earlier skip
    // and failures did not count.
    EXPECT_TRUE(save("no_sku.htm").saved());
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(ctx.counters.lineCount, 1);
}

TEST_F(SaveItemTest, DatabaseErrorFailsTheItemWithItsMessage)
{
    // Dropping the table makes the insert fail. The database's error must come back as a Failed
    // result rather than escape, and lineCount must stay at 0.
    App::db().exec(QStringLiteral("DROP TABLE ItemInfo"));
    const ItemDownloadResult r = save("no_sku.htm");
    EXPECT_EQ(r.status, ItemDownloadResult::Failed);
    EXPECT_FALSE(r.message.isEmpty());
    EXPECT_EQ(ctx.FSaveItemMsg, r.message);
    EXPECT_EQ(ctx.counters.lineCount, 0);
}

TEST_F(SaveItemTest, TotalLimitCountsOnlyRealSavesAndPausesFollowEachItem)
{
    // DItemCount 3 with DItemCountType 0 is a limit across the whole run. The list-driven test
    // uses type 1 for a limit per line.
    ctx.options.DItemCount = 3;
    ctx.options.DItemCountType = 0;
    // SpeedTime is the pause in milliseconds after each item, whether it saved or failed.
    ctx.options.SpeedTime = 500;
    const char *pages[] = {"no_sku.htm", "not_item.htm", "inline_desc.htm", "not_item.htm", "tmall.htm"};
    int n = 0;
    // The pages alternate save, fail, save, fail, save. The test updates the tally after each
    // call, as the crawl does. Failures never bring the count of saves toward 3, so the stop can
    // only come with the fifth page, the third real save.
    for (const char *p : pages) {
        ++n;
        const ItemDownloadResult r = save(p);
        if (r.saved())
            tally.saved(); // as the crawl counts
        else
            tally.failed(QString());
        // Two saves and any number of failures: the run goes on.
        if (tally.counts().saved < 3)
            EXPECT_EQ(m_stops, 0) << "after page " << n;
    }
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(m_stops, 1);
    EXPECT_TRUE(m_log.contains(QStringLiteral("已下载到设定的宝贝数量，程序停止下载!")));
    // Five calls give five 500 ms pauses, including after the two failures and after the item that
    // reached the limit.
    EXPECT_EQ(m_sleeps, QList<int>({500, 500, 500, 500, 500}));
}

TEST_F(SaveItemTest, PageWithoutIdGetsATimeStampIdAndPerItemFolder)
{
    ctx.options.ItemPicSep = true;
    QString page = itemFixture("no_sku.htm");
    // With the hidden item_id input removed and an address without id=, the saver falls back to a
    // 17-character time stamp as the ItemID.
    page.remove(QStringLiteral("<input type=\"hidden\" name=\"item_id\" value=\"540000000004\" />"));
    ASSERT_TRUE(SaveItem(ctx, "https://item.taobao.com/item.htm", QString(), page).saved());
    const QVariantMap row = lastRow();
    const QString id = row.value("ItemID").toString();
    EXPECT_EQ(id.size(), 17);
    EXPECT_EQ(row.value("PicList").toString(), id + "_1.jpg;" + id + "_2.jpg;");
    // With ItemPicSep on, the pictures go into a subfolder named after the id:
    // data\<ShopID>\<id>\<id>.jpg.
    EXPECT_EQ(row.value("LocalPic").toString(), "data\\" + m_shop.ShopID + "\\" + id + "\\" + id + ".jpg");
    ASSERT_EQ(m_pictures.size(), 2);
    // paths[1] of the first fetch is the main picture, now inside the item's own folder.
    EXPECT_EQ(m_pictures[0].paths.value(1), QDir::cleanPath(shopFile(id + "/" + id + ".jpg")));
    EXPECT_EQ(m_pictures[1].path, QDir::cleanPath(shopFile(id + "/" + id + "_2.jpg")));
    EXPECT_TRUE(QDir(shopFile(id)).exists());
}

// SaveTitleOnly stores a record built from a list entry. It takes no page, so no text parsing
// happens.
TEST_F(SaveItemTest, ListRecordStoresTitleAddressPriceAndPicture)
{
    // A title-only entry is a record, not text: a title holding "</title>" stays whole.
    const App::ItemRecord entry = TitleOnlyEntry("https://item.taobao.com/item.htm?id=77", QStringLiteral("列表标题"), 12.5,
                                                 QStringLiteral("卖家"));
    EXPECT_TRUE(entry.titleOnly);
    // The picture address is stored as pictURL only. No download starts, PicList and LocalPic stay
    // empty, and the description is the title alone.
    ASSERT_TRUE(SaveTitleOnly(ctx, entry, "http://img.alicdn.com/l.jpg").saved());
    const QVariantMap row = lastRow();
    EXPECT_EQ(row.value("ItemID").toString(), "77");
    EXPECT_EQ(row.value("title").toString(), QStringLiteral("列表标题"));
    EXPECT_DOUBLE_EQ(row.value("price").toDouble(), 12.5);
    EXPECT_EQ(row.value("pictURL").toString(), "http://img.alicdn.com/l.jpg");
    EXPECT_EQ(row.value("ServerItemID").toString(), QStringLiteral("卖家"));
    EXPECT_EQ(row.value("description").toString(), QStringLiteral("列表标题"));
    EXPECT_EQ(row.value("PicList").toString(), "");
    EXPECT_EQ(row.value("LocalPic").toString(), "");
    EXPECT_TRUE(m_pictures.isEmpty());

    const QString odd = QStringLiteral("A</title><price>1</price> & B");
    // No seller is given and the picture argument is empty. Markup and the ampersand in the title,
    // and a price with two decimals, must come back unchanged.
    ASSERT_TRUE(SaveTitleOnly(ctx, TitleOnlyEntry("https://item.taobao.com/item.htm?id=78", odd, 12345.67), {}).saved());
    EXPECT_EQ(lastRow().value("title").toString(), odd);
    EXPECT_DOUBLE_EQ(lastRow().value("price").toDouble(), 12345.67);
}

TEST(SaveItemValues, TitlesAndDerivedColumns)
{
    // Percent-encoded input is decoded, and an ampersand escaped twice collapses to a single "&".
    EXPECT_EQ(RenderTitle("%E5%A4%8F%E5%AD%A3 T&amp;amp;S"), QStringLiteral("夏季 T&S"));
    EXPECT_EQ(RenderTitle(QStringLiteral("  纯棉T恤 ")), QStringLiteral("纯棉T恤"));
    // A category with a size group yields its size text. Category 1 has none and yields an empty
    // string.
    EXPECT_EQ(SizeInfoFor(50008882), "sizeGroupId:27013;sizeGroupType:men_underpants");
    EXPECT_EQ(SizeInfoFor(1), "");
    // Properties without a certificate number give an empty qualification, whereas the full-row
    // test's CCC number gives an encoded value.
    EXPECT_EQ(QualificationFor(QStringLiteral("品牌=A;")), "");
}

TEST_F(SaveItemTest, ItemPicListHoldsEveryFirstPictureOfTheRun)
{
    // Text left from an earlier run must be replaced, not appended to. The file is expected to
    // list only this run's first pictures, joined with CRLF.
    m_folder.write("Log/ItemPicList.txt", "from an earlier run");
    ASSERT_TRUE(save("no_sku.htm").saved());
    ASSERT_TRUE(save("inline_desc.htm").saved()); // no picture: no line
    ASSERT_TRUE(save("taobao_sku.htm").saved());
    EXPECT_EQ(m_folder.read("Log/ItemPicList.txt"),
              "http://img.alicdn.com/imgextra/i1/4/TB1cup.jpg\r\nhttp://img.alicdn.com/imgextra/i1/1/TB1main.jpg");
    // The in-memory list matches the file: two entries, one for each saved item that had a
    // picture.
    EXPECT_EQ(ctx.ItemPicList.size(), 2);
}

TEST_F(SaveItemTest, LongIdStaysWholeInTheRowWhileItsFilesTakeTheShortForm)
{
    ctx.options.ItemPicSep = true;
    // The id is 300 characters long. The row must keep it whole, while folder and file names use a
    // shortened form.
    const QString longId = QString(300, u'7');
    QString page = itemFixture("no_sku.htm");
    page.replace(QStringLiteral("value=\"540000000004\""), QStringLiteral("value=\"%1\"").arg(longId));
    // Control characters in the page's texts reach no column.
    page.replace(QStringLiteral("不锈钢保温杯 500ml"), QStringLiteral("不锈钢\x01保温杯\t500ml\x7f"));
    ASSERT_TRUE(SaveItem(ctx, "https://item.taobao.com/item.htm?id=7", QString(), page).saved());
    const QVariantMap row = lastRow();
    EXPECT_EQ(row.value("ItemID").toString(), longId);
    EXPECT_EQ(row.value("title").toString(), QStringLiteral("不锈钢保温杯500ml"));

    const QString local = row.value("LocalPic").toString();
    // The backslash-separated pieces of LocalPic are data, ShopID, folder and file. Piece 2 is the
    // item folder.
    const QString folder = local.section(u'\\', 2, 2);
    // The short form stays under 200 UTF-8 bytes and begins with the id's first 20 characters.
    EXPECT_LT(folder.toUtf8().size(), 200);
    EXPECT_TRUE(folder.startsWith(QString(20, u'7'))) << folder.toStdString();
    EXPECT_EQ(local, "data\\" + m_shop.ShopID + "\\" + folder + "\\" + folder + ".jpg");
    EXPECT_EQ(row.value("PicList").toString(), folder + "_1.jpg;" + folder + "_2.jpg;");
    ASSERT_FALSE(m_pictures.isEmpty());
    EXPECT_EQ(m_pictures[0].paths.value(1), QDir::cleanPath(shopFile(folder + "/" + folder + ".jpg")));
}
