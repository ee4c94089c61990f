/*
 * Runs the page walks of a download. runClassic serves the single-target kinds and runListDriven
 * goes through an input list line by line. Each one creates or reuses a shop row, then reads a
 * shop's home and category pages, category or search list pages, or a list of item addresses.
 * aimAt and useShop point the shared context m_ctx, the fetcher's state and the journal at one
 * shop. ParseListPage and FetchItemList download entries one at a time through the filter: they
 * count each one, journal every saved or failed item, and hand the coming urls to m_workers when
 * that is present. A resume sets m_resumeLine, m_takeUpLine, m_resumeFromPage and m_resumeNextPage
 * beforehand, and the walks read these values.
 */
#include "ReadShop.h"

#include "ItemWorkers.h"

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

// Yields fourteen digits, from the year down to the second, which are appended to generated shop
// names.
static QString now14() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")); }

// Any std::exception thrown in here is logged and ends the run; it is not rethrown.
void TReadShop::runClassic()
{
    try {
        const QString problem = validate(m_options);
        if (!problem.isEmpty()) {
            log(problem);
            return;
        }
        switch (m_options.DownloadType) {
        case DownloadShop: {
            m_shopUrl = m_options.ShopURL.trimmed();
            // With DownloadByWW set, the shop address is looked up from the seller name, and the
            // address option is ignored.
            if (m_options.DownloadByWW) {
                log(QStringLiteral("正在搜索店铺..."));
                QString address, error;
                if (!FindShopBySeller(m_options.WW.trimmed(), &address, &error)) {
                    log(QStringLiteral("这个旺旺没有店铺或者读取店铺资料失败：") + error + QStringLiteral(" 。"));
                    return;
                }
                m_shopUrl = address;
            }
            // ReadShopInfo fetches m_shopUrl exactly as it stands, so the slash has to be added
            // first.
            if (!m_shopUrl.endsWith(u'/'))
                m_shopUrl += u'/';
            // The row is created and the name goes through FixCharSet. Category pages are read
            // only when the home page was read.
            if (ReadShopInfo({}, true, true))
                ReadShopCategoryPages();
            break;
        }
        case DownloadCategory:
            m_shopUrl = normaliseCategoryUrl(m_options.ShopURL.trimmed());
            // m_shopClass holds whatever the last ReadShopInfo parsed, or its starting value.
            NewListShop(m_options.CatName, m_options.CatURL.trimmed(), m_shopClass, 5);
            ReadListPages();
            break;
        case DownloadItemList:
            NewItemListShop(m_options.CatName);
            FetchItemList(m_options.Items);
            break;
        case DownloadSearch:
            NewListShop(m_options.CatName, m_options.CatURL.trimmed(), 0, 5);
            ReadSearchAddress(m_options.CatURL);
            break;
        case DownloadDistribution:
            NewListShop(m_options.CatName, m_options.CatURL.trimmed(), 0, 5);
            ReadDistributionPages(1);
            break;
        default:
            log(QStringLiteral("请先选择下载类型."));
            break;
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("抱歉！执行过程发生异常,请联系软件商家: ") + QString::fromUtf8(e.what()));
    }
}

void TReadShop::runListDriven()
{
    const QStringList lines = nonBlankLines(m_options.URList);
    const int count = int(lines.size());
    const bool combined = !m_options.SplitSave && count > 1;
    const int kind = m_options.NewDownType;

    // The array is indexed by the kind directly, so the five messages follow the kind values from
    // NewDownUserName to NewDownSearch.
    static const QString starts[] = {
        QStringLiteral("准备开始按用户名下载，请稍候..."), QStringLiteral("准备开始按店铺地址下载，请稍候..."),
        QStringLiteral("准备开始按分类地址下载，请稍候..."), QStringLiteral("准备开始按宝贝地址下载，请稍候..."),
        QStringLiteral("准备开始按搜索地址下载，请稍候...")};
    if (kind < NewDownUserName || kind > NewDownSearch || count == 0)
        return;
    log(starts[kind]);

    // Item addresses from every line form one list in a single new shop.
    if (kind == NewDownItemUrl) {
        NewItemListShop(m_options.CatName);
        FetchItemList(lines.join(u'\n'));
        return;
    }

    // A resumed run whose combined shop is there goes on in it.
    if (combined && !m_resuming) {
        const ListLine first = splitListLine(lines.first());
        QString name;
        if (kind == NewDownUserName)
            name = lines.first() + QStringLiteral(" 等%1个账号").arg(count);
        else if (kind == NewDownShopUrl)
            name = QStringLiteral("店铺地址%1个").arg(count);
        else if (kind == NewDownCatUrl)
            name = QStringLiteral("分类地址%1个").arg(count);
        else
            name = QStringLiteral("搜索地址%1个").arg(count);
        // The user-name kind has no address to store, while the other kinds store the first line's
        // address.
        NewCombinedShop(name, kind == NewDownUserName ? QString() : first.address);
    }

    QStringList shopList;   // seller name -> shop address records
    m_walkingLines = true;
    for (int n = qMax(1, m_resumeLine); n <= count && !ended(); ++n) {
        const QString &line = lines[n - 1];
        // The line a resumed run stopped in goes on in its shop from the page it
        // had reached; every other line starts at its first page.
        const bool takeUp = m_takeUpLine && n == m_resumeLine;
        // A separate-shops line gets its own row unless it is the line being taken up, which stays
        // in the shop that was restored.
        const bool newRow = !combined && !takeUp;
        // A fresh line drops any page position left by the resume. It journals only the combined
        // shop's id, because a separate line's shop is set later by useShop.
        if (!takeUp) {
            m_resumeFromPage = 0;
            m_resumeNextPage.clear();
            m_record.lineStarted(n, combined ? m_ctx.shop.ShopID : QString());
        }
        try {
            if (kind == NewDownUserName) {
                log(QStringLiteral("正在搜索第%1个账号\"").arg(n) + line + QStringLiteral("\"的店铺..."));
                QString address, error;
                if (!FindShopBySeller(line, &address, &error)) {
                    log(QStringLiteral("这个旺旺没有店铺或者读取店铺资料失败：") + error + QStringLiteral(" 。"));
                    shopList << line + QStringLiteral("=没有店铺.");
                    // A seller without a shop is noted in the list file, and the walk moves on to
                    // the next line.
                    continue;
                }
                shopList << line + u'=' + address;
                m_shopUrl = address;
                // The browser cookie is fetched at most once per run, because takeListCookie
                // returns as soon as CatCookie is set.
                takeListCookie(m_shopUrl);
                if (ReadShopInfo({}, newRow, false))
                    ReadShopCategoryPages();
            } else if (kind == NewDownShopUrl) {
                const ListLine l = splitListLine(line);
                log(QStringLiteral("正在读取第%1个地址\"").arg(n) + l.address + QStringLiteral("\"的店铺资料..."));
                m_shopUrl = l.address;
                if (!m_shopUrl.endsWith(u'/'))
                    m_shopUrl += u'/';
                takeListCookie(m_shopUrl);
                if (ReadShopInfo(l.name, newRow, false))
                    ReadShopCategoryPages();
            } else if (kind == NewDownSearch) {
                const ListLine l = splitListLine(line);
                log(QStringLiteral("正在读取第%1个搜索地址\"").arg(n) + l.address + QStringLiteral("\"的宝贝列表..."));
                // Combined lines, and the line that is taken up, go on in the shop that is
                // current.
                if (newRow) {
                    if (l.name.isEmpty())
                        NewListShop(QStringLiteral("搜索地址_") + now14(), l.address, 0, 5);
                    else
                        NewListShop(l.name, l.address, 0, 5, true);
                }
                ReadSearchAddress(l.address);
            } else {
                const ListLine l = splitListLine(line);
                log(QStringLiteral("正在读取第%1个分类地址\"").arg(n) + l.address + QStringLiteral("\"的宝贝列表..."));
                m_shopUrl = normaliseCategoryUrl(l.address);
                if (newRow) {
                    if (l.name.isEmpty())
                        NewListShop(QStringLiteral("分类地址_") + now14(), l.address, m_shopClass, 5);
                    else
                        NewListShop(l.name, l.address, m_shopClass, 5, true);
                }
                takeListCookie(m_shopUrl);
                ReadListPages();
            }
        } catch (const std::exception &e) {
            // One bad line never ends the list.
            log(QStringLiteral("发生异常：") + QString::fromUtf8(e.what()));
            m_tally.addFailed(QStringLiteral("读取失败的页面地址：") + line);
        }
    }
    // The page position is cleared so that a later walk starts at its first page.
    m_walkingLines = false;
    m_resumeFromPage = 0;
    m_resumeNextPage.clear();
    // Each searched seller is written as one "name=address" line, or as the no-shop marker.
    if (kind == NewDownUserName)
        Web::WriteTextFile(m_options.LogPath + QStringLiteral("shoplist.txt"), shopList.join(u'\n'));
    // A walk that a limit ended still counts as walked; only Stop leaves the list open for a
    // resume.
    if (!isStopped())
        listWalked();
}

void TReadShop::takeListCookie(const QString &address)
{
    // Only a browser can supply the cookie, and a cookie that is already held is kept.
    if (!m_browser || !m_fetch->state().CatCookie.isEmpty())
        return;
    const Web::CookieResult r = m_fetch->CookieByBrowser(address);
    // A cookie is taken only when the code is 0 and the cookie is non-empty; otherwise nothing
    // changes.
    if (r.code == 0 && !r.cookie.isEmpty())
        m_fetch->state().CatCookie = r.cookie;
}

bool TReadShop::FindShopBySeller(const QString &name, QString *address, QString *error)
{
    const QString url = shopSearchUrl(name, QDate::currentDate());
    const Web::FetchResult r = m_fetch->GetPage(*m_http, url, 3);
    // The request and answer are logged whether the fetch worked or not.
    m_fetch->SaveNamedLog(QStringLiteral("readshop"), url + QStringLiteral("\r\n\r\n") + r.text);
    if (!r.ok()) {
        *error = r.error.isEmpty() ? r.text : r.error;
        return false;
    }
    *address = shopAddressFromSearch(r.text, name);
    if (address->isEmpty()) {
        *error = QStringLiteral("没有找到该卖家的店铺");
        return false;
    }
    return true;
}

void TReadShop::aimAt(const QString &shopId, const QString &name, const QString &url)
{
    // Everything else in m_ctx.shop goes back to its defaults. The journal and m_shopIds are left
    // alone, because useShop takes care of them.
    m_ctx.shop = RunShop{};
    m_ctx.shop.ShopID = shopId;
    m_ctx.shop.ShopName = name;
    m_ctx.shop.ShopURL = url;
    // ShopStore::create() made both folders.
    m_ctx.shop.DataPath = App::shopDataDir(shopId);
    m_ctx.shop.LogPath = App::shopLogDir(shopId);
    m_ctx.shop.ItemPicSep = m_options.ItemPicSep;
    m_fetch->state().ShopID = shopId;
    // What a killed run left half-written in this shop's folder is no
    // picture; other shops' folders are never walked (a big database holds
    // millions of files there).
    if (!m_sweptShops.contains(shopId)) {
        // The shop is recorded before the sweep, so each shop's folder is swept at most once per
        // run.
        m_sweptShops.insert(shopId);
        if (const int swept = sweepLeftoverPictures(m_ctx.shop.DataPath))
            log(QStringLiteral("已清除上次中断留下的 %1 个未完成的图片临时文件。").arg(swept));
    }
}

// The journal is told about the shop, and m_shopIds gains it once under m_resultLock, because
// other threads read that list.
void TReadShop::useShop(const QString &shopId, const QString &name, const QString &url)
{
    aimAt(shopId, name, url);
    m_record.setShop(shopId);
    const QMutexLocker guard(&m_resultLock);
    if (!m_shopIds.contains(shopId))
        m_shopIds << shopId;
}

static App::TShop insertShop(const QString &name, const QString &url, int shopClass, int shopType, const QString &im,
                             bool picSep)
{
    App::NewShop s;
    s.ShopName = name;
    s.ShopURL = url;
    s.ShopClass = shopClass;
    s.ShopType = shopType;
    s.IMUrl = im;
    s.ItemPicSep = picSep ? 1 : 0;
    return App::ShopStore(App::db()).create(s);
}

// The id exists only once the row is created, so the name is updated afterwards: name "x" and id
// 57 give "x_57". An empty name gets a timestamped one.
void TReadShop::NewListShop(const QString &name, const QString &url, int shopClass, int shopType, bool nameWithId)
{
    QString label = name.trimmed();
    if (label.isEmpty())
        label = QStringLiteral("分类_") + now14();
    const App::TShop shop = insertShop(label, url, shopClass, shopType, {}, m_options.ItemPicSep);
    if (nameWithId) {
        label += u'_' + shop.ShopID;
        App::ShopStore(App::db()).update(shop.id, {{QStringLiteral("ShopName"), label}});
    }
    useShop(shop.ShopID, label, url);
}

void TReadShop::NewItemListShop(const QString &name)
{
    QString label = name.trimmed();
    if (label.isEmpty())
        label = QStringLiteral("宝贝列表_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Item-list shops are stored with class 6 and type 6, and without an address.
    const App::TShop shop = insertShop(label, {}, 6, 6, {}, m_options.ItemPicSep);
    useShop(shop.ShopID, label, {});
}

void TReadShop::NewCombinedShop(const QString &name, const QString &url)
{
    // The row takes the run's shop item count, and none has been read before
    // the first line: it keeps 0, and the lines' shop pages never change it.
    const App::TShop shop = insertShop(name, url, 0, 0, {}, m_options.ItemPicSep);
    // toInt gives 0 for an empty or non-numeric count, and then no update is made.
    const int count = m_shopItemCount.toInt();
    if (count > 0)
        App::ShopStore(App::db()).update(shop.id, {{QStringLiteral("ItemCount"), count}});
    useShop(shop.ShopID, name, url);
}

bool TReadShop::ReadShopInfo(const QString &lineName, bool createRow, bool fixCharSet)
{
    log(QStringLiteral("正在读取店铺资料,请稍候..."));
    // Without a browser a failed request has nowhere to go: its own reason
    // is the one to tell, not the missing browser.
    Web::FetchState &fs = m_fetch->state();
    const bool handOver = fs.IERetryWhenException;
    if (!m_browser)
        fs.IERetryWhenException = false;
    Web::FetchResult r;
    {
        // Each request uses a fresh client with the page profile and the list cookie.
        Web::HttpClient client;
        newClient(client);
        client.setProfile(Profiles::getPage(m_shopUrl, m_fetch->listCookieLine()));
        r = m_fetch->GetPage(client, m_shopUrl, 3);
    }
    // A second attempt follows any failure that is neither TLS nor an ended run. m_http is
    // replaced and m_ctx.http repointed, so later item downloads use the new client; the retry
    // then goes through a plain client that has no page profile.
    if (!r.ok() && r.kind != Web::ErrorKind::Tls && !ended()) {
        m_http = std::make_unique<Web::HttpClient>();
        newClient(*m_http);
        m_http->setProfile(Profiles::threadClient(m_fetch->itemCookieLine()));
        m_ctx.http = m_http.get();
        m_fetch->sleep(600);
        Web::HttpClient client;
        newClient(client);
        r = m_fetch->GetPage(client, m_shopUrl, 3);
    }
    // The saved browser hand-over flag is restored whatever happened.
    fs.IERetryWhenException = handOver;
    // The browser's own error page is no shop page.
    if (r.ok() && Web::IsBrowserErrorPage(r.text)) {
        // The page is turned into a network failure, so it goes down the failure path below.
        r.code = 1;
        r.kind = Web::ErrorKind::Network;
        r.error = QStringLiteral("browser error page");
    }
    // The library's own words stay in the page log, not in the run's log.
    m_fetch->SavePageLog(19999, r.text.isEmpty() ? m_shopUrl + QStringLiteral("\n\n") + r.error : r.text);
    if (!r.ok()) {
        // Stopping is neither logged nor counted as a failure.
        if (isStopped() || r.kind == Web::ErrorKind::Stopped)
            return false;
        log(shopPageFailure(r.kind, r.error));
        m_tally.addFailed(QStringLiteral("读取失败的页面地址：") + m_shopUrl);
        return false;
    }

    const ShopFacts f = parseShopHome(r.text, m_shopUrl);
    m_shopUrl = f.ShopURL;
    m_shopClass = f.ShopClass;
    m_shopItemCount = f.ItemCount;
    // The live total grows by the parsed count; a negative or non-numeric count adds 0.
    m_liveTotal += qMax(0, f.ItemCount.toInt());
    log(QStringLiteral("店铺地址：") + m_shopUrl);
    if (!f.ItemCount.isEmpty())
        log(QStringLiteral("宝贝数: ") + f.ItemCount);
    // Without createRow the current shop stays, and only the parsed facts above are updated.
    if (!createRow)
        return true;

    const QString name = fixCharSet ? App::FixCharSet(f.ShopName) : f.ShopName;
    const App::TShop shop = insertShop(name, m_shopUrl, f.ShopClass, 0, f.ShopUser, m_options.ItemPicSep);
    QVariantMap changes;
    // A name from the list line is stored as "name_ShopID", and otherwise the parsed name is kept.
    if (!lineName.isEmpty())
        changes[QStringLiteral("ShopName")] = lineName + u'_' + shop.ShopID;
    bool ok = false;
    const int count = f.ItemCount.toInt(&ok);
    if (ok && count > 0)
        changes[QStringLiteral("ItemCount")] = count;
    if (!changes.isEmpty())
        App::ShopStore(App::db()).update(shop.id, changes);
    useShop(shop.ShopID, changes.value(QStringLiteral("ShopName"), name).toString(), m_shopUrl);
    return true;
}

void TReadShop::addPageLog(int n, const QString &url)
{
    addPageLine(QStringLiteral("第%1页地址：").arg(n) + url);
}

void TReadShop::addPageLine(const QString &line)
{
    // pageLog() may be read from another thread while the walk goes on.
    const QMutexLocker guard(&m_resultLock);
    m_pageLog << line;
}

// Returns the number of items saved from page p, where p is the page number shown in the log.
int TReadShop::ParseListPage(int p, const QString &page, int *entryCount)
{
    const QList<ListEntry> entries = parseListEntries(page);
    if (entryCount)
        *entryCount = int(entries.size());
    log(QStringLiteral("开始分析本页面宝贝列表..."));
    // A copy of ItemIDList lets repeats within the page be filtered out as the loop will filter
    // them, without touching the real list. planAhead hands the accepted urls to the workers to
    // fetch early.
    if (m_workers && !m_options.OnlyTitleAndURL) {
        // What the loop will fetch, decided as it will decide (without its log lines).
        QStringList seen = m_ctx.ItemIDList;
        QStringList ahead;
        for (const ListEntry &e : entries) {
            QString refusal;
            if (!m_filter->accept(e.url, e.title, e.price, e.picture, seen, &refusal, {}))
                continue;
            ahead << e.url;
            if (const QString id = Web::UrlParam(e.url, u"id"); !id.isEmpty())
                seen << id;
        }
        planAhead(ahead);
    }
    int saved = 0;
    int number = 0;
    for (const ListEntry &e : entries) {
        // Stop (not a limit): what the workers read whole is still stored, in list order.
        std::optional<FetchedItem> held;
        // After Stop, an item that a worker has fetched in full is still stored. When a limit
        // ended the run, nothing more is stored.
        if (isStopped() && !m_enough && !m_ctx.counters.lineLimitReached)
            held = heldBack(e.url);
        if (!held && (!waitWhilePaused() || ended() || m_ctx.counters.lineLimitReached))
            break;
        ++number;
        // A stored item is also withdrawn from the workers, and it counts as skipped, not as
        // begun.
        if (carriedOver(e.url)) {
            if (m_workers)
                m_workers->drop(e.url);
            ++m_skipped;
            continue;
        }
        RunCounters &c = m_ctx.counters;
        const int index = m_tally.begin();
        log(QStringLiteral("%1:  %2/%3  正在下载 ").arg(index).arg(number).arg(p) + Download::shownTitle(e.title));
        QString refusal;
        // A refused entry is withdrawn from the workers and is not counted.
        if (!m_filter->accept(e.url, e.title, e.price, e.picture, m_ctx.ItemIDList, &refusal, m_ctx.log)) {
            if (m_workers)
                m_workers->drop(e.url);
            log(refusal);
            continue;
        }
        ItemDownloadResult r;
        try {
            r = m_options.OnlyTitleAndURL ? SaveTitleOnly(m_ctx, TitleOnlyEntry(e.url, RenderTitle(e.title), e.price), e.picture)
                                          : downloadItem(e.url, e.picture, std::move(held));
        } catch (const std::exception &ex) {
            log(QStringLiteral("...下载失败1: ") + QString::fromUtf8(ex.what()));
            // What the site last answered, cookies masked: the page log is shared with support.
            m_fetch->SavePageLog(9999, QString::fromLatin1(Web::redactHeaders(m_itemHttp->lastRawHeaders())));
            m_tally.failed(e.url);
            // An item that threw is journaled as not done, so a resume retries it.
            journalItem(e.url, e.picture, false);
            continue;
        }
        if (!m_options.OnlyTitleAndURL)
            checkOverseas(r);
        if (r.saved()) {
            ++saved;
            log(QStringLiteral("..成功！ "));
        }
        // A list entry is recorded as seen even when its save failed, so that a
        // second showing on a later page is not fetched again.
        const QString id = Web::UrlParam(e.url, u"id");
        if (!id.isEmpty() && !m_ctx.ItemIDList.contains(id))
            m_ctx.ItemIDList << id;
        countItem(r, e.url);
        if (r.saved() || r.status == ItemDownloadResult::Failed)
            journalItem(e.url, e.picture, r.saved() || r.gone);
        // With count type 1, DItemCount caps the items of the current line; reaching it ends the
        // page loop and the line.
        if (m_options.DItemCountType == 1 && c.lineCount >= m_options.DItemCount) {
            c.lineLimitReached = true;
            log(QStringLiteral("当前链接已经下载够 %1 个，退出下载。").arg(m_options.DItemCount));
            break;
        }
        // An item cut short by Stop: nothing after it may be stored before it.
        if (r.status == ItemDownloadResult::Stopped)
            break;
        // No fixed wait between entries: the user's pause (SpeedTime) and any
        // politeness towards the site belong to the item save and the fetch layer.
    }
    // Whatever the loop did not get to is not fetched.
    if (m_workers)
        for (const ListEntry &e : entries)
            m_workers->drop(e.url);
    return saved;
}

// Resets the per-line counters, then downloads one address per line. total counts every line, but
// only lines containing "http" count as addresses: 5 lines with one blank and one "abc" give total
// 5 and addresses 3.
void TReadShop::FetchItemList(const QString &items)
{
    m_ctx.counters.lineCount = 0;
    m_ctx.counters.lineLimitReached = false;
    const QStringList lines = items.split(u'\n');
    const int total = int(lines.size());
    int addresses = 0;
    for (const QString &l : lines)
        addresses += l.contains(QLatin1String("http"), Qt::CaseInsensitive) ? 1 : 0;
    m_liveTotal += addresses;
    QStringList ahead;
    if (m_workers)
        for (const QString &l : lines)
            if (l.contains(QLatin1String("http"), Qt::CaseInsensitive))
                ahead << normaliseItemUrl(l.trimmed());
    // With no workers the list is empty, so planAhead gets nothing.
    planAhead(ahead);
    for (int n = 1; n <= total; ++n) {
        if (!waitWhilePaused() || ended() || m_ctx.counters.lineLimitReached)
            break;
        const QString line = lines[n - 1].trimmed();
        if (line.isEmpty())
            continue;
        if (!line.contains(QLatin1String("http"), Qt::CaseInsensitive)) {
            log(QStringLiteral("%1:  地址不正确,跳过!").arg(n));
            continue;
        }
        const QString url = normaliseItemUrl(line);
        if (carriedOver(url)) {
            if (m_workers)
                m_workers->drop(url);
            ++m_skipped;
            continue;
        }
        RunCounters &c = m_ctx.counters;
        const int index = m_tally.begin();
        log(QStringLiteral("%1:  正在下载第 %2/%3 个宝贝").arg(index).arg(n).arg(total));
        ItemDownloadResult r;
        try {
            r = downloadItem(url);
        } catch (const std::exception &ex) {
            r.status = ItemDownloadResult::Failed;
            r.message = QString::fromUtf8(ex.what());
        }
        if (r.saved()) {
            log(Download::shownTitle(r.title) + QStringLiteral(" ....下载成功！"));
            countItem(r, url);
        } else if (r.status == ItemDownloadResult::Failed) {
            // Failures are reported through itemFailed rather than countItem.
            itemFailed(r.message, QStringLiteral("读取失败的页面地址：") + url);
        } else {
            countItem(r, url);
        }
        if (r.saved() || r.status == ItemDownloadResult::Failed)
            journalItem(url, {}, r.saved() || r.gone);
        // No break here: once the flag is set, the check at the top of the next pass ends the
        // loop.
        if (m_options.DItemCountType == 1 && c.lineCount >= m_options.DItemCount) {
            c.lineLimitReached = true;
            log(QStringLiteral("当前链接已经下载够 %1 个，退出下载。").arg(m_options.DItemCount));
        }
    }
    // Every planned url is withdrawn from the workers, including any the loop did not reach.
    if (m_workers)
        for (const QString &url : std::as_const(ahead))
            m_workers->drop(url);
    if (m_workers)
        for (const QString &url : std::as_const(ahead))
            m_workers->drop(url);
    // Only Stop leaves the list open for a resume; a finished or limited list is marked as walked.
    if (!isStopped())
        listWalked();
}

} // namespace Taobao
