#pragma once
// The one codec for the SKU (sales property) texts stored in item rows.
// Every reader and writer of these columns goes through here; nobody else
// builds or splits them by hand.
//
// Identifiers: a value is "pid:vid" (property id, value id), e.g. "1627207:28341".
// 1627207 is the colour group, 20549 the size group, and a pid of 148242406
// marks a custom value. vids may be negative ("-1001") after renumbering.
// No form escapes anything: names never contain ";" in practice and are not
// expected to; a name may contain ":" or "=" (only the first separators count).
//
// Column (record tag)                  Form, every entry closed by ";"
// ------------------------------------ -----------------------------------------------
// SellProperties (SellPropertiesID)    pid:vid;                     1627207:28341;20549:28383;
// SellpropertiesStr (SellPropertiesStr) group=name;                 颜色分类=黑色;尺码=L;
// SellProperties_Name                  pid:vid:name;                1627207:28341:黑色;20549:28383:L;
// input_custom_cpv                     pid:vid:name; (custom values only, same form)
// SellProperties_Pic                   base:2:0:pid:vid|;           0A1B...F9:2:0:1627207:28341|;
//                                      (base = picture file name without ".jpg")
// SellProperties_Price_Qty             price:stock:code:key;        99.000000:100::1627207:28341;20549:28383;
//                                      price = the SKU price text + "0000" (two decimals make six),
//                                      stock = whole number, code = merchant code (empty from
//                                      downloads), key = the combination's pid:vid pairs joined by
//                                      ";" with no trailing ";", colour pair first. Because the key
//                                      itself holds ";", the text is read in ";"-pieces: a piece with
//                                      four or more ":" (price:stock:code:pid:vid) starts an entry,
//                                      a piece with fewer continues the previous entry's key (a
//                                      leading one stands alone as an entry with only a key).
// SellProperties_Price_Qty_Text        readable form: names:price:stock;   黑色,L:99.00:100;
//                                      names = the value names of the key's pairs in key order joined
//                                      by ","; Taobao downloads store it empty.
#include <QList>
#include <QString>
#include <QStringList>

namespace App {

// The seven texts one item carries; stored unchanged in the item row.
struct SkuTexts {
    QString sellPropertiesId;   // SellProperties
    QString sellPropertiesStr;  // SellpropertiesStr
    QString sellPropertiesName; // SellProperties_Name
    QString inputCustomCpv;     // input_custom_cpv
    QString sellPropertiesPic;  // SellProperties_Pic
    QString priceQty;           // SellProperties_Price_Qty
    QString priceQtyText;       // SellProperties_Price_Qty_Text
    bool operator==(const SkuTexts &) const = default;
};

namespace SkuText {

// "group=name;"
struct GroupValue {
    QString group;
    QString name;
    bool operator==(const GroupValue &) const = default;
};

// "pid:vid:name;"
struct NamedValue {
    QString pidVid;
    QString name;
    bool operator==(const NamedValue &) const = default;
};

// "base:2:0:pid:vid|;"
struct ValuePicture {
    QString baseName;
    QString pidVid;
    bool operator==(const ValuePicture &) const = default;
};

// "price:stock:code:key;"
struct PriceQty {
    QString price; // as stored, e.g. "99.000000"
    QString stock;
    QString code;  // merchant code, usually empty
    QString key;   // "1627207:28341;20549:28383"
    double priceValue() const; // 0 when not a number
    int stockValue() const;    // 0 when not a number
    bool operator==(const PriceQty &) const = default;
};

// "names:price:stock;"
struct PriceQtyLine {
    QStringList names;
    QString price;
    QString stock;
    bool operator==(const PriceQtyLine &) const = default;
};

// pid:vid list (SellProperties)
QStringList parseIds(const QString &text);
QString writeIds(const QStringList &pidVids);
QString idEntry(const QString &pidVid);

// SellpropertiesStr
QList<GroupValue> parseGroupValues(const QString &text);
QString writeGroupValues(const QList<GroupValue> &values);
QString groupValueEntry(const QString &group, const QString &name);

// SellProperties_Name and input_custom_cpv
QList<NamedValue> parseNames(const QString &text);
QString writeNames(const QList<NamedValue> &values);
QString nameEntry(const QString &pidVid, const QString &name);

// SellProperties_Pic
QList<ValuePicture> parsePictures(const QString &text);
QString writePictures(const QList<ValuePicture> &pictures);
QString pictureEntry(const QString &baseName, const QString &pidVid);

// SellProperties_Price_Qty. `price` is the SKU price text as the data gives it
// ("99.00"); the entry stores it with "0000" appended.
QList<PriceQty> parsePriceQty(const QString &text);
QString writePriceQty(const QList<PriceQty> &entries);
QString priceQtyEntry(const QString &price, const QString &stock, const QString &key);
// writePriceQty(parsePriceQty(text)) in one pass without the entries (the
// export writes it for every item).
QString rewritePriceQty(QStringView text);

// SellProperties_Price_Qty_Text
QList<PriceQtyLine> parsePriceQtyText(const QString &text);
QString writePriceQtyText(const QList<PriceQtyLine> &lines);
// Builds the readable form from the stored price entries and value names.
QString priceQtyTextFor(const QString &priceQty, const QString &sellPropertiesName);

// The pairs of a combination key, in order.
QStringList keyPairs(const QString &key);

} // namespace SkuText
} // namespace App
