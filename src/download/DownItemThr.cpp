/*
 * Runs one download job over the address lines of a marketplace. run() takes up or starts a
 * journalled run, builds the job's HTTP client and page fetch and, when the marketplace splits
 * fetch from save, a set of worker fetchers; it then hands control to the derived crawl(). The
 * crawl walks lines through EachLine, ItemAddresses and RetryFailed. Each entry goes through
 * DownloadItem, which gets pages from PagesOfItem (a worker's read-ahead result, else a read on
 * the job's own side) and stores them with SaveRecord under the row NewJobShop made. m_tally
 * counts, m_record journals, and summarise() closes both after endWorkers(); state touched by
 * workers sits behind m_stateLock, m_gateLock and m_sleepLock.
 */
#include "DownItemThr.h"

#include "ItemsAhead.h"
#include "MarketRecord.h"
#include "OptionsJson.h"
#include "PictureDownload.h"
#include "SafePath.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/PicturePool.h"
#include "app/Records.h"
#include "app/ShopStore.h"
#include "web/HostGate.h"
#include "web/HttpClient.h"
#include "web/MarketPolicy.h"
#include "web/RequestProfiles.h"
#include "web/TextFile.h"
#include "web/TextUtils.h"

#include <QDir>
#include <QStringDecoder>
#include <exception>

namespace Download {

// One worker's own clients, so no HttpClient or PageFetch is shared between threads. A worker logs
// nothing itself: its fetch lines gather in notes, which workerFetch clears before each item and
// hands back with the result.
struct TDownItemThr::Worker {
    std::unique_ptr<Web::HttpClient> http;
    std::unique_ptr<Web::PageFetch> fetch;
    QStringList notes;   // its fetch's lines for the item under way
};

TDownItemThr::TDownItemThr(const DownItemOptions &options, std::unique_ptr<Web::MarketPolicy> policy, QObject *parent)
    : App::Job(parent), m_options(options), m_policy(std::move(policy))
{
}

TDownItemThr::~TDownItemThr() = default;

TDownItemThr::Counters TDownItemThr::counters() const
{
    return m_tally.counts();
}

QStringList TDownItemThr::failedAddresses() const
{
    return m_tally.failedList();
}

namespace {

// Pairs every journalled option with its JSON key, common ones first. One list serves both
// JsonWriter and JsonReader, so a field added here is written and read alike. The cookie fields
// and EncodeName are not visited, so they never reach the journal.
template<typename F>
void eachField(DownItemOptions &o, F &&f)
{
    eachCommonField(o, f);
    f("ShopType", o.ShopType);
    f("DownType", o.DownType);
    f("URLStr", o.URLStr);
    f("MultiSave", o.MultiSave);
    f("DownItemCount", o.DownItemCount);
    f("DownloadCustomAreaDesc", o.DownloadCustomAreaDesc);
    f("Fields", o.Fields);
}

} // namespace

QString TDownItemThr::optionsToJson(const DownItemOptions &options)
{
    QJsonObject obj;
    // eachField takes a non-const reference, because the reader needs one, so the writer works on
    // a copy.
    DownItemOptions copy = options;
    eachField(copy, JsonWriter{obj});
    return jsonText(obj);
}

bool TDownItemThr::optionsFromJson(const QString &json, DownItemOptions *options)
{
    QJsonObject obj;
    // Text that is not a JSON object leaves the options untouched and returns false.
    if (!jsonObject(json, &obj))
        return false;
    eachField(*options, JsonReader{obj});
    return true;
}

QStringList TDownItemThr::shopIds() const
{
    const QMutexLocker guard(&m_resultLock);
    return m_shopIds;
}

void TDownItemThr::sleepMs(int ms)
{
    // A zero or negative pause, or one asked for after Stop, returns at once.
    if (ms <= 0 || isStopped())
        return;
    // Workers also reach the test hook, so every call is serialised by m_sleepLock. Without the
    // hook, waitUnlessStopped ends the wait early on Stop.
    if (m_sleep) {
        const QMutexLocker guard(&m_sleepLock);
        m_sleep(ms);
    } else {
        waitUnlessStopped(ms);
    }
}

void TDownItemThr::run()
{
    // Members outlive a run, so everything a previous run left is reset before the journal is
    // opened.
    m_tally.reset();
    m_resumePoint = {};
    m_savedIds.clear();
    m_triedNow.clear();
    // The journal is opened under the first section of runKind(): "1688/shop" gives "1688". On a
    // refusal the run ends with the record's ending before any client is built.
    const RunRecord::Opening opening = m_record.open(m_resumeId, runKind().section(u'/', 0, 0));
    if (opening.how == RunRecord::Opened::Refused) {
        setEnding(opening.ending);
        return;
    }
    // Cookies and folders are this session's; the rest is the run's own.
    if (opening.run && !optionsFromJson(opening.run->options, &m_options)) {
        // A resumed run whose stored options cannot be read ends as NothingDone without fetching
        // anything.
        log(QStringLiteral("下载记录 %1 的下载设置无法读取，不能继续。").arg(m_resumeId));
        setEnding(Ending::NothingDone);
        return;
    }
    log(QStringLiteral("正在准备创建组件..."));
    m_http = std::make_unique<Web::HttpClient>();
    // The client shares the job's stop flag, so a Stop aborts a request in flight; reads time out
    // after 100000 ms.
    m_http->setAbortFlag(stopFlag().get());
    m_http->setReadTimeout(100000);
    m_fetch = std::make_unique<Web::PageFetch>(*m_policy);
    Web::FetchState &fs = m_fetch->state();
    // The session's cookie overrides go into the job fetch's state; PageCookie lands in the
    // TBCookie field.
    fs.ItemCookie = m_options.ItemCookie;
    fs.CatCookie = m_options.CatCookie;
    fs.TBCookie = m_options.PageCookie;
    fs.EncodeName = m_options.EncodeName;
    // A failed fetch may go to the browser too (the policy says which).
    fs.IERetryWhenException = true;
    fs.LogPath = m_options.LogPath;
    // The browser may be null; GuardedFetch then reports a NoBrowser failure with its own message.
    m_fetch->setBrowser(m_browser);
    m_fetch->setLog([this](const QString &l) { log(l); });
    m_fetch->setStopRequested([this] { return isStopped(); });
    m_fetch->setSleep([this](int ms) { sleepMs(ms); });
    m_pictures = std::make_shared<RunPictures>(&StoredLocalPic);
    {
        // The saver starts one download per destination path of each picture, and logs and pauses
        // through the job, so its pause also ends early on Stop.
        ItemSaver::Hooks h;
        h.start = [this](const PictureStart &p) {
            for (const QString &path : p.paths)
                StartPicture(p.url, path);
        };
        h.storedPath = &StoredLocalPic;
        h.log = [this](const QString &l) { log(l); };
        h.pause = [this](int ms) { sleepMs(ms); };
        // These jobs have no total limit; the pause follows every attempt.
        m_saver = ItemSaver({0, m_options.SpeedTime}, std::move(h));
    }

    log(QStringLiteral("正在加载数据..."));
    // Blank lines are already dropped here, so the line numbers n used by the walks count this
    // list, not the raw text.
    m_lines = addressLines(m_options.URLStr);
    // A switch file is looked at when the run starts.
    m_titleAndAddress = App::hasSwitchFile(QStringLiteral("nodes.txt"));
    {
        // shopIds() may be read from another thread, so the list is cleared under m_resultLock.
        const QMutexLocker guard(&m_resultLock);
        m_shopIds.clear();
    }
    m_shopId.clear();
    m_failedPages = 0;
    // These start as the option folders; NewJobShop later replaces them with the shop's own data
    // and log folders.
    m_dataPath = m_options.DataPath;
    m_logPath = m_options.LogPath;

    // Read-ahead state is cleared before startWorkers builds a new set.
    m_plan.clear();
    m_heldBack.reset();
    m_stopGap = false;
    m_start = QDateTime::currentDateTime();
    log(QStringLiteral("准备下载..."));
    startWorkers();
    try {
        // Resume: reopen the entry, then let takeUp adopt its shop. When takeUp cannot go on, the
        // resume point and saved ids are wiped and the record restarts, so the crawl walks every
        // line anew. A new run is journalled only when it has address lines.
        if (opening.run) {
            m_record.reopen(*opening.run);
            if (!takeUp(*opening.run)) {
                m_resumePoint = {};
                m_savedIds.clear();
                m_record.restart();
            }
        } else if (!m_lines.isEmpty()) {
            m_record.begin(runKind(), m_lines.join(u'\n'), optionsToJson(m_options));
        }
        if (!isStopped())
            crawl();
    } catch (const std::exception &e) {
        log(QStringLiteral("下载过程发生异常，线程退出：") + QString::fromUtf8(e.what()));
    } catch (...) {
        log(QStringLiteral("下载过程发生异常，线程退出：") + QStringLiteral("unknown"));
    }
    endWorkers();
    summarise();
    // The clients are released last, after the summary has ended the workers that used their
    // settings.
    m_fetch.reset();
    m_http.reset();
}

void TDownItemThr::summarise()
{
    // The run's pictures first (a stop does not wait for them).
    m_tally.setFailedPictures(m_pictures->finish([this] { return isStopped(); }));
    SummaryWords w;
    w.counts = QStringLiteral("全部下载完成,共下载 %1 个，成功 %2 个， 失败 %3 个。");
    w.failedHeading = QStringLiteral("本次有读取失败的URL，您可以重新下载URL：");
    w.failedJoin = QStringLiteral("\r\n");
    for (const QString &line : m_tally.summary(w))
        log(line);
    // The speed line appears only for worker runs. Elapsed time is floored at 1 ms to keep the
    // division finite: 300 attempts in 150000 ms is 2.5 minutes, which is 120.0 a minute.
    if (m_options.Workers > 1 && fetchesApart()) {
        const double minutes = qMax<qint64>(1, m_start.msecsTo(QDateTime::currentDateTime())) / 60000.0;
        log(QStringLiteral("下载速度：每分钟 %1 个宝贝（%2 个同时下载）。")
                .arg(m_tally.counts().attempted / minutes, 0, 'f', 1)
                .arg(m_options.Workers));
    }
    // Empty shop rows are dropped only when something failed; a run without failures keeps every
    // row it made.
    if (m_tally.hasFailures())
        dropEmptyShops();
    setEnding(m_tally.ending(isStopped()));
    m_record.finish(isStopped(), m_record.listComplete(), m_tally.counts().failedPictures);
}

// For each shop row this run made: a row with items is kept; an empty one is deleted and its data
// folder removed. rmdir does nothing to a folder that still holds files. A database error keeps
// the id and logs. The surviving ids replace m_shopIds under the lock.
void TDownItemThr::dropEmptyShops()
{
    // A row this run made and filled with nothing would only show as "[0]"
    // in the tree; a failed Taobao run leaves none either.
    QStringList kept;
    for (const QString &id : shopIds()) {
        try {
            if (App::ItemStore(App::db()).countOfShop(id) > 0) {
                kept << id;
                continue;
            }
            App::ShopStore(App::db()).remove(id);
            QDir().rmdir(App::shopDataDir(id));   // only when empty
            // Continuing the run then starts it over instead of looking for the row.
            if (id == m_shopId)
                m_record.setShop(QString());
        } catch (const App::DbError &e) {
            kept << id;
            log(QStringLiteral("删除空店铺记录失败：") + e.message());
        }
    }
    const QMutexLocker guard(&m_resultLock);
    m_shopIds = kept;
}

bool TDownItemThr::NewJobShop(const QString &shopUrl)
{
    // A resumed run goes on in the shop it was filling.
    if (m_resumePoint.resuming && !m_adoptShop.isEmpty()) {
        m_shopId = m_adoptShop;
        m_adoptShop.clear();
        m_dataPath = App::shopDataDir(m_shopId);
        m_logPath = App::shopLogDir(m_shopId);
        m_fetch->state().ShopID = m_shopId;
        m_fetch->state().LogPath = m_logPath;
        const QMutexLocker guard(&m_resultLock);
        if (!m_shopIds.contains(m_shopId))
            m_shopIds << m_shopId;
        return true;
    }
    // The row takes its name from the kind's prefix and the current time, and its ShopType from
    // the kind's code; a DownType missing from jobKinds() makes no row.
    const std::optional<DownItemKind> kind = findKind(jobKinds(), m_options.DownType);
    if (!kind) {
        log(QStringLiteral("未知的下载方式。"));
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    App::NewShop s;
    s.ShopName = kind->namePrefix + App::shopNameTime(now);
    s.ShopURL = shopUrl;
    s.ShopType = kind->code;
    try {
        App::TShop shop = App::ShopStore(App::db()).create(s, now);
        // The key doubles as ServerShopID.
        App::ShopStore(App::db()).update(shop.id, {{QStringLiteral("ServerShopID"), shop.ShopID}});
        m_shopId = shop.ShopID;
    } catch (const App::DbError &e) {
        log(QStringLiteral("创建店铺记录失败：") + e.message());
        return false;
    }
    // Every shop's folders sit side by side under data\ and Log\, never one
    // inside the previous shop's.
    m_dataPath = App::shopDataDir(m_shopId);
    m_logPath = App::shopLogDir(m_shopId);
    m_fetch->state().ShopID = m_shopId;
    m_fetch->state().LogPath = m_logPath;
    // The journal keeps the shop id: takeUp reads it back as run.shopId to adopt this row on
    // resume.
    m_record.setShop(m_shopId);
    const QMutexLocker guard(&m_resultLock);
    m_shopIds << m_shopId;
    return true;
}

Web::FetchResult TDownItemThr::GuardedFetch(const QString &url)
{
    FetchSide side = jobSide();
    return GuardedFetch(side, url);
}

Web::FetchResult TDownItemThr::GuardedFetch(FetchSide &side, const QString &url) const
{
    // Three tries through the policy's fetch chain; a NoBrowser result gets a readable reason in
    // error.
    Web::FetchResult r = side.fetch->GetPage(*side.http, url, 3);
    if (r.kind == Web::ErrorKind::NoBrowser)
        r.error = QStringLiteral("网页要求登录或验证，需要用浏览器打开，但没有可用的浏览器");
    return r;
}

QString TDownItemThr::FailedPageLog(const QString &url, const QString &answer)
{
    // A blank answer writes no file and gives an empty line to append.
    if (Web::IsBlank(answer))
        return {};
    // The counter runs per run: the first failed page is Failed_1.html, the next Failed_2.html.
    // The file holds the address, a blank line and the answer.
    const QString name = QStringLiteral("Failed_%1.html").arg(++m_failedPages);
    Web::WriteTextFile(m_logPath + name, url + QStringLiteral("\r\n\r\n") + answer);
    return QStringLiteral("（网页内容见页面记录 ") + name + QStringLiteral("）");
}

Web::FetchResult TDownItemThr::GbkFetch(const QString &url)
{
    FetchSide side = jobSide();
    return GbkFetch(side, url);
}

Web::FetchResult TDownItemThr::GbkFetch(FetchSide &side, const QString &url) const
{
    // The page profile without its extra headers, so no cookie line is sent.
    Web::RequestProfile p = Web::Profiles::getPage(url, QString());
    p.extraHeaders.clear();
    p.readTimeoutMs = 100000;
    side.http->setProfile(p);
    const Web::HttpResult h = side.fetch->request(*side.http, url, {3, 300, true, true});
    Web::FetchResult r;
    r.kind = h.kind;
    if (h.ok) {
        r.code = 0;
        // The body is decoded as GBK whatever charset the page declares.
        QStringDecoder gbk("GBK");
        r.text = gbk.decode(h.body);
    } else {
        // An empty error text is reported as stopped; text repeats the error so callers reading
        // only text still see the reason.
        r.error = h.errorText.isEmpty() ? QStringLiteral("已停止") : h.errorText;
        r.status = h.status;
        r.text = r.error;
    }
    return r;
}

Web::FetchResult TDownItemThr::PlainFetch(const QString &url)
{
    FetchSide side = jobSide();
    return PlainFetch(side, url);
}

Web::FetchResult TDownItemThr::PlainFetch(FetchSide &side, const QString &url) const
{
    // A default profile and a single try; decodePage picks the text encoding from the body and
    // address.
    Web::RequestProfile p;
    p.readTimeoutMs = 100000;
    side.http->setProfile(p);
    const Web::HttpResult h = side.fetch->request(*side.http, url, {1, 0, true, true});
    Web::FetchResult r;
    r.kind = h.kind;
    if (h.ok) {
        r.code = 0;
        r.text = side.fetch->decodePage(h.body, url);
    } else {
        r.error = h.errorText.isEmpty() ? QStringLiteral("已停止") : h.errorText;
        r.status = h.status;
        r.text = r.error;
    }
    return r;
}

Web::FetchResult TDownItemThr::AccessChecked(const QString &url, const QString &page)
{
    // An unrestricted page is returned as read, code 0, with no new request; a restricted one is
    // fetched again through the job's browser assistance.
    if (!m_policy->isRestrictedPage(page)) {
        Web::FetchResult r;
        r.code = 0;
        r.text = page;
        return r;
    }
    return m_fetch->FetchByBrowser(url);
}

void TDownItemThr::StartPicture(const QString &url, const QString &path)
{
    // The picture is counted before it starts so summarise's finish waits for it; when the pool
    // refuses to start it, notStarted takes the count back.
    m_pictures->starting();
    TDownloadPic pic;
    pic.PicUrl = url;
    pic.SavePath = path;
    pic.Referer = pictureReferer();
    pic.AutoChangeImgSize = m_options.AutoChangeImgSize;
    pic.NewImgWidth = m_options.NewImgWidth;
    pic.Stop = stopFlag();
    pic.Landed = RunPictures::onLanded(m_pictures);
    if (!App::PicturePool::instance().start(pic, [this](const QString &l) { log(l); }, stopFlag()))
        m_pictures->notStarted();
}

bool TDownItemThr::SaveRecord(const App::ItemRecord &record, const QList<Picture> &pictures, QString *title,
                              QString *error)
{
    QList<PictureStart> starts;
    // "--no-pic": the row keeps its picture columns, no file is fetched.
    if (!m_options.DoNotDownPic)
        for (const Picture &p : pictures) {
            // Paths are made with SafePath; anything else is refused, not written.
            if (!isInside(m_dataPath, p.path)) {
                log(QStringLiteral("保存图片记录失败:") + QStringLiteral("invalid path ") + p.path);
                continue;
            }
            AddPicture(starts, 1, p.path, 0, p.url);
        }
    bool saved = false;
    try {
        *title = m_saver.store(MarketRowRecord(record, m_titleAndAddress), m_shopId, starts);
        saved = true;
    } catch (const App::DbError &e) {
        *error = e.message();
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
    }
    // finish runs after every attempt, saved or not, so the run's pause follows failures too.
    m_saver.finish(saved, m_tally.counts().saved);
    return saved;
}

void TDownItemThr::DownloadItem(const QString &url, const QString &listTitle)
{
    // Item addresses have no list title to keep: their pages are always read.
    if (m_options.OnlyTitleAndURL && m_options.DownType != itemAddressKind()) {
        QString id = titleOnlyId(url);
        if (id.isEmpty())
            id = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
        QString title, error;
        if (SaveRecord(TitleOnlyRecord(id, url, listTitle), {}, &title, &error))
            ItemSaved(title, url);
        else
            ItemFailed(QStringLiteral("保存宝贝资料出错：") + error, url, listTitle);
        return;
    }
    QString title, message;
    bool saved = false;
    try {
        saved = ParseAndSave(url, &title, &message);
    } catch (const std::exception &e) {
        message = QStringLiteral("下载出错：") + QString::fromUtf8(e.what());
    }
    // Three outcomes: saved, failed with a reason, or no reason at all, which means Stop cut the
    // item short. That last case sets m_stopGap, so TakesNext refuses every later entry and
    // nothing is stored out of list order.
    if (saved)
        ItemSaved(title, url);
    else if (!message.isEmpty())
        ItemFailed(message, url, listTitle);
    else
        m_stopGap = true;   // cut short by Stop: nothing after it is stored before it
}

bool TDownItemThr::ParseAndSave(const QString &url, QString *title, QString *message)
{
    // Worker lines are logged on the job thread just before the save, so they appear next to their
    // own item.
    const FetchedItem f = PagesOfItem(url);
    for (const QString &note : f.notes)
        log(note);
    return SaveItemPages(url, f, title, message);
}

void TDownItemThr::startWorkers()
{
    // Workers exist only with Workers above 1 and a marketplace that splits fetch from save. Their
    // number is capped at 16: Workers = 40 gives 16.
    if (m_options.Workers <= 1 || !fetchesApart())
        return;
    const int n = qMin(16, m_options.Workers);
    // With a process host gate, the run's limit of requests in flight at once is HostLimit, or the
    // worker count when HostLimit is 0. The run id goes to the job's client and to every worker's
    // client.
    if (const std::shared_ptr<Web::HostGate> gate = Web::HostGate::process()) {
        const Web::MarketPolicy *policy = m_policy.get();
        Web::HostGate::BackOff b;
        b.maxInFlight = m_options.HostLimit > 0 ? m_options.HostLimit : n;
        // Only the marketplace's own pages: the picture hosts keep their own bound.
        b.applies = [policy](const QString &host) { return policy->isMarketHost(host); };
        // Told on whichever thread met the answer; logged by the job between items.
        m_gateRun = gate->beginRun(b, [this](const QString &l) {
            const QMutexLocker guard(&m_gateLock);
            m_gateLines << l;
        });
        m_http->setGateRun(m_gateRun);
    }
    m_fetch->setHostInterval(m_options.HostSpacing);
    const std::atomic_bool *stop = stopFlag().get();
    for (int i = 0; i < n; ++i) {
        auto w = std::make_unique<Worker>();
        w->http = std::make_unique<Web::HttpClient>();
        w->http->setAbortFlag(stop);
        w->http->setReadTimeout(100000);
        w->http->setGateRun(m_gateRun);
        // Each worker copies the job client's proxy so all requests leave the same way.
        if (m_http->proxy())
            w->http->setProxy(*m_http->proxy());
        w->fetch = std::make_unique<Web::PageFetch>(*m_policy);
        Worker *raw = w.get();
        w->fetch->setLog([raw](const QString &l) { raw->notes << l; });
        w->fetch->setStopRequested([this] { return isStopped(); });
        // Without a test hook a worker pauses through the host gate, which ends on the stop flag;
        // with one, the hook is serialised by m_sleepLock.
        w->fetch->setSleep([this, stop](int ms) {
            if (!m_sleep) {
                Web::HostGate::pause(ms, stop);
                return;
            }
            const QMutexLocker guard(&m_sleepLock);
            m_sleep(ms);
        });
        w->fetch->setHostInterval(m_options.HostSpacing);
        m_workers.push_back(std::move(w));
    }
    // A window of twice the workers: each has its next item ready while the job stores.
    m_ahead = std::make_unique<ItemsAhead<FetchedItem>>(
        n, 2 * n, [this](int worker, const QString &url) { return workerFetch(worker, url); }, stop);
    log(QStringLiteral("同时下载 %1 个宝贝。").arg(n));
}

void TDownItemThr::endWorkers()
{
    // The read-ahead is ended before the workers are destroyed, since its threads fetch through
    // their clients.
    if (m_ahead)
        m_ahead->end();
    m_ahead.reset();
    m_workers.clear();
    m_plan.clear();
    m_heldBack.reset();
    // The gate run is closed and detached from the job's client; the gate lines that came in
    // meanwhile are logged last.
    if (m_gateRun != 0) {
        if (const std::shared_ptr<Web::HostGate> gate = Web::HostGate::process())
            gate->endRun(m_gateRun);
        m_gateRun = 0;
        m_http->setGateRun(0);
    }
    logGateLines();
}

void TDownItemThr::logGateLines()
{
    QStringList lines;
    {
        const QMutexLocker guard(&m_gateLock);
        // The lines are swapped out under the lock and logged after it is released, so log() never
        // runs with m_gateLock held.
        lines.swap(m_gateLines);
    }
    for (const QString &l : std::as_const(lines))
        log(l);
}

TDownItemThr::FetchedItem TDownItemThr::fetchOn(FetchSide &side, const QString &url)
{
    FetchedItem f = FetchItemPages(side, url);
    // whole survives only if the marketplace set it, the pages were read and no Stop came; an item
    // finished after Stop counts as not whole.
    f.whole = f.whole && f.read() && !isStopped();
    return f;
}

TDownItemThr::FetchedItem TDownItemThr::workerFetch(int worker, const QString &url)
{
    Worker &w = *m_workers[size_t(worker)];
    std::shared_ptr<const Web::FetchState> state;
    {
        // Only the pointer is copied under the lock; the state is immutable once planned, and each
        // worker copies it into its own fetch.
        const QMutexLocker guard(&m_stateLock);
        state = m_planState;
    }
    if (state)
        w.fetch->state() = *state;
    w.notes.clear();
    FetchSide side{w.http.get(), w.fetch.get(), false};
    FetchedItem f;
    try {
        f = fetchOn(side, url);
    } catch (...) {
        f = FetchedItem{};
        f.error = std::current_exception();
    }
    // The worker's own lines come before the item's, in the order they happened.
    f.notes = w.notes + f.notes;
    return f;
}

std::optional<TDownItemThr::FetchedItem> TDownItemThr::takePlanned(const QString &url)
{
    if (!m_ahead)
        return std::nullopt;
    // Nothing comes back without workers or for an address outside the plan. Plan entries before
    // the one taken are dropped and removed.
    const qsizetype at = m_plan.indexOf(url);
    if (at < 0)
        return std::nullopt;
    // What the loop passed by is not fetched.
    for (qsizetype i = 0; i < at; ++i)
        m_ahead->drop(m_plan[i]);
    m_plan.remove(0, at + 1);
    // After Stop only an answer already ready is taken; otherwise take(url) is used.
    return isStopped() ? m_ahead->takeReady(url) : m_ahead->take(url);
}

TDownItemThr::FetchedItem TDownItemThr::PagesOfItem(const QString &url)
{
    logGateLines();
    FetchSide job = jobSide();
    // An item TakesNext held back after Stop is used first, exactly once.
    if (m_heldBack && m_heldBack->first == url) {
        FetchedItem f = std::move(m_heldBack->second);
        m_heldBack.reset();
        return f;
    }
    std::optional<FetchedItem> ahead = takePlanned(url);
    if (!ahead)
        return fetchOn(job, url);
    // A worker's exception is rethrown here so DownloadItem turns it into the item's failure
    // message.
    if (ahead->error)
        std::rethrow_exception(ahead->error);
    // Workers have no browser: what they could not read, or read without
    // the part only the browser gives, is read again here, where a hand-over
    // can happen, one at a time and with the workers held.
    const Web::ErrorKind kind = ahead->failed.kind;
    // Stopped reads and HTTP status answers are not sent to the browser; other unread pages and
    // pages needing the browser are read again on the job side, with the workers held meanwhile.
    const bool failed = !ahead->read() && kind != Web::ErrorKind::Stopped && kind != Web::ErrorKind::HttpStatus;
    if (m_browser && (failed || ahead->needsBrowser) && !isStopped()) {
        m_ahead->hold(true);
        FetchedItem f = fetchOn(job, url);
        m_ahead->hold(false);
        return f;
    }
    // "Busy" is the site asking for a slower pace, which the host gate now
    // keeps: the page is asked again, at most twice.
    const auto busy = [](const FetchedItem &f) {
        return !f.read() && f.failed.kind == Web::ErrorKind::HttpStatus
               && (f.failed.status == 429 || f.failed.status == 503);
    };
    // A 429 or 503 answer is asked again at most twice on the job side: 503, then 503, then 200
    // returns the third read.
    for (int again = 0; again < 2 && busy(*ahead) && !isStopped(); ++again)
        *ahead = fetchOn(job, url);
    return std::move(*ahead);
}

void TDownItemThr::PlanItems(QStringList urls)
{
    if (!m_ahead || isStopped())
        return;
    // Title-only entries are stored from the list: nothing to fetch.
    if (m_options.OnlyTitleAndURL && m_options.DownType != itemAddressKind())
        return;
    // What is left of the previous plan is dropped before the new one, and duplicates are removed
    // so each address is fetched once.
    for (const QString &u : std::as_const(m_plan))
        m_ahead->drop(u);
    urls.removeDuplicates();
    {
        // Workers read with the fetch state as it is now (cookies from a hand-over, the shop's log folder).
        const QMutexLocker guard(&m_stateLock);
        // A snapshot of the job fetch's state at planning time; later changes reach the workers
        // only with the next plan.
        m_planState = std::make_shared<const Web::FetchState>(m_fetch->state());
    }
    m_plan = urls;
    m_ahead->plan(urls);
}

bool TDownItemThr::TakesNext(const QString &url)
{
    if (!isStopped())
        return true;
    // After Stop, the loop ends once a gap exists, without workers, or while an item is still held
    // back.
    if (m_stopGap || !m_ahead || m_heldBack) {
        m_stopGap = true;
        return false;
    }
    const qsizetype at = m_plan.indexOf(url);
    // The next item goes on only if a worker has it ready, whole and without an error. With plan
    // A, B, C and Stop while A is stored: B ready and whole is held back and stored, C not ready
    // sets the gap and the loop ends.
    std::optional<FetchedItem> f = at < 0 ? std::nullopt : m_ahead->takeReady(url);
    if (!f || !f->whole || f->error) {
        m_stopGap = true;
        return false;
    }
    for (qsizetype i = 0; i < at; ++i)
        m_ahead->drop(m_plan[i]);
    m_plan.remove(0, at + 1);
    m_heldBack.emplace(url, std::move(*f));
    return true;
}

void TDownItemThr::ItemAddresses(const QString &noun)
{
    // Without a shop, the row is made from the first line; if that fails the walk does not start.
    if (!hasShop() && !NewJobShop(lines().first()))
        return;
    QStringList ahead;
    // The plan uses the same skip test as the loop below, so the workers fetch in the order the
    // loop takes entries.
    for (int k = 1; k <= lines().size(); ++k)
        if (!lineDone(k) && !CarriedOver(itemIdOf(lines()[k - 1]), lines()[k - 1]))
            ahead << lines()[k - 1];
    PlanItems(ahead);
    int n = 0;
    for (const QString &line : lines()) {
        // n counts skipped lines too, so the logged number is the line's place in the list.
        ++n;
        if (lineDone(n) || CarriedOver(itemIdOf(line), line))
            continue;
        if (!TakesNext(line))
            break;
        LineStarted(n);
        log(QStringLiteral("准备下载第 %1 个").arg(n) + noun + u' ' + line);
        DownloadItem(line, QString());
    }
}

void TDownItemThr::EachLine(const QString &noun, const std::function<void(const QString &, int)> &walk,
                            const std::function<void(const QString &, int, int)> &goOn)
{
    int n = 0;
    for (const QString &line : lines()) {
        // Stop or the marketplace's own count ends the walk before the next line is numbered.
        if (isStopped() || countReached())
            break;
        ++n;
        if (lineDone(n))
            continue;
        log(QStringLiteral("准备下载第 %1 个").arg(n) + noun + u' ' + line);
        const ResumePoint &at = m_resumePoint;
        // The line a resumed run had reached goes on at page pagesDone + 1 (3 pages done: page 4).
        // An empty nextPage means its last page had no next, so the line is over. With pagesDone 0
        // the line is walked whole.
        if (at.resuming && n == at.line && at.pagesDone > 0) {
            // The line goes on from the page reached; the last one read had no next.
            if (!at.nextPage.isEmpty())
                goOn(at.nextPage, n, at.pagesDone + 1);
            continue;
        }
        LineStarted(n);
        walk(line, n);
    }
}

bool TDownItemThr::RetryFailed()
{
    // With nothing failed last time, the call returns true without making a shop row.
    const QStringList failed = FailedLastTime();
    if (failed.isEmpty())
        return true;
    if (!hasShop() && !NewJobShop(lines().first()))
        return false;
    log(QStringLiteral("重试上次失败的宝贝 %1 个。").arg(failed.size()));
    // An item line keeps its list title; a list page's has its kind after it.
    const auto isItem = [](const QString &f) { return f.section(u'\t', 2, 2).isEmpty(); };
    for (qsizetype i = 0; i < failed.size(); ++i) {
        const QString &f = failed[i];
        const QString url = f.section(u'\t', 0, 0);
        // The items up to the next list page, read ahead together.
        if (isItem(f) && !m_plan.contains(url)) {
            QStringList group;
            for (qsizetype j = i; j < failed.size() && isItem(failed[j]); ++j)
                group << failed[j].section(u'\t', 0, 0);
            PlanItems(group);
        }
        if (countReached() || !TakesNext(url))
            return false;
        // Marked as tried before the read, so CarriedOver skips it when the walk reaches it again,
        // whatever the outcome.
        Retried(url);
        // A list page gives a value from retryPage: true means read through and journalled as
        // resolved; a list page is never sent to DownloadItem.
        if (const std::optional<bool> read = retryPage(f)) {
            if (*read)
                Resolved(url);
            continue;
        }
        // attempted() + 1 is the number this item will get.
        log(QStringLiteral("%1:  重试 ").arg(attempted() + 1) + url);
        DownloadItem(url, f.section(u'\t', 1, 1));
    }
    // A count reached or a stop gap returns false early; otherwise the run goes on unless stopped.
    return !isStopped();
}

void TDownItemThr::ItemSaved(const QString &title, const QString &url)
{
    log(title + QStringLiteral("....成功!"));
    // begin() gives the item its number for the progress signal before the save is counted.
    const int n = m_tally.begin();
    m_tally.saved();
    emit progress(n, 0);
    if (!url.isEmpty())
        m_record.itemEnded(url, url, true, m_carried + m_tally.counts().saved);
}

void TDownItemThr::ItemFailed(const QString &message, const QString &url, const QString &listTitle)
{
    log(QStringLiteral("....失败：") + message);
    const int n = m_tally.begin();
    m_tally.failed(url, true);
    emit progress(n, 0);
    // The journal keeps "address\tlistTitle", so RetryFailed gets the list title back as the
    // second field.
    m_record.itemEnded(url, url + u'\t' + listTitle, false, m_carried + m_tally.counts().saved);
}

void TDownItemThr::AddFailed(const QString &url, const QString &journalKind)
{
    // Every failure goes to the failed list; only one with a kind is journalled, as
    // "address\t\tkind", which RetryFailed reads as a list page.
    m_tally.addFailed(url, true);
    if (!journalKind.isEmpty())
        m_record.itemEnded(url, url + QStringLiteral("\t\t") + journalKind, false, m_carried + m_tally.counts().saved);
}

void TDownItemThr::Resolved(const QString &url)
{
    m_record.itemEnded(url, url, true, m_carried + m_tally.counts().saved);
}

void TDownItemThr::LineStarted(int line)
{
    m_record.lineStarted(line, m_shopId);
}

void TDownItemThr::PageDone(int pagesDone, const QString &nextPage)
{
    m_record.pageDone(pagesDone, nextPage);
}

void TDownItemThr::ListWalked()
{
    m_record.listWalked();
}

bool TDownItemThr::CarriedOver(const QString &itemId, const QString &url) const
{
    // Outside a resume nothing is carried over; on resume an entry counts if its item id was
    // already in the shop or its address was retried this run.
    if (!m_resumePoint.resuming)
        return false;
    return (!itemId.isEmpty() && m_savedIds.contains(itemId)) || m_triedNow.contains(url);
}

QSet<QString> TDownItemThr::StoredInShop(const QString &column)
{
    QSet<QString> values;
    try {
        App::ItemStore store(App::db());
        // A database error is logged and the values read so far are returned.
        for (const QVariantMap &row : store.rows(store.idsOfShop(shopId())))
            values.insert(row.value(column).toString());
    } catch (const App::DbError &e) {
        log(QStringLiteral("读取已下载的宝贝失败：") + e.message());
    }
    return values;
}

QStringList TDownItemThr::FailedLastTime() const
{
    return m_resumePoint.resuming ? m_record.failedItems() : QStringList();
}

bool TDownItemThr::takeUp(const App::RunEntry &run)
{
    log(QStringLiteral("继续下载记录 %1 ...").arg(run.id));
    // false makes run() start over: the old run had no shop yet.
    if (run.shopId.isEmpty()) {
        log(QStringLiteral("上次下载还没有建立店铺，重新开始下载。"));
        return false;
    }
    std::optional<App::TShop> shop;
    try {
        shop = App::ShopStore(App::db()).find(run.shopId);
        if (shop)
            m_savedIds = App::ItemStore(App::db()).itemIdsOfShop(run.shopId);
    } catch (const App::DbError &e) {
        log(QStringLiteral("读取上次下载的店铺失败：") + e.message());
        AddFailed(QStringLiteral("读取上次下载的店铺失败"));
        // When the shop cannot be read, the run is marked resumed with its list done and one
        // failure, so it ends without making a second row.
        m_resumePoint.resuming = true;
        m_resumePoint.listDone = true;   // nothing to walk on safely
        return true;
    }
    if (!shop) {
        // The seller deleted it: nothing of it is carried over, the whole job runs again.
        log(QStringLiteral("上次下载的店铺已被删除，重新开始下载。"));
        return false;
    }
    m_adoptShop = shop->ShopID;
    // The larger of the journal's count and the shop's ids: 40 journalled against 38 ids gives 40.
    m_carried = qMax(run.saved, int(m_savedIds.size()));
    // What the stopped or killed run never got to write is fetched again, under the same names.
    try {
        const QList<PictureStart> missing = MissingPicturesOf(shop->ShopID);
        if (!missing.isEmpty() && !m_options.DoNotDownPic)
            log(QStringLiteral("重新下载上次缺少的图片 %1 个。").arg(missing.size()));
        // Missing pictures restart only when pictures are wanted, each to the first of its paths.
        for (const PictureStart &p : missing)
            if (!m_options.DoNotDownPic)
                StartPicture(p.url, p.paths.first());
    } catch (const App::DbError &e) {
        log(QStringLiteral("读取上次缺少的图片失败：") + e.message());
    }
    m_resumePoint.resuming = true;
    m_resumePoint.line = qMax(1, run.line);
    m_resumePoint.pagesDone = run.pagesDone;
    m_resumePoint.nextPage = run.nextPage;
    m_resumePoint.listDone = run.listDone;
    log(QStringLiteral("沿用上次已保存的宝贝 %1 个，从第 %2 行继续。").arg(m_carried).arg(m_resumePoint.line));
    if (run.listDone) {
        log(QStringLiteral("上次已读完全部列表页。"));
        m_record.listWalked();
    }
    return true;
}

} // namespace Download
