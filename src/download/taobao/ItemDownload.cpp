/*
 * Reads one item over the network in the order the site sees it: the item page, then the SKU data,
 * the mobile description and the description. It stops as soon as the page shows the item would be
 * skipped. FetchItem adds the item page fetch in front of FetchItemPages. DownloadItem then hands
 * either the fetched pages or the failure to the saver and copies the final address into its
 * result.
 */
#include "ItemDownload.h"

#include "DownloadOptions.h"
#include "ItemRequests.h"
#include "SaveItem.h"
#include "web/PageFetch.h"

namespace Taobao {

ItemPages FetchItemPages(FetchContext &ctx, const QString &itemUrl, const QString &page, const ItemShape &shape)
{
    ItemPages pages;
    pages.itemUrl = itemUrl;
    pages.page = page;
    // Stop before the item's pages: nothing more is asked (nor logged as failed).
    if (ctx.stopped())
        return pages;
    // An empty id means no item page; ParseItem later reports such pages as not an item page.
    pages.itemId = ItemIdForFetch(page);
    if (pages.itemId.isEmpty() || SkippedByPage(page, shape.parse))
        return pages;
    pages.skuData = FetchSkuData(ctx, pages.itemId, page);
    // The shipping-only option needs the SKU data, so this second skip test can only run after
    // that request.
    if (SkippedBySkuData(page, pages.skuData, shape.parse))
        return pages;
    pages.wirelessDesc = FetchWirelessDesc(ctx, pages.itemId);
    // With titleAndAddress the description is never requested, because the parse builds it from
    // the title and the address.
    if (!shape.titleAndAddress)
        pages.description = FetchDescription(ctx, ReadDescUrl(page), page, pages.itemId, &pages.failed);
    return pages;
}

FetchedItem FetchItem(FetchContext &ctx, const QString &itemUrl, const ItemShape &shape)
{
    FetchedItem item;
    // Both the fetcher and the item client must exist; without either, the item fails as a network
    // error and no request is made.
    if (!ctx.fetch || !ctx.itemHttp) {
        item.failed = {Web::ErrorKind::Network, QStringLiteral("没有可用的网络连接")};
        return item;
    }
    const Web::ItemPageResult page =
        ctx.fetch->GetItemPage(*ctx.itemHttp, itemUrl, ctx.options.isNewDown, ctx.options.PageNum_Start);
    item.finalUrl = page.finalUrl;
    if (!page.ok()) {
        item.failed = page.failure();
        return item;
    }
    // `read` is set only after a good item page, so DownloadItem can tell a page failure from a
    // parsed skip.
    item.read = true;
    item.shape = shape;
    item.pages = FetchItemPages(ctx, itemUrl, page.text, item.shape);
    return item;
}

ItemDownloadResult DownloadItem(RunContext &ctx, const QString &itemUrl, const QString &listPicture)
{
    // The same check is repeated here so the message also lands in ctx.FSaveItemMsg.
    if (!ctx.fetch || !ctx.itemHttp) {
        ItemDownloadResult r;
        r.message = QStringLiteral("没有可用的网络连接");
        ctx.FSaveItemMsg = r.message;
        return r;
    }
    const FetchedItem item = FetchItem(ctx, itemUrl, ItemShapeOf(ctx));
    // The saver sees a failed fetch as such and keeps the run's pause.
    ItemDownloadResult r = item.read ? SaveFetched(ctx, item.pages, item.shape, listPicture)
                                     : SaveItem(ctx, itemUrl, item.failed);
    r.finalUrl = item.finalUrl;
    return r;
}

} // namespace Taobao
