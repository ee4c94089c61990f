#include "SaveItem.h"

#include "DownloadOptions.h"
#include "DownloadPic.h"
#include "ItemDownload.h"
#include "ItemPages.h"
#include "ItemParser.h"
#include "ItemRequests.h"
#include "SafePath.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/FixCharSet.h"
#include "app/ItemStore.h"
#include "app/Records.h"
#include "download/ItemSaver.h"
#include "download/MarketRecord.h"
#include "download/RunTally.h"
#include "web/Encoding.h"
#include "web/HtmlToText.h"
#include "web/PageFetch.h"
#include "web/TextUtils.h"
#include "web/UrlUtils.h"

#include <QDir>
#include <QFile>
#include <exception>

namespace Taobao {

QString RenderTitle(const QString &raw)
{
    QString t = Web::UrlDecodeAnsi(raw);
    // Titles come HTML-escaped, sometimes twice ("&amp;amp;").
    if (t.contains(u'&'))
        t = Web::HtmlToText(t);
    if (t.contains(u'&'))
        t = Web::HtmlToText(t);
    return App::FixCharSet(t);
}

QString QualificationFor(const QString &properties)
{
    if (!properties.contains(QStringLiteral("CCC证书编号=")))
        return {};
    const QString number = Web::TextBetween(properties, u"CCC证书编号=", u";");
    return QStringLiteral("%7B%20%22var_org_auth_tri_c_code%22%20%3A%20%22") + number + QStringLiteral("%22%20%7D");
}

QString SizeInfoFor(qint64 category)
{
    return category == 50008882 ? QStringLiteral("sizeGroupId:27013;sizeGroupType:men_underpants") : QString();
}

App::ItemRecord TaobaoRowRecord(App::ItemRecord r, const ItemRowParts &p)
{
    r.itemId = p.itemId;
    r.itemUrl = p.itemUrl;
    r.sellerName = p.sellerNick;
    r.auctionType = Web::TextBetween(p.page, u"<input type=\"hidden\" name=\"auction_type\" value=\"", u"\"");
    r.stuffStatus = p.page.contains(QStringLiteral("<span class=\"tb-stuff-status\">二手</span>")) ? 3 : 1;
    r.localPic = p.localPic;
    r.pictUrl = p.pictUrl;
    r.picList.clear();
    for (const QString &f : p.picFiles)
        r.picList += f + u';';
    r.description = p.description;
    r.sizeInfo = SizeInfoFor(r.category);
    // From the properties as the page gave them.
    r.qualification = QualificationFor(r.properties);
    if (r.properties.contains(u'&'))
        r.properties = Web::HtmlToText(r.properties);
    r.taobaoColumns = true;
    return r;
}

QString StoredPicturePath(const QString &path)
{
    QString rel = QDir(App::AppPath()).relativeFilePath(path);
    return rel.replace(u'/', u'\\');
}

namespace {

int savedSoFar(const RunContext &ctx)
{
    return ctx.tally ? ctx.tally->counts().saved : 0;
}

// The file always holds the run's list, one address a line. The run's first
// picture starts it afresh; later ones are appended, which leaves the same
// text as rewriting it whole (truncating a file per item makes the file
// system flush it every time).
void rewriteItemPicList(const QStringList &pictures)
{
    if (pictures.isEmpty())
        return;
    QFile f(App::ensureAppDir(QStringLiteral("Log")) + QStringLiteral("ItemPicList.txt"));
    if (pictures.size() == 1) {
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(pictures.first().toUtf8());
    } else if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        f.write((QStringLiteral("\r\n") + pictures.last()).toUtf8());
    }
}


QString extensionOf(const QString &url)
{
    const QString name = Web::UrlFileName(url);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A picture without a usable extension is stored as JPEG, as the rest are.
    if (dot < 0 || name.size() - dot > 6)
        return QStringLiteral(".jpg");
    return name.mid(dot);
}

struct PictureFolder {
    QString folder;      // trusted: the shop's data folder
    QStringList prefix;  // the item's subfolder with ItemPicSep
    QString path(const QString &fileName) const { return safeJoin(folder, prefix + QStringList{fileName}); }
};

// The run's saver: Taobao's pictures, total limit and pause.
Download::ItemSaver saverOf(RunContext &ctx)
{
    Download::ItemSaver::Hooks h;
    const DownloadOptions &o = ctx.options;
    h.downloads = [&o](const Download::PictureStart &p) { return downloadsPictures(o, p.kind); };
    if (ctx.startPicture)
        h.start = [&ctx](const Download::PictureStart &p) { ctx.startPicture(p.kind, p.paths, p.index, p.url); };
    h.storedPath = &StoredPicturePath;
    h.log = ctx.log;
    h.limitReached = ctx.requestStop;
    h.pause = [&ctx](int ms) { PauseRun(ctx, ms); };
    // "总共": only real saves count; a limit of 0 still lets one item in.
    const int total = o.DItemCountType == 0 ? qMax(1, o.DItemCount) : 0;
    return Download::ItemSaver({total, o.SpeedTime}, std::move(h));
}

// Names the item's pictures and fills the row's picture columns; they start
// once the row is stored, so a stopped item leaves nothing behind.
QList<Download::PictureStart> planPictures(RunContext &ctx, const QString &id, const QString &page, const QString &listPicture,
                           const QList<SkuPicture> &skuPictures, ItemRowParts &parts)
{
    const DownloadOptions &o = ctx.options;
    PictureFolder where{ctx.shop.DataPath, {}};
    if (ctx.shop.ItemPicSep || o.ItemPicSep) {
        where.prefix << id;
        QDir().mkpath(safeJoin(ctx.shop.DataPath, {id}));
    }
    QList<Download::PictureStart> starts;

    const MainPictures pics = ReadMainPictures(page, listPicture, o.OnleOnePic, o.AutoResizeMainPic);
    parts.pictUrl = pics.first;
    for (int n = 1; n <= pics.gallery.size(); ++n) {
        const QString name = id + u'_' + QString::number(n) + QStringLiteral(".jpg");
        Download::AddPicture(starts, 1, where.path(name), n, pics.gallery[n - 1]);
        parts.picFiles << name;
    }
    if (!pics.first.isEmpty()) {
        const QString path = where.path(id + extensionOf(pics.first));
        Download::AddPicture(starts, 1, path, 0, pics.first);
        parts.localPic = StoredPicturePath(path);
    }
    for (const SkuPicture &p : skuPictures)
        Download::AddPicture(starts, 2, where.path(p.baseName + QStringLiteral(".jpg")), 0, p.url);
    return starts;
}

// Stop came while the item was on the network: what it fetched is incomplete.
ItemDownloadResult stopped(const QString &itemId = {})
{
    ItemDownloadResult r;
    r.status = ItemDownloadResult::Stopped;
    r.itemId = itemId;
    r.message = QStringLiteral("...已停止，本宝贝未保存");
    return r;
}

ItemDownloadResult skipped(const QString &message)
{
    ItemDownloadResult r;
    r.status = ItemDownloadResult::Skipped;
    r.message = QStringLiteral("...失败 : ") + message;
    return r;
}

} // namespace

ItemShape ItemShapeOf(const RunContext &ctx)
{
    ItemShape shape;
    ItemParseOptions &po = shape.parse;
    po.NoSKUItem = ctx.options.NoSKUItem;
    po.OnlyFreeShipping = ctx.options.OnlyFreeShipping;
    po.sku.SKUCustomValueLen = ctx.options.SKUCustomValueLen;
    po.sku.CustomSKUQuantity = ctx.options.CustomSKUQuantity;
    po.sku.OrgPrice = ctx.options.OrgPrice;
    po.sku.ItemPicSep = ctx.shop.ItemPicSep || ctx.options.ItemPicSep;
    po.sku.keepSingleValueEntries = App::hasSwitchFile(QStringLiteral("sku201603.txt"));
    shape.titleAndAddress = App::hasSwitchFile(QStringLiteral("nodes.txt"));
    shape.autoDelRecommend = ctx.options.AutoDelRecommend;
    shape.descAddTitle = ctx.options.DescAddTitle;
    return shape;
}

namespace {

// Everything up to the appended row; throws on database errors.
ItemDownloadResult saveOne(RunContext &ctx, const QString &itemUrl, const QString &listPicture,
                           const ItemPages *fetched, const ItemShape *shape, const App::ItemRecord *titleOnly = nullptr)
{
    ItemDownloadResult res;
    const bool listRecord = titleOnly != nullptr;
    if (!listRecord && ctx.stopped() && !fetched->whole)
        return stopped();

    App::ItemRecord record;
    ItemRowParts parts;
    QList<Download::PictureStart> pictures;
    parts.shopId = ctx.shop.ShopID;
    parts.itemUrl = itemUrl;

    if (listRecord) {
        // What the list showed: its title, price and picture; the page is never read.
        record = *titleOnly;
        parts.itemId = record.itemId;
        parts.sellerNick = record.sellerName;
        parts.pictUrl = listPicture;
        parts.description = ctx.options.DescAddTitle ? record.title : QString();
    } else {
        const ItemPages &pages = *fetched;
        const QString &page = pages.page;
        ParsedItem parsed = ParseItem(pages, *shape);
        if (parsed.outcome == ParsedItem::NotItemPage) {
            res.message = parsed.message;
            return res;
        }
        if (parsed.outcome == ParsedItem::Skipped) {
            ItemDownloadResult s = skipped(parsed.message);
            s.itemId = parsed.itemId;
            s.title = parsed.record.title;
            return s;
        }
        record = std::move(parsed.record);
        parts.itemId = pages.itemId;
        parts.page = page;
        parts.sellerNick = ReadSellerNick(page);
        parts.description = record.description;
        pictures = planPictures(ctx, parsed.fileId, page, listPicture, parsed.skuPictures, parts);
        // Every request made after Stop ends at once, so the item's data is
        // incomplete whenever the flag is up by now.
        if (ctx.stopped() && !pages.whole)
            return stopped(parts.itemId);
        // An error text is never stored as a description: the seller would upload it.
        if (pages.failed.failed()) {
            res.status = ItemDownloadResult::Failed;
            res.itemId = parts.itemId;
            res.title = record.title;
            res.message = QStringLiteral("读取宝贝描述失败：") + pages.failed.text;
            return res;
        }
    }
    ctx.FItemName = record.title;
    res.itemId = parts.itemId;
    res.title = record.title;
    if (!parts.itemId.isEmpty() && !ctx.ItemIDList.contains(parts.itemId))
        ctx.ItemIDList << parts.itemId;

    saverOf(ctx).store(TaobaoRowRecord(record, parts), parts.shopId, pictures);
    res.status = ItemDownloadResult::Saved;
    if (!listRecord && !parts.pictUrl.isEmpty()) {
        ctx.ItemPicList << parts.pictUrl;
        rewriteItemPicList(ctx.ItemPicList);
    }
    return res;
}

ItemDownloadResult failedFetch(const Web::FetchError &failed)
{
    ItemDownloadResult res;
    res.message = QStringLiteral("读取宝贝页面失败") + (failed.text.isEmpty() ? QString() : QStringLiteral("：") + failed.text);
    res.gone = failed.kind == Web::ErrorKind::HttpStatus && (failed.status == 404 || failed.status == 410);
    return res;
}

// Runs one save step and does what follows every item: the failure message,
// the line count, the total limit and the run's pause.
template<typename Step>
ItemDownloadResult finishItem(RunContext &ctx, Step step)
{
    ItemDownloadResult res;
    try {
        res = step();
    } catch (const App::DbError &e) {
        res.status = ItemDownloadResult::Failed;
        res.message = e.message();
    } catch (const std::exception &e) {
        res.status = ItemDownloadResult::Failed;
        res.message = QString::fromUtf8(e.what());
    } catch (...) {
        res.status = ItemDownloadResult::Failed;
        res.message = QStringLiteral("保存宝贝失败2");
    }
    if (res.status == ItemDownloadResult::Failed)
        ctx.FSaveItemMsg = res.message;

    if (res.saved())
        ++ctx.counters.lineCount;
    // Only real saves count toward the total: a failed item never ends the run early.
    saverOf(ctx).finish(res.saved(), savedSoFar(ctx));
    return res;
}

// "saveitem.txt" in the program folder: every page the saver gets goes to the log.
void logSaverInput(RunContext &ctx, const QString &itemUrl, const QString &text)
{
    if (ctx.fetch && App::hasSwitchFile(QStringLiteral("saveitem.txt")))
        ctx.fetch->SavePageLog((ctx.tally ? ctx.tally->counts().attempted : 0) + 10000, itemUrl + QStringLiteral("\r\n\r\n\r\n") + text);
}

} // namespace

ItemDownloadResult SaveItem(RunContext &ctx, const QString &itemUrl, const QString &listPicture, const QString &page)
{
    ctx.FSaveItemMsg.clear();
    logSaverInput(ctx, itemUrl, page);
    return finishItem(ctx, [&] {
        if (ctx.stopped())
            return stopped();
        const ItemShape shape = ItemShapeOf(ctx);
        const ItemPages pages = FetchItemPages(ctx, itemUrl, page, shape);
        return saveOne(ctx, itemUrl, listPicture, &pages, &shape);
    });
}

ItemDownloadResult SaveFetched(RunContext &ctx, const ItemPages &pages, const ItemShape &shape, const QString &listPicture)
{
    ctx.FSaveItemMsg.clear();
    logSaverInput(ctx, pages.itemUrl, pages.page);
    return finishItem(ctx, [&] { return saveOne(ctx, pages.itemUrl, listPicture, &pages, &shape); });
}

ItemDownloadResult SaveTitleOnly(RunContext &ctx, const App::ItemRecord &entry, const QString &listPicture)
{
    ctx.FSaveItemMsg.clear();
    logSaverInput(ctx, entry.itemUrl, entry.toTagged());
    return finishItem(ctx, [&] { return saveOne(ctx, entry.itemUrl, listPicture, nullptr, nullptr, &entry); });
}

App::ItemRecord TitleOnlyEntry(const QString &itemUrl, const QString &title, double price, const QString &seller)
{
    App::ItemRecord r;
    r.itemId = Web::UrlParam(itemUrl, u"id");
    r.itemUrl = itemUrl;
    r.title = title;
    r.price = price;
    r.quantity = 0;
    r.sellerName = seller;
    r.titleOnly = true;
    return r;
}

ItemDownloadResult SaveItem(RunContext &ctx, const QString &itemUrl, const Web::FetchError &failed)
{
    ctx.FSaveItemMsg.clear();
    logSaverInput(ctx, itemUrl, failed.text);
    return finishItem(ctx, [&] {
        return failed.kind == Web::ErrorKind::Stopped || ctx.stopped() ? stopped() : failedFetch(failed);
    });
}

} // namespace Taobao
