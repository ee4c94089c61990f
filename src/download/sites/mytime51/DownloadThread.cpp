/*
 * Runs the category download for one shop site. crawl() first retries what the last run recorded
 * as failed, then walks each category line through CategoryWalk, which reads list pages on the
 * job's own fetch side and hands each entry to the base class's item download. Item pages are
 * fetched by FetchItemPages on whatever side the caller passes, so workers can read them ahead,
 * and SaveItemPages turns each fetched page into one record and at most one picture. Items need
 * the job shop: take() calls EnsureShop on every list page, and the retry path calls NewJobShop
 * itself. m_storedUrls is filled only on a resumed run and makes take() skip items the shop
 * already holds.
 */
#include "DownloadThread.h"

#include "app/Database.h"
#include "app/ItemStore.h"
#include "app/ShopStore.h"
#include "download/ListWalk.h"
#include "download/SafePath.h"
#include "download/StampId.h"
#include "web/HttpClient.h"
#include "web/MarketProfile.h"
#include "web/RequestProfiles.h"

#include <QUrlQuery>

namespace MyTime {

namespace {

// Built once on first use and shared by every FetchPolicy.
const Web::MarketProfile &marketProfile()
{
    static const Web::MarketProfile p = [] {
        Web::MarketProfile m;
        m.id = QStringLiteral("51mytime");
        m.domains = {QStringLiteral("51mytime.com")};
        m.legacyCharset = QByteArrayLiteral("UTF-8");
        return m;
    }();
    return p;
}

// Hands the base thread the site profile and adds nothing of its own.
class FetchPolicy final : public Web::ProfilePolicy
{
public:
    FetchPolicy() : ProfilePolicy(marketProfile()) {}
};

} // namespace

// The single job kind offered: category addresses, tied to kShopTypeCode.
const QList<Download::DownItemKind> &jobKinds()
{
    static const QList<Download::DownItemKind> all = {
        {0, KindCategory, QStringLiteral("按分类地址"), kShopTypeCode, QStringLiteral("51mytime_")},
    };
    return all;
}

// A category's list pages: page 1 is the address, page p adds "&page=p";
// the count is shown by the paging form.
class CategoryWalk final : public Download::ListWalk
{
public:
    CategoryWalk(DownloadThread &job, const QString &category, int line, bool journal)
        : m_job(job), m_category(category), m_line(line), m_journal(journal) {}

protected:
    // A read that fails while stopped returns nothing, with no log line or failure record. Any
    // other failure is recorded with the "category" tag, which crawl() uses on the next run to
    // retry this list page and the pages after it. The progress total is qMax(m_pages, k), so it
    // never reads lower than the page being read.
    std::optional<QString> fetch(int k, const QString &url) override
    {
        if (k == 1)
            m_job.log(QStringLiteral("正在读取URL资料..."));
        else
            m_job.log(QStringLiteral("正在读取第 %1/%2 页的宝贝资料...").arg(k).arg(qMax(m_pages, k)));
        const Web::FetchResult r = m_job.ReadPage(url);
        if (!r.ok()) {
            if (m_job.isStopped())
                return std::nullopt;
            m_job.log(QStringLiteral("读取第 %1 页失败：").arg(k) + r.error + QStringLiteral(" (") + url + u')'
                      + m_job.FailedPageLog(url, r.text));
            m_job.AddFailed(url, QStringLiteral("category"));
            return std::nullopt;
        }
        return r.text;
    }
    // Returns the number of entries on the page, or -1 when the job shop could not be made; next()
    // turns -1 into the end of the walk.
    int take(int k, const QString &, const QString &text) override
    {
        if (!m_job.EnsureShop(m_category, text))
            return -1;
        // The first page's items sit in its compare form; later pages are matched whole.
        const QString part = k == 1 ? ListPart(text) : text;
        const int count = PageCount(k == 1 ? part : text);
        // A page without a paging form keeps the count already known. If no count is known yet,
        // the category is taken as one page, so a category whose first page shows no count stops
        // after page 1.
        if (count > 0)
            m_pages = count;
        else if (m_pages == 0)
            m_pages = 1;
        const QList<ListEntry> entries = ListEntries(part);
        const auto skipped = [this](const ListEntry &e) {
            return m_job.CarriedOver(m_job.titleOnlyId(e.url), e.url) || m_job.m_storedUrls.contains(e.url);
        };
        // Entries that are neither carried over nor already in a resumed shop are planned together
        // first, so workers can fetch them while the loop below goes through the page in order.
        QStringList ahead;
        for (const ListEntry &e : entries)
            if (!skipped(e))
                ahead << e.url;
        m_job.PlanItems(ahead);
        // position counts skipped entries too, so the logged number is the entry's place on the
        // page. TakesNext returning false ends this page's entries at once.
        int position = 0;
        for (const ListEntry &e : entries) {
            if (!m_job.TakesNext(e.url))
                break;
            ++position;
            if (skipped(e))
                continue;
            m_job.ListItem(e, position, k);
        }
        return int(entries.size());
    }
    // The next address is page k + 1 while k is below the known count, and empty after the last
    // page: with m_pages 3, page 3 gives an empty address. With journalling on, PageDone records
    // page k and its follower unless the job was stopped, so a resumed run starts at that
    // follower.
    Next next(int k, const QString &, const QString &, int entries) override
    {
        if (entries < 0)
            return Next::end();
        const QString following = k < m_pages ? PageUrl(m_category, k + 1) : QString();
        if (m_journal && !stopped())
            m_job.PageDone(k, following);
        return Next::page(following);
    }
    bool stopped() const override { return m_job.isStopped(); }
    void say(const QString &line) override { m_job.log(line); }
    void endedEmpty(const QString &url) override { m_job.AddFailed(url); }

private:
    DownloadThread &m_job;
    QString m_category;
    int m_line;
    bool m_journal;
    // Pages of the category as the paging form last showed them; 0 until the first page is taken.
    int m_pages = 0;
};

DownloadThread::DownloadThread(const Download::DownItemOptions &options, QObject *parent)
    : Download::TDownItemThr(options, std::make_unique<FetchPolicy>(), parent)
{
}

QList<Download::DownItemKind> DownloadThread::jobKinds() const
{
    return MyTime::jobKinds();
}

QString DownloadThread::runKind() const
{
    return journalKind();
}

QString DownloadThread::itemIdOf(const QString &url) const
{
    const qsizetype q = url.indexOf(u'?');
    if (q < 0)
        return {};
    return Download::safeFileName(QUrlQuery(url.mid(q + 1)).queryItemValue(QStringLiteral("id")), Download::kMaxIdBytes);
}

// Reads list pages on the job's own fetch side; workers use the other overload with their own
// side.
Web::FetchResult DownloadThread::ReadPage(const QString &url)
{
    FetchSide side = jobSide();
    return ReadPage(side, url);
}

Web::FetchResult DownloadThread::ReadPage(FetchSide &side, const QString &url) const
{
    // Every request gets a plain page profile with no extra headers, the home page as referer and
    // a 60 second read timeout.
    Web::RequestProfile p = Web::Profiles::getPage(url, QString());
    p.extraHeaders.clear();
    p.referer = kHome;
    p.readTimeoutMs = 60000;
    side.http->setProfile(p);
    const Web::HttpResult h = side.fetch->request(*side.http, url, {3, 300, true, true});
    // The site's pages are UTF-8 whatever they declare.
    return Web::pageOf(h, QString::fromUtf8(h.body));
}

// Only the first call per job does any work. It returns false only when NewJobShop fails, which
// makes take() end the walk.
bool DownloadThread::EnsureShop(const QString &category, const QString &page)
{
    if (hasShop())
        return true;
    log(QStringLiteral("正在保存URL资料..."));
    const bool resuming = resumePoint().resuming;
    if (!NewJobShop(category))
        return false;
    if (resuming) {
        // What the shop holds is not fetched again.
        m_storedUrls += StoredInShop(QStringLiteral("ItemURL"));
        return true;
    }
    // A fresh shop is renamed after the category's breadcrumb; a page without a name leaves the
    // shop as NewJobShop made it.
    const QString name = CategoryName(page);
    if (name.isEmpty())
        return true;
    // A failed rename is only logged, and the walk goes on with the shop unnamed.
    try {
        App::ShopStore shops(App::db());
        if (const std::optional<App::TShop> s = shops.find(shopId()))
            shops.update(s->id, {{QStringLiteral("ShopName"), name}});
    } catch (const App::DbError &e) {
        log(QStringLiteral("保存店铺名称失败：") + e.message());
    }
    return true;
}

void DownloadThread::crawl()
{
    log(QStringLiteral("正在初始化组件..."));
    if (lines().isEmpty()) {
        log(QStringLiteral("您还未填入要下载的分类地址."));
        return;
    }
    // Cleared on each run; EnsureShop fills it again only when resuming.
    m_storedUrls.clear();
    // What failed last time goes first: an item again, a list page with the pages after it.
    const QStringList failed = FailedLastTime();
    const auto isPage = [](const QString &f) { return f.section(u'\t', 2, 2) == QLatin1String("category"); };
    // Each failed row holds address, name and tag, split by tabs. Example: rows [item A, item B,
    // page P, item C] plan {A, B} at A, retry P from its page number without journalling, then
    // plan {C} at C.
    for (qsizetype i = 0; i < failed.size(); ++i) {
        const QString &f = failed[i];
        const QString url = f.section(u'\t', 0, 0);
        // The items up to the next list page, read ahead together.
        if (!isPage(f) && (i == 0 || isPage(failed[i - 1]))) {
            QStringList group;
            for (qsizetype j = i; j < failed.size() && !isPage(failed[j]); ++j)
                group << failed[j].section(u'\t', 0, 0);
            PlanItems(group);
        }
        // TakesNext returning false ends the whole run, not just the retries.
        if (!TakesNext(url))
            return;
        Retried(url);
        if (isPage(f)) {
            int page = 1;
            const QString category = CategoryOf(url, &page);
            // Only a list page walked to its end is marked resolved; a page that fails again is
            // recorded again by fetch().
            if (CategoryCrawl(category, 0, page, false))
                Resolved(url);
        } else {
            // An item retried before any list page was read has no shop yet, so the first line's
            // category makes one; lines() was checked not to be empty above.
            if (!hasShop() && !NewJobShop(lines().first()))
                return;
            log(QStringLiteral("%1:  重试 ").arg(attempted() + 1) + url);
            DownloadItem(url, f.section(u'\t', 1, 1));
        }
    }
    // listDone on a resumed run means every line was walked before, so only the retries were
    // needed.
    if (isStopped() || resumePoint().listDone)
        return;
    bool walked = true;
    int n = 0;
    for (const QString &line : lines()) {
        if (isStopped())
            break;
        ++n;
        const ResumePoint &at = resumePoint();
        // n is 1-based. A resumed run skips the lines before its journalled one. On that line it
        // goes on from the journalled next page, or moves on when that address is empty because
        // the line was finished.
        if (at.resuming && n < at.line)
            continue;
        if (at.resuming && n == at.line && at.pagesDone > 0) {
            if (!at.nextPage.isEmpty()) {
                int page = 1;
                const QString category = CategoryOf(at.nextPage, &page);
                walked = CategoryCrawl(category, n, page, true) && walked;
            }
            continue;
        }
        LineStarted(n);
        // CategoryCrawl comes before && so every line is walked even after an earlier one failed;
        // walked stays false once any walk did not end.
        walked = CategoryCrawl(line, n, 1, true) && walked;
    }
    if (isStopped())
        return;
    // Called whenever the run was not stopped, whether or not every walk ended; the final message
    // appears only when all of them did.
    ListWalked();
    if (walked)
        log(QStringLiteral("下载完毕."));
}

// Any end other than Failed or Stopped counts as walked.
bool DownloadThread::CategoryCrawl(const QString &category, int line, int firstPage, bool journal)
{
    CategoryWalk walk(*this, category, line, journal);
    const Download::ListWalk::End end = walk.walk(PageUrl(category, firstPage), firstPage);
    return end != Download::ListWalk::End::Failed && end != Download::ListWalk::End::Stopped;
}

// The log line shows the running item count, the entry's place on its page and the page number.
void DownloadThread::ListItem(const ListEntry &entry, int position, int page)
{
    log(QStringLiteral("%1 %2/%3 正在下载 ").arg(attempted() + 1).arg(position).arg(page) + entry.name);
    DownloadItem(entry.url, entry.name);
}

// Runs on the side it is given, which can be a worker's. On success the page text travels in pages
// as a QString and whole marks it complete; on failure, failed keeps the result for SaveItemPages'
// message.
Download::TDownItemThr::FetchedItem DownloadThread::FetchItemPages(FetchSide &side, const QString &url)
{
    FetchedItem f;
    const Web::FetchResult r = ReadPage(side, url);
    if (!r.ok()) {
        f.failed = r;
        return f;
    }
    f.pages = r.text;
    f.whole = true;
    return f;
}

bool DownloadThread::SaveItemPages(const QString &url, const FetchedItem &fetched, QString *title, QString *message)
{
    // pages holds a QString only after a successful fetch, so a null page means the fetch failed.
    // A stop discards only incomplete fetches; when whole is set, the item is saved even while
    // stopping.
    const QString *page = std::any_cast<QString>(&fetched.pages);
    if (!page || (isStopped() && !fetched.whole)) {
        if (isStopped()) {
            log(QStringLiteral("...已停止，本宝贝未保存"));
            return false;
        }
        const Web::FetchResult &r = fetched.failed;
        *message = QStringLiteral("读取宝贝地址失败: ") + r.error + QStringLiteral(" (") + url + u')'
            + FailedPageLog(url, r.text);
        return false;
    }
    const Item item = ParseItem(*page);
    App::ItemRecord record;
    record.itemId = item.number;
    // Without an item number the picture is named after the address's id (or
    // the time), so one item's picture never takes another's file.
    QString fileId = item.number.isEmpty() ? QString() : Download::safeFileName(item.number, Download::kMaxIdBytes);
    if (fileId.isEmpty())
        fileId = titleOnlyId(url);
    if (fileId.isEmpty())
        fileId = Download::NewStampId();
    record.itemUrl = url;
    // These are fixed values for every item of this site, whatever the page shows.
    record.auctionType = QStringLiteral("b");
    record.category = 0;
    record.quantity = item.stock;
    record.title = item.title;
    record.price = item.price;
    record.shippingOption = 1;
    record.description = item.description;
    QList<Picture> pictures;
    // No picture address means no local file and no picture in the list.
    if (!item.picture.isEmpty()) {
        const QString path = Download::safeJoin(dataPath(), {fileId + QStringLiteral(".jpg")});
        record.localPic = path;
        pictures.append({item.picture, path});
    }
    QString error;
    // On failure, SaveRecord's error text is passed up in message.
    if (!SaveRecord(record, pictures, title, &error)) {
        *message = QStringLiteral("保存宝贝资料出错：") + error;
        return false;
    }
    return true;
}

} // namespace MyTime
