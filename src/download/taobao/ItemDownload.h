#pragma once
// One item of a Taobao/Tmall run: fetch the item page, parse it, read its SKU
// data, save the row and start its picture downloads. Called by the crawl for
// every item address it accepts.
#include "ItemPages.h"

#include <QString>

namespace Taobao {

struct FetchContext;
struct RunContext;

struct ItemDownloadResult {
    enum Status {
        Saved,   // one ItemInfo row appended
        Skipped, // the options said no (no-SKU only, free shipping only, ...); not a failure
        Failed,  // fetch failed, not an item page, database error
        Stopped  // Stop came while the item was on the network: nothing stored, not a failure
    };
    Status status = Failed;
    QString message; // skip reason or failure message (also left in ctx.FSaveItemMsg)
    QString itemId;
    QString title;   // rendered title when known (also ctx.FItemName)
    QString finalUrl; // where the item page came from after redirects; empty when none was fetched
    bool gone = false; // Failed because the site says the item is no more (404, 410): no retry can get it

    bool saved() const { return status == Saved; }
};

// The pages one fetched item page leads to, in the order the site sees them:
// the SKU data, the mobile description, the description with its custom
// areas. Stops before any request the item page (or its SKU data) shows is
// not needed: no item page, a skipped item, "nodes.txt".
ItemPages FetchItemPages(FetchContext &ctx, const QString &itemUrl, const QString &page, const ItemShape &shape);

// One item read from the network: its pages, or how its page failed.
struct FetchedItem {
    bool read = false;          // the item page came
    ItemPages pages;
    ItemShape shape;            // what the reading was decided by; the parse takes the same
    Web::FetchError failed;     // when the item page did not come
    QString finalUrl;           // where the item page came from after redirects
};
// The item page through the item client (restriction test and browser
// hand-over included), then the pages it leads to (FetchItemPages), read
// as `shape` says.
FetchedItem FetchItem(FetchContext &ctx, const QString &itemUrl, const ItemShape &shape);

// Fetches `itemUrl` through the item client (restriction test and browser
// hand-over included) and saves it. `listPicture` is the picture the list page
// showed for the item, empty when none.
//
// Counters: the caller moves FCurIndex before the call and FDownloadCount /
// FFailCount after it, and logs "..成功！ " / "...保存失败： " + message, as
// before. This call adds 1 to counters.lineCount on a save, applies the total
// limit (only real saves count toward it; it then calls ctx.requestStop and
// logs "已下载到设定的宝贝数量，程序停止下载!") and the pause of SpeedTime ms.
// Never throws.
ItemDownloadResult DownloadItem(RunContext &ctx, const QString &itemUrl, const QString &listPicture = {});

} // namespace Taobao
