#include "ItemPages.h"

#include "SafePath.h"
#include "SaveItem.h"
#include "app/FixCharSet.h"
#include "web/TextUtils.h"

#include <QDateTime>

namespace Taobao {

QString ItemIdForFetch(const QString &page)
{
    QString id = ReadItemId(page);
    if (id.isEmpty() && !LooksLikeItemPage(page))
        return {};
    if (id.isEmpty())
        id = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    // The row keeps the id whole (the package exports it); files and folders
    // take it through safeFileName.
    return Web::RemoveControlChars(id);
}

bool SkippedByPage(const QString &page, const ItemParseOptions &options)
{
    return SkipForSku(page, options);
}

bool SkippedBySkuData(const QString &page, const QString &skuData, const ItemParseOptions &options)
{
    return options.OnlyFreeShipping && ReadShippingOption(page, skuData) != 2;
}

ParsedItem ParseItem(const ItemPages &pages, const ItemShape &shape)
{
    ParsedItem p;
    if (pages.itemId.isEmpty()) {
        p.outcome = ParsedItem::NotItemPage;
        p.message = QStringLiteral("不是宝贝页面(没有宝贝编号、标题和价格)：") + pages.itemUrl;
        return p;
    }
    // Files and folders are named by one safe path component short enough to
    // take the picture suffixes.
    p.fileId = safeFileName(pages.itemId, kMaxIdBytes);
    if (SkippedByPage(pages.page, shape.parse)) {
        p.outcome = ParsedItem::Skipped;
        p.message = ParseItemPage(p.fileId, pages.page, QString(), shape.parse).errmsg;
        return p;
    }
    p.itemId = pages.itemId;
    SkuParseResult sku;
    p.record = ParseItemPage(p.fileId, pages.page, pages.skuData, shape.parse, &sku);
    if (!p.record.ok()) {
        p.outcome = ParsedItem::Skipped;
        p.message = p.record.errmsg;
        return p;
    }
    p.outcome = ParsedItem::Record;
    p.skuPictures = sku.pictures;
    App::ItemRecord &r = p.record;
    r.wirelessDesc = pages.wirelessDesc;
    r.title = RenderTitle(r.title);
    // An unread description (failed or stopped) is never stored: the saver
    // ends the item before.
    if (shape.titleAndAddress)
        r.description = r.title + QStringLiteral("\r\n") + pages.itemUrl;
    else
        r.description = App::FixCharSet(
            FinishDescription(pages.description, shape.autoDelRecommend, shape.descAddTitle, r.title));
    return p;
}

} // namespace Taobao
