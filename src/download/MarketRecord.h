#pragma once
// The item record of the other marketplaces' downloader (1688, PaiPai, the
// Alibaba English site, JD): the tagged text form it has in logs and tools,
// the title-only record, and the one `ItemInfo` row builder of every saver.
// In-process the record is an App::ItemRecord: a value holding "<" or a
// closing tag travels whole; only the tagged text cuts it, as that form always has.
#include "app/ItemRecord.h"
#include "app/ItemStore.h"

#include <QString>
#include <QVariantMap>

namespace Download {

// "<ItemID>…</ItemID><ItemURL>…" in the fixed tag order; the 1688-only tags
// (SellerName, Ali_PriceRange, Ali_Unit, Ali_PriceUnit) only with `aliTags`.
// A title-only record (see TitleOnlyRecord) gives its three tags alone.
QString ToMarketTagged(const App::ItemRecord &record, bool aliTags);
// Reads a tagged text back: a missing tag is an empty text or 0; a price that
// is no number is 0.
App::ItemRecord FromMarketTagged(const QString &text);

// A list entry saved without reading its page: id, address and list title;
// every number 0.
App::ItemRecord TitleOnlyRecord(const QString &itemId, const QString &itemUrl, const QString &title);
bool IsTitleOnly(const App::ItemRecord &record);

// The stored title: HTML rendered to plain text.
QString RenderedTitle(const QString &title);
// A picture path as rows keep it: the program folder taken off (relative,
// backslashes); a path outside it stays as it is.
QString StoredLocalPic(const QString &path);

// The `ItemInfo` row of one record under the job's shop: every marketplace's
// saver stores through this one builder, which takes the record's values as
// they are (a saver readies its record first). Pure.
QVariantMap ItemRow(const App::ItemRecord &record, const QString &shopId);

// The store step of every marketplace's saver: the row of the readied record
// under the shop and the picture files it still lacks, in one transaction of
// the program's database. Gives the stored title; throws App::DbError.
QString StoreItem(const App::ItemRecord &record, const QString &shopId,
                  const QList<App::ItemStore::MissingPicture> &missing);

// The other marketplaces' saver readies a parsed record for the row: title
// rendered, picture path stored relative, their fixed condition and place.
// `titleAndAddress` ("nodes.txt" in the program folder): the description is
// the title and the address instead. Pure.
App::ItemRecord MarketRowRecord(App::ItemRecord record, bool titleAndAddress);
// ItemRow(MarketRowRecord(record, titleAndAddress), shopId).
QVariantMap MarketItemRow(const App::ItemRecord &record, const QString &shopId, bool titleAndAddress);

// Every text column of an item row without control characters; the
// descriptions keep tab and line breaks. Page text may carry any of them.
void RemoveControlChars(QVariantMap &row);

} // namespace Download
