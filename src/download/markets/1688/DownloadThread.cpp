/*
 * Runs a 1688 download job. crawl dispatches on DownType to whole shops, categories or item
 * addresses. Shop and category lines are walked page by page through OfferListWalk or SearchWalk;
 * each parses a page, plans its entries ahead, skips carried-over ones and hands the rest to
 * ListItem and then DownloadItem. resumePoint decides where an interrupted line restarts, and
 * PageDone journals every finished page. Failed pages are tagged so retryPage can walk them again.
 * Items are read and written in two steps: FetchItemPages reads the offer page and its description
 * answers, and SaveItemPages parses them, names the pictures and saves the record.
 */
#include "DownloadThread.h"

#include "FetchPolicy.h"
#include "JobKinds.h"
#include "Hosts.h"
#include "OfferPages.h"
#include "OfferParser.h"
#include "download/ListWalk.h"
#include "download/MarketRecord.h"
#include "download/SafePath.h"
#include "web/TextFile.h"
#include "web/TextUtils.h"
#include "web/UrlUtils.h"

#include <exception>

namespace Ali1688 {

// A shop offer list or category, following its next-page links.
class OfferListWalk final : public Download::ListWalk
{
public:
    // `line` is the 1-based input line shown in the logs. `journal` is false when a page from the
    // failed list is retried, so that walk writes nothing to the journal.
    OfferListWalk(DownloadThread &job, int line, bool journal) : m_job(job), m_line(line), m_journal(journal) {}

protected:
    // A failed read returns nullopt. When the job was stopped, the failure is neither logged nor
    // listed. Otherwise the URL goes to the failed list tagged "list", and retryPage later
    // re-walks from just that URL.
    std::optional<QString> fetch(int k, const QString &url) override
    {
        // The progress line starts from the second read and names the page after the last parsed
        // current one. For example, after page 3 was parsed it logs page 4.
        if (m_read >= 1)
            m_job.log(QStringLiteral("正在读取第 %1 页的商品列表...").arg(m_current + 1));
        const Web::FetchResult r = m_job.GuardedFetch(url);
        if (!r.ok()) {
            if (m_job.isStopped())
                return std::nullopt;
            m_job.log(url + QStringLiteral("  读取分类地址失败: ") + r.error + m_job.FailedPageLog(url, r.text));
            m_job.AddFailed(url, QStringLiteral("list"));
            return std::nullopt;
        }
        // Each page that is read is kept in the log folder under the walk's index k.
        Web::WriteTextFile(m_job.logPath() + QStringLiteral("Cat_%1.html").arg(k), r.text);
        ++m_read;
        return r.text;
    }
    int take(int, const QString &, const QString &text) override
    {
        m_page = ParseListPage(text);
        m_job.log(QStringLiteral("当前页面：") + m_page.currentText);
        m_current = m_page.current;
        // The total comes from the first page read, or from a later page while it is still unknown
        // (1 or less). If the first page says 12, later pages do not change it.
        if (m_read == 1 || m_total <= 1) {
            m_total = m_page.total;
            m_job.log(QStringLiteral("读取分类页面成功,本页为第 %1 页,共有 %2 页.").arg(m_current).arg(m_total));
        }
        // Planning runs before the loop over every entry not carried over, so workers can read
        // ahead; it does not apply the TakesNext limit.
        m_job.PlanEntries(m_page.items);
        int position = 0;
        for (const ListEntry &item : m_page.items) {
            // When TakesNext refuses an entry, the rest of this page is dropped too.
            if (!m_job.TakesNext(item.url))
                break;
            // Carried-over entries still count toward the position, so the logged position matches
            // the entry's place on the page.
            ++position;
            if (m_job.CarriedOver(TitleOnlyId(item.url), item.url))
                continue;
            m_job.ListItem(item.url, item.title, position, m_current, m_total, m_line);
        }
        // Returns how many entries the page held, not how many were downloaded.
        return int(m_page.items.size());
    }
    Next next(int k, const QString &, const QString &, int) override
    {
        // The journal records page k with its next link, which a resumed run reads back as
        // nextPage. Nothing is recorded after Stop, so an interrupted page is not marked done.
        if (m_journal && !m_job.isStopped())
            m_job.PageDone(k, m_page.next);
        return Next::page(m_page.next);
    }
    bool stopped() const override { return m_job.isStopped(); }
    void say(const QString &line) override { m_job.log(line); }
    void endedEmpty(const QString &url) override { m_job.AddFailed(url); }

private:
    DownloadThread &m_job;
    int m_line;
    bool m_journal;
    // Successful reads so far; this count steers the progress line and the choice of the total.
    int m_read = 0;
    int m_current = 1;
    int m_total = 1;
    ListPage m_page;
};

// Offer-search results, page by page up to the count the first page gives.
class SearchWalk final : public Download::ListWalk
{
public:
    // `first` is the first search address. Every later page URL is rebuilt from it by
    // SearchPageUrl.
    SearchWalk(DownloadThread &job, const QString &first, int line, bool journal)
        : m_job(job), m_first(first), m_line(line), m_journal(journal) {}

protected:
    std::optional<QString> fetch(int k, const QString &url) override
    {
        const Web::FetchResult r = m_job.GuardedFetch(url);
        if (!r.ok()) {
            if (m_job.isStopped())
                return std::nullopt;
            m_job.log(url + QStringLiteral("  读取地址失败: ") + r.error + m_job.FailedPageLog(url, r.text));
            // The tag carries the search address and page k. retryPage reads the kind, that
            // address and the page number back as the third, fourth and fifth tab fields.
            m_job.AddFailed(url, QStringLiteral("search\t%1\t%2").arg(m_first).arg(k));
            return std::nullopt;
        }
        Web::WriteTextFile(m_job.logPath() + QStringLiteral("search_%1.html").arg(k), r.text);
        return r.text;
    }
    int take(int k, const QString &, const QString &text) override
    {
        const SearchPage p = ParseSearchPage(text);
        // Unlike the list walk, the total is re-read on every page and capped. A result of 1500
        // pages is read only to kMaxListPages (1000).
        m_total = p.total;
        if (m_total > DownloadThread::kMaxListPages) {
            m_job.log(QStringLiteral("搜索结果共 %1 页，只读前 %2 页。").arg(m_total).arg(DownloadThread::kMaxListPages));
            m_total = DownloadThread::kMaxListPages;
        }
        m_job.log(QStringLiteral("读取搜索结果页面成功,本页为第 %1 页,共有 %2 页.").arg(k).arg(m_total));
        m_job.PlanEntries(p.items);
        int position = 0;
        for (const ListEntry &item : p.items) {
            if (!m_job.TakesNext(item.url))
                break;
            ++position;
            if (m_job.CarriedOver(TitleOnlyId(item.url), item.url))
                continue;
            m_job.ListItem(item.url, item.title, position, k, m_total, m_line);
        }
        return int(p.items.size());
    }
    Next next(int k, const QString &, const QString &, int) override
    {
        if (m_journal && !m_job.isStopped())
            m_job.PageDone(k);
        // The next address is built from the first one until k reaches the capped total. With a
        // total of 3, pages 1, 2 and 3 are read, and after page 3 the address is empty.
        return Next::page(k >= m_total ? QString() : SearchPageUrl(m_first, k + 1));
    }
    bool stopped() const override { return m_job.isStopped(); }
    void say(const QString &line) override { m_job.log(line); }
    void endedEmpty(const QString &url) override { m_job.AddFailed(url); }

private:
    DownloadThread &m_job;
    QString m_first;
    int m_line;
    bool m_journal;
    int m_total = 1;
};

// The base receives a FetchPolicy that carries this job's built-in item and list cookies.
DownloadThread::DownloadThread(const Download::DownItemOptions &options, QObject *parent)
    : Download::TDownItemThr(options,
                             std::make_unique<FetchPolicy>(options.BuiltInItemCookie, options.BuiltInListCookie),
                             parent)
{
}

QList<Download::DownItemKind> DownloadThread::jobKinds() const
{
    return Ali1688::jobKinds();
}

// DownType 0, 1 and 2 give the shop, category and items labels; any other number gives
// "1688/other".
QString DownloadThread::runKind() const
{
    switch (options().DownType) {
    case 0:
        return QStringLiteral("1688/shop");
    case 1:
        return QStringLiteral("1688/category");
    case 2:
        return QStringLiteral("1688/items");
    default:
        return QStringLiteral("1688/other");
    }
}

void DownloadThread::crawl()
{
    if (lines().isEmpty()) {
        log(QStringLiteral("您还未填入要下载的分类或宝贝地址."));
        return;
    }
    // Nothing new is crawled when retrying the failed list reports false, or when the resume point
    // says the list was already walked.
    if (!RetryFailed() || resumePoint().listDone)
        return;
    // Only an unknown DownType clears this, so ListWalked is skipped then, and also after Stop.
    bool walked = true;
    switch (options().DownType) {
    case 0:
        WholeShops();
        break;
    case 1:
        Categories();
        break;
    case 2:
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

std::optional<bool> DownloadThread::retryPage(const QString &f)
{
    const QString url = f.section(u'\t', 0, 0);
    const QString kind = f.section(u'\t', 2, 2);
    if (kind == QLatin1String("list"))
        return ListCrawl(url, 0, 1, false);
    if (kind == QLatin1String("search"))
        return SearchCrawl(f.section(u'\t', 3, 3), 0, f.section(u'\t', 4, 4).toInt(), false);
    return std::nullopt;
}

void DownloadThread::WholeShops()
{
    const bool separate = options().MultiSave;
    // With MultiSave off, one shop named after the first line serves the whole job, unless a shop
    // is already open. If opening it fails, the job ends.
    if (!separate && !hasShop() && !NewJobShop(lines().first()))
        return;
    int n = 0;
    for (const QString &line : lines()) {
        if (isStopped())
            break;
        ++n;
        if (lineDone(n))
            continue;
        const ResumePoint &at = resumePoint();
        const bool takeUp = at.resuming && n == at.line && at.pagesDone > 0;
        log(QStringLiteral("准备下载第 %1 个店铺 ").arg(n) + line);
        // With MultiSave on, each line opens its own shop, except a resumed line when a shop is
        // already open.
        if (separate && !(takeUp && hasShop()) && !NewJobShop(line))
            return;
        if (takeUp) {
            // The shop's list goes on from the page reached; the last one read had no next.
            if (!at.nextPage.isEmpty())
                ListCrawl(at.nextPage, n, at.pagesDone + 1);
            continue;
        }
        // A line is marked started only when it is begun afresh, not when it is taken up.
        LineStarted(n);
        const Web::FetchResult page = PlainFetch(line);
        if (!page.ok()) {
            if (isStopped())
                break;
            log(QStringLiteral("读取地址失败：") + page.error + QStringLiteral(" (") + line + u')');
            AddFailed(line);
            continue;
        }
        // When the page's address fails IsShopAddress (15 characters or fewer), one is built from
        // the line's own host. A line without "://…com/" is skipped.
        QString shop = ShopAddressOfPage(page.text);
        if (!IsShopAddress(shop)) {
            log(QStringLiteral("第 %1 个地址没有读取到店铺地址(").arg(n) + shop + QStringLiteral("). ") + line);
            shop = ShopAddressOfLine(line);
            if (shop.isEmpty())
                continue;
            log(QStringLiteral("店铺地址分析结果为：") + shop);
        }
        shop = Web::AbsoluteUrl(shop);
        if (shop.isEmpty())
            continue;
        log(QStringLiteral("准备下载第 %1 个店铺地址 ").arg(n) + shop);
        // A shop is walked through its offer-list page.
        ListCrawl(shop + QStringLiteral("/page/offerlist.htm"), n);
    }
}

void DownloadThread::Categories()
{
    // Categories always share one shop, named after the first line.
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
        const bool takeUp = at.resuming && n == at.line && at.pagesDone > 0;
        log(QStringLiteral("准备下载第 %1 个分类地址 ").arg(n) + line);
        if (!takeUp)
            LineStarted(n);
        // A search line resumes by page number. A list line resumes from the journaled next link,
        // and a resumed list line whose last page had no next link is already done.
        if (isSearchAddress(line))
            SearchCrawl(line, n, takeUp ? at.pagesDone + 1 : 1);
        else if (!takeUp)
            ListCrawl(line, n);
        else if (!at.nextPage.isEmpty())
            ListCrawl(at.nextPage, n, at.pagesDone + 1);
    }
}

// Returns false only when the walk ended Failed or Stopped.
bool DownloadThread::ListCrawl(const QString &firstUrl, int line, int firstPage, bool journal)
{
    OfferListWalk walk(*this, line, journal);
    const Download::ListWalk::End end = walk.walk(firstUrl, firstPage);
    return end != Download::ListWalk::End::Failed && end != Download::ListWalk::End::Stopped;
}

bool DownloadThread::SearchCrawl(const QString &firstUrl, int line, int firstPage, bool journal)
{
    // A missing page field in a failed line parses as 0 through toInt, so it is raised to 1 here.
    if (firstPage < 1)
        firstPage = 1;
    SearchWalk walk(*this, firstUrl, line, journal);
    // The walk starts at the address for firstPage. For firstPage 4, that is the search address
    // with beginPage=4.
    const Download::ListWalk::End end = walk.walk(SearchPageUrl(firstUrl, firstPage), firstPage);
    return end != Download::ListWalk::End::Failed && end != Download::ListWalk::End::Stopped;
}

// Applies the same CarriedOver test as the walks' loops, so only entries that will be downloaded
// are planned.
void DownloadThread::PlanEntries(const QList<ListEntry> &entries)
{
    QStringList ahead;
    for (const ListEntry &e : entries)
        if (!CarriedOver(TitleOnlyId(e.url), e.url))
            ahead << e.url;
    PlanItems(ahead);
}

void DownloadThread::ListItem(const QString &url, const QString &title, int position, int page, int pages, int line)
{
    // The log shows the running attempt number, then position/page/pages/line, then the title.
    log(QStringLiteral("正在下载第 %1(%2/%3/%4/%5) 个商品=> ")
            .arg(attempted() + 1)
            .arg(position)
            .arg(page)
            .arg(pages)
            .arg(line)
        + title);
    DownloadItem(url, title);
}

QString DownloadThread::itemIdOf(const QString &url) const
{
    return TitleOnlyId(url);
}

QString DownloadThread::titleOnlyId(const QString &url) const
{
    // Only an offer address names its offer; anything else takes a time-stamp id.
    return Web::IsBlank(Web::TextBetween(url, u"/offer/", u".html")) ? QString() : TitleOnlyId(url);
}

// The same value as the item-address DownType in crawl and runKind.
int DownloadThread::itemAddressKind() const
{
    return 2;
}

namespace {

// A failed fetch that reports ErrorKind::None is recorded as Network, so a failed answer never
// carries the None kind.
OfferAnswer answerOf(const Web::FetchResult &r)
{
    OfferAnswer a;
    a.asked = true;
    if (r.ok())
        a.text = r.text;
    else
        a.failed = {r.kind == Web::ErrorKind::None ? Web::ErrorKind::Network : r.kind, r.error};
    return a;
}

} // namespace

// Reads in steps and stops as soon as the item is settled. First comes the page; a page that is
// not an offer gets no description reads. Then the GBK description service is read. Without
// DownloadCustomAreaDesc it stops there. Otherwise the custom area is read when the page names
// one. The browser is used only when the description so far is blank or holds the notice text, and
// it reads the custom-area URL, or else the service URL.
std::optional<OfferPages> DownloadThread::FetchOffer(FetchSide &side, const QString &url, Web::FetchResult *failed,
                                                     bool *needsBrowser) const
{
    const Web::FetchResult r = GuardedFetch(side, url);
    if (!r.ok()) {
        *failed = r;
        return std::nullopt;
    }
    OfferPages pages;
    pages.url = url;
    pages.page = r.text;
    pages.readAt = QDateTime::currentDateTime();
    if (!LooksLikeOffer(pages.page))
        return pages;
    // readAt is stored with the pages, so ParseOffer later derives the same fallback id from the
    // same time.
    const QString service = descServiceUrl(OfferFileId(pages.page, pages.readAt));
    pages.service = answerOf(GbkFetch(side, service));
    if (!options().DownloadCustomAreaDesc)
        return pages;
    QString retry = service;
    const QString customUrl = OfferCustomAreaUrl(pages.page);
    if (!customUrl.isEmpty()) {
        retry = customUrl;
        pages.customArea = answerOf(GbkFetch(side, customUrl));
    }
    if (NeedsBrowserDescription(DescriptionSoFar(pages))) {
        // A worker has no browser: the job reads this offer again itself.
        *needsBrowser = !side.job;
        pages.browser = answerOf(side.fetch->FetchByBrowser(retry));
    }
    return pages;
}

Download::TDownItemThr::FetchedItem DownloadThread::FetchItemPages(FetchSide &side, const QString &url)
{
    FetchedItem f;
    std::optional<OfferPages> pages = FetchOffer(side, url, &f.failed, &f.needsBrowser);
    if (!pages)
        return f;
    // An answer never asked for counts as having come, so `whole` is false only when an asked
    // answer failed.
    const auto came = [](const OfferAnswer &a) { return !a.asked || a.ok(); };
    f.whole = came(pages->service) && came(pages->customArea) && came(pages->browser);
    f.pages = std::move(*pages);
    return f;
}

bool DownloadThread::SaveItemPages(const QString &url, const FetchedItem &item, QString *title, QString *message)
{
    // The cast is null when the fetch stored no pages, that is, when FetchOffer could not read the
    // offer page.
    const OfferPages *pages = std::any_cast<OfferPages>(&item.pages);
    if (!pages) {
        if (isStopped()) {
            log(QStringLiteral("...已停止，本宝贝未保存"));
            return false;
        }
        *message = url + QStringLiteral("  读取宝贝地址失败: ") + item.failed.error + FailedPageLog(url, item.failed.text);
        return false;
    }
    // A failed browser read is only logged here; ParseOfferPages decides whether it fails the
    // item.
    if (pages->browser.asked && !pages->browser.ok())
        log(QStringLiteral("下载描述异常: ") + pages->browser.failed.text);
    ParsedOffer parsed = ParseOfferPages(*pages, options().OnleOnePic, options().DownloadCustomAreaDesc);
    if (parsed.outcome == ParsedOffer::NoOffer) {
        *message = parsed.message + FailedPageLog(url, pages->page);
        return false;
    }
    Offer &offer = parsed.offer;
    App::ItemRecord &record = offer.record;
    const QString &id = record.itemId;

    QList<Picture> pictures;
    // Gallery pictures are named id_1.jpg, id_2.jpg and so on, giving a picList such as
    // "123_1.jpg;123_2.jpg;". The first one also becomes the record's main picture.
    for (int n = 1; n <= offer.gallery.size(); ++n) {
        const QString name = id + u'_' + QString::number(n) + QStringLiteral(".jpg");
        const QString path = Download::safeJoin(dataPath(), {name});
        if (n == 1) {
            record.pictUrl = offer.gallery.first();
            record.localPic = path;
        }
        record.picList += name + u';';
        pictures.append({offer.gallery[n - 1], path});
    }
    // SKU pictures are named id_s1.jpg, id_s2.jpg and so on, and are left out of picList.
    for (int m = 1; m <= offer.skuPictures.size(); ++m)
        pictures.append({offer.skuPictures[m - 1],
                         Download::safeJoin(dataPath(), {id + QStringLiteral("_s") + QString::number(m) + QStringLiteral(".jpg")})});

    // Stop while the item was on the network: what it fetched is incomplete,
    // and a description Stop cut off is no failure. One read whole is kept.
    if (isStopped() && !item.whole) {
        log(QStringLiteral("...已停止，本宝贝未保存"));
        return false;
    }
    // This is checked after the Stop test, so a stopped, incomplete item is logged as stopped
    // rather than reported as a failure.
    if (parsed.outcome == ParsedOffer::Failed) {
        *message = parsed.message;
        return false;
    }
    QString error;
    if (!SaveRecord(record, pictures, title, &error)) {
        *message = QStringLiteral("保存宝贝资料出错：") + error;
        return false;
    }
    return true;
}

} // namespace Ali1688
