#include "ItemDownload.h"

#include "DownloadOptions.h"
#include "ItemRequests.h"
#include "SaveItem.h"
#include "web/PageFetch.h"

namespace Taobao {

ItemPages FetchItemPages(RunContext &ctx, const QString &itemUrl, const QString &page, const ItemShape &shape)
{
    ItemPages pages;
    pages.itemUrl = itemUrl;
    pages.page = page;
    pages.itemId = ItemIdForFetch(page);
    if (pages.itemId.isEmpty() || SkippedByPage(page, shape.parse))
        return pages;
    pages.skuData = FetchSkuData(ctx, pages.itemId, page);
    if (SkippedBySkuData(page, pages.skuData, shape.parse))
        return pages;
    pages.wirelessDesc = FetchWirelessDesc(ctx, pages.itemId);
    if (!shape.titleAndAddress)
        pages.description = FetchDescription(ctx, ReadDescUrl(page), page, pages.itemId, &pages.failed);
    return pages;
}

ItemDownloadResult DownloadItem(RunContext &ctx, const QString &itemUrl, const QString &listPicture)
{
    if (!ctx.fetch || !ctx.itemHttp) {
        ItemDownloadResult r;
        r.message = QStringLiteral("没有可用的网络连接");
        ctx.FSaveItemMsg = r.message;
        return r;
    }
    const Web::ItemPageResult page =
        ctx.fetch->GetItemPage(*ctx.itemHttp, itemUrl, ctx.options.isNewDown, ctx.options.PageNum_Start);
    // The saver sees a failed fetch as such and keeps the run's pause.
    ItemDownloadResult r = page.ok() ? SaveItem(ctx, itemUrl, listPicture, page.text)
                                     : SaveItem(ctx, itemUrl, page.failure());
    r.finalUrl = page.finalUrl;
    return r;
}

} // namespace Taobao
