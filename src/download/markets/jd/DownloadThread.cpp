/*
 * Runs the JD job. crawl() checks the lines, retries the last run's failures, then walks category
 * lines through CategoryWalk or downloads item addresses. CategoryWalk reads each list page,
 * following the shop search-button redirect and the shop-module service when the page needs them.
 * It plans and downloads the page's entries through the job and journals each finished page. An
 * item is handled in two halves: FetchItemPages reads the item page plus its price and description
 * answers on one fetch side, and SaveItemPages parses them and saves the record and pictures under
 * the shop folder.
 */
#include "DownloadThread.h"

#include "FetchPolicy.h"
#include "Hosts.h"
#include "JobKinds.h"
#include "ListParser.h"
#include "download/ListWalk.h"
#include "download/MarketRecord.h"
#include "download/SafePath.h"
#include "app/AppPath.h"
#include "web/HttpClient.h"
#include "web/RequestProfiles.h"
#include "web/TextFile.h"
#include "web/TextUtils.h"

#include <exception>

namespace Jd {

// The pages of one category, search or shop address: each page read as it
// is, through the shop's search button and through the shop-module service
// where the shop renders its items so; its items; then the next page.
class CategoryWalk final : public Download::ListWalk
{
public:
    CategoryWalk(DownloadThread &job, const QString &line, int lineNo, bool journal)
        : m_job(job), m_line(line), m_lineNo(lineNo), m_journal(journal) {}

    // The address a capped walk did not read.
    const QString &unread() const { return m_unread; }

protected:
    // m_unread is set before the read, so a walk that ends here still knows which address it left
    // unread.
    std::optional<QString> fetch(int k, const QString &address) override
    {
        m_unread = address;
        m_job.log(QStringLiteral("正在读取第%1页的商品列表...(").arg(k) + address + u')');
        const Web::FetchResult r = m_job.ListFetch(address, kHomePage);
        if (!r.ok())
            return failed(k, address, r, QString());
        // Each raw answer goes to the log folder as JDCat_k.html, the redirect answer as _2 and
        // the module answer as _3.
        Web::WriteTextFile(m_job.logPath() + QStringLiteral("JDCat_%1.html").arg(k), r.text);
        QString page = r.text;
        bool byModule = RendersByModule(page);
        const QString redirect = SearchRedirect(page, address);
        // RedirectWanted decides from the redirect found and whether this is page 1; the line's
        // keyword is put into the followed address.
        if (RedirectWanted(redirect, k == 1)) {
            const QString target = WithKeyword(redirect, m_line);
            m_job.log(QStringLiteral("重定向：") + target);
            const Web::FetchResult s = m_job.ListFetch(target, kHomePage);
            if (!s.ok())
                return failed(k, address, s, target);
            Web::WriteTextFile(m_job.logPath() + QStringLiteral("JDCat_%1_2.html").arg(k), s.text);
            // After a redirect the module test is made again: the search answer must hold the
            // script redirect while the first page lists no items.
            byModule = s.text.contains(QLatin1String("location.href = url;"), Qt::CaseInsensitive) && !ListsItems(page);
            // The search the button leads to is the list.
            page = s.text;
        }
        if (byModule) {
            // The module address depends on page k; a blank module answer leaves the page read
            // before it in place.
            const QString target = ModuleAddress(page, k);
            m_job.log(QStringLiteral("重定向：") + target);
            const Web::FetchResult s = m_job.ListFetch(target, kHomePage);
            if (!s.ok())
                return failed(k, address, s, target);
            Web::WriteTextFile(m_job.logPath() + QStringLiteral("JDCat_%1_3.html").arg(k), s.text);
            if (!Web::IsBlank(s.text))
                page = s.text;
        }
        return page;
    }
    int take(int, const QString &address, const QString &page) override
    {
        const Pager pager = ParsePager(page, address);
        // The first page read says where the walk is; a page without a
        // pager is the one its address names.
        if (m_current == 0)
            m_current = pager.current > 0 ? pager.current : qMax(1, PageOfAddress(address));
        // Total and next are replaced by every page, so next() works from the latest page read.
        m_total = pager.total;
        m_next = pager.next;
        m_job.log(QStringLiteral("当前页码为:%1 ,总页数:%2").arg(m_current).arg(m_total));
        int count = 0;
        const QList<ListEntry> entries = ListEntries(page, address);
        // Entries not carried over go to PlanItems before the loop, so they can be read ahead
        // while the loop below downloads them one at a time.
        QStringList ahead;
        for (const ListEntry &e : entries)
            if (!m_job.CarriedOver(TitleOnlyId(e.url), e.url))
                ahead << e.url;
        m_job.PlanItems(ahead);
        for (const ListEntry &e : entries) {
            // A false TakesNext ends this page's loop; carried-over entries are skipped and not
            // counted.
            if (!m_job.TakesNext(e.url))
                break;
            if (m_job.CarriedOver(TitleOnlyId(e.url), e.url))
                continue;
            m_job.log(QStringLiteral("正在下载 (%1) ==> ").arg(m_job.attempted() + 1) + e.title + QStringLiteral(" (") + e.url + u')');
            m_job.DownloadItem(e.url, e.title);
            ++count;
        }
        m_job.log(QStringLiteral("该页(%1/%2)共下载宝贝%3个。").arg(m_current).arg(m_total).arg(count));
        // Returns the number of entries found, not the number downloaded; count only feeds the log
        // line.
        return int(entries.size());
    }
    Next next(int k, const QString &address, const QString &, int) override
    {
        // Without a next link, a search address gets page m_current+1 built while below the total:
        // page 3 of 10 leads to page 4.
        QString next = m_next;
        if (next.isEmpty() && IsSearchAddress(address) && m_current < m_total)
            next = SearchPageAddress(address, m_current + 1);
        ++m_current;
        // A page is journaled only when this walk journals and the job is not stopped, so a page
        // ended by Stop is not recorded as done.
        if (m_journal && !m_job.isStopped())
            m_job.PageDone(k, next);
        m_unread = next;
        return Next::page(next);
    }
    bool stopped() const override { return m_job.isStopped(); }
    void say(const QString &line) override { m_job.log(line); }
    void endedEmpty(const QString &address) override { m_job.AddFailed(address); }

private:
    // Always gives nullopt; on Stop nothing is logged or recorded as failed.
    std::optional<QString> failed(int k, const QString &address, const Web::FetchResult &r, const QString &target)
    {
        if (m_job.isStopped())
            return std::nullopt;
        QString line = QStringLiteral("读取第%1页链接失败：").arg(k) + r.error + QStringLiteral(" (") + m_line + u')';
        if (!target.isEmpty())
            line += QStringLiteral("==>(") + target + u')';
        m_job.log(line + m_job.FailedPageLog(target.isEmpty() ? address : target, r.text));
        // A continued run reads the page again, as page k of its line.
        m_job.AddFailed(address, QStringLiteral("list\t%1\t%2").arg(k).arg(m_line));
        return std::nullopt;
    }

    DownloadThread &m_job;
    QString m_line;
    int m_lineNo;
    bool m_journal;
    // 0 until the first page read sets it.
    int m_current = 0;
    // 1 until a page reports its total.
    int m_total = 1;
    QString m_next;
    QString m_unread;
};

// The job's built-in item and list cookie settings go into a FetchPolicy of its own.
DownloadThread::DownloadThread(const Download::DownItemOptions &options, QObject *parent)
    : Download::TDownItemThr(options, std::make_unique<FetchPolicy>(options.BuiltInItemCookie, options.BuiltInListCookie),
                             parent)
{
}

QList<Download::DownItemKind> DownloadThread::jobKinds() const
{
    return Jd::jobKinds();
}

QString DownloadThread::runKind() const
{
    switch (options().DownType) {
    case KindCategory:
        return QStringLiteral("jd/category");
    case KindItems:
        return QStringLiteral("jd/items");
    default:
        return QStringLiteral("jd/other");
    }
}

QString DownloadThread::pictureReferer() const
{
    return kHomePage;
}

// The picture folder defaults to "n12", and style correction stays on unless the field is exactly
// "0".
ItemShape DownloadThread::shape() const
{
    ItemShape s;
    const QVariantMap &f = options().Fields;
    s.picDir = PictureFolder(f.value(kPicDirField, QStringLiteral("n12")).toString());
    s.correctStyle = f.value(kCorrectStyleField, QStringLiteral("1")).toString() != QLatin1String("0");
    s.onlyOnePic = options().OnleOnePic;
    return s;
}

// An empty line list stops at once; a false RetryFailed or a finished list ends the crawl before
// any walk. Only a known download kind marks the list walked, and never after Stop.
void DownloadThread::crawl()
{
    if (lines().isEmpty()) {
        log(QStringLiteral("您还未填入要下载的分类或宝贝地址."));
        return;
    }
    if (!RetryFailed() || resumePoint().listDone)
        return;
    bool walked = true;
    switch (options().DownType) {
    case KindCategory:
        Categories();
        break;
    case KindItems:
        ItemAddresses(QStringLiteral("宝贝"));
        break;
    default:
        log(QStringLiteral("未知的下载方式。"));
        walked = false;
        break;
    }
    if (walked && !isStopped())
        ListWalked();
}

// Journal fields are tab-separated: 0 the address, 2 the "list" tag, 3 the page, 4 onward the
// line. Other entries return nullopt. The page is raised to at least 1; lineNo 0 skips the
// line-done log, and journal false keeps these pages out of the journal.
std::optional<bool> DownloadThread::retryPage(const QString &f)
{
    if (f.section(u'\t', 2, 2) != QLatin1String("list"))
        return std::nullopt;
    // The rest of that line, from the page that failed.
    return CategoryCrawl(f.section(u'\t', 4), f.section(u'\t', 0, 0), 0, qMax(1, f.section(u'\t', 3, 3).toInt()), false);
}

void DownloadThread::Categories()
{
    // A shop is needed: when the job has none, the first line is used to start one, and failing
    // that nothing is walked.
    if (!hasShop() && !NewJobShop(lines().first()))
        return;
    int n = 0;
    for (const QString &line : lines()) {
        if (isStopped())
            break;
        ++n;
        if (lineDone(n))
            continue;
        const ResumePoint &at = resumePoint();
        // Lines count from 1. A resumed line with pages done goes on at the saved next address as
        // page pagesDone+1 (3 done gives page 4). If that saved address is empty, the line is not
        // walked again.
        const bool takeUp = at.resuming && n == at.line && at.pagesDone > 0;
        log(QStringLiteral("准备下载第 %1 个分类链接 ").arg(n) + line);
        if (!takeUp) {
            LineStarted(n);
            CategoryCrawl(line, line, n, 1, true);
        } else if (!at.nextPage.isEmpty()) {
            CategoryCrawl(line, at.nextPage, n, at.pagesDone + 1, true);
        }
    }
}

bool DownloadThread::CategoryCrawl(const QString &line, const QString &first, int lineNo, int firstPage, bool journal)
{
    CategoryWalk walk(*this, line, lineNo, journal);
    const Download::ListWalk::End end = walk.walk(first, firstPage);
    // Failed and Stopped give false; Capped also records the unread address as failed, so a
    // continued run reads the rest.
    switch (end) {
    case Download::ListWalk::End::Failed:
    case Download::ListWalk::End::Stopped:
        return false;
    case Download::ListWalk::End::Capped:
        // The pages past the cap are not read: the list is not complete.
        AddFailed(walk.unread());
        return false;
    default:
        break;
    }
    if (lineNo > 0)
        log(QStringLiteral("第%1个分类链接下载完成。(").arg(lineNo) + line + QStringLiteral(") "));
    return true;
}

QString DownloadThread::itemIdOf(const QString &url) const
{
    return TitleOnlyId(url);
}

int DownloadThread::itemAddressKind() const
{
    return KindItems;
}

// Uses the job's own fetch side; the const overload lets item-fetch workers use theirs.
Web::FetchResult DownloadThread::ListFetch(const QString &url, const QString &referer)
{
    FetchSide side = jobSide();
    return ListFetch(side, url, referer);
}

Web::FetchResult DownloadThread::ListFetch(FetchSide &side, const QString &url, const QString &referer) const
{
    Web::RequestProfile p;
    p.userAgent = Web::Profiles::kAgentMsie8;
    p.connection = QStringLiteral("Keep-Alive");
    p.accept = QStringLiteral("text/html, application/xhtml+xml, */*");
    p.acceptLanguage = QStringLiteral("zh-CN");
    p.referer = referer;
    // The read timeout is 100000 ms; the header comment gives the request's three tries, 300 ms
    // apart.
    p.readTimeoutMs = 100000;
    // No cookie is built into the program: the client sends what the site set.
    side.http->setProfile(p);
    const Web::HttpResult h = side.fetch->request(*side.http, url, {3, 300, true, true});
    Web::FetchResult r;
    r.kind = h.kind;
    // Both outcomes decode the body as UTF-8 so a failed page can still be logged; a failure
    // without error text is reported as stopped.
    if (h.ok) {
        r.code = 0;
        r.text = QString::fromUtf8(h.body);
    } else {
        r.error = h.errorText.isEmpty() ? QStringLiteral("已停止") : h.errorText;
        r.status = h.status;
        r.text = QString::fromUtf8(h.body);
    }
    return r;
}

namespace {

// asked is set even on failure, so a failed service counts as asked but not ok; a failure with no
// kind is marked a network error.
ItemAnswer answerOf(const Web::FetchResult &r)
{
    ItemAnswer a;
    a.asked = true;
    if (r.ok())
        a.text = r.text;
    else
        a.failed = {r.kind == Web::ErrorKind::None ? Web::ErrorKind::Network : r.kind, r.error};
    return a;
}

} // namespace

Download::TDownItemThr::FetchedItem DownloadThread::FetchItemPages(FetchSide &side, const QString &url)
{
    FetchedItem f;
    // A failed item page returns only its failure. Price and description are asked only on pages
    // that look like items, and the price only when a sku is found.
    const Web::FetchResult r = GuardedFetch(side, url);
    if (!r.ok()) {
        f.failed = r;
        return f;
    }
    ItemPages pages;
    pages.url = url;
    pages.page = r.text;
    pages.readAt = QDateTime::currentDateTime();
    if (LooksLikeItem(pages.page)) {
        const QString sku = SkuId(pages.page);
        const QString priceUrl = PriceServiceUrl(sku);
        if (!sku.isEmpty())
            pages.price = answerOf(ListFetch(side, priceUrl, kHomePage));
        const QString desc = DescriptionAddress(pages.page, url);
        if (!desc.isEmpty())
            pages.description = answerOf(ListFetch(side, desc, priceUrl));
    }
    // whole holds when every service that was asked answered; one never asked counts as having
    // come.
    const auto came = [](const ItemAnswer &a) { return !a.asked || a.ok(); };
    f.whole = came(pages.price) && came(pages.description);
    f.pages = std::move(pages);
    return f;
}

bool DownloadThread::SaveItemPages(const QString &url, const FetchedItem &item, QString *title, QString *message)
{
    // pages holds ItemPages only when the item page was read; otherwise the message carries the
    // failure and the failed page's log.
    const ItemPages *pages = std::any_cast<ItemPages>(&item.pages);
    if (!pages) {
        if (isStopped()) {
            log(QStringLiteral("...已停止，本宝贝未保存"));
            return false;
        }
        *message = QStringLiteral("下载") + url + QStringLiteral(" 失败:") + item.failed.error + FailedPageLog(url, item.failed.text);
        return false;
    }
    // With the saveitem.txt switch file present, the raw page is written as shopId_N.html, N being
    // 10000 plus the attempt number: the 5th item gives _10005.
    if (App::hasSwitchFile(QStringLiteral("saveitem.txt")))
        Web::WriteTextFile(logPath() + shopId() + QStringLiteral("_%1.html").arg(10000 + attempted() + 1),
                           url + QStringLiteral("\r\n\r\n\r\n") + pages->page);
    // A failed price read is only logged; the item is still saved, with price 0.
    if (pages->price.asked && !pages->price.ok() && !isStopped())
        log(QStringLiteral("读取价格失败，价格记为 0：") + pages->price.failed.text);
    ParsedItem parsed = ParseItemPages(*pages, shape());
    // Notes are logged before the verdict, so a page that is not an item still shows them.
    for (const QString &note : parsed.notes)
        log(note);
    if (parsed.outcome == ParsedItem::NotItem) {
        *message = parsed.message + FailedPageLog(url, pages->page);
        return false;
    }
    App::ItemRecord &record = parsed.record;
    // The parser names the files; they go in the shop's folder, and nowhere else.
    if (!record.localPic.isEmpty())
        record.localPic = Download::safeJoin(dataPath(), {record.localPic});
    QList<Picture> pictures;
    for (const ItemPicture &p : parsed.pictures)
        pictures.append({p.url, Download::safeJoin(dataPath(), {p.name})});

    // Stop while the item was on the network: what it fetched is incomplete.
    // One read whole is kept.
    if (isStopped() && !item.whole) {
        log(QStringLiteral("...已停止，本宝贝未保存"));
        return false;
    }
    QString error;
    // On failure the message carries SaveRecord's error text and nothing is reported as saved.
    if (!SaveRecord(record, pictures, title, &error)) {
        *message = QStringLiteral("保存宝贝资料出错：") + error;
        return false;
    }
    return true;
}

} // namespace Jd
