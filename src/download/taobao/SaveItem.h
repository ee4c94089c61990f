#pragma once
// Saving one downloaded Taobao/Tmall item: its ItemInfo row, its picture
// files and downloads, the run's picture list, limit and pause.
#include "ItemDownload.h"
#include "ItemPages.h"
#include "app/ItemRecord.h"
#include "web/FetchError.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Taobao {

struct RunContext;

// What the row is made of besides the record.
struct ItemRowParts {
    QString shopId;
    QString itemId;
    QString itemUrl;
    QString page;            // the item page (auction type, condition); empty for list records
    QString sellerNick;
    QString pictUrl;         // first picture address
    QStringList picFiles;    // gallery file names, in order
    QString localPic;        // main picture path relative to the program folder
    QString description;     // final description HTML
};

// The record readied for the one row builder (Download::ItemRow): what the
// saver found beside the parser, the page's condition and auction type, and
// the Taobao-only columns. Pure.
App::ItemRecord TaobaoRowRecord(App::ItemRecord record, const ItemRowParts &parts);

// The stored title: percent-decoded, HTML rendered where it holds "&".
QString RenderTitle(const QString &raw);
// "qualification" for a "CCC证书编号=" property, else empty.
QString QualificationFor(const QString &properties);
// "SizeInfo" of the category.
QString SizeInfoFor(qint64 category);

// A list entry saved without reading its page: id (the address's "id"),
// address, list title and price; the rest keeps the record's defaults.
App::ItemRecord TitleOnlyEntry(const QString &itemUrl, const QString &title, double price, const QString &seller = {});

// "data\<ShopID>\..." as rows store picture paths: relative to the program
// folder, backslashes.
QString StoredPicturePath(const QString &path);

// The parse options and shape of the run's items.
ItemShape ItemShapeOf(const RunContext &ctx);

// The save step for one item whose pages were read (FetchItem). Never throws.
ItemDownloadResult SaveFetched(RunContext &ctx, const ItemPages &pages, const ItemShape &shape,
                               const QString &listPicture);
// The save step for one item page: reads the pages it leads to, then as SaveFetched. Never throws.
ItemDownloadResult SaveItem(RunContext &ctx, const QString &itemUrl, const QString &listPicture, const QString &page);
// The save step for a title-only entry (see TitleOnlyEntry) with the list's
// picture address; nothing is fetched. Never throws.
ItemDownloadResult SaveTitleOnly(RunContext &ctx, const App::ItemRecord &entry, const QString &listPicture);
// The same step for an item whose page could not be fetched: nothing stored,
// the failure counted with its reason, the run's pause kept.
ItemDownloadResult SaveItem(RunContext &ctx, const QString &itemUrl, const Web::FetchError &failed);

} // namespace Taobao
