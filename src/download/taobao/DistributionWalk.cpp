// The distribution platform's result pages and products: the walk, reading
// each product page (ahead, on workers, when the run has them) and storing
// the product with its pictures, in list order on the job's thread.
#include "ReadShop.h"

#include "Distribution.h"
#include "DownloadPic.h"
#include "SafePath.h"
#include "SaveItem.h"
#include "ShopWalk.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/FixCharSet.h"
#include "download/DownloadLog.h"
#include "download/ItemSaver.h"
#include "download/ItemsAhead.h"
#include "download/StampId.h"
#include "web/HostGate.h"
#include "web/HttpClient.h"
#include "web/PageFetch.h"

#include <QFile>
#include <QMutex>
#include <QUrl>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Taobao {

namespace {

// The run's first pictures, one a line, as the saver keeps them for the user.
void writeItemPicList(const QStringList &pictures)
{
    QFile f(App::ensureAppDir(QStringLiteral("Log")) + QStringLiteral("ItemPicList.txt"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(pictures.join(QStringLiteral("\r\n")).toUtf8());
}

// One product page as read, before it is parsed.
struct FetchedProduct {
    Web::FetchResult page;
    QStringList notes;    // a worker's fetch lines, logged with the product
    bool whole = false;   // read before any Stop
};

// Reads a product page through `fetch` on a client of the run (its Stop, its
// place at the host gate); the chain's usual tries. Any thread.
FetchedProduct FetchItemPages(Web::PageFetch &fetch, Web::HttpClient &client, const QString &url, const std::atomic_bool *stop)
{
    FetchedProduct f;
    try {
        f.page = fetch.GetPage(client, url, 3);
    } catch (const std::exception &e) {
        f.page = {};
        f.page.kind = Web::ErrorKind::Network;
        f.page.error = QString::fromUtf8(e.what());
    }
    f.whole = f.page.ok() && !(stop && stop->load());
    return f;
}

// With `Workers` above 1, product pages are read ahead by workers, each with
// its own client and the platform's fetch rules; the walk takes them in its
// order. There is no hand-over here: what a worker could not read failed.
class ProductsAhead final
{
public:
    struct Setup {
        int workers = 2;
        int spacingMs = 0;                                   // the run's own spacing per host
        std::function<void(Web::HttpClient &)> newClient;    // the run's client set-up (Stop, host gate)
        std::function<bool()> ended;                         // Stop, as the fetch rules see it
        std::function<void(int)> sleep;                      // the run's waits, ended by Stop
        const std::atomic_bool *stop = nullptr;
    };
    explicit ProductsAhead(const Setup &setup) : m_stop(setup.stop)
    {
        for (int i = 0; i < setup.workers; ++i) {
            auto w = std::make_unique<Worker>();
            w->fetch = std::make_unique<Web::PageFetch>(Distribution::fetchPolicy());
            setup.newClient(w->http);
            Worker *raw = w.get();
            w->fetch->setLog([raw](const QString &l) { raw->notes << l; });
            w->fetch->setStopRequested(setup.ended);
            w->fetch->setSleep(setup.sleep);
            w->fetch->setHostInterval(setup.spacingMs);
            m_workers.push_back(std::move(w));
        }
        // A window of twice the workers: each has its next product ready while the walk stores.
        m_ahead = std::make_unique<Download::ItemsAhead<FetchedProduct>>(
            setup.workers, 2 * setup.workers, [this](int worker, const QString &url) { return read(worker, url); }, m_stop);
    }
    ~ProductsAhead() { m_ahead->end(); }
    ProductsAhead(const ProductsAhead &) = delete;
    ProductsAhead &operator=(const ProductsAhead &) = delete;

    // Products the walk will take, in its order, read with the walk's fetch state as it is now.
    void plan(const QStringList &urls, const Web::FetchState &state)
    {
        {
            const QMutexLocker guard(&m_lock);
            m_state = std::make_shared<const Web::FetchState>(state);
        }
        m_ahead->plan(urls);
    }
    std::optional<FetchedProduct> take(const QString &url) { return m_ahead->take(url); }
    // After Stop: the product if a worker read it whole, else nothing.
    std::optional<FetchedProduct> takeWhole(const QString &url)
    {
        std::optional<FetchedProduct> f = m_ahead->takeReady(url);
        return f && f->whole ? f : std::nullopt;
    }
    void drop(const QString &url) { m_ahead->drop(url); }

private:
    struct Worker {
        Web::HttpClient http;
        std::unique_ptr<Web::PageFetch> fetch;
        QStringList notes;   // its fetch's lines for the product under way
    };
    FetchedProduct read(int worker, const QString &url)
    {
        Worker &w = *m_workers[size_t(worker)];
        {
            const QMutexLocker guard(&m_lock);
            w.fetch->state() = *m_state;
        }
        w.notes.clear();
        FetchedProduct f = FetchItemPages(*w.fetch, w.http, url, m_stop);
        f.notes = w.notes;
        return f;
    }

    const std::atomic_bool *m_stop;
    std::vector<std::unique_ptr<Worker>> m_workers;
    QMutex m_lock;
    std::shared_ptr<const Web::FetchState> m_state;   // under m_lock
    std::unique_ptr<Download::ItemsAhead<FetchedProduct>> m_ahead;
};

} // namespace

// Result pages by number up to the total the pager shows. Filters, the item
// limit and the pause do not apply here: the supplier's list is taken whole.
class DistributionWalk final : public ShopWalk
{
public:
    DistributionWalk(TReadShop &job, int firstPage) : ShopWalk(job), m_fetch(Distribution::fetchPolicy()), m_asked(firstPage)
    {
        // The platform has fetch rules of its own; cookies, folders and stop are the run's.
        m_fetch.state() = job.m_fetch->state();
        m_fetch.state().IERetryWhenException = false;
        m_fetch.setLog([&job](const QString &l) { job.log(l); });
        m_fetch.setStopRequested([&job] { return job.ended(); });
        m_fetch.setSleep([&job](int ms) { job.m_fetch->sleep(ms); });
        const QUrl u(job.m_options.CatURL.trimmed());
        m_site = u.scheme() + QStringLiteral("://") + u.host() + (u.port() > 0 ? QStringLiteral(":%1").arg(u.port()) : QString());
        if (job.m_options.Workers > 1) {
            ProductsAhead::Setup w;
            w.workers = qMin(16, job.m_options.Workers);
            w.spacingMs = job.m_options.HostSpacing;
            w.newClient = [&job](Web::HttpClient &c) { job.newClient(c); };
            w.ended = [&job] { return job.ended(); };
            w.stop = job.stopFlag().get();
            w.sleep = job.m_sleep ? job.m_sleep : [stop = w.stop](int ms) { Web::HostGate::pause(ms, stop); };
            m_fetch.setHostInterval(w.spacingMs);
            m_ahead = std::make_unique<ProductsAhead>(w);
        }
    }

    int entries = 0;   // products taken, the walk's n
    int saved = 0;
    int failed = 0;

    // The products the walk will take next, in its order: read ahead by the workers.
    void plan(const QList<Distribution::Entry> &list)
    {
        if (!m_ahead || m_job.isStopped())
            return;
        QStringList urls;
        for (const Distribution::Entry &e : list)
            urls << e.url;
        m_ahead->plan(urls, m_fetch.state());
    }
    // Whatever the walk did not get to is not read.
    void unplan(const QList<Distribution::Entry> &list)
    {
        if (m_ahead)
            for (const Distribution::Entry &e : list)
                m_ahead->drop(e.url);
    }
    // Whether the walk goes on to `e`: always before Stop; after it only with
    // the product a worker had read whole, which is then stored, in list order.
    bool takesNext(const Distribution::Entry &e, std::optional<FetchedProduct> *held)
    {
        if (!m_job.isStopped())
            return m_job.waitWhilePaused() && !stopped();
        if (m_ahead)
            *held = m_ahead->takeWhole(e.url);
        return held->has_value();
    }

    // One product: its page read (or taken from the workers), then stored
    // with its pictures; counted and journalled. False when Stop cut it short.
    bool product(const Distribution::Entry &e, const QString &line, std::optional<FetchedProduct> held = {})
    {
        emit m_job.progress(m_job.m_tally.begin(), 0);
        m_job.log(line);
        const FetchedProduct f = held ? std::move(*held) : pagesOf(e.url);
        for (const QString &note : f.notes)
            m_job.log(note);
        SaveItemPages(e, f);
        return f.page.ok();
    }

protected:
    std::optional<QString> fetch(int, const QString &address) override
    {
        say(QStringLiteral("准备下载的链接: ") + address);
        m_job.addPageLog(m_asked, address);
        Web::FetchResult r = read(address);
        m_current = r.ok() ? Distribution::currentPage(r.text) : -1;
        if (m_current < 0 && !m_job.isStopped()) {
            m_job.m_fetch->sleep(1000);
            r = read(address);
            m_current = r.ok() ? Distribution::currentPage(r.text) : -1;
        }
        if (m_job.isStopped())
            return std::nullopt;
        if (m_current < 0) {
            if (!r.ok())
                say(QStringLiteral("读取页面失败: ") + r.error);
            say(address + QStringLiteral(" 读取本页面失败..跳过此页。"));
            m_job.m_tally.addFailed(QStringLiteral("读取失败的页面地址：") + address);
            m_fetch.SavePageLog(m_asked, r.text);
            return QString();
        }
        m_job.m_listRead.insert(m_job.m_ctx.shop.ShopID);
        if (m_total == 0)
            m_total = Distribution::totalPages(r.text);
        m_fetch.SavePageLog(m_current, r.text);
        return r.text;
    }
    int take(int, const QString &address, const QString &page) override
    {
        if (m_current < 0)
            return 0;
        const QString label = QStringLiteral("%1/%2").arg(m_current).arg(m_total);
        const QList<Distribution::Entry> list = Distribution::entries(page, m_site);
        const auto carried = [this](const Distribution::Entry &e) {
            return m_job.m_resuming && (m_job.m_savedUrls.contains(e.url) || m_job.m_triedNow.contains(e.url));
        };
        QList<Distribution::Entry> ahead;
        for (const Distribution::Entry &e : list)
            if (!carried(e))
                ahead << e;
        plan(ahead);
        for (const Distribution::Entry &e : list) {
            if (carried(e)) {
                ++m_job.m_skipped;
                continue;
            }
            std::optional<FetchedProduct> held;
            if (!takesNext(e, &held))
                break;
            ++entries;
            const bool read = product(e, QStringLiteral("正在下载第 %1 (%1/%2) 个宝贝 ").arg(entries).arg(label)
                                             + Download::shownTitle(e.title) + QStringLiteral(" ..."),
                                      std::move(held));
            // Nothing after a product Stop cut short is stored before it.
            if (m_job.isStopped() && !read)
                break;
        }
        unplan(ahead);
        // Every product of the page saved or failed: a resumed walk starts after it.
        if (!m_job.isStopped())
            m_job.m_record.pageDone(m_current, followingPage(address, m_current));
        return int(list.size());
    }
    Next next(int, const QString &address, const QString &, int) override
    {
        // An unreadable page is skipped by its own number: the one after it is still read.
        const int page = m_current < 0 ? m_asked : m_current;
        if (stopped() || m_total == 0 || page <= 0 || page >= m_total)
            return Next::page({});
        m_asked = page + 1;
        return Next::page(Distribution::pageAddress(address, m_asked));
    }

private:
    // A result page is read once (the walk reads an unreadable one a second
    // time itself).
    Web::FetchResult read(const QString &address)
    {
        Web::HttpClient client;
        m_job.newClient(client);
        return m_fetch.GetPage(client, address, 1);
    }
    // The page of the product the walk takes now: the workers', else read here.
    FetchedProduct pagesOf(const QString &url)
    {
        std::optional<FetchedProduct> ahead = m_ahead ? m_ahead->take(url) : std::nullopt;
        const auto readHere = [&] {
            Web::HttpClient client;
            m_job.newClient(client);
            return FetchItemPages(m_fetch, client, url, m_job.stopFlag().get());
        };
        if (!ahead)
            return readHere();
        // "Busy" is the site asking for a slower pace, which the host gate now
        // keeps: the page is asked again, at most twice.
        const auto busy = [](const FetchedProduct &f) {
            return !f.page.ok() && f.page.kind == Web::ErrorKind::HttpStatus
                   && (f.page.status == 429 || f.page.status == 503);
        };
        for (int again = 0; again < 2 && busy(*ahead) && !m_job.ended(); ++again)
            *ahead = readHere();
        return std::move(*ahead);
    }
    QString followingPage(const QString &address, int page) const
    {
        return page < m_total ? Distribution::pageAddress(address, page + 1) : QString();
    }
    void itemFailed(const Distribution::Entry &e, const QString &line)
    {
        ++failed;
        m_job.log(line);
        m_job.m_tally.failed(e.url);
        m_job.journalItem(e.url, e.picture, false);
    }

    // Stores what was read of one product, counted, logged and journalled.
    void SaveItemPages(const Distribution::Entry &e, const FetchedProduct &f)
    {
        if (!f.page.ok()) {
            if (!m_job.isStopped())
                itemFailed(e, QStringLiteral(" 下载失败: ") + f.page.error + QStringLiteral("  宝贝链接: ") + e.url);
            return;
        }
        QString message;
        if (save(e, f.page.text, &message)) {
            ++saved;
            m_job.m_tally.saved();
            m_job.log(QStringLiteral("..成功！ "));
            m_job.journalItem(e.url, e.picture, true);
        } else {
            itemFailed(e, QStringLiteral("...保存失败： ") + message);
        }
    }

    // Stores one product with its pictures; false with the reason when it is not stored.
    bool save(const Distribution::Entry &e, const QString &page, QString *message)
    {
        RunContext &ctx = m_job.m_ctx;
        try {
            const App::ItemRecord parsed = Distribution::ParseDistributionItem(page);
            if (!parsed.ok()) {
                *message = parsed.errmsg;
                return false;
            }
            QString id = Distribution::productId(page);
            if (id.isEmpty())
                id = Download::NewStampId();
            const QString fileId = safeFileName(id, kMaxIdBytes);
            QList<Download::PictureStart> pictures;
            QString localPic;
            const QString main = Distribution::mainPicture(e.picture, page);
            if (!main.isEmpty()) {
                localPic = safeJoin(ctx.shop.DataPath, {fileId + QStringLiteral(".jpg")});
                Download::AddPicture(pictures, 1, localPic, 0, main);
            }
            QString picList;
            const QStringList gallery = Distribution::galleryPictures(page);
            for (int k = 1; k <= gallery.size(); ++k) {
                const QString name = fileId + QStringLiteral("_%1.jpg").arg(k);
                Download::AddPicture(pictures, 1, safeJoin(ctx.shop.DataPath, {name}), k, gallery[k - 1]);
                picList += name + u';';
            }
            const App::ItemRecord row =
                Distribution::RowRecord(parsed, id, e.url, localPic, picList, App::FixCharSet(Distribution::description(page)),
                                        App::hasSwitchFile(QStringLiteral("nodes.txt")));
            saver().store(row, ctx.shop.ShopID, pictures);
            if (!ctx.ItemIDList.contains(id))
                ctx.ItemIDList << id;
            if (!main.isEmpty()) {
                ctx.ItemPicList << main;
                writeItemPicList(ctx.ItemPicList);
            }
            return true;
        } catch (const App::DbError &ex) {
            *message = ex.message();
        } catch (const std::exception &ex) {
            *message = QString::fromUtf8(ex.what());
        }
        return false;
    }

    // The one saver, without the run's total limit and pause: the supplier's list is taken whole.
    Download::ItemSaver saver() const
    {
        RunContext &ctx = m_job.m_ctx;
        Download::ItemSaver::Hooks h;
        h.downloads = [&ctx](const Download::PictureStart &p) { return downloadsPictures(ctx.options, p.kind); };
        if (ctx.startPicture)
            h.start = [&ctx](const Download::PictureStart &p) { ctx.startPicture(p.kind, p.paths, p.index, p.url); };
        h.storedPath = &StoredPicturePath;
        h.log = ctx.log;
        return Download::ItemSaver({}, std::move(h));
    }

    Web::PageFetch m_fetch;
    std::unique_ptr<ProductsAhead> m_ahead;   // with workers
    QString m_site;
    int m_asked;          // the number of the page being read
    int m_current = -1;   // the number the page shows; -1 unreadable
    int m_total = 0;
};

void TReadShop::RetryDistributionItems(const QStringList &lines)
{
    DistributionWalk products(*this, 1);
    QList<Distribution::Entry> entries;
    for (const QString &f : lines)
        entries.append({f.section(u'\t', 0, 0), f.section(u'\t', 1, 1), {}});
    products.plan(entries);
    for (const Distribution::Entry &e : std::as_const(entries)) {
        std::optional<FetchedProduct> held;
        if (!products.takesNext(e, &held))
            break;
        m_triedNow.insert(e.url);
        if (!products.product(e, QStringLiteral("%1:  重试 ").arg(m_tally.counts().attempted + 1) + e.url, std::move(held))
            && isStopped())
            break;
    }
    products.unplan(entries);
}

void TReadShop::ReadDistributionPages(int firstPage)
{
    log(QStringLiteral("正在读取URL,请稍候..."));
    const QString start = m_options.CatURL.trimmed();
    DistributionWalk walk(*this, firstPage);
    const Download::ListWalk::End end = walk.walk(firstPage > 1 ? Distribution::pageAddress(start, firstPage) : start);
    log(QStringLiteral("下载完成.共下载 %1 个，成功 %2 个，失败 %3 个。").arg(walk.entries).arg(walk.saved).arg(walk.failed));
    if (!isStopped() && end != Download::ListWalk::End::Failed)
        walkEnded();
}

} // namespace Taobao
