#pragma once
// The item property update: from a category's property set and one item row
// to the property columns of that row that change. Pure: the caller reads the
// rows and writes the result (one transaction for a whole shop).
//
//   const Props::ItemChanges c = Props::updateItemProperties(set, row, {.autoFill = true});
//   if (!c.isEmpty()) changes.insert(id, c);
#include "props/PropertyTables.h"
#include "props/WebPropertyTables.h"

#include <QString>
#include <QVariantMap>

namespace Props {

// Column name -> new text, only for the columns that change.
using ItemChanges = QVariantMap;

// The item columns the update reads (names as in ItemInfo).
QStringList updateInputColumns();

struct UpdateOptions {
    bool autoFill = true;   // "自动填充淘宝新增的必填属性"
};

// `row` holds the columns of updateInputColumns(); `set` is the property set
// of the row's category (empty when the category is not downloaded).
ItemChanges updateItemProperties(const CategorySet &set, const QVariantMap &row, const UpdateOptions &options = {});

// The Alibaba package form of an item prepared for Alibaba, from the publish-page
// names of the Alibaba target: properties as ""fid"":""value"" pairs, custom
// attributes in User_Input_ID, and the SKU list and SKU pictures built from the
// Alibaba downloader's SKU dimensions (SellpropertiesStr) and SKU map
// (SellProperties_Price_Qty). The texts carry doubled quotes: they go into CSV cells.
QStringList alibabaInputColumns();
ItemChanges updateItemPropertiesAlibaba(const WebNameSet &names, const QVariantMap &row);

// The Taobao form of an item from the publish-page tables of the Taobao
// target: listed values as pid:vid, the others typed in by the seller.
QStringList taobaoWebInputColumns();
ItemChanges updateItemPropertiesTaobaoWeb(const WebNameSet &names, const WebValueSet &values, const QVariantMap &row);

// The parts, for the tests of their own rules.
// "保质期" value -> days text ("12个月" -> "360", "180天" -> "180").
QString shelfLifeDays(const QString &value);
// Every whole pid:vid (or bare id) of `from` replaced by its image, in one pass,
// never touching a longer id that starts or ends with the same digits.
QString replaceWholeIds(const QString &text, const QHash<QString, QString> &from);

} // namespace Props
