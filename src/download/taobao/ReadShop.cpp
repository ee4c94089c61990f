#include "ReadShop.h"

#include "ItemWorkers.h"
#include "web/HostGate.h"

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
#include <exception>

namespace Taobao {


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
    case DownloadSearch:
    case DownloadDistribution:
        return o.CatURL.trimmed().isEmpty() ? QStringLiteral("请先输入资料.") : QString();
    default:
        return {};
    }
}

RunCounters TReadShop::counters() const
{
    const Download::RunTally::Counts c = m_tally.counts();
    RunCounters r;
    r.FCurIndex = c.attempted;
    r.FDownloadCount = c.saved;
    r.FFailCount = c.failed;
    r.failedPictures = c.failedPictures;
    return r;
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

void TReadShop::run()
{
    // 0. The journal: runs that ended without a word are crashed; a resumed run takes its options back.
    m_tally.reset();
    const Download::RunRecord::Opening opening = m_record.open(m_resumeId, QStringLiteral("taobao"));
    if (opening.how == Download::RunRecord::Opened::Refused) {
        setEnding(opening.ending);
        return;
    }
    const std::optional<App::RunEntry> &resumed = opening.run;
    // Cookies, login and folders are this session's; the rest is the run's own.
    if (resumed && !optionsFromJson(resumed->options, &m_options)) {
        log(QStringLiteral("下载记录 %1 的下载设置无法读取，不能继续。").arg(m_resumeId));
        setEnding(Ending::NothingDone);
        return;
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
    m_ctx.tally = &m_tally;
    m_ctx.abortFlag = stopFlag().get();
    m_pictures = std::make_shared<Download::RunPictures>(&StoredPicturePath);
    m_ctx.startPicture = [this](int kind, const QStringList &paths, int index, const QString &url) {
        if (!downloadsPictures(m_ctx.options, kind))
            return;
        m_pictures->starting(int(paths.size()));
        // The row lists the picture as missing until its file is in place.
        spawnPicture(m_ctx.options, kind, paths, index, url, m_ctx.log, stopFlag(),
                     Download::RunPictures::onLanded(m_pictures));
    };
    m_filter = std::make_unique<ListItemFilter>(m_ctx.options);
    startWorkers();

    // 2. Run reset.
    m_enough = false;
    m_start = QDateTime::currentDateTime();
    {
        const QMutexLocker guard(&m_resultLock);
        m_pageLog.clear();
        m_shopIds.clear();
    }
    m_sweptShops.clear();
    m_shopItemCount.clear();
    m_overseasChecked = false;
    m_liveTotal = 0;

    try {
        // 3. Login; the address itself is a credential and is never logged.
        if (!m_options.LoginURL.trimmed().isEmpty())
            m_fetch->LoginAtStart(*m_http, m_options.LoginURL.trimmed());
        // 4. The job.
        if (resumed) {
            m_record.reopen(*resumed);
            if (!resumeFrom(*resumed)) {
                // Started over: nothing of the journalled progress holds for the new walk.
                m_resuming = false;
                m_savedIds.clear();
                m_record.restart();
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
        m_tally.addFailed(QStringLiteral("发生异常：") + QString::fromUtf8(e.what()));
    } catch (...) {
        log(QStringLiteral("发生异常：") + QStringLiteral("unknown"));
        m_tally.addFailed(QStringLiteral("发生异常：") + QStringLiteral("unknown"));
    }

    endWorkers();
    // 5. Summary, once this run's pictures are done (the user's stop does not wait for them).
    m_tally.setFailedPictures(m_pictures->finish([this] { return isStopped(); }));
    setEnding(m_tally.ending(isStopped()));
    dropEmptyShops();
    finishJournal();
    const QString text = buildSummary(QDateTime::currentDateTime());
    log(text);
    if (isStopped())
        log(QStringLiteral("下载已停止，本次共保存了 %1 个宝贝。").arg(m_tally.counts().saved));
    if (m_options.Workers > 1) {
        const double minutes = qMax<qint64>(1, m_start.msecsTo(QDateTime::currentDateTime())) / 60000.0;
        log(QStringLiteral("下载速度：每分钟 %1 个宝贝（%2 个同时下载）。")
                .arg(m_tally.counts().attempted / minutes, 0, 'f', 1)
                .arg(m_options.Workers));
    }
    // 6. The page address list goes to the Log folder before the run lists are freed.
    Web::WriteTextFile(m_options.LogPath + m_ctx.shop.ShopID + QStringLiteral(".txt"), pageLog().join(u'\n'));
    {
        const QMutexLocker guard(&m_resultLock);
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
    const Download::RunTally::Counts c = m_tally.counts();
    if (c.failed == 0 && m_tally.failedList().isEmpty())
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
                m_record.setShop(QString());
        } catch (const App::DbError &e) {
            kept << id;
            log(QStringLiteral("删除空店铺记录失败：") + e.message());
        }
    }
    const QMutexLocker guard(&m_resultLock);
    m_shopIds = kept;
}

void TReadShop::startWorkers()
{
    if (m_options.Workers <= 1)
        return;
    ItemWorkers::Setup w;
    w.workers = m_options.Workers;
    w.spacingMs = m_options.HostSpacing;
    w.policy = &fetchPolicy();
    w.base.options = m_options;
    w.base.log = [this](const QString &l) { log(l); };
    w.base.stopRequested = [this] { return ended(); };
    w.base.abortFlag = stopFlag().get();
    w.newClient = [this](Web::HttpClient &c) { newClient(c); };
    const std::atomic_bool *stop = stopFlag().get();
    w.sleep = m_sleep ? m_sleep : [stop](int ms) { Web::HostGate::pause(ms, stop); };
    w.stop = stop;
    if (const std::shared_ptr<Web::HostGate> gate = Web::HostGate::process()) {
        const Web::MarketPolicy *policy = &fetchPolicy();
        Web::HostGate::BackOff b;
        b.maxInFlight = m_options.HostLimit > 0 ? m_options.HostLimit : m_options.Workers;
        // Only the marketplace's own pages: the picture hosts keep their own bound.
        b.applies = [policy](const QString &host) { return policy->isMarketHost(host); };
        // This run's own back-off: another run beside it keeps its pace.
        m_gateRun = gate->beginRun(b, [this](const QString &l) { log(l); });
        m_http->setGateRun(m_gateRun);
        m_itemHttp->setGateRun(m_gateRun);
    }
    // The distribution platform's walk reads its products with workers of its own (its fetch rules).
    if (m_options.isNewDown || m_options.DownloadType != DownloadDistribution)
        m_workers = std::make_unique<ItemWorkers>(std::move(w));
    log(QStringLiteral("同时下载 %1 个宝贝。").arg(m_options.Workers));
}

void TReadShop::endWorkers()
{
    if (m_options.Workers <= 1)
        return;
    if (m_workers)
        m_workers->end();
    m_workers.reset();
    if (const std::shared_ptr<Web::HostGate> gate = Web::HostGate::process(); gate && m_gateRun != 0)
        gate->endRun(m_gateRun);
    m_gateRun = 0;
    m_http->setGateRun(0);
    m_itemHttp->setGateRun(0);
}

void TReadShop::planAhead(const QStringList &urls)
{
    if (m_workers && !urls.isEmpty())
        m_workers->plan(urls, m_fetch->state(), ItemShapeOf(m_ctx));
}

std::optional<FetchedItem> TReadShop::heldBack(const QString &url)
{
    if (!m_workers || m_options.OnlyTitleAndURL)
        return std::nullopt;
    return m_workers->takeWhole(url);
}

ItemDownloadResult TReadShop::downloadItem(const QString &url, const QString &listPicture, std::optional<FetchedItem> held)
{
    if (held)
        return DownloadItem(m_ctx, url, listPicture, *held);
    std::optional<FetchedItem> ahead = m_workers ? m_workers->take(url) : std::nullopt;
    if (!ahead)
        return DownloadItem(m_ctx, url, listPicture);
    const Web::ErrorKind kind = ahead->failed.kind;
    // Workers have no browser: a page that failed is read again here, where
    // a hand-over can happen, one at a time and with the workers held.
    if (!ahead->read && m_browser && kind != Web::ErrorKind::Stopped && kind != Web::ErrorKind::HttpStatus) {
        m_workers->hold(true);
        ItemDownloadResult r = DownloadItem(m_ctx, url, listPicture);
        m_workers->hold(false);
        return r;
    }
    // "Busy" is the site asking for a slower pace, which the host gate now
    // keeps: the page is asked again, at most twice.
    const auto busy = [](const FetchedItem &f) {
        return !f.read && f.failed.kind == Web::ErrorKind::HttpStatus && (f.failed.status == 429 || f.failed.status == 503);
    };
    for (int again = 0; again < 2 && busy(*ahead) && !ended(); ++again)
        *ahead = FetchItem(m_ctx, url, ItemShapeOf(m_ctx));
    return DownloadItem(m_ctx, url, listPicture, *ahead);
}

void TReadShop::newClient(Web::HttpClient &client) const
{
    client.setAbortFlag(stopFlag().get());
    client.setGateRun(m_gateRun);
}

QString TReadShop::buildSummary(const QDateTime &end) const
{
    const QString fmt = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    Download::SummaryWords w;
    w.counts = QStringLiteral("程序执行完毕，共下载 %1 个宝贝, 成功 %2 个，失败 %3 个");
    w.afterCounts << QStringLiteral("程序起始于 ") + m_start.toString(fmt) << QStringLiteral("程序结束于 ") + end.toString(fmt);
    if (m_resuming) {
        const Download::RunTally::Counts c = m_tally.counts();
        w.afterPictures << QStringLiteral("继续下载记录 %1：沿用上次已保存的宝贝 %2 个（列表中跳过 %3 个），本次保存 %4 个，失败 %5 个")
                               .arg(runId()).arg(m_carried).arg(m_skipped).arg(c.saved).arg(c.failed);
    }
    w.failedHeading = QStringLiteral("下载失败的宝贝或列表：");
    w.failedJoin = QStringLiteral("\n");
    w.oneMessage = true;
    return m_tally.summary(w).join(u'\n');
}

void TReadShop::countItem(const ItemDownloadResult &r, const QString &url)
{
    emit progress(m_tally.counts().attempted, 0);
    switch (r.status) {
    case ItemDownloadResult::Saved:
        m_tally.saved();
        if (!r.itemId.isEmpty() && !m_ctx.ItemIDList.contains(r.itemId))
            m_ctx.ItemIDList << r.itemId;
        break;
    case ItemDownloadResult::Skipped:
        log(r.message);
        break;
    case ItemDownloadResult::Failed:
        itemFailed(r.message, url);
        break;
    case ItemDownloadResult::Stopped:
        log(r.message);
        break;
    }
}

void TReadShop::itemFailed(const QString &message, const QString &line)
{
    log(QStringLiteral("...保存失败： ") + message);
    m_tally.failed(line);
}

TReadShop::LiveCounters TReadShop::live() const
{
    const Download::RunTally::Counts c = m_tally.counts();
    return {c.attempted, m_liveTotal.load(), c.saved, c.failed};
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

} // namespace Taobao
