#pragma once
// One parsed item as a marketplace's page parser hands it to the saver; the
// same type whatever the marketplace.
// In-process it travels as this struct; `toTagged` gives the tagged text form
// ("<tag>value</tag>" in a fixed order, no escaping) for logs and tools.
#include "SkuText.h"

#include <QString>
#include <optional>

namespace App {

struct ItemRecord {
    int resultCode = 0;                     // 0 parsed, 3 skipped by an option
    QString errmsg;                         // the parser's word on the outcome; never assumed
    qint64 category = 0;
    int quantity = 0;
    QString title;
    double price = 0;
    int shippingOption = 1;                 // 2 free shipping, 1 buyer pays
    QString descurl;                        // description address or inline HTML
    QString properties;                     // "name=value;" entries
    SkuTexts sku;
    QString catPathStr;                     // empty
    QString shangjiabianma;                 // empty (merchant code)
    QString pictUrl;                        // empty; the saver finds the pictures
    QString sellingDesc;
    QString wirelessDesc;
    QString prov;
    QString city;
    QString story;

    // What the other marketplaces' parsers fill in besides; the Taobao saver
    // fills them from what it found beside its parser. Each saver readies the
    // record before the one row builder, which stores every value as it is.
    QString itemId;
    QString itemUrl;
    QString auctionType;
    QString localPic;       // the first main picture file: full path from a parser, the row's form once readied
    QString picList;        // "<id>_<n>.jpg;" per gallery picture
    QString sellerName;     // 1688: the company
    QString description;    // HTML
    QString aliPriceRange;  // 1688: "minimum:price" entries joined by '`'
    QString aliUnit;
    QString aliPriceUnit;
    bool titleOnly = false; // a list entry saved without reading its page
    // The postage the item page shows, for every way of sending; none: the
    // row takes the fixed post, express and EMS fees.
    std::optional<double> postage;

    // Row values only the Taobao saver gives. Its rows carry these columns and
    // no `Ali_` ones; the other marketplaces' rows the other way round (a
    // column a row does not carry stays NULL, as it always has).
    bool taobaoColumns = false;
    int stuffStatus = 5;    // 1 new, 3 second-hand, 5 as the other marketplaces store it
    QString sizeInfo;
    QString qualification;

    bool ok() const { return resultCode == 0; }

    // A record that ends the item before saving (result code 3).
    static ItemRecord skipped(const QString &message, const QString &title = {});

    QString toTagged() const;
    // Reads a tagged text back; missing tags give the defaults.
    static ItemRecord fromTagged(const QString &text);
};

// "<tag>value</tag>"
QString taggedElement(const QString &tag, const QString &value);
// The value of the first element `tag` (ASCII case-insensitive), empty when missing.
QString taggedValue(const QString &text, const QString &tag);

// "0.00" form used for prices in records.
QString formatPrice(double price);

} // namespace App
