// The distribution platform's result pages and products: the walk, reading
// each product page and storing the product with its pictures.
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
#include "web/HttpClient.h"
#include "web/PageFetch.h"

#include <QFile>
#include <QUrl>

namespace Taobao {

namespace {

// The run's first pictures, one a line, as the saver keeps them for the user.
void writeItemPicList(const QStringList &pictures)
{
    QFile f(App::ensureAppDir(QStringLiteral("Log")) + QStringLiteral("ItemPicList.txt"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(pictures.join(QStringLiteral("\r\n")).toUtf8());
}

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
    }

    int entries = 0;   // products taken, the walk's n
    int saved = 0;
    int failed = 0;

    // One product: its page read, then stored with its pictures; counted and journalled.
    void product(const Distribution::Entry &e, const QString &line)
    {
        emit m_job.progress(m_job.m_tally.begin(), 0);
        m_job.log(line);
        const Web::FetchResult r = read(e.url, 3);
        if (!r.ok()) {
            if (!m_job.isStopped())
                itemFailed(e, QStringLiteral(" 下载失败: ") + r.error + QStringLiteral("  宝贝链接: ") + e.url);
            return;
        }
        QString message;
        if (save(e, r.text, &message)) {
            ++saved;
            m_job.m_tally.saved();
            m_job.log(QStringLiteral("..成功！ "));
            m_job.journalItem(e.url, e.picture, true);
        } else {
            itemFailed(e, QStringLiteral("...保存失败： ") + message);
        }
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
        for (const Distribution::Entry &e : list) {
            if (!m_job.waitWhilePaused() || stopped())
                break;
            if (m_job.m_resuming && (m_job.m_savedUrls.contains(e.url) || m_job.m_triedNow.contains(e.url))) {
                ++m_job.m_skipped;
                continue;
            }
            ++entries;
            product(e, QStringLiteral("正在下载第 %1 (%1/%2) 个宝贝 ").arg(entries).arg(label) + Download::shownTitle(e.title)
                           + QStringLiteral(" ..."));
            if (m_job.isStopped())
                break;
        }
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
    // time itself); a product page gets the chain's usual tries.
    Web::FetchResult read(const QString &address, int attempts = 1)
    {
        Web::HttpClient client;
        m_job.newClient(client);
        return m_fetch.GetPage(client, address, attempts);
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
                id = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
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
    QString m_site;
    int m_asked;          // the number of the page being read
    int m_current = -1;   // the number the page shows; -1 unreadable
    int m_total = 0;
};

void TReadShop::RetryDistributionItems(const QStringList &entries)
{
    DistributionWalk products(*this, 1);
    for (const QString &f : entries) {
        if (!waitWhilePaused() || ended())
            break;
        const Distribution::Entry e{f.section(u'\t', 0, 0), f.section(u'\t', 1, 1), {}};
        m_triedNow.insert(e.url);
        products.product(e, QStringLiteral("%1:  重试 ").arg(m_tally.counts().attempted + 1) + e.url);
    }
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
