// Sales properties of saved item pages: every stored text form, prices with
// and without promotions, sold-out combinations, fixed stock and name limits.
#include "ItemFixtures.h"
#include "download/taobao/SkuParser.h"

#include <gtest/gtest.h>

using namespace Taobao;

namespace {

SkuParseResult parseTaobao(SkuOptions o = {})
{
    return ParseSku(QStringLiteral("520000000001"), itemFixture("taobao_sku.htm"),
                    itemFixture("taobao_sku_data.json"), o);
}

} // namespace

TEST(SkuParser, TwoPropertyItemGivesEveryTextForm)
{
    SkuOptions o;
    o.ItemPicSep = true; // picture names from the ids, so they can be compared
    const SkuParseResult r = parseTaobao(o);
    const App::SkuTexts &t = r.texts;
    EXPECT_EQ(t.sellPropertiesId, "1627207:28341;1627207:28320;20549:28383;20549:28384;");
    EXPECT_EQ(t.sellPropertiesStr, QStringLiteral("颜色分类=黑色;颜色分类=白色;尺码=L;尺码=XL;"));
    EXPECT_EQ(t.sellPropertiesName,
              QStringLiteral("1627207:28341:黑色;1627207:28320:白色;20549:28383:L;20549:28384:XL;"));
    EXPECT_EQ(t.inputCustomCpv, "");
    EXPECT_EQ(t.sellPropertiesPic, "520000000001_1627207_28341:2:0:1627207:28341|;"
                                   "520000000001_1627207_28320:2:0:1627207:28320|;");
    // Promotion price for the first combination; the size-first key is stored
    // colour first; stock 0 and stock 2 combinations are left out.
    EXPECT_EQ(t.priceQty, "79.000000:8::1627207:28341;20549:28383;"
                          "119.000000:5::1627207:28320;20549:28383;");
    EXPECT_EQ(t.priceQtyText, "");
    EXPECT_DOUBLE_EQ(r.skuPrice, 79.0);
    EXPECT_EQ(r.totalStock, 13);

    ASSERT_EQ(r.pictures.size(), 2);
    EXPECT_EQ(r.pictures[0].url, "http://img.alicdn.com/imgextra/i1/1/TB1black.jpg");
    EXPECT_EQ(r.pictures[0].baseName, "520000000001_1627207_28341");
    EXPECT_EQ(r.pictures[1].pidVid, "1627207:28320");

    // The stored forms read back through the one codec.
    const QList<App::SkuText::PriceQty> entries = App::SkuText::parsePriceQty(t.priceQty);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1].key, "1627207:28320;20549:28383");
}

TEST(SkuParser, PictureNamesAreUniqueIdsWithoutItemFolders)
{
    const SkuParseResult r = parseTaobao();
    ASSERT_EQ(r.pictures.size(), 2);
    EXPECT_EQ(r.pictures[0].baseName.size(), 32);
    EXPECT_NE(r.pictures[0].baseName, r.pictures[1].baseName);
    EXPECT_TRUE(r.texts.sellPropertiesPic.startsWith(r.pictures[0].baseName + ":2:0:1627207:28341|;"));
}

TEST(SkuParser, OriginalPriceIgnoresPromotions)
{
    struct Case {
        const char *name;
        bool orgPrice;
        const char *firstEntry;
        double skuPrice;
    };
    const Case cases[] = {
        {"promotion", false, "79.000000:8::1627207:28341;20549:28383;", 79.0},
        {"original", true, "99.000000:8::1627207:28341;20549:28383;", 99.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SkuOptions o;
        o.OrgPrice = c.orgPrice;
        const SkuParseResult r = parseTaobao(o);
        EXPECT_TRUE(r.texts.priceQty.startsWith(QString::fromUtf8(c.firstEntry))) << r.texts.priceQty.toStdString();
        EXPECT_DOUBLE_EQ(r.skuPrice, c.skuPrice);
    }
}

TEST(SkuParser, TmallPromotionFromPriceInfoAndSoldOutValueLeavesTheNames)
{
    const SkuParseResult r = ParseSku(QStringLiteral("610000000002"), itemFixture("tmall.htm"),
                                      itemFixture("tmall_sku_data.json"), {});
    EXPECT_EQ(r.texts.sellPropertiesId, "1627207:3232483;1627207:3232484;1627207:3232485;");
    // 红色 is sold out: gone from the names and the price list, kept in the ids.
    EXPECT_EQ(r.texts.sellPropertiesName, QStringLiteral("1627207:3232483:黑色;1627207:3232485:藏青色;"));
    EXPECT_EQ(r.texts.priceQty, "499.000000:20::1627207:3232483;529.000000:7::1627207:3232485;");
    EXPECT_DOUBLE_EQ(r.skuPrice, 499.0);
    EXPECT_EQ(r.totalStock, 27);
    ASSERT_EQ(r.pictures.size(), 1);
    EXPECT_EQ(r.pictures[0].url, "http://img.alicdn.com/bao/uploaded/i3/TB1black.jpg");
}

TEST(SkuParser, FixedStockReplacesEveryStock)
{
    SkuOptions o;
    o.CustomSKUQuantity = 100;
    const SkuParseResult r = ParseSku(QStringLiteral("610000000002"), itemFixture("tmall.htm"), QString(), o);
    EXPECT_EQ(r.texts.priceQty, "599.000000:100::1627207:3232483;599.000000:100::1627207:3232484;"
                                "629.000000:100::1627207:3232485;");
    EXPECT_EQ(r.totalStock, 300);
}

TEST(SkuParser, ValueNamesAreCutToTheConfiguredLength)
{
    struct Case {
        QString name;
        int limit;
        QString expected;
    };
    const QString long25 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY");
    const Case cases[] = {
        {long25, 0, long25.left(20)},
        {long25, 8, QStringLiteral("ABCDEFGH")},
        {QStringLiteral("红色加大码特别款"), 4, QStringLiteral("红色加大")},
        // A cut leaving one wide character after a narrow one drops it too.
        {QStringLiteral("XL红色"), 3, QStringLiteral("XL")},
        {QStringLiteral("短"), 3, QStringLiteral("短")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(LimitSkuValueName(c.name, c.limit), c.expected);
    }

    // Through the parser: a custom value (pid 148242406) goes to input_custom_cpv.
    const QString page = QStringLiteral(
        "<ul data-property=\"款式\">"
        "<li data-value=\"148242406:-1001\" title=\"ABCDEFGHIJKLMNOPQRSTUVWXY\"><span>x</span></li>"
        "<li data-value=\"1627207:7\" title=\"红色\"><span>红色</span></li></ul>");
    SkuOptions o;
    o.SKUCustomValueLen = 8;
    const SkuParseResult r = ParseSku(QStringLiteral("1"), page, QString(), o);
    EXPECT_EQ(r.texts.inputCustomCpv, "148242406:-1001:ABCDEFGH;");
    EXPECT_EQ(r.texts.sellPropertiesName, QStringLiteral("1627207:7:红色;"));
    EXPECT_EQ(r.texts.sellPropertiesStr, QStringLiteral("款式=ABCDEFGH;款式=红色;"));
}

TEST(SkuParser, SingleGroupSoldOutAndNoMatchingNeighbour)
{
    // Stock 0 for "1627207:1" must not take "1627207:12" with it.
    const QString page = QStringLiteral(
        "<ul data-property=\"颜色\">"
        "<li data-value=\"1627207:1\" title=\"黑\"></li><li data-value=\"1627207:12\" title=\"白\"></li>"
        "<li data-value=\"1627207:3\" title=\"灰\"></li></ul>"
        "<script>\"skuMap\":{\";1627207:12;\":{\"price\":\"5.00\",\"stock\":\"4\"},"
        "\";1627207:1;\":{\"price\":\"6.00\",\"stock\":\"0\"},\";1627207:3;\":{\"price\":\"7.00\"}}});</script>");
    const SkuParseResult r = ParseSku(QStringLiteral("1"), page, QString(), {});
    EXPECT_EQ(r.texts.sellPropertiesName, QStringLiteral("1627207:12:白;1627207:3:灰;"));
    // A combination without any stock text counts as 101 in stock.
    EXPECT_EQ(r.texts.priceQty, "5.000000:4::1627207:12;7.000000:101::1627207:3;");
    EXPECT_EQ(r.totalStock, 105);
    EXPECT_DOUBLE_EQ(r.skuPrice, 5.0);
}

TEST(SkuParser, ItemWithoutSalesPropertiesGivesEmptyTexts)
{
    const SkuParseResult r = ParseSku(QStringLiteral("540000000004"), itemFixture("no_sku.htm"), QString(), {});
    EXPECT_EQ(r.texts, App::SkuTexts{});
    EXPECT_EQ(r.skuPrice, 0.0);
    EXPECT_EQ(r.totalStock, 0);
    EXPECT_TRUE(r.pictures.isEmpty());
}

TEST(SkuParser, SingleValueEntriesStayInFrontWithTheSwitchFile)
{
    SkuOptions o;
    o.keepSingleValueEntries = true;
    const SkuParseResult r = ParseSku(QStringLiteral("610000000002"), itemFixture("tmall.htm"), QString(), o);
    EXPECT_EQ(r.texts.priceQty, "599.000000:20::1627207:3232483;599.000000:0::1627207:3232484;"
                                "629.000000:7::1627207:3232485;"
                                "599.000000:20::1627207:3232483;629.000000:7::1627207:3232485;");
    EXPECT_EQ(r.totalStock, 27);
}

TEST(SkuParser, DataAnswerIsReadAsJson)
{
    // One group, combinations "1627207:1" and "1627207:12"; the data answer
    // below is the only source of promotions and stock.
    const QString page = QStringLiteral(
        "<ul data-property=\"颜色\"><li data-value=\"1627207:1\" title=\"黑\"></li>"
        "<li data-value=\"1627207:12\" title=\"白\"></li></ul>"
        "<script>\"skuMap\":{\";1627207:1;\":{\"price\":\"6.00\",\"stock\":\"9\"},"
        "\";1627207:12;\":{\"price\":\"5.00\",\"stock\":\"9\"}}});</script>");
    struct Case {
        const char *what;
        QString data;
        const char *priceQty;
    };
    const Case cases[] = {
        // A key is matched whole: the promotion of ":12" is not one of ":1".
        {"whole keys",
         QStringLiteral("{\"promotion\":{\"promoData\":{\";1627207:12;\":[{\"price\":\"4.00\"}]}},"
                        "\"dynStock\":{\"sku\":{\";1627207:1;\":{\"sellableQuantity\":3},"
                        "\";1627207:12;\":{\"sellableQuantity\":7}}}}"),
         "6.000000:3::1627207:1;4.000000:7::1627207:12;"},
        // Escaped text in the answer comes out decoded.
        {"escapes",
         QStringLiteral("{\"promotion\":{\"promoData\":{\";1627207:1;\":[{\"price\":\"\\u0033.50\"}]}},"
                        "\"dynStock\":{\"sku\":{\";1627207:1;\":{\"stock\":\"\\u0034\"},"
                        "\";1627207:12;\":{\"sellableQuantity\":5}}}}"),
         "3.500000:4::1627207:1;5.000000:5::1627207:12;"},
        // A wrapped answer reads the same.
        {"callback",
         QStringLiteral("jsonp12({\"promotion\":{\"promoData\":{}},\"dynStock\":{\"sku\":{"
                        "\";1627207:1;\":{\"sellableQuantity\":8},\";1627207:12;\":{\"sellableQuantity\":6}}}});"),
         "6.000000:8::1627207:1;5.000000:6::1627207:12;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const SkuParseResult r = ParseSku(QStringLiteral("1"), page, c.data, {});
        EXPECT_EQ(r.texts.priceQty.toStdString(), std::string(c.priceQty));
    }
}
