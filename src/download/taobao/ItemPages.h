#pragma once
// One Taobao/Tmall item apart from the network: the pages its fetch read, and
// the pure parse that turns them into a record, a skip or a failure.
#include "ItemParser.h"
#include "app/ItemRecord.h"
#include "web/FetchError.h"

#include <QList>
#include <QString>

namespace Taobao {

// What the fetch read for one item. It stops reading as soon as the item page
// alone (or with its SKU data) shows the item is not saved, so a skipped item
// costs no further request.
struct ItemPages {
    QString itemUrl;
    QString page;           // the item page
    QString itemId;         // the page's id, a made-up one for an id-less item page; empty: no item page
    QString skuData;        // the SKU data answer; empty when none was read
    QString wirelessDesc;   // the mobile description; empty when not asked
    QString description;    // the description with its custom areas, as read
    Web::FetchError failed; // the description could not be read, or Stop came
    bool whole = false;     // a worker read every page before any Stop: still stored after Stop
};

// How the parse shapes the record besides the page parser's options.
struct ItemShape {
    ItemParseOptions parse;
    bool titleAndAddress = false;  // "nodes.txt": the description is the title and the address
    bool autoDelRecommend = false;
    bool descAddTitle = false;
};

struct ParsedItem {
    enum Outcome {
        Record,      // a record to save
        Skipped,     // an option said no (has SKUs, not free shipping)
        NotItemPage, // the page names no id, title or price
    };
    Outcome outcome = NotItemPage;
    App::ItemRecord record;          // the record; a skip's title where known
    QString itemId;                  // the item's id where the result names it
    QString fileId;                  // the id as one safe file name
    QList<SkuPicture> skuPictures;   // the SKU pictures to fetch
    QString message;                 // a skip's or failure's reason
};

// The item id the fetch goes on with: the page's, a made-up one for an
// item page without, empty for a page that is no item page.
QString ItemIdForFetch(const QString &page);
// True when the item page alone shows the item is skipped (no SKU request).
bool SkippedByPage(const QString &page, const ItemParseOptions &options);
// True when the page with its SKU data shows the item is skipped (no
// description request).
bool SkippedBySkuData(const QString &page, const QString &skuData, const ItemParseOptions &options);

// The record of the fetched pages; the title rendered, the description
// finished. Pure.
ParsedItem ParseItem(const ItemPages &pages, const ItemShape &shape);

} // namespace Taobao
