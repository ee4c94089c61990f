#include "DownItemThr.h"

#include "MarketRecord.h"
#include "PictureDownload.h"
#include "SafePath.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/LandedPictures.h"
#include "app/PicturePool.h"
#include "app/Records.h"
#include "app/ShopStore.h"
#include "web/HttpClient.h"
#include "web/MarketPolicy.h"
#include "web/RequestProfiles.h"
#include "web/TextFile.h"
#include "web/TextUtils.h"

#include <QDir>
#include <QStringDecoder>
#include <QWaitCondition>
#include <exception>

namespace Download {

// Pictures of this run still on their way; shared, since a picture may end
// after its job object.
struct TDownItemThr::PictureTally {
    QMutex mutex;
    QWaitCondition done;
    int pending = 0;
    int failed = 0;
    App::LandedPictures landed;   // the rows' missing lists, written in batches
};

TDownItemThr::TDownItemThr(const DownItemOptions &options, std::unique_ptr<Web::MarketPolicy> policy, QObject *parent)
    : App::Job(parent), m_options(options), m_policy(std::move(policy))
{
}

TDownItemThr::~TDownItemThr() = default;

TDownItemThr::Counters TDownItemThr::counters() const
{
    const QMutexLocker guard(&m_resultLock);
    return m_counters;
}

QStringList TDownItemThr::failedAddresses() const
{
    const QMutexLocker guard(&m_resultLock);
    return m_failed;
}

QStringList TDownItemThr::shopIds() const
{
    const QMutexLocker guard(&m_resultLock);
    return m_shopIds;
}

void TDownItemThr::sleepMs(int ms)
{
    if (ms <= 0 || isStopped())
        return;
    if (m_sleep)
        m_sleep(ms);
    else
        waitUnlessStopped(ms);
}

void TDownItemThr::run()
{
    log(QStringLiteral("正在准备创建组件..."));
    m_http = std::make_unique<Web::HttpClient>();
    m_http->setAbortFlag(stopFlag().get());
    m_http->setReadTimeout(100000);
    m_fetch = std::make_unique<Web::PageFetch>(*m_policy);
    Web::FetchState &fs = m_fetch->state();
    fs.ItemCookie = m_options.ItemCookie;
    fs.CatCookie = m_options.CatCookie;
    fs.TBCookie = m_options.PageCookie;
    fs.EncodeName = m_options.EncodeName;
    // A failed fetch may go to the browser too (the policy says which).
    fs.IERetryWhenException = true;
    fs.LogPath = m_options.LogPath;
    m_fetch->setBrowser(m_browser);
    m_fetch->setLog([this](const QString &l) { log(l); });
    m_fetch->setStopRequested([this] { return isStopped(); });
    m_fetch->setSleep([this](int ms) { sleepMs(ms); });
    m_pictures = std::make_shared<PictureTally>();

    log(QStringLiteral("正在加载数据..."));
    m_lines = addressLines(m_options.URLStr);
    // A switch file is looked at when the run starts.
    m_titleAndAddress = App::hasSwitchFile(QStringLiteral("nodes.txt"));
    {
        const QMutexLocker guard(&m_resultLock);
        m_counters = {};
        m_failed.clear();
        m_shopIds.clear();
    }
    m_shopId.clear();
    m_failedPages = 0;
    m_dataPath = m_options.DataPath;
    m_logPath = m_options.LogPath;

    log(QStringLiteral("准备下载..."));
    try {
        crawl();
    } catch (const std::exception &e) {
        log(QStringLiteral("下载过程发生异常，线程退出：") + QString::fromUtf8(e.what()));
    } catch (...) {
        log(QStringLiteral("下载过程发生异常，线程退出：") + QStringLiteral("unknown"));
    }
    summarise();
    m_fetch.reset();
    m_http.reset();
}

void TDownItemThr::summarise()
{
    // The run's pictures first (a stop does not wait for them).
    {
        QMutexLocker guard(&m_pictures->mutex);
        while (m_pictures->pending > 0 && !isStopped())
            m_pictures->done.wait(&m_pictures->mutex, 200);
        const QMutexLocker result(&m_resultLock);
        m_counters.failedPictures = m_pictures->failed;
    }
    // What landed so far is off the missing lists before the job ends; a
    // picture still on its way after a stop is written as it lands.
    m_pictures->landed.close();
    const Counters c = counters();
    const QStringList failed = failedAddresses();
    log(QStringLiteral("全部下载完成,共下载 %1 个，成功 %2 个， 失败 %3 个。").arg(c.attempted).arg(c.saved).arg(c.failed));
    if (c.failedPictures > 0)
        log(QStringLiteral("图片下载失败 %1 个，详见 Log/ItemPicErrList.ini").arg(c.failedPictures));
    if (!failed.isEmpty())
        log(QStringLiteral("本次有读取失败的URL，您可以重新下载URL：\r\n") + failed.join(QStringLiteral("\r\n")));

    const bool failures = c.failed > 0 || c.failedPictures > 0 || !failed.isEmpty();
    if (failures)
        dropEmptyShops();
    if (isStopped())
        setEnding(Ending::WithFailures);
    else if (c.saved == 0 && failures)
        setEnding(Ending::NothingDone);
    else if (failures)
        setEnding(Ending::WithFailures);
}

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
    const QMutexLocker guard(&m_resultLock);
    m_shopIds << m_shopId;
    return true;
}

Web::FetchResult TDownItemThr::GuardedFetch(const QString &url)
{
    Web::FetchResult r = m_fetch->GetPage(*m_http, url, 3);
    if (r.kind == Web::ErrorKind::NoBrowser)
        r.error = QStringLiteral("网页要求登录或验证，需要用浏览器打开，但没有可用的浏览器");
    return r;
}

QString TDownItemThr::FailedPageLog(const QString &url, const QString &answer)
{
    if (Web::IsBlank(answer))
        return {};
    const QString name = QStringLiteral("Failed_%1.html").arg(++m_failedPages);
    Web::WriteTextFile(m_logPath + name, url + QStringLiteral("\r\n\r\n") + answer);
    return QStringLiteral("（网页内容见页面记录 ") + name + QStringLiteral("）");
}

Web::FetchResult TDownItemThr::GbkFetch(const QString &url)
{
    Web::RequestProfile p = Web::Profiles::getPage(url, QString());
    p.extraHeaders.clear();
    p.readTimeoutMs = 100000;
    m_http->setProfile(p);
    const Web::HttpResult h = m_fetch->request(*m_http, url, {3, 300, true, true});
    Web::FetchResult r;
    r.kind = h.kind;
    if (h.ok) {
        r.code = 0;
        QStringDecoder gbk("GBK");
        r.text = gbk.decode(h.body);
    } else {
        r.error = h.errorText.isEmpty() ? QStringLiteral("已停止") : h.errorText;
        r.text = r.error;
    }
    return r;
}

Web::FetchResult TDownItemThr::PlainFetch(const QString &url)
{
    Web::RequestProfile p;
    p.readTimeoutMs = 100000;
    m_http->setProfile(p);
    const Web::HttpResult h = m_fetch->request(*m_http, url, {1, 0, true, true});
    Web::FetchResult r;
    r.kind = h.kind;
    if (h.ok) {
        r.code = 0;
        r.text = m_fetch->decodePage(h.body, url);
    } else {
        r.error = h.errorText.isEmpty() ? QStringLiteral("已停止") : h.errorText;
        r.text = r.error;
    }
    return r;
}

Web::FetchResult TDownItemThr::AccessChecked(const QString &url, const QString &page)
{
    if (!m_policy->isRestrictedPage(page)) {
        Web::FetchResult r;
        r.code = 0;
        r.text = page;
        return r;
    }
    return m_fetch->FetchByBrowser(url);
}

bool TDownItemThr::SaveRecord(const App::ItemRecord &record, const QList<Picture> &pictures, QString *title,
                              QString *error)
{
    bool saved = false;
    // "--no-pic": the row keeps its picture columns, no file is fetched.
    const QList<Picture> &fetched = m_options.DoNotDownPic ? QList<Picture>() : pictures;
    try {
        QList<App::ItemStore::MissingPicture> missing;
        for (const Picture &p : fetched)
            missing.append({StoredLocalPic(p.path), p.url});
        const QVariantMap row = MarketItemRow(record, m_shopId, m_titleAndAddress);
        App::ItemStore(App::db()).append(row, missing);
        *title = row.value(QStringLiteral("title")).toString();
        saved = true;
    } catch (const App::DbError &e) {
        *error = e.message();
    } catch (const std::exception &e) {
        *error = QString::fromUtf8(e.what());
    }
    if (saved) {
        for (const Picture &p : fetched) {
            // Paths are made with SafePath; anything else is refused, not written.
            if (!isInside(m_dataPath, p.path)) {
                log(QStringLiteral("保存图片记录失败:") + QStringLiteral("invalid path ") + p.path);
                continue;
            }
            {
                const QMutexLocker guard(&m_pictures->mutex);
                ++m_pictures->pending;
            }
            TDownloadPic pic;
            pic.PicUrl = p.url;
            pic.SavePath = p.path;
            pic.AutoChangeImgSize = m_options.AutoChangeImgSize;
            pic.NewImgWidth = m_options.NewImgWidth;
            pic.Stop = stopFlag();
            pic.Landed = [tally = m_pictures](const QString &path, bool stored) {
                if (stored) {
                    bool last;
                    {
                        const QMutexLocker guard(&tally->mutex);
                        last = tally->pending == 1;
                    }
                    // Queued before it counts as done: the job's end writes it.
                    tally->landed.add(StoredLocalPic(path), last);
                }
                const QMutexLocker guard(&tally->mutex);
                --tally->pending;
                if (!stored)
                    ++tally->failed;
                tally->done.wakeAll();
            };
            if (!App::PicturePool::instance().start(pic, [this](const QString &l) { log(l); }, stopFlag())) {
                const QMutexLocker guard(&m_pictures->mutex);
                --m_pictures->pending;
            }
        }
    }
    // Once after every attempt, saved or not.
    if (m_options.SpeedTime >= 1)
        sleepMs(m_options.SpeedTime);
    return saved;
}

void TDownItemThr::ItemSaved(const QString &title)
{
    log(title + QStringLiteral("....成功!"));
    const QMutexLocker guard(&m_resultLock);
    ++m_counters.attempted;
    ++m_counters.saved;
    emit progress(m_counters.attempted, 0);
}

void TDownItemThr::ItemFailed(const QString &message, const QString &url)
{
    log(QStringLiteral("....失败：") + message);
    const QMutexLocker guard(&m_resultLock);
    ++m_counters.attempted;
    ++m_counters.failed;
    if (!m_failed.contains(url))
        m_failed << url;
    emit progress(m_counters.attempted, 0);
}

void TDownItemThr::AddFailed(const QString &url)
{
    const QMutexLocker guard(&m_resultLock);
    if (!m_failed.contains(url))
        m_failed << url;
}

} // namespace Download
