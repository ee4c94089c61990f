/*
 * Records a download run in a journal and resumes a run that did not finish. canContinue decides
 * from a stored run entry whether resuming is worthwhile. resumeFrom then reloads the run's shop
 * and the ids of items already stored, refetches pictures left unwritten, retries the items the
 * journal marks failed, and restarts the walk at the page that was reached. List-driven kinds go
 * through resumeLines instead, which also restores the line and hands over to runListDriven. While
 * m_resuming is set, carriedOver lets the walks skip items that are already stored or were retried
 * in this session.
 */
#include "ReadShop.h"

#include "RunOptions.h"
#include "app/RunJournal.h"

#include "DownloadPic.h"
#include "DownloadSetup.h"
#include "FetchPolicy.h"
#include "ListItemFilter.h"
#include "ListPage.h"
#include "Profiles.h"
#include "SaveItem.h"
#include "ShopPage.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/FixCharSet.h"
#include "app/ItemStore.h"
#include "app/LandedPictures.h"
#include "app/Records.h"
#include "app/ShopStore.h"
#include "download/ItemSaver.h"
#include "web/HttpClient.h"
#include "web/PageFetch.h"
#include "web/TextFile.h"
#include "web/UrlUtils.h"

#include <QDir>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>
#include <QUrl>
#include <QWaitCondition>
#include <exception>

namespace Taobao {

void TReadShop::startJournal()
{
    // optionsToJson stores the options so that canContinue can parse them back with
    // optionsFromJson. Every field it needs must therefore survive that round trip.
    m_record.begin(runKind(m_options), runAddresses(m_options), optionsToJson(m_options));
}

// The journal keeps "address\tlist picture\tShopID" of an item to try again.
void TReadShop::journalItem(const QString &url, const QString &picture, bool done)
{
    // The url alone is the key, while the stored text carries the url, picture and shop id joined
    // by tabs, which retryFailedItems splits apart again. The last argument counts the earlier run
    // as well: 40 carried plus 3 saved now gives 43.
    m_record.itemEnded(url, url + u'\t' + picture + u'\t' + m_ctx.shop.ShopID, done, m_carried + m_tally.counts().saved);
}

void TReadShop::finishJournal()
{
    // A run that ended on a count limit (m_enough or the line limit) is complete even though the
    // list was not walked to its end.
    const bool complete = m_record.listComplete() || m_enough || m_ctx.counters.lineLimitReached;
    m_record.finish(isStopped(), complete, m_tally.counts().failedPictures);
}

void TReadShop::listWalked()
{
    m_record.listWalked();
}

bool TReadShop::carriedOver(const QString &url)
{
    // Only a resumed run skips anything; a fresh run fetches every entry.
    if (!m_resuming)
        return false;
    const QString id = Web::UrlParam(url, u"id");
    // An entry is matched by its url's id parameter against the ids stored for the shop, or else
    // by the exact url retried in this session. An url without an id can only match the second
    // way.
    return (!id.isEmpty() && m_savedIds.contains(id)) || m_triedNow.contains(url);
}

// The list-driven kinds that read shops or lists line by line.
static bool goesByLines(const DownloadOptions &o)
{
    // The item-address kind is left out because its lines form one item list and are not walked as
    // lines.
    return o.isNewDown
        && (o.NewDownType == NewDownUserName || o.NewDownType == NewDownShopUrl || o.NewDownType == NewDownCatUrl
            || o.NewDownType == NewDownSearch);
}

static bool combinedLines(const DownloadOptions &o)
{
    // Lines share one shop only when SplitSave is off and there is more than one non-blank line; a
    // single line is never combined.
    return !o.SplitSave && nonBlankLines(o.URList).size() > 1;
}

bool TReadShop::canContinue(const App::RunEntry &run)
{
    // run.options holds the JSON written by startJournal; a run whose options cannot be parsed is
    // not resumed.
    if (!run.unfinished())
        return false;
    DownloadOptions o;
    if (!optionsFromJson(run.options, &o))
        return false;
    // The classic kinds are accepted by range, so this check depends on DownloadShop through
    // DownloadDistribution being declared in sequence.
    if (!o.isNewDown && (o.DownloadType < DownloadShop || o.DownloadType > DownloadDistribution))
        return false;
    const bool byLines = goesByLines(o) && !combinedLines(o);
    std::optional<App::TShop> shop;
    bool picturesMissing = false;
    // A database error answers "cannot continue" and does not propagate.
    try {
        if (!run.shopId.isEmpty())
            shop = App::ShopStore(App::db()).find(run.shopId);
        if (shop)
            picturesMissing = !App::ItemStore(App::db()).missingPicturesOfShop(run.shopId).isEmpty();
    } catch (const App::DbError &) {
        return false;
    }
    // Nothing is left to do when the list was walked, no item failed and every picture landed.
    if (run.listDone && run.failedItems.isEmpty() && !picturesMissing)
        return false;
    // Without its shop a run starts over, unless earlier lines of a list kept theirs.
    return shop.has_value() || (byLines && run.line > 1);
}

void TReadShop::retryFailedItems()
{
    // Entries that the stored ids or this session's retries already cover are left out. A
    // title-only run retries nothing unless it downloads distribution products.
    QStringList retry;
    const QStringList failed = m_record.failedItems();
    for (const QString &f : failed)
        if (!carriedOver(f.section(u'\t', 0, 0)))
            retry << f;
    const bool products = !m_options.isNewDown && m_options.DownloadType == DownloadDistribution;
    if (retry.isEmpty() || (m_options.OnlyTitleAndURL && !products))
        return;
    log(QStringLiteral("重试上次失败的宝贝 %1 个。").arg(retry.size()));
    if (products) {
        RetryDistributionItems(retry);   // the platform's products, not marketplace items
        return;
    }
    // The run's shop is kept so that entries without a shop id go back to it, and so that it is
    // restored after the loop.
    const RunShop current = m_ctx.shop;
    for (const QString &f : std::as_const(retry)) {
        if (!waitWhilePaused() || ended())
            break;
        const QString url = f.section(u'\t', 0, 0);
        const QString picture = f.section(u'\t', 1, 1);
        // A list run keeps a shop per line: the item goes back to the shop it failed in.
        const QString shopId = f.section(u'\t', 2, 2);
        // An entry from another line's shop switches the context to that shop without adding it to
        // the journal's shop.
        if (!shopId.isEmpty() && shopId != m_ctx.shop.ShopID) {
            std::optional<App::TShop> shop;
            try {
                shop = App::ShopStore(App::db()).find(shopId);
            } catch (const App::DbError &) {
            }
            if (!shop) {
                // forget removes the entry from the journal, so a later resume does not try it
                // again.
                m_record.forget(f);
                continue;   // the seller deleted that shop: its items are not wanted
            }
            aimAt(shop->ShopID, shop->ShopName, shop->ShopURL);
        } else if (shopId.isEmpty() && m_ctx.shop.ShopID != current.ShopID) {
            m_ctx.shop = current;
            m_fetch->state().ShopID = current.ShopID;
        }
        // The url is marked before the download, so a later walk skips it whether or not this
        // attempt succeeds.
        m_triedNow.insert(url);
        log(QStringLiteral("%1:  重试 ").arg(m_tally.begin()) + url);
        ItemDownloadResult r;
        try {
            r = DownloadItem(m_ctx, url, picture);
        } catch (const std::exception &ex) {
            r.status = ItemDownloadResult::Failed;
            r.message = QString::fromUtf8(ex.what());
        }
        if (r.saved())
            log(QStringLiteral("..成功！ "));
        countItem(r, url);
        // Only saved or failed results are journaled. An item that is gone from the site is
        // written as done, so it is never retried.
        if (r.saved() || r.status == ItemDownloadResult::Failed)
            journalItem(url, picture, r.saved() || r.gone);
    }
    m_ctx.shop = current;
    m_fetch->state().ShopID = current.ShopID;
}

// Each picture goes back through startPicture with its stored kind, paths and index, so the file
// ends up where the item row expects it.
void TReadShop::refetchMissingPictures(const QString &shopId)
{
    // What the killed run never got to write is fetched again, under the same names.
    const QList<Download::PictureStart> missing = Download::MissingPicturesOf(shopId);
    if (!missing.isEmpty())
        log(QStringLiteral("重新下载上次缺少的图片 %1 个。").arg(missing.size()));
    for (const Download::PictureStart &p : missing)
        m_ctx.startPicture(p.kind, p.paths, p.index, p.url);
}

// The result is false when the job must start over, and true when the resume took charge of the
// run, including after a database error.
bool TReadShop::resumeLines(const App::RunEntry &run)
{
    const bool combined = combinedLines(m_options);
    // A line number of 0 means that no line was started, and a combined run without a shop id
    // never created its shared shop.
    if (run.line <= 0 || (combined && run.shopId.isEmpty())) {
        log(QStringLiteral("上次下载还没有开始读取列表，重新开始下载。"));
        return false;
    }
    std::optional<App::TShop> shop;
    try {
        if (!run.shopId.isEmpty())
            shop = App::ShopStore(App::db()).find(run.shopId);
        if (shop)
            m_savedIds = App::ItemStore(App::db()).itemIdsOfShop(run.shopId);
    } catch (const App::DbError &e) {
        log(QStringLiteral("读取上次下载的店铺失败：") + e.message());
        m_tally.addFailed(QStringLiteral("读取上次下载的店铺失败"));
        return true;
    }
    if (!shop && (combined || run.line <= 1)) {
        log(QStringLiteral("上次下载的店铺已被删除，重新开始下载。"));
        return false;
    }
    m_resuming = true;
    m_resumeLine = run.line;
    // The larger of the journal's count and the stored ids is used: 120 saved and 115 ids found
    // gives 120.
    m_carried = qMax(run.saved, int(m_savedIds.size()));
    if (shop) {
        useShop(shop->ShopID, shop->ShopName, shop->ShopURL);
        try {
            refetchMissingPictures(shop->ShopID);
        } catch (const App::DbError &e) {
            log(QStringLiteral("读取上次缺少的图片失败：") + e.message());
        }
        m_takeUpLine = true;
        // Category lines resume from the journaled next-page address. Other kinds skip the pages
        // already read: 3 pages done restarts at page 4, and 0 means start from the beginning.
        if (m_options.NewDownType == NewDownCatUrl) {
            m_resumeFromPage = run.pagesDone;
            m_resumeNextPage = run.nextPage;
            // The last page read had no next one: that line is done.
            if (run.pagesDone > 0 && run.nextPage.isEmpty()) {
                m_takeUpLine = false;
                // The finished line is skipped, and the next line starts at its first page.
                ++m_resumeLine;
            }
        } else {
            m_resumeFromPage = run.pagesDone > 0 ? run.pagesDone + 1 : 0;
        }
    } else if (!run.shopId.isEmpty()) {
        log(QStringLiteral("第 %1 行的店铺已被删除，该行重新开始下载。").arg(run.line));
    }
    log(QStringLiteral("沿用上次已保存的宝贝 %1 个，从第 %2 行的第 %3 页继续。")
            .arg(m_carried)
            .arg(m_resumeLine)
            .arg(m_takeUpLine ? run.pagesDone + 1 : 1));
    if (retryThenEndIfWalked(run))
        return true;
    runListDriven();
    return true;
}

// The failed items go into the journal first because retryFailedItems reads them from m_record.
// The result is true when the run ended during the retries or its list had already been walked.
bool TReadShop::retryThenEndIfWalked(const App::RunEntry &run)
{
    m_record.setFailedItems(run.failedItems);
    retryFailedItems();
    if (ended())
        return true;
    if (run.listDone) {
        log(QStringLiteral("上次已读完全部列表页。"));
        listWalked();
        return true;
    }
    return false;
}

bool TReadShop::resumeFrom(const App::RunEntry &run)
{
    log(QStringLiteral("继续下载记录 %1 ...").arg(run.id));
    if (goesByLines(m_options))
        return resumeLines(run);
    if (run.shopId.isEmpty()) {
        log(QStringLiteral("上次下载还没有建立店铺，重新开始下载。"));
        return false;
    }
    std::optional<App::TShop> shop;
    try {
        shop = App::ShopStore(App::db()).find(run.shopId);
        if (shop) {
            App::ItemStore items(App::db());
            m_savedIds = items.itemIdsOfShop(run.shopId);
            useShop(shop->ShopID, shop->ShopName, shop->ShopURL);
            m_resuming = true;
            // Unlike resumeLines, the count of ids stored for the shop is used here, and the
            // journal's saved figure is not consulted.
            m_carried = int(m_savedIds.size());
            refetchMissingPictures(run.shopId);
        }
    } catch (const App::DbError &e) {
        log(QStringLiteral("读取上次下载的店铺失败：") + e.message());
        m_tally.addFailed(QStringLiteral("读取上次下载的店铺失败"));
        return true;
    }
    if (!shop) {
        // The seller deleted it: nothing of it is carried over, the whole job runs again.
        log(QStringLiteral("上次下载的店铺已被删除，重新开始下载。"));
        return false;
    }
    log(QStringLiteral("沿用上次已保存的宝贝 %1 个，已读完的列表页 %2 页。").arg(m_carried).arg(run.pagesDone));

    // Items that failed last time, on pages the walk will not read again.
    if (retryThenEndIfWalked(run))
        return true;

    // The remaining list kinds (item addresses) read their whole list again, and carriedOver skips
    // what is already stored.
    if (m_options.isNewDown) {
        FetchItemList(nonBlankLines(m_options.URList).join(u'\n'));
        return true;
    }
    switch (m_options.DownloadType) {
    case DownloadShop:
        // The stored shop address wins over the option, and it gets the trailing slash that
        // runClassic also adds.
        m_shopUrl = shop->ShopURL.isEmpty() ? m_options.ShopURL.trimmed() : shop->ShopURL;
        if (!m_shopUrl.endsWith(u'/'))
            m_shopUrl += u'/';
        m_resumeFromPage = run.pagesDone > 0 ? run.pagesDone + 1 : 0;
        if (ReadShopInfo({}, false, true))
            ReadShopCategoryPages();
        break;
    case DownloadCategory:
        m_shopUrl = normaliseCategoryUrl(m_options.ShopURL.trimmed());
        if (run.pagesDone > 0 && run.nextPage.isEmpty()) {
            listWalked();   // the last page read had no next one
            break;
        }
        // A category keeps pagesDone as it is and resumes at the journaled next-page address,
        // where the shop kind adds 1.
        m_resumeFromPage = run.pagesDone;
        m_resumeNextPage = run.nextPage;
        ReadListPages();
        break;
    case DownloadItemList:
        FetchItemList(m_options.Items);
        break;
    case DownloadSearch:
        // Result pages change between runs: the walk starts again, and what is stored is not asked for.
        ReadSearchAddress(m_options.CatURL);
        break;
    case DownloadDistribution:
        if (run.pagesDone > 0 && run.nextPage.isEmpty()) {
            listWalked();   // the last page read had no next one
            break;
        }
        try {
            // The distribution walk checks stored item urls through m_savedUrls, not ids, so every
            // stored ItemURL is collected first. The callback returns true for each row.
            App::ItemStore(App::db()).forEachOfShop(shop->ShopID, {QStringLiteral("ItemURL")}, [this](const QVariantMap &row) {
                m_savedUrls.insert(row.value(QStringLiteral("ItemURL")).toString());
                return true;
            });
        } catch (const App::DbError &e) {
            log(QStringLiteral("读取上次下载的店铺失败：") + e.message());
            m_tally.addFailed(QStringLiteral("读取上次下载的店铺失败"));
            break;
        }
        // The walk restarts right after the last page that was read, for example at page 3 when 2
        // pages were done.
        ReadDistributionPages(run.pagesDone + 1);
        break;
    default:
        log(QStringLiteral("该下载方式不能继续，请重新下载。"));
        break;
    }
    return true;
}

} // namespace Taobao
