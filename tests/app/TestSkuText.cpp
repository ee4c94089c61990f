// The SKU text codec: every stored form reads back to what was written, and
// the price list survives keys that themselves hold ";".
#include "app/SkuText.h"

#include <gtest/gtest.h>

using namespace App::SkuText;

// Each entry is price:qty:code:key followed by ";", and the key itself is pairs joined by ";", so
// the parser has to tell a pair's ";" from an entry's end; e[0] has price 99.000000, qty 100, an
// empty code and a two-pair key.
TEST(SkuText, PriceQtyKeysWithSemicolonsSplitIntoEntries)
{
    const QString stored = QStringLiteral("99.000000:100::1627207:28341;20549:28383;"
                                          "88.500000:0::1627207:1;20549:2;"
                                          "7.000000:3:A-1:1627207:5;");
    const QList<PriceQty> e = parsePriceQty(stored);
    ASSERT_EQ(e.size(), 3);
    EXPECT_EQ(e[0], (PriceQty{"99.000000", "100", "", "1627207:28341;20549:28383"}));
    EXPECT_EQ(e[1].key, "1627207:1;20549:2");
    EXPECT_DOUBLE_EQ(e[1].priceValue(), 88.5);
    EXPECT_EQ(e[1].stockValue(), 0);
    EXPECT_EQ(e[2].code, "A-1");
    EXPECT_EQ(keyPairs(e[0].key), (QStringList{"1627207:28341", "20549:28383"}));
    // Writing the parsed entries gives back the stored text exactly.
    EXPECT_EQ(writePriceQty(e), stored);
    // priceQtyEntry pads the price to six decimals, leaves the code empty and ends the entry with
    // ";".
    EXPECT_EQ(priceQtyEntry("99.00", "100", "1627207:28341;20549:28383"),
              QStringLiteral("99.000000:100::1627207:28341;20549:28383;"));
}

TEST(SkuText, EveryFormRoundTrips)
{
    const QString ids = QStringLiteral("1627207:28341;20549:-1001;");
    EXPECT_EQ(parseIds(ids), (QStringList{"1627207:28341", "20549:-1001"}));
    EXPECT_EQ(writeIds(parseIds(ids)), ids);

    // Only the first "=" splits a group from its value, so "L=大" stays whole.
    const QString str = QStringLiteral("颜色分类=黑色;尺码=L=大;");
    const QList<GroupValue> gv = parseGroupValues(str);
    ASSERT_EQ(gv.size(), 2);
    EXPECT_EQ(gv[1], (GroupValue{QStringLiteral("尺码"), QStringLiteral("L=大")}));
    EXPECT_EQ(writeGroupValues(gv), str);

    // The first two colon fields form the id and the rest is the name, so "款式:A" keeps its colon.
    const QString names = QStringLiteral("1627207:28341:黑色;148242406:-1:款式:A;");
    const QList<NamedValue> nv = parseNames(names);
    ASSERT_EQ(nv.size(), 2);
    EXPECT_EQ(nv[0], (NamedValue{"1627207:28341", QStringLiteral("黑色")}));
    EXPECT_EQ(nv[1], (NamedValue{"148242406:-1", QStringLiteral("款式:A")}));
    EXPECT_EQ(writeNames(nv), names);

    // Only the picture name and the key are kept per entry; writing puts back the ":2:0:" fields
    // and the "|;" ending.
    const QString pics = QStringLiteral("0A1B:2:0:1627207:28341|;123_1627207_5:2:0:1627207:5|;");
    const QList<ValuePicture> vp = parsePictures(pics);
    ASSERT_EQ(vp.size(), 2);
    EXPECT_EQ(vp[1], (ValuePicture{"123_1627207_5", "1627207:5"}));
    EXPECT_EQ(writePictures(vp), pics);
}

TEST(SkuText, ReadableFormNamesTheCombination)
{
    // Each key pair is looked up in the names list, the names are joined by ",", and the price is
    // shown with two decimals.
    const QString text = priceQtyTextFor(QStringLiteral("99.000000:100::1627207:1;20549:2;"),
                                         QStringLiteral("1627207:1:黑色;20549:2:L;"));
    EXPECT_EQ(text, QStringLiteral("黑色,L:99.00:100;"));
    const QList<PriceQtyLine> lines = parsePriceQtyText(text);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], (PriceQtyLine{{QStringLiteral("黑色"), "L"}, "99.00", "100"}));
    EXPECT_EQ(writePriceQtyText(lines), text);
    EXPECT_TRUE(parsePriceQty(QString()).isEmpty());
}

// rewritePriceQty must agree with parsing then writing, even on text the parser has to repair:
// empty text, bare separators, a missing final ";", a key with no entry before it, stray spaces
// and non-numeric fields.
TEST(SkuText, PriceQtyRewrittenInOnePassAsTheCodecRewritesIt)
{
    const char *const cases[] = {
        "",
        ";;;",
        "99.000000:100::1627207:28341;20549:28383;;12.000000:5::1627207:28341;;",
        "7.000000:3:A-1:1627207:5",
        "1627207:28341;20549:28383;9.000000:1::1627207:1;",
        ":::1627207:28341;20549:28383;:::1627207:1;",
        ":::;::::;a:b",
        "  ;9.000000:1:: 1627207:1 ;",
        "价格:1:编码:1627207:28341;",
    };
    for (const char *c : cases) {
        const QString text = QString::fromUtf8(c);
        EXPECT_EQ(rewritePriceQty(text), writePriceQty(parsePriceQty(text))) << c;
    }
}
