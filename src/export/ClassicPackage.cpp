/*
 * Builds the tab-separated item lines and header texts of two package layouts from an ItemRow:
 * ClassicPackage's 63-column line and AlibabaPackage's 25-column line. Each itemLine collects its
 * fields in column order into a QStringList. It asks its pictureField for the picture column,
 * which passes every picture entry to PackagePictures::add together with the Line's pictures and
 * refused lists, and then joins the fields with tabs. The shop's imported flag switches the
 * picture column and several text fields to pass the stored text through with little or no
 * rewriting. alibabaLoginId reads the Alibaba header's login id from the configuration.
 */
#include "export/ClassicPackage.h"

#include "app/AppPath.h"
#include "app/Config.h"
#include "app/IniFile.h"
#include "app/SkuText.h"
#include "export/ItemRow.h"
#include "export/PackageColumns.h"
#include "web/TextUtils.h"

#include <QFileInfo>

namespace Export {

using namespace Rule;

namespace {

// quoted only adds the surrounding quotes. Callers that double or blank inner quotes do so before
// calling it.
const QChar kQuote = u'"';
QString quoted(const QString &s) { return kQuote + s + kQuote; }

// An imported shop's picture list names files of its package's picture
// folder: "name:1:0:|;name2:1:1:|;". The names, in order.
QStringList packagePictureNames(const QString &picList)
{
    QStringList names;
    // For "name:1:0:|;name2:1:1:|;" the split gives "name:1:0:|", "name2:1:1:|" and a trailing "".
    // The first ':' section of each is trimmed, and the empty one is dropped, giving {"name",
    // "name2"}.
    for (const QString &entry : picList.split(u';')) {
        const QString name = Web::Trim(entry.section(u':', 0, 0));
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

} // namespace

// ---------------------------------------------------------------- classic

ClassicPackage::ClassicPackage(const PackageShop &shop, const PackageOptions &options, const QString &pictureDir)
    : m_shop(shop), m_options(options), m_pictures(shop, pictureDir)
{
}

// Unlike itemLine's lines, no tab follows the last name.
QString ClassicPackage::headerText() { return classicHeader().join(u'\t'); }

// There are three cases. An imported shop's text is passed through, with its flags rewritten. A
// non-imported PicList goes through PackagePictures::listField with flag '0'. Otherwise the single
// LocalPic file is renamed, registered with ".tbi" and written as "name:0:0:;". A blank LocalPic
// gives E().
QString ClassicPackage::pictureField(const ItemRow &row, Line &line)
{
    const QString picList = row.text("PicList");
    const QString localPic = row.text("LocalPic");
    if (m_shop.imported) {
        if (picList.isEmpty())
            return quoted(localPic);
        QString field = picList;
        // Only positions 0 to 4 are rewritten, so "a:1:0:|;b:2:1:|;" becomes "a:0:0:|;b:0:1:|;",
        // while an entry at position 5 or later keeps its flag.
        for (int n = 0; n <= 4; ++n) {
            const QString to = QStringLiteral(":0:%1:").arg(n);
            field.replace(QStringLiteral(":1:%1:").arg(n), to);
            field.replace(QStringLiteral(":2:%1:").arg(n), to);
        }
        return quoted(field);
    }
    if (!picList.isEmpty())
        return kQuote + m_pictures.listField(row, picList, u'0', line.pictures, line.refused) + kQuote;
    if (Web::IsBlank(localPic))
        return E();
    // The new name is derived from the picture folder plus the local file's bare name, with native
    // separators converted first so that fileName() finds the last part.
    const QString name = PackagePictures::newName(m_pictures.pictureDir() + QFileInfo(App::nativeSeparators(localPic)).fileName());
    m_pictures.add(line.pictures, line.refused, m_pictures.local(localPic), localPic, name, QStringLiteral(".tbi"));
    return quoted(name + QStringLiteral(":0:0:;"));
}

ClassicPackage::Line ClassicPackage::itemLine(const ItemRow &row)
{
    // These are shorthands that read a column as raw text, or format it through Q,
    // QString::number, N2 or B. Each one appends exactly one field.
    const auto txt = [&row](const char *c) { return row.text(c); };
    const auto q = [&](const char *c) { return Q(txt(c)); };
    const auto i = [&row](const char *c) { return QString::number(row.integer(c)); };
    const auto n2 = [&row](const char *c) { return N2(row.real(c)); };
    const auto b = [&row](const char *c) { return B(row.boolean(c)); };
    const bool imported = m_shop.imported;

    Line line;
    QStringList f;
    // The Q_ASSERT below checks that there are exactly ColumnCount fields. Any field added or
    // removed must keep the count and the order of classicHeader.
    f.reserve(ColumnCount);
    f << q("title") << i("category") << i("shopCategoryId") << i("stuffStatus") << q("prov") << q("City")
      << q("auctionType") << n2("price") << n2("increment") << i("quantity") << i("Duration") << i("shippingOption")
      << n2("OrdinaryPostFee") << n2("EmsPostFee") << n2("FastPostFee");
    const qint64 payment = row.integer("paymentOption");
    // A zero paymentOption becomes an empty field. The second value is a column that is always
    // left empty.
    f << (payment != 0 ? QString::number(payment) : QString()) << QString();
    f << b("haveInvoice") << b("haveGuarantee") << b("autoRepost") << i("approveStatus") << b("shopWindow")
      << q("startDate") << q("story");
    f << (m_options.addDesc ? QFlat(txt("description")) : E());
    f << E();
    // With sellPro on, SellProperties is appended directly to properties before quoting. Without
    // the properties option, both are left out.
    if (m_options.properties)
        f << Q(txt("properties") + (m_options.sellPro ? txt("SellProperties") : QString()));
    else
        f << E();
    f << n2("bulkPrice") << i("bulkSaleQuantity") << i("postageID") << i("options") << q("lastModified")
      << QStringLiteral("200") << q("picture_status") << txt("auction_point");
    // The call sits in column order. It fills line.pictures and line.refused as a side effect.
    f << pictureField(row, line);

    // 37 销售属性组合
    if (!m_options.sellPro)
        f << E();
    else if (imported)
        f << quoted(txt("SellProperties"));
    else if (txt("SellProperties").isEmpty())
        f << E();
    else
        f << quoted(skuList(row));

    const QString inputValue = txt("User_Input_Value");
    // If the value holds a quote, both the ID and value fields are written empty. This keeps the
    // column count at 63.
    if (m_options.fillPro && !inputValue.contains(kQuote))
        f << quoted(txt("User_Input_ID")) << quoted(inputValue);
    else
        f << E() << E();
    // A lone quote in these would run the field into the next line of the
    // file: quotes are doubled (code) or blanked (names) as the Taobao package does.
    f << quoted(txt("shangjiabianma").replace(kQuote, QStringLiteral("\"\"")));
    f << (m_options.sellPro && m_options.customSkuName ? quoted(txt("SellProperties_Name").replace(kQuote, u' ')) : E());
    f << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("1") << E()
      << QStringLiteral("1") << QStringLiteral("252") << QStringLiteral("179");
    // With the food option off, a fixed text listing the four date keys with empty values is
    // written.
    f << (m_options.foodProperties ? txt("food_Properties")
                                   : QStringLiteral("product_date_end:;product_date_start:;stock_date_end:;stock_date_start:"));
    f << Web::Trim(txt("SizeInfo")) << QStringLiteral("-1") << QStringLiteral("2") << txt("item_size")
      << txt("item_weight") << txt("sell_promise") << txt("custom_design_flag");
    const QString wap = Web::Trim(txt("WirelessDesc"));
    // An imported shop's text is written as stored. Otherwise a non-empty text is wrapped in
    // <wapDesc> tags.
    if (imported)
        f << quoted(wap);
    else if (wap.isEmpty())
        f << E();
    else
        f << quoted(QStringLiteral("<wapDesc>") + wap + QStringLiteral("</wapDesc>"));
    f << txt("barcode") << txt("sku_barcode") << txt("newprepay") << quoted(Web::Trim(txt("SellingDesc")).replace(kQuote, QStringLiteral("\"\"")))
      << Web::Trim(txt("postage_id"));
    Q_ASSERT(f.size() == ColumnCount);
    // Every field, including the last, is followed by a tab, so a line holds 63 tabs.
    line.text = f.join(u'\t') + u'\t';
    return line;
}

// ---------------------------------------------------------------- Alibaba

AlibabaPackage::AlibabaPackage(const PackageShop &shop, bool alibabaShop, int pictureCount, const QString &pictureDir)
    : m_shop(shop), m_alibabaShop(alibabaShop), m_pictureCount(pictureCount), m_pictures(shop, pictureDir)
{
}

QString AlibabaPackage::headerText(const QString &loginId)
{
    return QStringLiteral("appname:alizhuli;version:5.2.6.30894;loginid:") + loginId + u'\n'
           + QStringLiteral("offerId\tsubject\tpostCategryId\timageList\tsendGoodsAddressId\tfreightTemplateId\t"
                            "termOfferProcess\tdetails\tdetails(sub)\tproductFeatureList\tcustomizedFeatureList\t"
                            "skuArray\tskuPics\tproductUnitWeight\tamount\tamountOnSale\tpriceRanges\tunitPrice\t"
                            "isSupportOnlineTrade\tisSupportMix\tisSkuOffer\tisSkuTradeSupported\tisProcessingOffer\t"
                            "isPicAuthOffer\tisPriceAuthOffer")
           + u'\n'
           + QStringLiteral("产品ID\t标题\t类目\t产品图片\t发货地址\t运费设置\t有效期\t产品详情\t产品详情（sub）\t"
                            "产品属性\t自定义类目属性\tSKU属性\tSKU图片\t单位重量\t供货总量\t可售数量\t价格区间\t单价\t"
                            "是否支持网上交易\t是否支持混批\t是否SKU信息\t是否规格报价\t是否加工定制\t是否价格授权\t是否图片授权");
}

// The function writes at most m_pictureCount entries, each as "name:1:n:|;", where n is the
// entry's position. A local LocalPic file becomes a single entry at position 0.
QString AlibabaPackage::pictureField(const ItemRow &row, Line &line)
{
    const QString picList = row.text("PicList");
    const QString localPic = row.text("LocalPic");
    const QString ali = QStringLiteral(".ali");
    if (!picList.isEmpty()) {
        QString field(kQuote);
        if (m_shop.imported) {
            // Its pictures are the package's own files, named in the list.
            const QStringList names = packagePictureNames(picList);
            // For an imported shop, n counts the names left after empty entries are dropped. A
            // name that is not plain is still written into the field, but it goes to refused and
            // is not handed to add.
            for (int n = 0; n < names.size() && n < m_pictureCount; ++n) {
                const QString name = PackagePictures::newName(names[n]);
                field += name + QStringLiteral(":1:") + QString::number(n) + QStringLiteral(":|;");
                if (!PackagePictures::isPlainName(names[n]))
                    line.refused << names[n];
                else
                    m_pictures.add(line.pictures, line.refused, m_pictures.inPackage(names[n]), names[n], name, ali);
            }
            return field + kQuote;
        }
        const QStringList entries = picList.split(u';');
        // Blank entries are skipped but still use up their position. With count 3, "a;;b" gives a
        // at 0 and b at 2, while the trailing "" of "a;b;" is simply skipped.
        for (int n = 0; n < entries.size() && n < m_pictureCount; ++n) {
            const QString &entry = entries[n];
            if (Web::IsBlank(entry))
                continue;
            const QString name = PackagePictures::newName(entry);
            field += name + QStringLiteral(":1:") + QString::number(n) + QStringLiteral(":|;");
            m_pictures.add(line.pictures, line.refused, m_pictures.stored(row, entry), entry, name, ali);
        }
        return field + kQuote;
    }
    if (Web::IsBlank(localPic))
        return E();
    const QString name = PackagePictures::newName(m_pictures.pictureDir() + QFileInfo(App::nativeSeparators(localPic)).fileName());
    m_pictures.add(line.pictures, line.refused, m_pictures.local(localPic), localPic, name, ali);
    return quoted(name + QStringLiteral(":1:0:|;"));
}

// piece builds ""id"":""value"" with doubled quotes, because the whole object is written as one
// quoted field. Any properties text already present comes first, followed by a comma.
QString AlibabaPackage::productFeatures(const ItemRow &row, bool alibabaShop)
{
    const QString price = N2(row.real("price"));
    QString range, unit;
    if (alibabaShop) {
        // With the alibabaShop flag set, ':' becomes ",," and '`' becomes ';', so "1:9.50`10:8.00"
        // becomes "1,,9.50;10,,8.00". Without it, the range is "1,," plus the price and the unit
        // is "个".
        range = Web::Trim(row.text("Ali_PriceRange").replace(u':', QStringLiteral(",,"))).replace(u'`', u';');
        unit = Web::Trim(row.text("Ali_Unit"));
    } else {
        range = QStringLiteral("1,,") + price;
        unit = QStringLiteral("个");
    }
    const auto piece = [](const char *id, const QString &value) {
        return QStringLiteral("\"\"") + QLatin1String(id) + QStringLiteral("\"\":\"\"") + value + QStringLiteral("\"\"");
    };
    // The 3939 piece takes the range up to its first comma, which is "1" for "1,,9.50;10,,8.00".
    QStringList features{piece("1150", QString::number(row.integer("quantity"))), piece("1459", unit),
                         piece("4341", range), piece("3939", range.section(u',', 0, 0))};
    const QString properties = row.text("properties");
    // The 8021 piece is added only when properties does not already hold that key, so the key
    // never appears twice.
    if (!properties.contains(QStringLiteral("\"\"8021\"\":\"\"")))
        features << piece("8021", price);
    QString field = QStringLiteral("\"{");
    if (!Web::IsBlank(properties))
        field += properties + u',';
    return field + features.join(QStringLiteral(", ")) + QStringLiteral("}\"");
}

AlibabaPackage::Line AlibabaPackage::itemLine(const ItemRow &row)
{
    const QString price = N2(row.real("price"));
    const QString sell = row.text("SellProperties");
    Line line;
    QStringList f;
    f.reserve(ColumnCount);
    // Fields follow headerText's English columns. The category is the row's own only for the
    // alibabaShop flag, and is "0" otherwise.
    f << QStringLiteral("0") << Q(row.text("title"))
      << (m_alibabaShop ? QString::number(row.integer("category")) : QStringLiteral("0"));
    f << pictureField(row, line);
    f << QStringLiteral("4741414") << QStringLiteral("1") << QStringLiteral("180") << QFlat(row.text("description"))
      << E() << productFeatures(row, m_alibabaShop);
    // The three fields are wrapped in [ ], [ ] and { } and quoted even when empty, giving "[]" or
    // "{}".
    f << quoted(u'[' + row.text("User_Input_ID") + u']') << quoted(u'[' + sell + u']')
      << quoted(u'{' + row.text("SellProperties_Pic") + u'}');
    f << QStringLiteral("1.0000") << QStringLiteral("0") << QString::number(row.integer("quantity"));
    // priceRanges keeps Ali_PriceRange with its colons, unlike productFeatures. Without the
    // alibabaShop flag it is "1:" plus the price.
    f << (m_alibabaShop ? quoted(row.text("Ali_PriceRange")) : quoted(QStringLiteral("1:") + price)) << price;
    f << QStringLiteral("1") << QStringLiteral("0") << QStringLiteral("1")
      << (sell.contains(QStringLiteral("\"\"price\"\"")) ? QStringLiteral("1") : QStringLiteral("0"))
      << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("0");
    Q_ASSERT(f.size() == ColumnCount);
    // Unlike the classic layout, no tab follows the last field.
    line.text = f.join(u'\t');
    return line;
}

QString alibabaLoginId()
{
    const App::Config config;
    return config.ini().value(QStringLiteral("ExportCSV"), QStringLiteral("AliLoginId"), QString());
}

} // namespace Export
