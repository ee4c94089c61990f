/*
 * Checks how item property text becomes category property ids, typed inputs, food fields and
 * renumbered sales properties through the Props update functions, for a stored category set and
 * for two web name-table variants. name and value build PropName and PropValue rows for a fixed
 * clothing CategorySet, and item makes a minimal row with a category and a propertiesStr. Each
 * test passes such a row through one update call and compares the string columns of the returned
 * ItemChanges. A parameterized suite covers the common text cases; separate tests cover auto-fill
 * off, categories without a set, the book rule, cascades and sales property renumbering.
 */
#include "props/PropUpdate.h"

#include "download/taobao/QtPrint.h"

#include <gtest/gtest.h>

using Props::CategorySet;
using Props::PropName;
using Props::PropValue;

namespace {

constexpr qint64 kCid = 50000671;

// flags is read by membership, so the order of letters does not matter: "keim" sets all four, "e"
// only enum. parentPid and parentVid tie the row to a parent property and value, as 城市 is tied to
// 省份 value 501.
PropName name(const char *n, qint64 pid, const char *flags, qint64 parentPid = 0, qint64 parentVid = 0)
{
    // flags: k key, e enum, i input, m must
    PropName p;
    p.cid = kCid;
    p.prop_name = QString::fromUtf8(n);
    p.pid = pid;
    p.parent_pid = parentPid;
    p.parent_vid = parentVid;
    const QByteArray f(flags);
    p.is_key_prop = f.contains('k');
    p.is_enum_prop = f.contains('e');
    p.is_input_prop = f.contains('i');
    p.must = f.contains('m');
    return p;
}

PropValue value(const char *prop, qint64 pid, qint64 vid, const char *vname, const char *alias = "")
{
    // Fields in aggregate order: cid, value name, alias, property name, pid, a zero, then vid.
    return {kCid, QString::fromUtf8(vname), QString::fromUtf8(alias), QString::fromUtf8(prop), pid, 0, vid};
}

// A small clothing category: brand, a required material, a style with 其它,
// a required season nobody mentions, a typed article number, colours, and a
// two-level cascade (省份 > 城市).
CategorySet clothing(qint64 cid = kCid)
{
    // 材质, 适用季节 and 货号 are required (m); 货号 is input only, so it can only ever be typed.
    QList<PropName> names = {
        name("品牌", 20000, "keim"),   name("材质", 20021, "em"),       name("风格", 20608, "e"),
        name("适用季节", 122216608, "em"), name("货号", 13021751, "im"), name("颜色分类", 1627207, "e"),
        name("省份", 31001, "e"),      name("城市", 31002, "e", 31001, 501),
    };
    QList<PropValue> values = {
        value("品牌", 20000, 3227291, "Nike"),      value("材质", 20021, 105255, "棉"),
        value("材质", 20021, 3323086, "涤纶", "聚酯纤维"), value("风格", 20608, 3267959, "通勤"),
        value("风格", 20608, 20213, "其它", "其它"),  value("适用季节", 122216608, 3267776, "春季"),
        value("适用季节", 122216608, 3267777, "夏季"), value("颜色分类", 1627207, 28320, "白色"),
        value("颜色分类", 1627207, 28341, "黑色"),    value("颜色分类", 1627207, 28326, "红色"),
        value("省份", 31001, 501, "浙江"),          value("城市", 31002, 601, "杭州"),
    };
    // The cid argument rewrites every row, so the same set can stand for another category, as
    // kSaleRemapCid below.
    for (auto &n : names)
        n.cid = cid;
    for (auto &v : values)
        v.cid = cid;
    return CategorySet(cid, names, values);
}

QVariantMap item(const QString &propertiesStr, qint64 cid = kCid)
{
    // Only category and propertiesStr are set; every other column reads as empty.
    return {{QStringLiteral("category"), QString::number(cid)}, {QStringLiteral("propertiesStr"), propertiesStr}};
}

const QString kSeason = QStringLiteral("122216608:3267776;");   // auto-filled: first value of 适用季节
// 货号 is required and input-only, so with auto-fill it is always added as a typed value, paired
// with an entry in User_Input_ID.
const QString kArticle = QStringLiteral("13021751:2147483647;");

} // namespace

// Each row: the item's property text and what the update writes.
struct PropCase {
    // Label printed when a check fails.
    const char *what;
    QString propertiesStr;
    // Expected output columns; an empty QString matches a column left empty or not written.
    QString properties;
    QString inputIds;
    QString inputValues;
    QString food;
};

class PropertyText : public testing::TestWithParam<PropCase> {};

TEST_P(PropertyText, BecomesIdsInputsAndFoodText)
{
    const PropCase &c = GetParam();
    // Default options, so auto-fill is on; that is why kSeason and kArticle end every expected id
    // list.
    const Props::ItemChanges out = Props::updateItemProperties(clothing(), item(c.propertiesStr));
    EXPECT_EQ(out.value(QStringLiteral("properties")).toString(), c.properties) << c.what;
    EXPECT_EQ(out.value(QStringLiteral("User_Input_ID")).toString(), c.inputIds) << c.what;
    EXPECT_EQ(out.value(QStringLiteral("User_Input_Value")).toString(), c.inputValues) << c.what;
    EXPECT_EQ(out.value(QStringLiteral("food_Properties")).toString(), c.food) << c.what;
}

// Names and values are trimmed; an alias (聚酯纤维) matches its value (涤纶); an unlisted brand is
// typed, with the extra pairs 系列 and 规格 appended to its input as name;value; an unknown value of a
// required property takes its first value while an enum falls back to 其它; food text gives days, a
// cleaned licence, split date ranges, and the factory as supplier unless one is named.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyText,
    testing::Values(
        PropCase{"listed brand and material by name",
                 QStringLiteral(" 品牌 = Nike ;材质=棉"),
                 QStringLiteral("20000:3227291;20021:105255;") + kSeason + kArticle,
                 QStringLiteral("13021751"), QStringLiteral("详见描述"), QString()},
        PropCase{"unlisted brand is typed, with series and size; apostrophe kept",
                 QStringLiteral("品牌=Levi's;系列=501;规格=W32;材质=聚酯纤维"),
                 QStringLiteral("20000:2147483647;20021:3323086;") + kSeason + kArticle,
                 QStringLiteral("20000,13021751"), QStringLiteral("Levi's;系列;501;规格;W32,详见描述"), QString()},
        PropCase{"unknown value of a required property takes its first value; enum falls back to 其它",
                 QStringLiteral("材质=真丝;风格=朋克"),
                 QStringLiteral("20021:105255;20608:20213;20000:2147483647;") + kSeason + kArticle,
                 QStringLiteral("20000,13021751"), QStringLiteral("详见描述,详见描述"), QString()},
        PropCase{"shelf life in months, factory doubles as supplier, licence without blanks",
                 QStringLiteral("品牌=Nike;保质期=12个月;厂名=杭州食品厂;生产许可证编号=QS 3301 2401;生产日期=2024年01月05日至2024年02月01日"),
                 QStringLiteral("20000:3227291;20021:105255;") + kSeason + kArticle, QStringLiteral("13021751"),
                 QStringLiteral("详见描述"),
                 QStringLiteral("period:360;factory:杭州食品厂;supplier:杭州食品厂;prd_license_no:QS33012401;"
                                "product_date_start:2024-01-05;product_date_end:2024-02-01;"
                                "stock_date_start:2024-02-01;stock_date_end:2024-02-01;")},
        PropCase{"a named supplier is not repeated from the factory; days stay days",
                 QStringLiteral("品牌=Nike;供货商=甲;厂名=乙;保质期=180天"),
                 QStringLiteral("20000:3227291;20021:105255;") + kSeason + kArticle, QStringLiteral("13021751"),
                 QStringLiteral("详见描述"), QStringLiteral("supplier:甲;factory:乙;period:180;")}));

TEST(PropUpdate, ShelfLifeDays)
{
    // 个月 multiplies by 30 (12个月 → 360, 6 个月 → 180); 天 and bare numbers keep the day count; spaces
    // are trimmed.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("12个月"), QStringLiteral("360")}, {QStringLiteral(" 6 个月"), QStringLiteral("180")},
        {QStringLiteral("半个月"), QStringLiteral("30")},  {QStringLiteral("365天"), QStringLiteral("365")},
        {QStringLiteral(" 90 "), QStringLiteral("90")},
    };
    for (const auto &[in, days] : cases)
        EXPECT_EQ(Props::shelfLifeDays(in), days) << qPrintable(in);
}

TEST(PropUpdate, AutoFillOffLeavesUnmentionedPropertiesOut)
{
    // With auto-fill off only what the text names is written: no season, no article number, so
    // User_Input_ID is empty.
    const auto out = Props::updateItemProperties(clothing(), item(QStringLiteral("材质=棉")), {.autoFill = false});
    EXPECT_EQ(out.value(QStringLiteral("properties")).toString(), QStringLiteral("20021:105255;"));
    EXPECT_EQ(out.value(QStringLiteral("User_Input_ID")).toString(), QString());
}

TEST(PropUpdate, CategoryWithoutPropertySetKeepsTheItemsProperties)
{
    QVariantMap row = item(QStringLiteral("品牌=Nike;材质=棉;商家编码=A-17"));
    row.insert(QStringLiteral("properties"), QStringLiteral("1:2;"));
    const auto out = Props::updateItemProperties(CategorySet(), row);
    // Without a property set the id columns are not written at all, not emptied; 商家编码 still goes
    // to shangjiabianma.
    EXPECT_FALSE(out.contains(QStringLiteral("properties")));
    EXPECT_FALSE(out.contains(QStringLiteral("User_Input_ID")));
    EXPECT_EQ(out.value(QStringLiteral("shangjiabianma")).toString(), QStringLiteral("A-17"));
}

TEST(PropUpdate, BookRuleTypesEveryEntryButSetAndAuthorArea)
{
    const qint64 book = 50002834;
    // Two rows share the name 作者; the second is the key row.
    QList<PropName> names = {name("作者", 2043189, "i"), name("作者", 2043190, "ki"), name("是否是套装", 5001, "e")};
    for (auto &n : names)
        n.cid = book;
    const CategorySet set(book, names, {{book, QStringLiteral("否"), {}, QStringLiteral("是否是套装"), 5001, 0, 77}});
    // 是否是套装 matches its one value (vid 77), while 出版社 is neither in the table nor typed, so it is
    // dropped.
    const auto out = Props::updateItemProperties(
        set, item(QStringLiteral("ISBN编号=9787020002207;作者=曹雪芹;是否是套装=否;出版社=不在表里"), book),
        {.autoFill = false});
    // ISBN编号 is not in the table: its fixed id; 作者 takes the key row.
    EXPECT_EQ(out.value(QStringLiteral("properties")).toString(),
              QStringLiteral("1636953:2147483647;2043190:2147483647;5001:77;"));
    EXPECT_EQ(out.value(QStringLiteral("User_Input_ID")).toString(), QStringLiteral("1636953,2043190"));
    EXPECT_EQ(out.value(QStringLiteral("User_Input_Value")).toString(), QStringLiteral("9787020002207,曹雪芹"));
}

TEST(PropUpdate, CascadeLevelsFollowTheirParents)
{
    QVariantMap row = item(QStringLiteral("材质=棉"));
    // Level 0 is the first name after the first "}],", level 1 the first other name.
    row.insert(QStringLiteral("story"), QStringLiteral("{\"levels\":[\"省份\",\"城市\"],\"list\":[{\"name\":\"杭州\"}],"
                                                       "{\"name\":\"浙江\"},\"content\":[]}"));
    const auto out = Props::updateItemProperties(clothing(), row, {.autoFill = false});
    // 浙江 gives 31001:501, and 杭州 is found under 城市 because its parent value 501 is now set.
    EXPECT_EQ(out.value(QStringLiteral("properties")).toString(), QStringLiteral("20021:105255;31001:501;31002:601;"));

    // A second run over the stored result adds nothing twice.
    QVariantMap again = row;
    again.insert(QStringLiteral("properties"), out.value(QStringLiteral("properties")));
    again.insert(QStringLiteral("User_Input_ID"), QString());
    again.insert(QStringLiteral("User_Input_Value"), QString());
    again.insert(QStringLiteral("food_Properties"), QString());
    // An empty ItemChanges means no column would change, so a repeated update is a no-op.
    EXPECT_TRUE(Props::updateItemProperties(clothing(), again, {.autoFill = false}).isEmpty());
}

TEST(PropUpdate, UnknownColoursTakeUnusedCategoryColoursAndCustomValuesAreRenumbered)
{
    QVariantMap row = item(QString());
    // 111 and 1 are unknown; 28341 (黑色) is known and must not be given twice.
    row.insert(QStringLiteral("SellProperties"), QStringLiteral("1627207:111;1627207:28341;1627207:1;1627207:12;20509:5;"));
    row.insert(QStringLiteral("SellProperties_Name"),
               QStringLiteral("1627207:111:米白;1627207:28341:黑色;1627207:1:灰;1627207:12:浅蓝;20509:5:XL;"));
    row.insert(QStringLiteral("SellProperties_Pic"), QStringLiteral("AB12:2:0:1627207:1|;CD34:2:0:1627207:12|;"));
    row.insert(QStringLiteral("SellProperties_Price_Qty"),
               QStringLiteral("9.000000:5::1627207:1;20509:5;9.000000:6::1627207:12;20509:5;"));
    row.insert(QStringLiteral("input_custom_cpv"), QStringLiteral("1627207:12:浅蓝;20509:5:XL;"));
    // Every sales column is rewritten with the same mapping, pictures and price rows included.
    const auto out = Props::updateItemProperties(clothing(), row, {.autoFill = false});

    // Sorted: "1627207:1" takes 白色 (28320), "1627207:111" skips 黑色 (used) and takes 红色 (28326).
    // Custom values 1627207:12 and 20509:5 become -1001 and -1002; "1627207:12" is never read as "1627207:1".
    EXPECT_EQ(out.value(QStringLiteral("SellProperties")).toString(),
              QStringLiteral("1627207:28326;1627207:28341;1627207:28320;1627207:-1001;20509:-1002;"));
    EXPECT_EQ(out.value(QStringLiteral("SellProperties_Name")).toString(),
              QStringLiteral("1627207:28326:米白;1627207:28341:黑色;1627207:28320:灰;1627207:-1001:浅蓝;20509:-1002:XL;"));
    EXPECT_EQ(out.value(QStringLiteral("SellProperties_Pic")).toString(),
              QStringLiteral("AB12:2:0:1627207:28320|;CD34:2:0:1627207:-1001|;"));
    EXPECT_EQ(out.value(QStringLiteral("SellProperties_Price_Qty")).toString(),
              QStringLiteral("9.000000:5::1627207:28320;20509:-1002;9.000000:6::1627207:-1001;20509:-1002;"));
    EXPECT_EQ(out.value(QStringLiteral("input_custom_cpv")).toString(),
              QStringLiteral("1627207:-1001:浅蓝;20509:-1002:XL;"));
}

TEST(PropUpdate, OldSalesPropertyOfOneCategoryBecomesColour)
{
    QVariantMap row = item(QString(), Props::kSaleRemapCid);
    row.insert(QStringLiteral("SellProperties"), QStringLiteral("1626984:7;11626984:8;"));
    const auto out = Props::updateItemProperties(clothing(Props::kSaleRemapCid), row, {.autoFill = false});
    // The whole id 1626984 becomes 1627207; 11626984, which contains it as a substring, is left as
    // it is.
    EXPECT_EQ(out.value(QStringLiteral("SellProperties")).toString(), QStringLiteral("1627207:7;11626984:8;"));
}

TEST(PropUpdate, ReplaceWholeIdsTouchesNoLongerId)
{
    const QHash<QString, QString> map = {{QStringLiteral("1627207:1"), QStringLiteral("1627207:12")},
                                         {QStringLiteral("1627207:12"), QStringLiteral("1627207:1")}};
    // The map swaps 1 and 12 in one pass: each whole id is replaced once, with no chaining, and
    // ids that merely contain a key, such as 11627207:1 or 1627207:123, are untouched.
    EXPECT_EQ(Props::replaceWholeIds(QStringLiteral("1627207:1;1627207:12;11627207:1;1627207:123;1627207:-1;"), map),
              QStringLiteral("1627207:12;1627207:1;11627207:1;1627207:123;1627207:-1;"));
}

TEST(PropUpdateAlibaba, PropertiesCustomAttributesSkusAndPictures)
{
    // 颜色 is a property of the category; 材质 only of another category; 产地 nowhere.
    const Props::WebNameSet names({{7, 3216, QStringLiteral("颜色"), 0}, {9, 287, QStringLiteral("材质"), 0}});
    // 颜色 has two values, joined with | in the output; 建议零售价 maps to id 8021 without a row; 产地
    // matches nothing and becomes a custom attribute with fid -1.
    QVariantMap row = item(QStringLiteral("颜色=红,蓝;材质=棉;建议零售价=99;产地=义乌;"), 7);
    row.insert(QStringLiteral("SellpropertiesStr"),
               QStringLiteral("[{\"value\":[{\"name\":\"红\",\"imageUrl\":\"https://cbu01.alicdn.com/img/ibank/1.jpg\"},"
                              "{\"name\":\"蓝\"}],\"prop\":\"颜色\"},{\"value\":[{\"name\":\"S\"},{\"name\":\"M\"}],\"prop\":\"尺码\"}]"));
    // Keys are colour&gt;size; a missing canBookCount becomes 9999 on sale, a missing retailPrice
    // takes the discount price, and without any price no price fields are written.
    row.insert(QStringLiteral("SellProperties_Price_Qty"),
               QStringLiteral("{\"红&gt;S\":{\"canBookCount\":5,\"discountPrice\":12.5,\"retailPrice\":20},"
                              "\"红&gt;M\":{\"discountPrice\":13},\"蓝&gt;S\":{\"canBookCount\":1}}"));
    const auto out = Props::updateItemPropertiesAlibaba(names, row);
    // Every quote in the output is doubled, as in CSV text.
    EXPECT_EQ(out.value(QStringLiteral("properties")).toString(),
              QStringLiteral("\"\"3216\"\":\"\"红|蓝\"\",\"\"287\"\":\"\"棉\"\",\"\"8021\"\":\"\"99\"\""));
    EXPECT_EQ(out.value(QStringLiteral("User_Input_ID")).toString(),
              QStringLiteral("{\"\"fid\"\":\"\"-1\"\",\"\"name\"\":\"\"产地\"\",\"\"values\"\":[\"\"义乌\"\"]}"));
    const QString q = QStringLiteral("\"\"");
    auto sku = [&](const QString &size, const QString &colour, const QString &tail) {
        return QStringLiteral("{") + q + QStringLiteral("specAttributes") + q + QStringLiteral(":{") + q + QStringLiteral("尺码") + q
            + u':' + q + size + q + u',' + q + QStringLiteral("3216") + q + u':' + q + colour + q + u'}' + tail + u'}';
    };
    const QString price = q + QStringLiteral("price") + q, amount = q + QStringLiteral("amountOnSale") + q,
                  retail = q + QStringLiteral("retailPrice") + q;
    // SKUs run colour-major: all sizes of 红, then all sizes of 蓝.
    EXPECT_EQ(out.value(QStringLiteral("SellProperties")).toString(),
              QStringList({sku(QStringLiteral("S"), QStringLiteral("红"), u',' + price + QStringLiteral(":12.5,") + amount
                                   + QStringLiteral(":5,") + retail + QStringLiteral(":20")),
                           sku(QStringLiteral("M"), QStringLiteral("红"), u',' + price + QStringLiteral(":13,") + amount
                                   + QStringLiteral(":9999,") + retail + QStringLiteral(":13")),
                           sku(QStringLiteral("S"), QStringLiteral("蓝"), u',' + amount + QStringLiteral(":1")),
                           sku(QStringLiteral("M"), QStringLiteral("蓝"), u',' + amount + QStringLiteral(":9999"))})
                  .join(u','));
    // Only 红 has a picture, and it keeps just the path after the host.
    EXPECT_EQ(out.value(QStringLiteral("SellProperties_Pic")).toString(),
              q + QStringLiteral("3216") + q + QStringLiteral(":[{") + q + QStringLiteral("红") + q + u':' + q
                  + QStringLiteral("img/ibank/1.jpg") + q + QStringLiteral("}]"));
}

TEST(PropUpdateAlibaba, ChildPropertyTakesTheRowWhoseParentValueIsListed)
{
    const Props::WebNameSet names({{7, 10, QStringLiteral("型号"), 55}, {7, 11, QStringLiteral("型号"), 66},
                                   {7, 12, QStringLiteral("品牌"), 0}});
    EXPECT_EQ(names.pidFor(7, QStringLiteral("品牌"), QString()), 12);
    // Of two 型号 rows the one whose parent value, 66, appears in the properties text wins.
    EXPECT_EQ(names.pidFor(7, QStringLiteral("型号"), QStringLiteral("12:66;")), 11);
    // An unknown category falls back to any category's row of that name, then to a fixed table,
    // and otherwise returns 0.
    EXPECT_EQ(names.pidFor(8, QStringLiteral("品牌"), QString()), 12);            // any category's row
    EXPECT_EQ(names.pidFor(8, QStringLiteral("出版社"), QString()), 2043191);      // the fixed table
    EXPECT_EQ(names.pidFor(8, QStringLiteral("产地"), QString()), 0);
}

TEST(PropUpdateTaobaoWeb, PublishPageRowsGiveIdsAndTypedValues)
{
    using Props::WebName;
    using Props::WebValueRow;
    const Props::WebNameSet names({WebName{kCid, 20000, QStringLiteral("品牌"), 0},
                                   WebName{kCid, 20021, QStringLiteral("材质"), 0},
                                   // 尺码 opened by two values of 品牌: the one whose value is listed counts.
                                   WebName{kCid, 30001, QStringLiteral("尺码"), 111},
                                   WebName{kCid, 30002, QStringLiteral("尺码"), 222},
                                   WebName{7, 40000, QStringLiteral("风格"), 0}});
    const Props::WebValueSet values({WebValueRow{kCid, 20000, 222, QStringLiteral("Nike")},
                                     WebValueRow{kCid, 30002, 5, QStringLiteral("XL")},
                                     WebValueRow{kCid, 20021, 28, QStringLiteral("羊毛混纺面料特别长的名字")},
                                     WebValueRow{7, 40000, 9, QStringLiteral("简约")}});
    const struct {
        const char *propertiesStr;
        // Expected properties, User_Input_ID and User_Input_Value, each as UTF-8 text.
        const char *properties, *ids, *inputs;
    } cases[] = {
        {"品牌=Nike;尺码=XL", "20000:222;30002:5;", "", ""},
        // "..." stands for the rest of a long name; another category's name and value count too.
        {"材质=羊毛混纺面料...;风格=简约", "20021:28;40000:9;", "", ""},
        // Not listed: typed, once, by the last entry of that name; 系列 and 型号 are left out.
        {"品牌=优衣库;颜色=红;系列=S1;型号=M2;货号=A1;货号=A2", "20000:2147483647;1632501:2147483647;", "20000,1632501",
         "优衣库,A2"},
        // A listed value keeps a later typed one of the same property out.
        {"品牌=Nike;品牌=优衣库", "20000:222;", "", ""},
    };
    // Each case runs alone on a fresh row with only category and propertiesStr set.
    for (const auto &c : cases) {
        const QVariantMap row{{QStringLiteral("category"), QString::number(kCid)},
                              {QStringLiteral("propertiesStr"), QString::fromUtf8(c.propertiesStr)}};
        const Props::ItemChanges out = Props::updateItemPropertiesTaobaoWeb(names, values, row);
        EXPECT_EQ(out.value(QStringLiteral("properties")).toString(), QString::fromUtf8(c.properties)) << c.propertiesStr;
        EXPECT_EQ(out.value(QStringLiteral("User_Input_ID")).toString(), QString::fromUtf8(c.ids)) << c.propertiesStr;
        EXPECT_EQ(out.value(QStringLiteral("User_Input_Value")).toString(), QString::fromUtf8(c.inputs)) << c.propertiesStr;
    }
}
