/*
 * Moves an item record between three forms: the in-process App::ItemRecord, the tagged text, and
 * the `ItemInfo` row map. ToMarketTagged and FromMarketTagged use the same tag names, so one reads
 * back what the other wrote. MarketRowRecord readies a parsed record for the row, ItemRow turns it
 * into columns, and StoreItem appends that row through App::ItemStore on App::db(). ItemRow always
 * ends with RemoveControlChars, so every row it builds has its text columns cleaned.
 */
#include "MarketRecord.h"

#include "app/AppPath.h"
#include "app/Database.h"
#include "web/HtmlToText.h"
#include "web/TextUtils.h"

#include <QDir>

namespace Download {

using App::taggedElement;

namespace {

QString number(qint64 n)
{
    return QString::number(n);
}

} // namespace

App::ItemRecord TitleOnlyRecord(const QString &itemId, const QString &itemUrl, const QString &title)
{
    App::ItemRecord r;
    r.itemId = itemId;
    r.itemUrl = itemUrl;
    r.title = title;
    r.shippingOption = 0;
    r.quantity = 0;
    r.titleOnly = true;
    return r;
}

bool IsTitleOnly(const App::ItemRecord &record)
{
    return record.titleOnly;
}

QString ToMarketTagged(const App::ItemRecord &r, bool aliTags)
{
    QString t = taggedElement(QStringLiteral("ItemID"), r.itemId) + taggedElement(QStringLiteral("ItemURL"), r.itemUrl)
        + taggedElement(QStringLiteral("title"), r.title);
    // A title-only record stops here, so FromMarketTagged reads it back with empty texts and 0 for
    // every other field, price included.
    if (IsTitleOnly(r))
        return t;
    t += taggedElement(QStringLiteral("auctionType"), r.auctionType);
    t += taggedElement(QStringLiteral("story"), r.story);
    t += taggedElement(QStringLiteral("LocalPic"), r.localPic);
    t += taggedElement(QStringLiteral("pictURL"), r.pictUrl);
    t += taggedElement(QStringLiteral("PicList"), r.picList);
    // FromMarketTagged reads SellerName and the Ali tags whatever `aliTags` was; when the tags
    // were left out, those fields come back empty.
    if (aliTags)
        t += taggedElement(QStringLiteral("SellerName"), r.sellerName);
    t += taggedElement(QStringLiteral("propertiesStr"), r.properties);
    t += taggedElement(QStringLiteral("SellPropertiesStr"), r.sku.sellPropertiesStr);
    t += taggedElement(QStringLiteral("SellProperties_Name"), r.sku.sellPropertiesName);
    t += taggedElement(QStringLiteral("SellProperties_Pic"), r.sku.sellPropertiesPic);
    t += taggedElement(QStringLiteral("SellProperties_Price_Qty"), r.sku.priceQty);
    t += taggedElement(QStringLiteral("CatPathStr"), r.catPathStr);
    t += taggedElement(QStringLiteral("description"), r.description);
    t += taggedElement(QStringLiteral("category"), number(r.category));
    t += taggedElement(QStringLiteral("quantity"), number(r.quantity));
    t += taggedElement(QStringLiteral("shippingOption"), number(r.shippingOption));
    if (aliTags) {
        t += taggedElement(QStringLiteral("Ali_PriceRange"), r.aliPriceRange);
        t += taggedElement(QStringLiteral("Ali_Unit"), r.aliUnit);
        t += taggedElement(QStringLiteral("Ali_PriceUnit"), r.aliPriceUnit);
    }
    // "00.00": at least two digits before the point.
    t += taggedElement(QStringLiteral("price"), QStringLiteral("%1").arg(r.price, 5, 'f', 2, QLatin1Char('0')));
    // Width 5 pads with zeros only below 10: 3.5 is written as "03.50", while 123.456 becomes
    // "123.46".
    return t;
}

App::ItemRecord FromMarketTagged(const QString &text)
{
    auto v = [&text](const char *tag) { return App::taggedValue(text, QString::fromLatin1(tag)); };
    // Numbers are trimmed and then parsed with toLongLong, which gives 0 for empty or non-numeric
    // text: " 12 " reads as 12, and "12a" or a missing tag reads as 0.
    auto integer = [&v](const char *tag) { return Web::Trim(v(tag)).toLongLong(); };
    App::ItemRecord r;
    r.itemId = v("ItemID");
    r.itemUrl = v("ItemURL");
    r.title = v("title");
    r.auctionType = v("auctionType");
    r.story = v("story");
    r.localPic = v("LocalPic");
    r.pictUrl = v("pictURL");
    r.picList = v("PicList");
    r.sellerName = v("SellerName");
    r.properties = v("propertiesStr");
    r.sku.sellPropertiesStr = v("SellPropertiesStr");
    r.sku.sellPropertiesName = v("SellProperties_Name");
    r.sku.sellPropertiesPic = v("SellProperties_Pic");
    r.sku.priceQty = v("SellProperties_Price_Qty");
    r.catPathStr = v("CatPathStr");
    r.description = v("description");
    r.category = integer("category");
    r.quantity = int(integer("quantity"));
    r.shippingOption = int(integer("shippingOption"));
    r.aliPriceRange = v("Ali_PriceRange");
    r.aliUnit = v("Ali_Unit");
    r.aliPriceUnit = v("Ali_PriceUnit");
    bool ok = false;
    // A price written as "03.50" reads back as 3.5; when `ok` is false (a missing tag or text such
    // as "abc"), the price is 0.
    const double price = Web::Trim(v("price")).toDouble(&ok);
    r.price = ok ? price : 0;
    return r;
}

QString RenderedTitle(const QString &title)
{
    // Most titles are plain text: rendering them would give them back unchanged.
    if (!title.contains(u'<') && !title.contains(u'&'))
        return Web::Trim(title);
    // Only titles holding '<' or '&' pay for the renderer; both paths trim the result.
    return Web::Trim(Web::HtmlToText(title));
}

QString StoredLocalPic(const QString &path)
{
    if (path.isEmpty())
        return {};
    // Both the path and the program folder are turned to forward slashes first, so a native
    // Windows path and the folder text compare alike.
    QString p = QDir::fromNativeSeparators(path);
    const QString root = QDir::fromNativeSeparators(App::AppPath());
    if (!root.isEmpty())
        p.replace(root, QString());
    // If AppPath() gives "/opt/k/", then "/opt/k/pic/1.jpg" becomes "pic\1.jpg"; a path outside
    // the folder only has its slashes turned.
    return p.replace(u'/', u'\\');
}

QVariantMap ItemRow(const App::ItemRecord &r, const QString &shopId)
{
    QVariantMap row;
    row.insert(QStringLiteral("ShopID"), shopId);
    // The record's sellerName fills ServerItemID, and OwnerID is always empty.
    row.insert(QStringLiteral("ServerItemID"), r.sellerName);
    row.insert(QStringLiteral("OwnerID"), QString());
    row.insert(QStringLiteral("ItemID"), r.itemId);
    row.insert(QStringLiteral("auctionType"), r.auctionType);
    row.insert(QStringLiteral("category"), r.category);
    // `quantity` and `Quantity` name one column here.
    row.insert(QStringLiteral("quantity"), r.quantity);
    row.insert(QStringLiteral("title"), r.title);
    row.insert(QStringLiteral("price"), r.price);
    row.insert(QStringLiteral("shippingOption"), r.shippingOption);
    row.insert(QStringLiteral("story"), r.story);
    row.insert(QStringLiteral("LocalPic"), r.localPic);
    row.insert(QStringLiteral("ItemURL"), r.itemUrl);
    row.insert(QStringLiteral("stuffStatus"), r.stuffStatus);
    row.insert(QStringLiteral("secureTradeAgree"), true);
    row.insert(QStringLiteral("prov"), r.prov);
    row.insert(QStringLiteral("City"), r.city);
    // When the record has a postage, all three fees share it; without one they fall back to 8, 15
    // and 20.
    row.insert(QStringLiteral("OrdinaryPostFee"), r.postage.value_or(8.0));
    row.insert(QStringLiteral("FastPostFee"), r.postage.value_or(15.0));
    row.insert(QStringLiteral("EmsPostFee"), r.postage.value_or(20.0));
    row.insert(QStringLiteral("propertiesStr"), r.properties);
    row.insert(QStringLiteral("SellProperties"), r.sku.sellPropertiesId);
    row.insert(QStringLiteral("SellpropertiesStr"), r.sku.sellPropertiesStr);
    row.insert(QStringLiteral("SellProperties_Name"), r.sku.sellPropertiesName);
    row.insert(QStringLiteral("SellProperties_Pic"), r.sku.sellPropertiesPic);
    row.insert(QStringLiteral("SellProperties_Price_Qty"), r.sku.priceQty);
    row.insert(QStringLiteral("CatPathStr"), r.catPathStr);
    row.insert(QStringLiteral("description"), r.description);
    row.insert(QStringLiteral("PicList"), r.picList);
    row.insert(QStringLiteral("pictURL"), r.pictUrl);
    // taobaoColumns picks either the Taobao-only columns or the three Ali columns, so a row never
    // gets both sets. MarketRowRecord clears the flag, so the other marketplaces' rows carry the
    // Ali columns.
    if (r.taobaoColumns) {
        row.insert(QStringLiteral("SellProperties_Price_Qty_Text"), r.sku.priceQtyText);
        row.insert(QStringLiteral("input_custom_cpv"), r.sku.inputCustomCpv);
        row.insert(QStringLiteral("WirelessDesc"), r.wirelessDesc);
        row.insert(QStringLiteral("SellingDesc"), r.sellingDesc);
        row.insert(QStringLiteral("SizeInfo"), r.sizeInfo);
        row.insert(QStringLiteral("qualification"), r.qualification);
    } else {
        row.insert(QStringLiteral("Ali_PriceRange"), r.aliPriceRange);
        row.insert(QStringLiteral("Ali_Unit"), r.aliUnit);
        row.insert(QStringLiteral("Ali_PriceUnit"), r.aliPriceUnit);
    }
    // Cleaning runs after every insert, so it covers each string column above; category, price and
    // the other non-text values are left as they are.
    RemoveControlChars(row);
    return row;
}

QString StoreItem(const App::ItemRecord &record, const QString &shopId,
                  const QList<App::ItemStore::MissingPicture> &missing)
{
    const QVariantMap row = ItemRow(record, shopId);
    App::ItemStore(App::db()).append(row, missing);
    // The title returned is read from the cleaned row, not taken from the record as passed in.
    return row.value(QStringLiteral("title")).toString();
}

App::ItemRecord MarketRowRecord(App::ItemRecord r, bool titleAndAddress)
{
    // The title is rendered before the description is built below, so with `titleAndAddress` the
    // description holds the plain title, a CRLF and the item address.
    r.title = RenderedTitle(r.title);
    r.localPic = StoredLocalPic(r.localPic);
    r.stuffStatus = 5;
    r.prov = QStringLiteral("北京");
    r.city = QStringLiteral("北京");
    // The SellProperties column of these rows is always empty.
    r.sku.sellPropertiesId.clear();
    r.taobaoColumns = false;
    if (titleAndAddress)
        r.description = r.title + QStringLiteral("\r\n") + r.itemUrl;
    return r;
}

QVariantMap MarketItemRow(const App::ItemRecord &record, const QString &shopId, bool titleAndAddress)
{
    return ItemRow(MarketRowRecord(record, titleAndAddress), shopId);
}

void RemoveControlChars(QVariantMap &row)
{
    for (auto it = row.begin(); it != row.end(); ++it) {
        // Only values whose type is QString are rewritten.
        if (it->typeId() == QMetaType::QString) {
            // The layout flag is true only for these three keys, matched exactly, case included.
            const bool layout = it.key() == QLatin1String("description") || it.key() == QLatin1String("WirelessDesc")
                                || it.key() == QLatin1String("SellingDesc");
            *it = Web::RemoveControlChars(it->toString(), layout);
        }
    }
}

} // namespace Download
