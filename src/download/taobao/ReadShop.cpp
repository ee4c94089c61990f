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

static QString now14() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")); }

static QStringList nonBlankLines(const QString &text)
{
    QStringList out;
    for (const QString &l : text.split(u'\n'))
        if (!l.trimmed().isEmpty())
            out << l.trimmed();
    return out;
}

TReadShop::TReadShop(const DownloadOptions &options, QObject *parent)
    : App::Job(parent)
    , m_options(options)
{
}

TReadShop::~TReadShop() = default;

QString TReadShop::validate(const DownloadOptions &o)
{
    if (o.isNewDown)
        return checkStartInputs(o);
    switch (o.DownloadType) {
    case DownloadShop:
        if (!o.DownloadByWW && o.ShopURL.trimmed().size() < 6)
            return QStringLiteral("店铺地址不正确,请重新输入");
        if (o.DownloadByWW && o.WW.trimmed().isEmpty())
            return QStringLiteral("您还没有填写旺旺名");
        return {};
    case DownloadCategory:
        return o.ShopURL.trimmed().size() < 6 ? QStringLiteral("店铺地址不正确,请重新输入") : QString();
    case DownloadItemList:
        return o.Items.trimmed().isEmpty() ? QStringLiteral("您没有添加宝贝地址") : QString();
    default:
        return {};
    }
}

RunCounters TReadShop::counters() const
{
    const QMutexLocker guard(&m_resultLock);
    return m_finalCounters;
}

QString TReadShop::summary() const
{
    const QMutexLocker guard(&m_resultLock);
    return m_summary;
}

QStringList TReadShop::pageLog() const
{
    const QMutexLocker guard(&m_resultLock);
    return m_pageLog;
}

QStringList TReadShop::shopIds() const
{
    const QMutexLocker guard(&m_resultLock);
    return m_shopIds;
}

// The run's picture files: how many are still on their way and how many failed.
struct TReadShop::PictureTally {
    QMutex mutex;
    QWaitCondition done;
    int pending = 0;
    int failed = 0;
    App::LandedPictures landed;   // the rows' missing lists, written in batches
};

void TReadShop::run()
{
    // 0. The journal: runs that ended without a word are crashed; a resumed run takes its options back.
    std::optional<App::RunEntry> resumed;
    try {
        App::RunJournal journal(App::db());
        for (const qint64 id : journal.markCrashed())
            log(App::crashedRunNotice(id));
        if (m_resumeId > 0) {
            resumed = journal.find(m_resumeId);
            if (!resumed) {
                log(QStringLiteral("没有编号为 %1 的下载记录。").arg(m_resumeId));
                setEnding(Ending::NothingDone);
                return;
            }
            if (!resumed->unfinished()) {
                log(QStringLiteral("下载记录 %1 已经全部完成，无需继续。").arg(m_resumeId));
                return;
            }
            // One process a run: two resumes at once would save every item twice.
            qint64 owner = 0;
            switch (journal.claim(m_resumeId, &owner)) {
            case App::RunJournal::Claim::Busy:
                log(App::runBusyNotice(m_resumeId, owner));
                setEnding(Ending::WithFailures);
                return;
            case App::RunJournal::Claim::Finished:
                log(QStringLiteral("下载记录 %1 已经全部完成，无需继续。").arg(m_resumeId));
                return;
            default:
                break;
            }
            // Cookies, login and folders are this session's; the rest is the run's own.
            if (!optionsFromJson(resumed->options, &m_options)) {
                log(QStringLiteral("下载记录 %1 的下载设置无法读取，不能继续。").arg(m_resumeId));
                setEnding(Ending::NothingDone);
                return;
            }
        }
    } catch (const App::DbError &e) {
        log(QStringLiteral("读取下载记录失败：") + e.message());
        if (m_resumeId > 0) {
            setEnding(Ending::NothingDone);
            return;
        }
        m_journalBroken = true;
    }

    // 1. Clients, fetch rules, run lists.
    m_http = std::make_unique<Web::HttpClient>();
    m_itemHttp = std::make_unique<Web::HttpClient>();
    m_fetch = std::make_unique<Web::PageFetch>(fetchPolicy());
    Web::FetchState &fs = m_fetch->state();
    fs.TBCookie = m_options.TBCookie;
    fs.CatCookie = m_options.CatCookie;
    fs.ItemCookie = m_options.ItemCookie;
    fs.EncodeName = m_options.EncodeName;
    fs.IERetryWhenException = m_options.IERetryWhenException;
    fs.LogPath = m_options.LogPath;
    m_fetch->setBrowser(m_browser);
    m_fetch->setLog([this](const QString &l) { log(l); });
    m_fetch->setStopRequested([this] { return ended(); });
    // Retry and hand-over waits, the pause between items, per-host spacing:
    // all of them end at once on Stop.
    m_fetch->setSleep(m_sleep ? m_sleep : [this](int ms) {
        if (!ended())
            waitUnlessStopped(ms);
    });
    m_http->setProfile(Profiles::threadClient(m_fetch->itemCookieLine()));
    m_itemHttp->setProfile(Profiles::threadClient(m_fetch->itemCookieLine()));
    newClient(*m_http);
    newClient(*m_itemHttp);

    // What a killed run left half-written is no picture of anyone's.
    if (const int swept = sweepLeftoverPictures(m_options.DataPath))
        log(QStringLiteral("已清除上次中断留下的 %1 个未完成的图片临时文件。").arg(swept));

    m_ctx = RunContext{};
    m_ctx.options = m_options;
    m_ctx.http = m_http.get();
    m_ctx.itemHttp = m_itemHttp.get();
    m_ctx.browser = m_browser;
    m_ctx.fetch = m_fetch.get();
    m_ctx.log = [this](const QString &l) { log(l); };
    m_ctx.stopRequested = [this] { return ended(); };
    // The total limit ends the run but is no Stop: what is under way finishes.
    m_ctx.requestStop = [this] { m_enough = true; };
    m_ctx.abortFlag = stopFlag().get();
    m_pictures = std::make_shared<PictureTally>();
    m_ctx.startPicture = [this](int kind, const QStringList &paths, int index, const QString &url) {
        if (!downloadsPictures(m_ctx.options, kind))
            return;
        {
            const QMutexLocker guard(&m_pictures->mutex);
            m_pictures->pending += int(paths.size());
        }
        // The row lists the picture as missing until its file is in place.
        spawnPicture(m_ctx.options, kind, paths, index, url, m_ctx.log, stopFlag(),
                     [tally = m_pictures](const QString &path, bool stored) {
                         if (stored) {
                             bool last;
                             {
                                 const QMutexLocker guard(&tally->mutex);
                                 last = tally->pending == 1;
                             }
                             // Queued before it counts as done: the job's end writes it.
                             tally->landed.add(StoredPicturePath(path), last);
                         }
                         const QMutexLocker guard(&tally->mutex);
                         --tally->pending;
                         if (!stored)
                             ++tally->failed;
                         tally->done.wakeAll();
                     });
    };
    m_filter = std::make_unique<ListItemFilter>(m_ctx.options);

    // 2. Run reset.
    m_enough = false;
    m_start = QDateTime::currentDateTime();
    {
        const QMutexLocker guard(&m_resultLock);
        m_pageLog.clear();
        m_shopIds.clear();
    }
    m_shopItemCount.clear();
    m_overseasChecked = false;
    m_liveDone = m_liveTotal = m_liveSaved = m_liveFailed = 0;

    try {
        // 3. Login; the address itself is a credential and is never logged.
        if (!m_options.LoginURL.trimmed().isEmpty())
            m_fetch->LoginAtStart(*m_http, m_options.LoginURL.trimmed());
        // 4. The job.
        if (resumed) {
            m_runId = resumed->id;
            journal([&](App::RunJournal &j) { j.reopen(resumed->id); });
            if (!resumeFrom(*resumed)) {
                // Started over: nothing of the journalled progress holds for the new walk.
                m_resuming = false;
                m_savedIds.clear();
                m_failedItems.clear();
                journal([&](App::RunJournal &j) {
                    j.lineStarted(resumed->id, 0, QString());
                    j.setItems(resumed->id, 0, 0, {});
                });
                if (m_options.isNewDown)
                    runListDriven();
                else
                    runClassic();
            }
        } else {
            if (validate(m_options).isEmpty())
                startJournal();
            if (m_options.isNewDown)
                runListDriven();
            else
                runClassic();
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("发生异常：") + QString::fromUtf8(e.what()));
        m_ctx.FailURLList << QStringLiteral("发生异常：") + QString::fromUtf8(e.what());
    } catch (...) {
        log(QStringLiteral("发生异常：") + QStringLiteral("unknown"));
        m_ctx.FailURLList << QStringLiteral("发生异常：") + QStringLiteral("unknown");
    }

    // 5. Summary, once this run's pictures are done (the user's stop does not wait for them).
    {
        QMutexLocker guard(&m_pictures->mutex);
        while (m_pictures->pending > 0 && !isStopped())
            m_pictures->done.wait(&m_pictures->mutex, 200);
        m_ctx.counters.failedPictures = m_pictures->failed;
    }
    // What landed so far is off the missing lists before the job ends; a
    // picture still on its way after a stop is written as it lands.
    m_pictures->landed.close();
    {
        const RunCounters &c = m_ctx.counters;
        const bool failures = c.FFailCount > 0 || c.failedPictures > 0 || !m_ctx.FailURLList.isEmpty();
        // A stopped run is unfinished, whatever it got done.
        if (isStopped())
            setEnding(Ending::WithFailures);
        else if (c.FDownloadCount == 0 && failures)
            setEnding(Ending::NothingDone);
        else if (failures)
            setEnding(Ending::WithFailures);
    }
    dropEmptyShops();
    finishJournal();
    const QString text = buildSummary(QDateTime::currentDateTime());
    log(text);
    if (isStopped())
        log(QStringLiteral("下载已停止，本次共保存了 %1 个宝贝。").arg(m_ctx.counters.FDownloadCount));
    // 6. The page address list goes to the Log folder before the run lists are freed.
    Web::WriteTextFile(m_options.LogPath + m_ctx.shop.ShopID + QStringLiteral(".txt"), pageLog().join(u'\n'));
    {
        const QMutexLocker guard(&m_resultLock);
        m_finalCounters = m_ctx.counters;
        m_summary = text;
    }
    m_filter.reset();
    m_fetch.reset();
    m_itemHttp.reset();
    m_http.reset();
}

void TReadShop::dropEmptyShops()
{
    // A shop row whose page or list could not be read would only show as
    // "[0]" in the tree. One whose list was read stays, even empty (every
    // entry a repeat, say): the seller sees that shop was done. A run without
    // failures keeps its rows.
    if (m_ctx.counters.FFailCount == 0 && m_ctx.FailURLList.isEmpty())
        return;
    QStringList kept;
    for (const QString &id : shopIds()) {
        try {
            if (m_listRead.contains(id) || App::ItemStore(App::db()).countOfShop(id) > 0) {
                kept << id;
                continue;
            }
            App::ShopStore(App::db()).remove(id);
            QDir().rmdir(App::shopDataDir(id));   // only when empty
            // Continuing the run then starts it over instead of looking for the row.
            if (id == m_ctx.shop.ShopID)
                journal([&](App::RunJournal &j) { j.setShop(m_runId, QString()); });
        } catch (const App::DbError &e) {
            kept << id;
            log(QStringLiteral("删除空店铺记录失败：") + e.message());
        }
    }
    const QMutexLocker guard(&m_resultLock);
    m_shopIds = kept;
}

void TReadShop::newClient(Web::HttpClient &client) const
{
    client.setAbortFlag(stopFlag().get());
}

QString TReadShop::buildSummary(const QDateTime &end) const
{
    const RunCounters &c = m_ctx.counters;
    const QString fmt = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    QString s = QStringLiteral("程序执行完毕，共下载 %1 个宝贝, 成功 %2 个，失败 %3 个")
                    .arg(c.FCurIndex).arg(c.FDownloadCount).arg(c.FFailCount)
                + u'\n' + QStringLiteral("程序起始于 ") + m_start.toString(fmt) + u'\n'
                + QStringLiteral("程序结束于 ") + end.toString(fmt);
    if (c.failedPictures > 0)
        s += u'\n' + QStringLiteral("图片下载失败 %1 个，详见 Log/ItemPicErrList.ini").arg(c.failedPictures);
    if (m_resuming)
        s += u'\n' + QStringLiteral("继续下载记录 %1：沿用上次已保存的宝贝 %2 个（列表中跳过 %3 个），本次保存 %4 个，失败 %5 个")
                          .arg(m_runId.load()).arg(m_carried).arg(m_skipped).arg(c.FDownloadCount).arg(c.FFailCount);
    if (!m_ctx.FailURLList.isEmpty())
        s += u'\n' + QStringLiteral("下载失败的宝贝或列表：") + u'\n' + m_ctx.FailURLList.join(u'\n');
    return s;
}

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
            if (m_options.DownloadByWW) {
                log(QStringLiteral("正在搜索店铺..."));
                QString address, error;
                if (!FindShopBySeller(m_options.WW.trimmed(), &address, &error)) {
                    log(QStringLiteral("这个旺旺没有店铺或者读取店铺资料失败：") + error + QStringLiteral(" 。"));
                    return;
                }
                m_shopUrl = address;
            }
            if (!m_shopUrl.endsWith(u'/'))
                m_shopUrl += u'/';
            if (ReadShopInfo({}, true, true))
                ReadShopCategoryPages();
            break;
        }
        case DownloadCategory:
            m_shopUrl = normaliseCategoryUrl(m_options.ShopURL.trimmed());
            NewListShop(m_options.CatName, m_options.CatURL.trimmed(), m_shopClass, 5);
            ReadListPages();
            break;
        case DownloadItemList:
            NewItemListShop(m_options.CatName);
            FetchItemList(m_options.Items);
            break;
        default:
            // Search result walks and the distribution platform come with their own crawls.
            log(QStringLiteral("该下载方式暂不可用。"));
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

    static const QString starts[] = {
        QStringLiteral("准备开始按用户名下载，请稍候..."), QStringLiteral("准备开始按店铺地址下载，请稍候..."),
        QStringLiteral("准备开始按分类地址下载，请稍候..."), QStringLiteral("准备开始按宝贝地址下载，请稍候..."),
        QStringLiteral("准备开始按搜索地址下载，请稍候...")};
    if (kind < NewDownUserName || kind > NewDownSearch || count == 0)
        return;
    log(starts[kind]);

    if (kind == NewDownItemUrl) {
        NewItemListShop(m_options.CatName);
        FetchItemList(lines.join(u'\n'));
        return;
    }
    if (kind == NewDownSearch) {
        log(QStringLiteral("该下载方式暂不可用。"));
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
        else
            name = QStringLiteral("分类地址%1个").arg(count);
        NewCombinedShop(name, kind == NewDownUserName ? QString() : first.address);
    }

    QStringList shopList;   // seller name -> shop address records
    m_walkingLines = true;
    for (int n = qMax(1, m_resumeLine); n <= count && !ended(); ++n) {
        const QString &line = lines[n - 1];
        // The line a resumed run stopped in goes on in its shop from the page it
        // had reached; every other line starts at its first page.
        const bool takeUp = m_takeUpLine && n == m_resumeLine;
        const bool newRow = !combined && !takeUp;
        if (!takeUp) {
            m_resumeFromPage = 0;
            m_resumeNextPage.clear();
            journal([&](App::RunJournal &j) { j.lineStarted(m_runId, n, combined ? m_ctx.shop.ShopID : QString()); });
        }
        try {
            if (kind == NewDownUserName) {
                log(QStringLiteral("正在搜索第%1个账号\"").arg(n) + line + QStringLiteral("\"的店铺..."));
                QString address, error;
                if (!FindShopBySeller(line, &address, &error)) {
                    log(QStringLiteral("这个旺旺没有店铺或者读取店铺资料失败：") + error + QStringLiteral(" 。"));
                    shopList << line + QStringLiteral("=没有店铺.");
                    continue;
                }
                shopList << line + u'=' + address;
                m_shopUrl = address;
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
            m_ctx.FailURLList << QStringLiteral("读取失败的页面地址：") + line;
        }
    }
    m_walkingLines = false;
    m_resumeFromPage = 0;
    m_resumeNextPage.clear();
    if (kind == NewDownUserName)
        Web::WriteTextFile(m_options.LogPath + QStringLiteral("shoplist.txt"), shopList.join(u'\n'));
    if (!isStopped())
        listWalked();
}

void TReadShop::takeListCookie(const QString &address)
{
    if (!m_browser || !m_fetch->state().CatCookie.isEmpty())
        return;
    const Web::CookieResult r = m_fetch->CookieByBrowser(address);
    if (r.code == 0 && !r.cookie.isEmpty())
        m_fetch->state().CatCookie = r.cookie;
}

bool TReadShop::FindShopBySeller(const QString &name, QString *address, QString *error)
{
    const QString url = shopSearchUrl(name, QDate::currentDate());
    const Web::FetchResult r = m_fetch->GetPage(*m_http, url, 3);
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
    m_ctx.shop = RunShop{};
    m_ctx.shop.ShopID = shopId;
    m_ctx.shop.ShopName = name;
    m_ctx.shop.ShopURL = url;
    // ShopStore::create() made both folders.
    m_ctx.shop.DataPath = App::shopDataDir(shopId);
    m_ctx.shop.LogPath = App::shopLogDir(shopId);
    m_ctx.shop.ItemPicSep = m_options.ItemPicSep;
    m_fetch->state().ShopID = shopId;
}

void TReadShop::useShop(const QString &shopId, const QString &name, const QString &url)
{
    aimAt(shopId, name, url);
    journal([&](App::RunJournal &j) { j.setShop(m_runId, shopId); });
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
    const App::TShop shop = insertShop(label, {}, 6, 6, {}, m_options.ItemPicSep);
    useShop(shop.ShopID, label, {});
}

void TReadShop::NewCombinedShop(const QString &name, const QString &url)
{
    // The row takes the run's shop item count, and none has been read before
    // the first line: it keeps 0, and the lines' shop pages never change it.
    const App::TShop shop = insertShop(name, url, 0, 0, {}, m_options.ItemPicSep);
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
        Web::HttpClient client;
        newClient(client);
        client.setProfile(Profiles::getPage(m_shopUrl, m_fetch->listCookieLine()));
        r = m_fetch->GetPage(client, m_shopUrl, 3);
    }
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
    fs.IERetryWhenException = handOver;
    // The browser's own error page is no shop page.
    if (r.ok() && Web::IsBrowserErrorPage(r.text)) {
        r.code = 1;
        r.kind = Web::ErrorKind::Network;
        r.error = QStringLiteral("browser error page");
    }
    // The library's own words stay in the page log, not in the run's log.
    m_fetch->SavePageLog(19999, r.text.isEmpty() ? m_shopUrl + QStringLiteral("\n\n") + r.error : r.text);
    if (!r.ok()) {
        if (isStopped() || r.kind == Web::ErrorKind::Stopped)
            return false;
        log(shopPageFailure(r.kind, r.error));
        m_ctx.FailURLList << QStringLiteral("读取失败的页面地址：") + m_shopUrl;
        return false;
    }

    const ShopFacts f = parseShopHome(r.text, m_shopUrl);
    m_shopUrl = f.ShopURL;
    m_shopClass = f.ShopClass;
    m_shopItemCount = f.ItemCount;
    m_liveTotal += qMax(0, f.ItemCount.toInt());
    log(QStringLiteral("店铺地址：") + m_shopUrl);
    if (!f.ItemCount.isEmpty())
        log(QStringLiteral("宝贝数: ") + f.ItemCount);
    if (!createRow)
        return true;

    const QString name = fixCharSet ? App::FixCharSet(f.ShopName) : f.ShopName;
    const App::TShop shop = insertShop(name, m_shopUrl, f.ShopClass, 0, f.ShopUser, m_options.ItemPicSep);
    QVariantMap changes;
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

void TReadShop::ReadShopCategoryPages()
{
    m_emptyPages = 0;
    m_ctx.counters.lineCount = 0;
    m_ctx.counters.lineLimitReached = false;
    const int start = m_resumeFromPage > 0 ? m_resumeFromPage : qBound(1, m_options.PageNum_Start, 999999);
    int last = start;
    bool pageFailed = false;
    for (int p = start; p <= last; ++p) {
        if (ended() || m_ctx.counters.lineLimitReached)
            break;
        const QString url = shopCategoryPageUrl(m_shopUrl, p);
        addPageLog(p, url);
        log(QStringLiteral("正在读取第 %1 页,请稍候...").arg(p) + url);
        const Web::FetchResult r = m_fetch->GetPage(*m_http, url, 3);
        if (!r.ok() && isStopped())
            break;   // Stop aborted the page: not a failure of the site
        QString page = r.text;
        m_fetch->SavePageLog(p, page);
        if (!r.ok()) {
            log(QStringLiteral("读取宝贝列表失败: ") + r.error + u'\n' + QStringLiteral("　　本页链接") + url);
            m_ctx.FailURLList << QStringLiteral("读取失败的页面地址：") + url;
            ParseListPage(p, page);
            pageFailed = true;
            break;
        }
        if (const auto async = FetchAsyncList(p, page)) {
            page = *async;
            m_fetch->SavePageLog(p + 100000, page);
        }
        m_listRead.insert(m_ctx.shop.ShopID);
        if (last == start) {
            last = shopListTotal(page);
            log(QStringLiteral("共有 %1 页宝贝。").arg(last));
        }
        int entries = 0;
        ParseListPage(p, page, &entries);
        // Every entry of the page saved, refused or failed: a resumed walk starts after it.
        if (!isStopped() && !m_enough && !m_ctx.counters.lineLimitReached)
            journal([&](App::RunJournal &j) { j.pageDone(m_runId, p); });
        if (emptyPagesEnd(entries, url))
            break;
    }
    if (!isStopped() && !pageFailed)
        walkEnded();
}

void TReadShop::walkEnded()
{
    if (!m_walkingLines)
        listWalked();
}

bool TReadShop::emptyPagesEnd(int entries, const QString &url)
{
    // A pager may claim any number of pages; pages without a single entry
    // are not worth walking on for.
    constexpr int kEmptyPagesInARow = 3;
    m_emptyPages = entries > 0 || isStopped() ? 0 : m_emptyPages + 1;
    if (m_emptyPages < kEmptyPagesInARow)
        return false;
    log(QStringLiteral("连续 %1 页未能读出任何宝贝，停止读取列表。").arg(kEmptyPagesInARow));
    m_ctx.FailURLList << QStringLiteral("未能读出宝贝的页面地址：") + url;
    m_emptyPages = 0;
    return true;
}

std::optional<QString> TReadShop::FetchAsyncList(int p, const QString &page)
{
    const QString url = asyncListUrl(page);
    if (url.isEmpty())
        return std::nullopt;
    addPageLine(QStringLiteral("第%1页2次转向地址：").arg(p) + url);
    Web::FetchResult r = m_fetch->GetPage(*m_http, url, 3);
    if (!r.ok())
        return std::nullopt;
    const QString forward = asyncForwardUrl(r.text);
    if (!forward.isEmpty()) {
        addPageLine(QStringLiteral("第%1页3次转向地址：").arg(p) + forward);
        r = m_fetch->GetPage(*m_http, forward, 3);
        if (!r.ok())
            return std::nullopt;
    }
    return cleanAsyncAnswer(r.text);
}

void TReadShop::ReadListPages()
{
    m_emptyPages = 0;
    m_ctx.counters.lineCount = 0;
    m_ctx.counters.lineLimitReached = false;
    QString next = m_resumeNextPage.isEmpty() ? m_shopUrl : m_resumeNextPage;
    int n = m_resumeNextPage.isEmpty() ? 0 : m_resumeFromPage;
    int retries = 0, total = 0;
    bool totalKnown = false;
    while (!next.isEmpty() && !ended() && !m_ctx.counters.lineLimitReached) {
        log(QStringLiteral("正在读取第%1页链接,请稍候...").arg(n + 1));
        addPageLog(n + 1, next);
        const Web::FetchResult r = m_fetch->GetPage(*m_http, next, 3);
        if (!r.ok() && isStopped())
            return;
        if (!r.ok()) {
            log(QStringLiteral("读取页面出错：") + r.error);
            m_ctx.FailURLList << QStringLiteral("读取失败的页面地址：") + next;
            return;
        }
        const auto walkEnds = [this] {
            if (!isStopped())
                walkEnded();
        };
        m_listRead.insert(m_ctx.shop.ShopID);
        QString page = r.text;   // a page declaring UTF-8 came decoded as such
        if (const auto async = FetchAsyncList(n + 1, page))
            page = *async;
        const PageNumbers pn = pageNumbers(page);
        const int current = pn.current.toInt();
        if (!totalKnown && current > 0) {
            total = pn.total.toInt();
            totalKnown = true;
        }
        m_fetch->SavePageLog(n + 1, page);
        log(QStringLiteral("读取成功,当前页码为: ") + pn.current + QStringLiteral(", 总页数：") + pn.total);
        int entries = 0;
        const int saved = ParseListPage(n + 1, page, &entries);
        if (emptyPagesEnd(entries, next)) {
            walkEnds();
            return;
        }
        // Entries all filtered or already stored: the page was read, go on.
        if (saved > 0 || entries > 0 || current >= total) {
            if (ended() || m_ctx.counters.lineLimitReached)
                return;
            next = nextPageUrl(page);
            ++n;
            retries = 0;
            journal([&](App::RunJournal &j) { j.pageDone(m_runId, n, next); });
        } else if (ended()) {
            return;
        } else if (retries > 3) {
            log(QStringLiteral("下载完成(%1/%2)。").arg(pn.current).arg(total));
            walkEnds();
            return;
        } else {
            log(QStringLiteral("该页貌似读取宝贝列表失败，现在重试下载该页..."));
            ++retries;
        }
    }
    if (next.isEmpty() && !isStopped())
        walkEnded();
}

static QString listRecord(const ListEntry &e)
{
    return QStringLiteral("<downtype>onlytitleandurl</downtype><title>") + e.title + QStringLiteral("</title><itemurl>")
           + e.url + QStringLiteral("</itemurl><picurl>") + e.picture + QStringLiteral("</picurl><price>")
           + QString::number(e.price) + QStringLiteral("</price><sellername></sellername>");
}

void TReadShop::countItem(const ItemDownloadResult &r, const QString &url)
{
    RunCounters &c = m_ctx.counters;
    emit progress(c.FCurIndex, 0);
    switch (r.status) {
    case ItemDownloadResult::Saved:
        ++c.FDownloadCount;
        if (!r.itemId.isEmpty() && !m_ctx.ItemIDList.contains(r.itemId))
            m_ctx.ItemIDList << r.itemId;
        break;
    case ItemDownloadResult::Skipped:
        log(r.message);
        break;
    case ItemDownloadResult::Failed:
        ++c.FFailCount;
        log(QStringLiteral("...保存失败： ") + r.message);
        m_ctx.FailURLList << url;
        break;
    case ItemDownloadResult::Stopped:
        log(r.message);
        break;
    }
    publishLive();
}

void TReadShop::publishLive()
{
    const RunCounters &c = m_ctx.counters;
    m_liveDone = c.FCurIndex;
    m_liveSaved = c.FDownloadCount;
    m_liveFailed = c.FFailCount;
}

TReadShop::LiveCounters TReadShop::live() const
{
    return {m_liveDone.load(), m_liveTotal.load(), m_liveSaved.load(), m_liveFailed.load()};
}

void TReadShop::checkOverseas(const ItemDownloadResult &r)
{
    if (m_overseasChecked || r.finalUrl.isEmpty())
        return;
    m_overseasChecked = true;
    const QString host = QUrl(r.finalUrl).host();
    const QString world = QString::fromUtf16(Hosts::WorldSite);
    if (host.compare(world, Qt::CaseInsensitive) != 0 && !host.endsWith(u'.' + world, Qt::CaseInsensitive))
        return;
    static const char16_t *const lines[] = {
        u"程序检测到您可能在海外,可能下载的宝贝会有乱码，下载前请先手工操作以下步骤：",
        u"1. 手工点本下载窗口右上角的“淘宝网页”选卡，在地址里输入您要下载的网页，点击打开。",
        u"2. 手工打开任意一个宝贝地址。",
        u"3. 如网页左上角显示是在海外，请选择回国内市场。如无显示则跳过此步骤。",
        u"4. 重新下载宝贝即可。"};
    for (const char16_t *line : lines)
        log(QString::fromUtf16(line));
}

int TReadShop::ParseListPage(int p, const QString &page, int *entryCount)
{
    const QList<ListEntry> entries = parseListEntries(page);
    if (entryCount)
        *entryCount = int(entries.size());
    log(QStringLiteral("开始分析本页面宝贝列表..."));
    int saved = 0;
    int number = 0;
    for (const ListEntry &e : entries) {
        if (!waitWhilePaused() || ended() || m_ctx.counters.lineLimitReached)
            break;
        ++number;
        if (carriedOver(e.url)) {
            ++m_skipped;
            continue;
        }
        RunCounters &c = m_ctx.counters;
        ++c.FCurIndex;
        publishLive();
        log(QStringLiteral("%1:  %2/%3  正在下载 ").arg(c.FCurIndex).arg(number).arg(p) + Download::shownTitle(e.title));
        QString refusal;
        if (!m_filter->accept(e.url, e.title, e.price, e.picture, m_ctx.ItemIDList, &refusal, m_ctx.log)) {
            log(refusal);
            continue;
        }
        ItemDownloadResult r;
        try {
            r = m_options.OnlyTitleAndURL ? SaveItemPage(m_ctx, e.url, e.picture, listRecord(e))
                                          : DownloadItem(m_ctx, e.url, e.picture);
        } catch (const std::exception &ex) {
            log(QStringLiteral("...下载失败1: ") + QString::fromUtf8(ex.what()));
            // What the site last answered, cookies masked: the page log is shared with support.
            m_fetch->SavePageLog(9999, QString::fromLatin1(Web::redactHeaders(m_itemHttp->lastRawHeaders())));
            ++c.FFailCount;
            m_ctx.FailURLList << e.url;
            publishLive();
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
        if (m_options.DItemCountType == 1 && c.lineCount >= m_options.DItemCount) {
            c.lineLimitReached = true;
            log(QStringLiteral("当前链接已经下载够 %1 个，退出下载。").arg(m_options.DItemCount));
            break;
        }
        // No fixed wait between entries: the user's pause (SpeedTime) and any
        // politeness towards the site belong to the item save and the fetch layer.
    }
    return saved;
}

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
            ++m_skipped;
            continue;
        }
        RunCounters &c = m_ctx.counters;
        ++c.FCurIndex;
        publishLive();
        log(QStringLiteral("%1:  正在下载第 %2/%3 个宝贝").arg(c.FCurIndex).arg(n).arg(total));
        ItemDownloadResult r;
        try {
            r = DownloadItem(m_ctx, url);
        } catch (const std::exception &ex) {
            r.status = ItemDownloadResult::Failed;
            r.message = QString::fromUtf8(ex.what());
        }
        if (r.saved()) {
            log(Download::shownTitle(r.title) + QStringLiteral(" ....下载成功！"));
            countItem(r, url);
        } else if (r.status == ItemDownloadResult::Failed) {
            ++c.FFailCount;
            log(QStringLiteral("...保存失败： ") + r.message);
            m_ctx.FailURLList << QStringLiteral("读取失败的页面地址：") + url;
            publishLive();
        } else {
            countItem(r, url);
        }
        if (r.saved() || r.status == ItemDownloadResult::Failed)
            journalItem(url, {}, r.saved() || r.gone);
        if (m_options.DItemCountType == 1 && c.lineCount >= m_options.DItemCount) {
            c.lineLimitReached = true;
            log(QStringLiteral("当前链接已经下载够 %1 个，退出下载。").arg(m_options.DItemCount));
        }
    }
    if (!isStopped())
        listWalked();
}

template<typename F>
void TReadShop::journal(F &&write)
{
    if (m_journalBroken || m_runId.load() <= 0)
        return;
    try {
        App::RunJournal j(App::db());
        write(j);
    } catch (const App::DbError &e) {
        // The download itself goes on; it only cannot be continued from here.
        m_journalBroken = true;
        log(QStringLiteral("下载记录写入失败，本次下载中断后将无法继续：") + e.message());
    }
}

void TReadShop::startJournal()
{
    if (m_journalBroken)
        return;
    try {
        App::RunJournal j(App::db());
        m_runId = j.begin(runKind(m_options), runAddresses(m_options), optionsToJson(m_options));
        j.prune();
    } catch (const App::DbError &e) {
        m_journalBroken = true;
        log(QStringLiteral("下载记录写入失败，本次下载中断后将无法继续：") + e.message());
    }
}

void TReadShop::journalItem(const QString &url, const QString &picture, bool done)
{
    m_failedItems.removeIf([&](const QString &f) { return f.section(u'\t', 0, 0) == url; });
    if (!done)
        m_failedItems << url + u'\t' + picture + u'\t' + m_ctx.shop.ShopID;
    const int savedCount = m_carried + m_ctx.counters.FDownloadCount;
    journal([&](App::RunJournal &j) { j.setItems(m_runId, savedCount, int(m_failedItems.size()), m_failedItems); });
}

void TReadShop::finishJournal()
{
    const RunCounters &c = m_ctx.counters;
    const bool complete = m_listComplete || m_enough || c.lineLimitReached;
    QStringView state = App::RunState::Done;
    if (isStopped())
        state = App::RunState::Stopped;
    else if (!complete || !m_failedItems.isEmpty() || c.failedPictures > 0)
        state = App::RunState::Failed;
    journal([&](App::RunJournal &j) { j.finish(m_runId, state); });
    if (state != QStringView(App::RunState::Done) && m_runId.load() > 0)
        log(QStringLiteral("本次下载未全部完成，可以继续上次未完成的下载（记录 %1）。").arg(m_runId.load()));
}

void TReadShop::listWalked()
{
    if (m_listComplete)
        return;
    m_listComplete = true;
    journal([&](App::RunJournal &j) { j.listDone(m_runId); });
}

bool TReadShop::carriedOver(const QString &url)
{
    if (!m_resuming)
        return false;
    const QString id = Web::UrlParam(url, u"id");
    return (!id.isEmpty() && m_savedIds.contains(id)) || m_triedNow.contains(url);
}

// The list-driven kinds that read shops or lists line by line.
static bool goesByLines(const DownloadOptions &o)
{
    return o.isNewDown
        && (o.NewDownType == NewDownUserName || o.NewDownType == NewDownShopUrl || o.NewDownType == NewDownCatUrl);
}

static bool combinedLines(const DownloadOptions &o)
{
    return !o.SplitSave && nonBlankLines(o.URList).size() > 1;
}

bool TReadShop::canContinue(const App::RunEntry &run)
{
    if (!run.unfinished())
        return false;
    DownloadOptions o;
    if (!optionsFromJson(run.options, &o))
        return false;
    if (o.isNewDown ? o.NewDownType == NewDownSearch : (o.DownloadType != DownloadShop && o.DownloadType != DownloadCategory
                                                        && o.DownloadType != DownloadItemList))
        return false;
    const bool byLines = goesByLines(o) && !combinedLines(o);
    std::optional<App::TShop> shop;
    bool picturesMissing = false;
    try {
        if (!run.shopId.isEmpty())
            shop = App::ShopStore(App::db()).find(run.shopId);
        if (shop)
            picturesMissing = !App::ItemStore(App::db()).missingPicturesOfShop(run.shopId).isEmpty();
    } catch (const App::DbError &) {
        return false;
    }
    if (run.listDone && run.failedItems.isEmpty() && !picturesMissing)
        return false;
    // Without its shop a run starts over, unless earlier lines of a list kept theirs.
    return shop.has_value() || (byLines && run.line > 1);
}

void TReadShop::retryFailedItems()
{
    QStringList retry;
    for (const QString &f : std::as_const(m_failedItems))
        if (!carriedOver(f.section(u'\t', 0, 0)))
            retry << f;
    if (retry.isEmpty() || m_options.OnlyTitleAndURL)
        return;
    log(QStringLiteral("重试上次失败的宝贝 %1 个。").arg(retry.size()));
    const RunShop current = m_ctx.shop;
    for (const QString &f : std::as_const(retry)) {
        if (!waitWhilePaused() || ended())
            break;
        const QString url = f.section(u'\t', 0, 0);
        const QString picture = f.section(u'\t', 1, 1);
        // A list run keeps a shop per line: the item goes back to the shop it failed in.
        const QString shopId = f.section(u'\t', 2, 2);
        if (!shopId.isEmpty() && shopId != m_ctx.shop.ShopID) {
            std::optional<App::TShop> shop;
            try {
                shop = App::ShopStore(App::db()).find(shopId);
            } catch (const App::DbError &) {
            }
            if (!shop) {
                m_failedItems.removeIf([&](const QString &e) { return e == f; });
                continue;   // the seller deleted that shop: its items are not wanted
            }
            aimAt(shop->ShopID, shop->ShopName, shop->ShopURL);
        } else if (shopId.isEmpty() && m_ctx.shop.ShopID != current.ShopID) {
            m_ctx.shop = current;
            m_fetch->state().ShopID = current.ShopID;
        }
        m_triedNow.insert(url);
        RunCounters &c = m_ctx.counters;
        ++c.FCurIndex;
        log(QStringLiteral("%1:  重试 ").arg(c.FCurIndex) + url);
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
        if (r.saved() || r.status == ItemDownloadResult::Failed)
            journalItem(url, picture, r.saved() || r.gone);
    }
    m_ctx.shop = current;
    m_fetch->state().ShopID = current.ShopID;
}

void TReadShop::refetchMissingPictures(const QString &shopId)
{
    // What the killed run never got to write is fetched again, under the same names.
    const QList<App::ItemStore::MissingPicture> missing = App::ItemStore(App::db()).missingPicturesOfShop(shopId);
    if (!missing.isEmpty())
        log(QStringLiteral("重新下载上次缺少的图片 %1 个。").arg(missing.size()));
    for (const App::ItemStore::MissingPicture &p : missing)
        m_ctx.startPicture(1, {QDir(App::AppPath()).filePath(QString(p.path).replace(u'\\', u'/'))}, 0, p.url);
}

bool TReadShop::resumeLines(const App::RunEntry &run)
{
    const bool combined = combinedLines(m_options);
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
        m_ctx.FailURLList << QStringLiteral("读取上次下载的店铺失败");
        return true;
    }
    if (!shop && (combined || run.line <= 1)) {
        log(QStringLiteral("上次下载的店铺已被删除，重新开始下载。"));
        return false;
    }
    m_resuming = true;
    m_resumeLine = run.line;
    m_carried = qMax(run.saved, int(m_savedIds.size()));
    if (shop) {
        useShop(shop->ShopID, shop->ShopName, shop->ShopURL);
        try {
            refetchMissingPictures(shop->ShopID);
        } catch (const App::DbError &e) {
            log(QStringLiteral("读取上次缺少的图片失败：") + e.message());
        }
        m_takeUpLine = true;
        if (m_options.NewDownType == NewDownCatUrl) {
            m_resumeFromPage = run.pagesDone;
            m_resumeNextPage = run.nextPage;
            // The last page read had no next one: that line is done.
            if (run.pagesDone > 0 && run.nextPage.isEmpty()) {
                m_takeUpLine = false;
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

bool TReadShop::retryThenEndIfWalked(const App::RunEntry &run)
{
    m_failedItems = run.failedItems;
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
    if (m_options.isNewDown && m_options.NewDownType == NewDownSearch) {
        log(QStringLiteral("该下载方式不能从中断处继续，重新开始下载。"));
        return false;
    }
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
            m_carried = int(m_savedIds.size());
            refetchMissingPictures(run.shopId);
        }
    } catch (const App::DbError &e) {
        log(QStringLiteral("读取上次下载的店铺失败：") + e.message());
        m_ctx.FailURLList << QStringLiteral("读取上次下载的店铺失败");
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

    if (m_options.isNewDown) {
        FetchItemList(nonBlankLines(m_options.URList).join(u'\n'));
        return true;
    }
    switch (m_options.DownloadType) {
    case DownloadShop:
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
        m_resumeFromPage = run.pagesDone;
        m_resumeNextPage = run.nextPage;
        ReadListPages();
        break;
    case DownloadItemList:
        FetchItemList(m_options.Items);
        break;
    default:
        log(QStringLiteral("该下载方式不能继续，请重新下载。"));
        break;
    }
    return true;
}

} // namespace Taobao
