// The other marketplaces' item record: its tagged text form and the row the
// saver writes from it.
#include "app/AppPath.h"
#include "app/ProgramFolder.h"
#include "download/MarketRecord.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace Download;

namespace {

// A record with every field of the 1688 row set; the title carries markup and an entity so the row
// tests can see it turned into plain text.
App::ItemRecord fullRecord()
{
    App::ItemRecord r;
    r.itemId = QStringLiteral("5001");
    r.itemUrl = QStringLiteral("https://detail.1688.com/offer/5001.html");
    r.title = QStringLiteral("螺丝 <b>M4</b> &amp; 螺母");
    r.auctionType = QStringLiteral("b");
    r.pictUrl = QStringLiteral("https://cbu01.alicdn.com/img/ibank/5001_1.jpg");
    r.picList = QStringLiteral("5001_1.jpg;5001_2.jpg;");
    r.sellerName = QStringLiteral("示例五金工厂");
    r.properties = QStringLiteral("材质=不锈钢;");
    r.sku.sellPropertiesStr = QStringLiteral("\"skuProps\":[{\"prop\":\"颜色\"}]");
    r.sku.priceQty = QStringLiteral("\"skuMap\":{\"银色\":{\"price\":\"12.50\"}}");
    r.description = QStringLiteral("<p>描述</p><title>x</title>");
    r.category = 1031910;
    r.quantity = 5000;
    r.shippingOption = 2;
    r.aliPriceRange = QStringLiteral("10:12.50`100:11.00");
    r.aliUnit = QStringLiteral("个");
    r.aliPriceUnit = QStringLiteral("元");
    // Written into the tagged text as "05.50", as the round-trip test asserts at its end.
    r.price = 5.5;
    return r;
}

} // namespace

TEST(MarketRecord, TaggedTextRoundTripsEveryField)
{
    const App::ItemRecord r = fullRecord();
    // true writes the 1688-only tags, such as SellerName and the Ali_ ones, which false leaves
    // out.
    const QString tagged = ToMarketTagged(r, true);
    EXPECT_TRUE(tagged.startsWith("<ItemID>5001</ItemID><ItemURL>"));
    EXPECT_TRUE(tagged.endsWith("<price>05.50</price>")) << tagged.toStdString();
    const App::ItemRecord back = FromMarketTagged(tagged);
    // Parsing and then writing again gives back the identical text, and the numeric tags come back
    // as numbers.
    EXPECT_EQ(ToMarketTagged(back, true), tagged);
    EXPECT_EQ(back.sellerName, r.sellerName);
    EXPECT_EQ(back.aliPriceRange, r.aliPriceRange);
    EXPECT_EQ(back.category, 1031910);
    EXPECT_EQ(back.quantity, 5000);
    EXPECT_EQ(back.shippingOption, 2);
    EXPECT_DOUBLE_EQ(back.price, 5.5);

    // Other marketplaces leave the 1688-only tags out.
    const QString plain = ToMarketTagged(r, false);
    EXPECT_FALSE(plain.contains("SellerName"));
    EXPECT_FALSE(plain.contains("Ali_"));
}

TEST(MarketRecord, AValueHoldingItsOwnClosingTagIsKeptWholeInTheRow)
{
    // The tagged text would cut this description at "</description>"; the
    // record hands it to the row whole.
    App::ItemRecord r = fullRecord();
    // The parse cuts at the first "</description>" and gives "<p>a", while the row built straight
    // from the record keeps the whole value.
    r.description = QStringLiteral("<p>a</description>b <title>c</title></p>");
    ProgramFolder folder(false);
    // The last argument false keeps the stored description; true replaces it with the title and
    // address, as RowColumns shows.
    const QVariantMap row = MarketItemRow(r, QStringLiteral("S1"), false);
    EXPECT_EQ(row.value("description").toString(), r.description);
    EXPECT_EQ(FromMarketTagged(ToMarketTagged(r, true)).description, "<p>a");
}

TEST(MarketRecord, NumbersOfTheTaggedText)
{
    struct Case {
        const char *tagged;
        double price;
        qint64 category;
        int quantity;
        int shipping;
    };
    // Numbers that do not parse whole become 0: "12.5x" and "abc" give 0 and an empty tag gives 0,
    // while spaces around " 7 " are allowed and tag order does not matter.
    const Case cases[] = {
        {"<price>05.50</price>", 5.5, 0, 0, 0},
        {"<price>12.5x</price><category>abc</category>", 0, 0, 0, 0},
        {"<price></price><quantity> 7 </quantity><shippingOption>2</shippingOption>", 0, 0, 7, 2},
        {"<category>50010</category><price>0.99</price>", 0.99, 50010, 0, 0},
        {"", 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const App::ItemRecord r = FromMarketTagged(QString::fromUtf8(c.tagged));
        EXPECT_DOUBLE_EQ(r.price, c.price) << c.tagged;
        EXPECT_EQ(r.category, c.category) << c.tagged;
        EXPECT_EQ(r.quantity, c.quantity) << c.tagged;
        EXPECT_EQ(r.shippingOption, c.shipping) << c.tagged;
    }
}

TEST(MarketRecord, RecordWithoutTagsSavesEmptyTextsAndZeroNumbers)
{
    ProgramFolder folder(false);
    // Text with no tags yields an empty record; its row still has every column, with texts empty,
    // numbers zero and the shop id taken from the argument.
    const QVariantMap row = MarketItemRow(FromMarketTagged(QStringLiteral("nothing tagged")), QStringLiteral("S1"), false);
    for (const char *column : {"ItemID", "ItemURL", "title", "propertiesStr", "description", "PicList", "LocalPic",
                               "ServerItemID", "Ali_PriceRange"})
        EXPECT_EQ(row.value(column).toString(), "") << column;
    for (const char *column : {"category", "quantity", "shippingOption", "price"})
        EXPECT_EQ(row.value(column).toDouble(), 0) << column;
    EXPECT_EQ(row.value("ShopID").toString(), "S1");
}

TEST(MarketRecord, RowColumns)
{
    ProgramFolder folder(false);
    App::ItemRecord r = fullRecord();
    // An absolute path under the program folder is stored relative to it with backslashes, as
    // "data\20260101\5001_1.jpg".
    r.localPic = App::AppPath() + QStringLiteral("data/20260101/5001_1.jpg");
    const QVariantMap row = MarketItemRow(r, QStringLiteral("20260101"), false);
    // The title is stored as plain text.
    EXPECT_EQ(row.value("title").toString(), "螺丝 M4 & 螺母");
    EXPECT_EQ(row.value("LocalPic").toString(), "data\\20260101\\5001_1.jpg");
    // The seller name is stored in the ServerItemID column.
    EXPECT_EQ(row.value("ServerItemID").toString(), "示例五金工厂");
    // Stock status 5 and 北京 for province and city are fixed for these rows whatever the record
    // holds, as the last test shows with 浙江.
    EXPECT_EQ(row.value("stuffStatus").toInt(), 5);
    EXPECT_EQ(row.value("prov").toString(), "北京");
    EXPECT_EQ(row.value("City").toString(), "北京");
    EXPECT_EQ(row.value("SellpropertiesStr").toString(), r.sku.sellPropertiesStr);
    EXPECT_EQ(row.value("SellProperties_Price_Qty").toString(), r.sku.priceQty);
    EXPECT_EQ(row.value("Ali_Unit").toString(), "个");
    EXPECT_EQ(row.value("description").toString(), r.description);

    // With "nodes.txt" the description is the title and the address.
    const QVariantMap nodes = MarketItemRow(r, QStringLiteral("20260101"), true);
    // The plain-text title, CRLF, then the item address.
    EXPECT_EQ(nodes.value("description").toString(), "螺丝 M4 & 螺母\r\nhttps://detail.1688.com/offer/5001.html");
}

TEST(MarketRecord, TitleOnlyRecord)
{
    const App::ItemRecord r = TitleOnlyRecord("5001", "https://detail.1688.com/offer/5001.html", "螺丝");
    // Only the three set fields become tags; empty fields are left out of the text.
    EXPECT_EQ(ToMarketTagged(r, true),
              "<ItemID>5001</ItemID><ItemURL>https://detail.1688.com/offer/5001.html</ItemURL><title>螺丝</title>");
    ProgramFolder folder(false);
    const QVariantMap row = MarketItemRow(r, "S", false);
    for (const char *column : {"category", "quantity", "shippingOption", "price"})
        EXPECT_EQ(row.value(column).toDouble(), 0) << column;
}

// ItemRow writes the record as given and picks columns by taobaoColumns, while MarketItemRow first
// readies the record the way the other marketplaces store it.
TEST(MarketRecord, OneRowBuilderCarriesEachMarketplacesOwnColumns)
{
    // A column the row leaves out stays NULL in the table; the other
    // marketplaces' rows never had the Taobao-only columns, nor Taobao's the `Ali_` ones.
    const QStringList taobaoOnly = {"SellProperties_Price_Qty_Text", "input_custom_cpv", "WirelessDesc",
                                    "SellingDesc", "SizeInfo", "qualification"};
    const QStringList aliOnly = {"Ali_PriceRange", "Ali_Unit", "Ali_PriceUnit"};
    App::ItemRecord r = fullRecord();
    r.wirelessDesc = QStringLiteral("a\tb\r\nc\x01");
    r.sizeInfo = QStringLiteral("sizeGroupId:1");
    r.stuffStatus = 3;
    r.prov = QStringLiteral("浙江");
    r.sku.sellPropertiesId = QStringLiteral("1627207");
    ProgramFolder folder(false);
    for (const bool taobao : {true, false}) {
        r.taobaoColumns = taobao;
        const QVariantMap row = ItemRow(r, QStringLiteral("S1"));
        for (const QString &c : taobaoOnly)
            EXPECT_EQ(row.contains(c), taobao) << c.toStdString();
        for (const QString &c : aliOnly)
            EXPECT_EQ(row.contains(c), !taobao) << c.toStdString();
        // The builder stores the readied record's values as they are.
        EXPECT_EQ(row.value("title").toString(), r.title);
        // Like the raw title, which keeps its markup here, stuffStatus, prov and the SKU property
        // ids come through unchanged.
        EXPECT_EQ(row.value("stuffStatus").toInt(), 3);
        EXPECT_EQ(row.value("prov").toString(), "浙江");
        EXPECT_EQ(row.value("SellProperties").toString(), "1627207");
    }
    r.taobaoColumns = true;
    const QVariantMap row = ItemRow(r, QStringLiteral("S1"));
    // Tab, CR and LF are kept in WirelessDesc, but the \x01 control character is dropped.
    EXPECT_EQ(row.value("WirelessDesc").toString(), "a\tb\r\nc");
    EXPECT_EQ(row.value("SizeInfo").toString(), "sizeGroupId:1");

    // Readied as the other marketplaces store it, a Taobao-looking record loses its own values.
    const QVariantMap market = MarketItemRow(r, QStringLiteral("S1"), false);
    EXPECT_FALSE(market.contains("WirelessDesc"));
    EXPECT_EQ(market.value("stuffStatus").toInt(), 5);
    EXPECT_EQ(market.value("prov").toString(), "北京");
    EXPECT_EQ(market.value("SellProperties").toString(), "");
}
