// The package line: value rules, options, skuProps and picture references,
// the save-encoding pass and the file bytes. Rows are built in memory here;
// TestExportCSV2015 covers the same through the database and the files.
#include "app/AppPath.h"
#include "export/ItemRow.h"
#include "export/PackageFile.h"
#include "export/TaobaoPackage.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace Export;

namespace {

// Positions of fields in the tab-split item line; for example, kPicture 28 is the 29th field.
constexpr int kTitle = 0, kDescription = 20, kCateProps = 21, kPicture = 28, kSkuProps = 30, kInputPids = 31,
              kInputValues = 32, kOuterId = 33, kPropAlias = 34, kFood = 43, kSellPromise = 51, kWireless = 53,
              kNewPrepay = 56;

ItemRow row(const QVariantMap &values)
{
    ItemRow r;
    for (auto it = values.begin(); it != values.end(); ++it)
        r.set(it.key(), it.value());
    return r;
}

// Splitting on tab assumes that no field in these rows contains a tab.
QStringList fields(TaobaoPackage &pkg, const ItemRow &r) { return pkg.itemLine(r).text.split(u'\t'); }

class PackageLine : public ::testing::Test
{
protected:
    // Each test gets its own temporary application path, and picture sources resolve under it.
    void SetUp() override { App::setAppPath(m_dir.path()); }
    QString pictureDir() const { return m_dir.path() + QStringLiteral("/out/TB1/"); }
    // Builds a package for shop "S1" with the given options and flags. Its pictures go to out/TB1/
    // under the temporary folder.
    TaobaoPackage package(const PackageOptions &o = {}, bool imported = false, bool picSep = false)
    {
        return TaobaoPackage({QStringLiteral("S1"), picSep, imported}, o, pictureDir());
    }
    QTemporaryDir m_dir;
};

} // namespace

// Rule::Q quotes the value and doubles every inner quote. A value that trims to TRUE or FALSE, in
// any case, becomes a bare 1 or 0. "truer" is quoted like any other text.
TEST(PackageRules, QuotedText)
{
    const struct {
        const char *in, *out;
    } cases[] = {
        {"", "\"\""},
        {"   ", "\"   \""},
        {"true", "1"},
        {" FaLsE ", "0"},
        {"truer", "\"truer\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"\"x\"", "\"\"\"\"\"x\"\"\""},
        {"宝贝", "\"宝贝\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Rule::Q(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(PackageRules, QuotedTextOfRandomValuesIsItsPlainDefinition)
{
    // Rule Q as the format states it, on values long and short enough for
    // every path of the writer: quotes doubled, the value between quotes,
    // then (descriptions) every CR, LF and tab left out.
    const auto reference = [](const QString &value, bool flatten) {
        // Trimming is used only for the TRUE/FALSE test; the quoted output keeps the spaces.
        const QString t = value.trimmed();
        if (t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("1");
        if (t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("0");
        QString out = u'"' + QString(value).replace(u'"', QLatin1String("\"\"")) + u'"';
        // QFlat removes CR, LF and tab after quoting, so no description can break the line or
        // shift later fields.
        if (flatten)
            out.remove(u'\r').remove(u'\n').remove(u'\t');
        return out;
    };
    const QString pieces[] = {"\"", "\r\n", "\t", "\n", " ", "宝贝", "abcdefghijklmno", "\"\"", "<img src=\"x.jpg\">"};
    QRandomGenerator rng(11);
    for (int round = 0; round < 3000; ++round) {
        QString value;
        const int n = rng.bounded(30);
        for (int i = 0; i < n; ++i)
            value += pieces[rng.bounded(int(std::size(pieces)))];
        ASSERT_EQ(Rule::Q(value), reference(value, false)) << value.toStdString();
        ASSERT_EQ(Rule::QFlat(value), reference(value, true)) << value.toStdString();
    }
}

// Rule::Id gives the trimmed whole number, or the default for empty text, non-numbers, "1.5" and a
// value too big for int. N2 prints two decimals; for example, 1234567.125 gives "1234567.13".
TEST(PackageRules, WholeNumberWithDefault)
{
    const struct {
        const char *in;
        int def;
        const char *out;
    } cases[] = {
        {"", 179, "179"}, {"abc", 179, "179"}, {"12", 179, "12"}, {"-3", 0, "-3"},
        {"1.5", 252, "252"}, {"99999999999", 1, "1"}, {" 7 ", 0, "7"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Rule::Id(QString::fromUtf8(c.in), c.def), QString::fromUtf8(c.out)) << c.in;
    EXPECT_EQ(Rule::N2(9.5), QStringLiteral("9.50"));
    EXPECT_EQ(Rule::N2(1234567.125), QStringLiteral("1234567.13"));
    EXPECT_EQ(Rule::N2(0), QStringLiteral("0.00"));
}

TEST(PackageRules, HeaderHasVersionAndSixtyThreeColumnsInBothLanguages)
{
    // Three lines joined by LF, with no break after the last line.
    const QStringList lines = TaobaoPackage::headerText().split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("version 1.00"));
    EXPECT_EQ(lines[1].split(u'\t').size(), 63);
    EXPECT_EQ(lines[2].split(u'\t').size(), 63);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("title\tcid\tseller_cids\t")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\tadd_qualification\to2o_bind_service")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("宝贝名称\t宝贝类目\t")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("\tsku 条形码\t7天退货\t")));
}

// Each SKU entry is written as price:quantity::properties;. The item price goes through N2 (9.50)
// and the quantity is 100. A non-empty stored price list replaces the generated one. If
// SellProperties is empty, the field stays empty even when a price list is stored.
TEST_F(PackageLine, SkuPropsFromSalesPropertiesOrThePriceList)
{
    const struct {
        const char *sellProperties, *priceQty, *expected;
    } cases[] = {
        // two colours x two sizes, colour-major
        {"1627207:28341;1627207:28320;20509:28314;20509:28315;", "",
         "\"9.50:100::1627207:28341;20509:28314;9.50:100::1627207:28341;20509:28315;"
         "9.50:100::1627207:28320;20509:28314;9.50:100::1627207:28320;20509:28315;\""},
        // colours only: one SKU each
        {"1627207:28341;1627207:28320;", "", "\"9.50:100::1627207:28341;9.50:100::1627207:28320;\""},
        // sizes only: one SKU each as well
        {"20509:28314;20509:28315", "", "\"9.50:100::20509:28314;9.50:100::20509:28315;\""},
        // the stored price list wins; ";;" collapses and blank entries go
        {"1627207:28341;20549:28383;", "99.000000:100::1627207:28341;20549:28383;;12.000000:5::1627207:28341;;",
         "\"99.000000:100::1627207:28341;20549:28383;12.000000:5::1627207:28341;\""},
        {"", "99.000000:100::1627207:28341;", "\"\""},
    };
    // One package serves all cases, so no case may depend on state left by an earlier one.
    TaobaoPackage pkg = package();
    for (const auto &c : cases) {
        const QStringList f = fields(pkg, row({{"price", 9.5},
                                               {"SellProperties", QString::fromUtf8(c.sellProperties)},
                                               {"SellProperties_Price_Qty", QString::fromUtf8(c.priceQty)}}));
        EXPECT_EQ(f[kSkuProps], QString::fromUtf8(c.expected)) << c.sellProperties << " | " << c.priceQty;
    }
}

TEST_F(PackageLine, OptionsSwitchTheirColumnsToEmptyFields)
{
    // The quote in SellProperties_Name shows up as a space in the alias field ("红 色").
    const ItemRow r = row({{"description", "<p>desc</p>"},
                           {"properties", "20000:123;"},
                           {"SellProperties", "1627207:28341;"},
                           {"SellProperties_Name", "1627207:28341:红\"色;"},
                           {"User_Input_ID", "20000"},
                           {"User_Input_Value", "自有品牌"},
                           {"food_Properties", "f1"},
                           {"WirelessDesc", "  <img>a.jpg</img> "},
                           {"price", 3}});
    using Change = std::function<void(PackageOptions &)>;
    const struct {
        const char *name;
        Change change;
        int column;
        const char *expected;
    } cases[] = {
        {"desc on", [](PackageOptions &) {}, kDescription, "\"<p>desc</p>\""},
        {"desc off", [](PackageOptions &o) { o.addDesc = false; }, kDescription, "\"\""},
        {"props with sku", [](PackageOptions &) {}, kCateProps, "\"20000:123;1627207:28341;\""},
        {"props without sku", [](PackageOptions &o) { o.sellPro = false; }, kCateProps, "\"20000:123;\""},
        {"props off", [](PackageOptions &o) { o.properties = false; }, kCateProps, "\"\""},
        {"sku off", [](PackageOptions &o) { o.sellPro = false; }, kSkuProps, "\"\""},
        {"alias", [](PackageOptions &) {}, kPropAlias, "\"1627207:28341:红 色;\""},
        {"alias needs sku", [](PackageOptions &o) { o.sellPro = false; }, kPropAlias, "\"\""},
        {"alias off", [](PackageOptions &o) { o.customSkuName = false; }, kPropAlias, "\"\""},
        {"input ids", [](PackageOptions &) {}, kInputPids, "\"20000\""},
        {"input values", [](PackageOptions &) {}, kInputValues, "\"自有品牌\""},
        {"input off", [](PackageOptions &o) { o.fillPro = false; }, kInputValues, "\"\""},
        {"food", [](PackageOptions &) {}, kFood, "\"f1\""},
        {"food off", [](PackageOptions &o) { o.foodProperties = false; }, kFood, "\"\""},
        {"wireless off by default", [](PackageOptions &) {}, kWireless, "\"\""},
        {"wireless", [](PackageOptions &o) { o.wapDesc = true; }, kWireless,
         "\"<wapDesc><img>a.jpg</img></wapDesc>\""},
        {"promise", [](PackageOptions &o) { o.sellPromise = true; }, kSellPromise, "1"},
        {"no promise", [](PackageOptions &) {}, kSellPromise, "0"},
        {"seven days", [](PackageOptions &) {}, kNewPrepay, "1"},
        {"no seven days", [](PackageOptions &o) { o.newPrepay = false; }, kNewPrepay, "0"},
    };
    for (const auto &c : cases) {
        PackageOptions o;
        c.change(o);
        TaobaoPackage pkg = package(o);
        EXPECT_EQ(fields(pkg, r)[c.column], QString::fromUtf8(c.expected)) << c.name;
    }
}

// Both input columns are left empty when a value contains a quote, not only the value column.
TEST_F(PackageLine, InputValuesWithAQuoteAreLeftOut)
{
    TaobaoPackage pkg = package();
    const QStringList f = fields(pkg, row({{"User_Input_ID", "1"}, {"User_Input_Value", "a\"b"}}));
    EXPECT_EQ(f[kInputPids], QStringLiteral("\"\""));
    EXPECT_EQ(f[kInputValues], QStringLiteral("\"\""));
}

// A merchant code that is blank after trimming falls back to the item id.
TEST_F(PackageLine, OuterIdFallsBackToTheItemId)
{
    TaobaoPackage pkg = package();
    EXPECT_EQ(fields(pkg, row({{"ItemID", "5551"}, {"shangjiabianma", "  "}}))[kOuterId], QStringLiteral("\"5551\""));
    EXPECT_EQ(fields(pkg, row({{"ItemID", "5551"}, {"shangjiabianma", "MC"}}))[kOuterId], QStringLiteral("\"MC\""));
}

// Each stored list picture gets a new 32-hex name. Its index is its position in PicList, empty
// entries included, so 77_2.jpg is index 2. A skupic entry keeps its name. Sources come from
// data/S1/, plus the item folder when picSep is set.
TEST_F(PackageLine, PicturesGetNewNamesAndComeFromTheShopLayout)
{
    for (const bool picSep : {false, true}) {
        TaobaoPackage pkg = package({}, false, picSep);
        const TaobaoPackage::Line line = pkg.itemLine(row({{"ItemID", "77"},
                                                           {"PicList", "77_0.jpg;;77_2.jpg;"},
                                                           {"SellProperties_Pic", "skupic:2:0:1627207:28341|;"}}));
        const QString field = line.text.split(u'\t')[kPicture];
        static const QRegularExpression re(QStringLiteral(
            "^\"([0-9a-f]{32}):1:0:\\|;([0-9a-f]{32}):1:2:\\|;skupic:2:0:1627207:28341\\|;\"$"));
        const auto m = re.match(field);
        ASSERT_TRUE(m.hasMatch()) << field.toStdString();
        // Two pictures of one item must not share a generated name.
        EXPECT_NE(m.captured(1), m.captured(2));
        const QString shopDir = App::AppPath() + QStringLiteral("data/S1/") + (picSep ? QStringLiteral("77/") : QString());
        ASSERT_EQ(line.pictures.size(), 3);
        EXPECT_EQ(line.pictures[0].source, shopDir + QStringLiteral("77_0.jpg"));
        EXPECT_EQ(line.pictures[0].target, pictureDir() + m.captured(1) + QStringLiteral(".tbi"));
        EXPECT_EQ(line.pictures[1].source, shopDir + QStringLiteral("77_2.jpg"));
        EXPECT_EQ(line.pictures[2].source, shopDir + QStringLiteral("skupic.jpg"));
        EXPECT_EQ(line.pictures[2].target, pictureDir() + QStringLiteral("skupic.tbi"));
        EXPECT_TRUE(line.refused.isEmpty());
    }
}

TEST_F(PackageLine, PerItemFolderIsTheOneThePicturesWereStoredIn)
{
    // A very long id is whole in the row; its folder and files carry the shortened form.
    const QString longId(300, u'7');
    // The folder name is taken from the LocalPic path, not derived from the item id.
    const QString folder = QString(40, u'7') + QStringLiteral("_3f2a9c");
    TaobaoPackage pkg = package({}, false, true);
    const TaobaoPackage::Line line = pkg.itemLine(row({{"ItemID", longId},
                                                       {"LocalPic", "data\\S1\\" + folder + "\\" + folder + ".jpg"},
                                                       {"PicList", folder + "_1.jpg;"}}));
    ASSERT_EQ(line.pictures.size(), 1);
    EXPECT_EQ(line.pictures[0].source, App::AppPath() + "data/S1/" + folder + "/" + folder + "_1.jpg");
}

// Without a PicList, LocalPic becomes the single picture at index 0, written without the "|" that
// list entries carry.
TEST_F(PackageLine, LocalPictureWhenThereIsNoPictureList)
{
    TaobaoPackage pkg = package();
    const TaobaoPackage::Line line = pkg.itemLine(row({{"LocalPic", "data\\S1\\main.jpg"}}));
    const QString field = line.text.split(u'\t')[kPicture];
    static const QRegularExpression re(QStringLiteral("^\"([0-9a-f]{32}):1:0:;\"$"));
    const auto m = re.match(field);
    ASSERT_TRUE(m.hasMatch()) << field.toStdString();
    ASSERT_EQ(line.pictures.size(), 1);
    EXPECT_EQ(line.pictures[0].source, App::AppPath() + QStringLiteral("data/S1/main.jpg"));
    EXPECT_EQ(line.pictures[0].target, pictureDir() + m.captured(1) + QStringLiteral(".tbi"));

    // No picture at all: nothing to refer to.
    EXPECT_EQ(pkg.itemLine(row({})).text.split(u'\t')[kPicture], QStringLiteral("\"\""));
}

// Any stored name reaching outside the data folder with ".." is not copied. It is listed in
// refused in the order met: list entries first, then SKU pictures, then LocalPic.
TEST_F(PackageLine, StoredNamesThatLeaveTheDataFolderAreRefused)
{
    TaobaoPackage pkg = package();
    const TaobaoPackage::Line line = pkg.itemLine(row({{"PicList", "ok.jpg;..\\..\\..\\etc\\passwd;../../qzData.dat;"},
                                                       {"SellProperties_Pic", "../evil:2:0:1627207:1|;"}}));
    ASSERT_EQ(line.pictures.size(), 1);
    EXPECT_TRUE(line.pictures[0].source.endsWith(QStringLiteral("/data/S1/ok.jpg")));
    EXPECT_EQ(line.refused, (QStringList{QStringLiteral("..\\..\\..\\etc\\passwd"), QStringLiteral("../../qzData.dat"),
                                         QStringLiteral("../evil")}));
    // The field itself is still written as stored.
    EXPECT_TRUE(line.text.split(u'\t')[kPicture].contains(QStringLiteral("../evil:2:0:1627207:1|;")));

    const TaobaoPackage::Line local = pkg.itemLine(row({{"LocalPic", "..\\outside.jpg"}}));
    EXPECT_TRUE(local.pictures.isEmpty());
    EXPECT_EQ(local.refused, QStringList{QStringLiteral("..\\outside.jpg")});
}

// For an imported shop, the category properties are written unquoted, and the price list is used
// even with empty SellProperties. PicList is copied as stored, with no pictures to copy. An
// existing wapDesc element is only trimmed, not wrapped again.
TEST_F(PackageLine, ImportedShopIsWrittenBackAsRead)
{
    PackageOptions o;
    o.wapDesc = true;
    TaobaoPackage pkg = package(o, true);
    const TaobaoPackage::Line line = pkg.itemLine(row({{"properties", "20000:1;"},
                                                       {"SellProperties", ""},
                                                       {"SellProperties_Price_Qty", "5.00:3::1627207:1;;"},
                                                       {"PicList", "abc:1:0:|;def:1:1:|;"},
                                                       {"WirelessDesc", " <wapDesc>x</wapDesc> "}}));
    const QStringList f = line.text.split(u'\t');
    EXPECT_EQ(f[kCateProps], QStringLiteral("20000:1;"));
    EXPECT_EQ(f[kSkuProps], QStringLiteral("\"5.00:3::1627207:1;\""));
    EXPECT_EQ(f[kPicture], QStringLiteral("\"abc:1:0:|;def:1:1:|;\""));
    EXPECT_EQ(f[kWireless], QStringLiteral("\"<wapDesc>x</wapDesc>\""));
    EXPECT_TRUE(line.pictures.isEmpty());
}

TEST(PackageBytes, Utf16WithBomAndCrLfAfterEveryLine)
{
    // LF, CRLF and a lone CR each become CRLF, and the last line gets one too. "a\tb\nc\r\nd\re"
    // therefore ends in four CRLF pairs. Empty text gives only the FF FE mark.
    const QByteArray bytes = packageBytes(QStringLiteral("a\tb\nc\r\nd\re"), SaveEncoding::Ansi);
    const QByteArray expected = QByteArray::fromHex("fffe"
                                                    "6100" "0900" "6200" "0d000a00"
                                                    "6300" "0d000a00"
                                                    "6400" "0d000a00"
                                                    "6500" "0d000a00");
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    EXPECT_EQ(packageBytes(QStringLiteral("x\n"), SaveEncoding::Ansi).toHex(), QByteArray("fffe78000d000a00"));
    EXPECT_EQ(packageBytes(QStringLiteral("x\ny\nz"), SaveEncoding::Unicode).toHex(),
              QByteArray("fffe78000d000a0079000d000a007a000d000a00"));
    EXPECT_EQ(packageBytes(QString(), SaveEncoding::Ansi).toHex(), QByteArray("fffe"));
}

// The expected bytes are rebuilt from passThroughEncoding. Every break is reduced to LF, one is
// added at the end if missing, then each LF is widened to CRLF.
TEST(PackageBytes, ManyLinesGiveTheirJoinedTextWithEveryBreakAsCrLf)
{
    // Lone breaks take more room than the characters they replace; runs of
    // ASCII, Chinese, dropped and substituted characters in between.
    const QStringList lines{QStringLiteral("\n\n\n\n\n\n\n\nabcdefghijklmnopqrstuvwxyz0123456789"),
                            QStringLiteral("宝贝\r\r\r\n\u00ad\n한글\tx"),
                            QString(),
                            QStringLiteral("\r"),
                            QString(300, u'\n') + QString(500, u'a') + QStringLiteral("€\r\n")};
    for (const SaveEncoding enc : {SaveEncoding::Ansi, SaveEncoding::Big5, SaveEncoding::Unicode}) {
        QString text = passThroughEncoding(lines.join(u'\n'), enc);
        // CRLF is replaced first, so it counts as one break and not two.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        if (!text.isEmpty() && !text.endsWith(u'\n'))
            text += u'\n';
        text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        QByteArray want("\xff\xfe");
        for (const QChar c : text)
            want += char(c.unicode() & 0xff), want += char(c.unicode() >> 8);
        EXPECT_EQ(packageBytes(lines, enc).toHex(), want.toHex()) << int(enc);
    }
}

TEST(PackageBytes, CharactersOutsideTheSaveEncodingBecomeTheSubstitute)
{
    const struct {
        SaveEncoding enc;
        const char *in, *out;
    } cases[] = {
        {SaveEncoding::Ansi, "宝贝 한글 €", "宝贝 ?? €"},
        {SaveEncoding::Ansi, "dash\u2014ok", "dash\u2014ok"},
        {SaveEncoding::Big5, "寶貝宝", "寶貝?"},
        {SaveEncoding::Unicode, "한글", "한글"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(passThroughEncoding(QString::fromUtf8(c.in), c.enc), QString::fromUtf8(c.out)) << c.in;
}

TEST(PackageBytes, ThePassGivesWhatTheCodecGivesForEveryCharacter)
{
    // Every BMP character, lone surrogates, and a few characters beyond the BMP.
    QString all;
    // Every BMP code unit from 1 up is appended on its own.
    for (char32_t c = 1; c < 0x10000; ++c)
        all += QChar(char16_t(c));
    all += QString::fromUcs4(U"\U0001F600x\U00020000");
    for (const auto &[enc, codec] : {std::pair{SaveEncoding::Ansi, "GBK"}, std::pair{SaveEncoding::Big5, "Big5"}}) {
        QStringEncoder encoder(codec);
        QStringDecoder decoder(codec);
        // The expected text is a plain encode-then-decode through the named codec.
        const QString direct = decoder.decode(encoder.encode(all));
        EXPECT_EQ(passThroughEncoding(all, enc), direct) << codec;
    }
}

// boolean() finds the column in any letter case. "True", "1", "-1", "0.5" and 0.5 read as true.
// "False", "0", "yes", a null value and a missing column read as false.
TEST(ItemRowValues, YesNoColumnsReadAsTheDatabaseLayerReadsThem)
{
    const struct {
        QVariant stored;
        bool expected;
    } cases[] = {
        {QStringLiteral("True"), true}, {QStringLiteral("False"), false}, {QStringLiteral("1"), true},
        {QStringLiteral("0"), false},   {QStringLiteral("-1"), true},     {QStringLiteral("0.5"), true},
        {QStringLiteral("yes"), false}, {0.5, true},                      {QVariant(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        EXPECT_EQ(row({{"haveInvoice", c.stored}}).boolean("HAVEINVOICE"), c.expected);
    }
    EXPECT_FALSE(ItemRow().boolean("haveInvoice"));
}

TEST(ItemRowValues, RowsSharingTheirColumnsKeepTheirOwnValues)
{
    auto columns = std::make_shared<ItemColumns>();
    columns->add(QStringLiteral("Title"));
    columns->add(QStringLiteral("price"));
    const ItemRow first(columns, {QStringLiteral("one"), 1.5});
    ItemRow second(columns, {QStringLiteral("two")});
    second.set(QStringLiteral("ItemID"), QStringLiteral("77"));
    second.set(QStringLiteral("TITLE"), QStringLiteral("changed"));

    EXPECT_EQ(first.text("title"), QStringLiteral("one"));
    EXPECT_EQ(first.real("PRICE"), 1.5);
    EXPECT_EQ(first.text("ItemID"), QString());
    EXPECT_EQ(second.text("title"), QStringLiteral("changed"));
    EXPECT_EQ(second.real("price"), 0.0);
    EXPECT_EQ(second.text("itemid"), QStringLiteral("77"));
    // ItemRow keeps its values apart from the shared ItemColumns. Setting a name the shared
    // columns lack ("ItemID") on the second row leaves the count at 2, and the first row still
    // reads it as empty. Setting "TITLE" changes only the second row's title. A row built with
    // fewer values than there are columns reads the missing one as 0.0.
    EXPECT_EQ(columns->count(), 2);
}
