/*
 * Runs one Alibaba English site download job: crawl looks at the job's lines and, by DownType,
 * walks whole shops page by page, category list pages, or plain item addresses. ShopWalk and
 * CategoryWalk are ListWalk subclasses that read each list page through ReadListPage, plan and
 * download its entries, and work out the next page's address. A page that fails to load is added
 * to the failed list with kind "shop" or "category", and retryPage reads that kind back to restart
 * the matching crawl. Each item is read by FetchItemPages through the given FetchSide, then
 * SaveItemPages checks that it is a product, parses it and stores the record with its main and
 * gallery pictures.
 */
#include "DownloadThread.h"

#include "FetchPolicy.h"
#include "Hosts.h"
#include "JobKinds.h"
#include "app/AppPath.h"
#include "download/ListWalk.h"
#include "download/MarketRecord.h"
#include "download/SafePath.h"
#include "web/HttpClient.h"
#include "web/RequestProfiles.h"
#include "web/TextFile.h"
#include "web/TextUtils.h"

#include <exception>

namespace AliEn {


// A shop's gallery pages, numbered; the pager label says which page came.
class ShopWalk final : public Download::ListWalk
{
public:
    // The walk holds a reference to the job, so it must not outlive it; journal decides whether
    // each finished page is recorded through PageDone.
    ShopWalk(DownloadThread &job, const QString &shop, bool journal) : m_job(job), m_shop(shop), m_journal(journal) {}

protected:
    // Returning nullopt ends the walk both on Stop and on a failed read, but only the failure is
    // logged and added to the failed list under kind "shop", which retryPage matches on.
    std::optional<QString> fetch(int k, const QString &url) override
    {
        m_job.log(QStringLiteral("正在读取第%1页的宝贝列表...").arg(k));
        const Web::FetchResult r = m_job.ReadListPage(url);
        if (!r.ok()) {
            if (m_job.isStopped())
                return std::nullopt;
            // The fetch's own tries are the bound: the page goes to the failed list, the walk ends.
            m_job.log(QStringLiteral("读取第%1页地址失败：").arg(k) + r.error + QStringLiteral(" (") + url + u')'
                      + m_job.FailedPageLog(url, r.text));
            m_job.AddFailed(url, QStringLiteral("shop"));
            return std::nullopt;
        }
        return r.text;
    }
    // All entries not carried over are planned first, then downloaded in page order; a false
    // TakesNext drops the rest of this page. The returned count is every entry found, skipped ones
    // included.
    int take(int, const QString &url, const QString &text) override
    {
        const QList<ListEntry> items = ListItems(text, url);
        m_job.PlanEntries(items);
        for (const ListEntry &item : items) {
            if (!m_job.TakesNext(item.url))
                break;
            if (m_job.CarriedOver(TitleOnlyId(item.url), item.url))
                continue;
            m_job.ListItem(item);
        }
        return int(items.size());
    }
    // m_total is re-read only while it is at most 1, so a count above 1 found once is kept.
    // Example: label 3 with 5 pages gives the page 4 address; label 5 gives an empty address,
    // which ends the walk and logs completion.
    Next next(int k, const QString &url, const QString &text, int) override
    {
        // Without a pager label the page read is the one asked for: the walk
        // goes on from it, never back to page 1.
        const int label = PagerLabel(text);
        const int current = label > 0 ? label : k;
        if (m_total <= 1)
            m_total = TotalPages(text);
        const QString following = current + 1 <= m_total ? ShopPageUrl(m_shop, current + 1) : QString();
        // Nothing is journaled after Stop, so a stopped run never records this page as done.
        if (m_journal && !m_job.isStopped())
            m_job.PageDone(k, following);
        if (following.isEmpty())
            m_job.log(QStringLiteral("下载链接 ") + url + QStringLiteral("  完成!"));
        return Next::page(following);
    }
    bool stopped() const override { return m_job.isStopped(); }
    void say(const QString &line) override { m_job.log(line); }
    void endedEmpty(const QString &url) override { m_job.AddFailed(url); }

private:
    DownloadThread &m_job;
    QString m_shop;
    bool m_journal;
    // Zero until the first page has been read.
    int m_total = 0;
};

// A category's list pages, following the next-page link or the page numbers.
class CategoryWalk final : public Download::ListWalk
{
public:
    // The category root comes from the line once; CategoryCrawl turns away lines whose root is
    // empty before a walk is built.
    CategoryWalk(DownloadThread &job, const QString &line, bool journal)
        : m_job(job), m_line(line), m_root(CategoryRoot(line)), m_journal(journal) {}

protected:
    std::optional<QString> fetch(int k, const QString &url) override
    {
        m_job.log(QStringLiteral("正在读取第%1页的商品列表...(").arg(k) + url + u')');
        const Web::FetchResult r = m_job.ReadListPage(url);
        if (!r.ok()) {
            if (m_job.isStopped())
                return std::nullopt;
            m_job.log(QStringLiteral("读取第%1页链接失败：").arg(k) + r.error + QStringLiteral(" (") + m_line + u')'
                      + m_job.FailedPageLog(url, r.text));
            m_job.AddFailed(url, QStringLiteral("category"));
            return std::nullopt;
        }
        return r.text;
    }
    // The parsed page goes into m_page for next() to use; m_k is the active page the page reports,
    // else the requested k. The total is counted once, from the first page read, and is at least
    // 1; each page is also written to the log folder as Cat_<m_k>.html.
    int take(int k, const QString &url, const QString &text) override
    {
        m_page = ParseCategoryPage(text, m_root);
        m_k = m_page.active > 0 ? m_page.active : k;
        if (!m_counted) {
            m_counted = true;
            m_total = qMax(1, TotalPages(text));
        }
        m_job.log(QStringLiteral("当前页码为:%1 ,总页数:%2").arg(m_k).arg(m_total));
        Web::WriteTextFile(m_job.logPath() + QStringLiteral("Cat_%1.html").arg(m_k), text);
        const QList<ListEntry> items = ListItems(text, url);
        m_job.PlanEntries(items);
        for (const ListEntry &item : items) {
            if (!m_job.TakesNext(item.url))
                break;
            if (m_job.CarriedOver(TitleOnlyId(item.url), item.url))
                continue;
            m_job.ListItem(item);
        }
        m_job.log(QStringLiteral("第 %1 页下载完毕.").arg(m_k));
        return int(items.size());
    }
    // The arguments are ignored: the next address comes from m_page, m_k and m_total, so take must
    // already have run for this page.
    Next next(int k, const QString &, const QString &, int) override
    {
        const QString following = CategoryNextPage(m_page, m_root, m_k, m_total);
        if (m_journal && !m_job.isStopped())
            m_job.PageDone(k, following);
        if (following.isEmpty())
            m_job.log(m_line + QStringLiteral("--->下载完成! "));
        return Next::page(following);
    }
    bool stopped() const override { return m_job.isStopped(); }
    void say(const QString &line) override { m_job.log(line); }
    void endedEmpty(const QString &url) override { m_job.AddFailed(url); }

private:
    DownloadThread &m_job;
    QString m_line;
    QString m_root;
    bool m_journal;
    bool m_counted = false;
    int m_total = 1;
    int m_k = 0;
    CategoryPage m_page;
};

// Each job gets its own FetchPolicy, handed to the base thread.
DownloadThread::DownloadThread(const Download::DownItemOptions &options, QObject *parent)
    : Download::TDownItemThr(options, std::make_unique<FetchPolicy>(), parent)
{
}

QString DownloadThread::pictureReferer() const
{
    return kPictureReferer;
}

QList<Download::DownItemKind> DownloadThread::jobKinds() const
{
    return AliEn::jobKinds();
}

// An unknown DownType gives "alibaba-en/other".
QString DownloadThread::runKind() const
{
    switch (options().DownType) {
    case KindShop:
        return QStringLiteral("alibaba-en/shop");
    case KindCategory:
        return QStringLiteral("alibaba-en/category");
    case KindItems:
        return QStringLiteral("alibaba-en/items");
    default:
        return QStringLiteral("alibaba-en/other");
    }
}

// The profile is set on the thread's shared client before each request: an MSIE 8 user agent,
// zh-CN, the home page as referer and a 100-second read timeout. The body is decoded as UTF-8.
Web::FetchResult DownloadThread::ReadListPage(const QString &url)
{
    Web::RequestProfile p;
    p.userAgent = Web::Profiles::kAgentMsie8;
    p.connection = QStringLiteral("Keep-Alive");
    p.accept = QStringLiteral("text/html, application/xhtml+xml, */*");
    p.acceptLanguage = QStringLiteral("zh-CN");
    p.referer = kHomePage;
    p.readTimeoutMs = 100000;
    http().setProfile(p);
    const Web::HttpResult h = fetch().request(http(), url, Web::FetchRules::page(3));
    return Web::pageOf(h, QString::fromUtf8(h.body));
}

// Uses the side's own client and fetcher, so it does not touch the thread's shared client; the
// text is decoded by decodePage with the address.
Web::FetchResult DownloadThread::ReadProductPage(FetchSide &side, const QString &url) const
{
    Web::RequestProfile p;
    p.readTimeoutMs = 100000;
    side.http->setProfile(p);
    const Web::HttpResult h = side.fetch->request(*side.http, url, {1, 0, true, true});
    return Web::pageOf(h, side.fetch->decodePage(h.body, url));
}

// Order matters: empty lines end the run at once; failed pages are retried first, and if that
// returns false or the resume point says the list is done, nothing new is walked. ListWalked
// follows only a known kind that was not stopped.
void DownloadThread::crawl()
{
    if (lines().isEmpty()) {
        log(QStringLiteral("您还未填入要下载的分类或宝贝地址."));
        return;
    }
    // A switch file is looked at when the run starts.
    m_savePages = App::hasSwitchFile(QStringLiteral("saveitem.txt"));
    if (!RetryFailed() || resumePoint().listDone)
        return;
    bool walked = true;
    switch (options().DownType) {
    case KindShop:
        WholeShops();
        break;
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

// Failed-list lines are tab-separated: the address is field 0 and the kind is field 2. A shop
// resumes at its parsed page, at least 1; a category restarts at its address, page 1; both run
// without the journal. Any other kind gives nullopt.
std::optional<bool> DownloadThread::retryPage(const QString &f)
{
    const QString url = f.section(u'\t', 0, 0);
    const QString kind = f.section(u'\t', 2, 2);
    if (kind == QLatin1String("shop")) {
        const ShopPageAddress at = ParseShopPageUrl(url);
        return ShopCrawl(at.shop, qMax(1, at.page), false);
    }
    if (kind == QLatin1String("category"))
        return CategoryCrawl(url, url, 1, false);
    return std::nullopt;
}

// A job shop must already exist or be created from the first line. EachLine receives one function
// for a fresh line and one for resuming from a saved next-page address.
void DownloadThread::WholeShops()
{
    if (!hasShop() && !NewJobShop(lines().first()))
        return;
    EachLine(
        QStringLiteral("店铺"), [this](const QString &line, int) { ShopCrawl(line); },
        [this](const QString &nextPage, int, int) {
            const ShopPageAddress next = ParseShopPageUrl(nextPage);
            ShopCrawl(next.shop, qMax(1, next.page));
        });
}

// On resume the category line is lines().value(n - 1); an index out of range gives an empty string
// rather than failing.
void DownloadThread::Categories()
{
    if (!hasShop() && !NewJobShop(lines().first()))
        return;
    EachLine(
        QStringLiteral("分类链接"), [this](const QString &line, int) { CategoryCrawl(line, line); },
        [this](const QString &nextPage, int n, int page) { CategoryCrawl(nextPage, lines().value(n - 1), page); });
}

// Only a walk that ended Failed or Stopped returns false; any other end counts as done.
bool DownloadThread::ShopCrawl(const QString &shop, int firstPage, bool journal)
{
    ShopWalk walk(*this, shop, journal);
    const Download::ListWalk::End end = walk.walk(ShopPageUrl(shop, firstPage), firstPage);
    return end != Download::ListWalk::End::Failed && end != Download::ListWalk::End::Stopped;
}

// An invalid line is logged and returns true, so it counts as done, not failed.
bool DownloadThread::CategoryCrawl(const QString &first, const QString &line, int firstPage, bool journal)
{
    if (CategoryRoot(line).isEmpty()) {
        log(QStringLiteral("不是有效的地址：") + line);
        return true;
    }
    CategoryWalk walk(*this, line, journal);
    const Download::ListWalk::End end = walk.walk(first, firstPage);
    return end != Download::ListWalk::End::Failed && end != Download::ListWalk::End::Stopped;
}

// Only entries not carried over are handed to PlanItems.
void DownloadThread::PlanEntries(const QList<ListEntry> &entries)
{
    QStringList ahead;
    for (const ListEntry &e : entries)
        if (!CarriedOver(TitleOnlyId(e.url), e.url))
            ahead << e.url;
    PlanItems(ahead);
}

// The item number shown is attempted() + 1.
void DownloadThread::ListItem(const ListEntry &entry)
{
    log(QStringLiteral("正在下载第 %1 个宝贝 ").arg(attempted() + 1) + entry.title + QStringLiteral("  (") + entry.url + u')');
    DownloadItem(entry.url, entry.title);
}

QString DownloadThread::itemIdOf(const QString &url) const
{
    return TitleOnlyId(url);
}

int DownloadThread::itemAddressKind() const
{
    return KindItems;
}

// On failure only failed is filled and pages stays empty; on success the page text is stored in
// pages as a QString and whole is set.
Download::TDownItemThr::FetchedItem DownloadThread::FetchItemPages(FetchSide &side, const QString &url)
{
    FetchedItem f;
    Web::FetchResult r = ReadProductPage(side, url);
    if (!r.ok()) {
        f.failed = std::move(r);
        return f;
    }
    f.whole = true;
    f.pages = std::move(r.text);
    return f;
}

// pages is a std::any; any_cast yields null when no page was stored, which means the read failed
// or was stopped.
bool DownloadThread::SaveItemPages(const QString &url, const FetchedItem &fetched, QString *title, QString *message)
{
    const QString *page = std::any_cast<QString>(&fetched.pages);
    if (!page) {
        if (isStopped()) {
            log(QStringLiteral("...已停止，本宝贝未保存"));
            return false;
        }
        *message = QStringLiteral("(") + url + QStringLiteral("):") + fetched.failed.error + FailedPageLog(url, fetched.failed.text);
        return false;
    }
    // Saved page logs are numbered 10000 + attempted() + 1.
    if (m_savePages)
        fetch().SavePageLog(10000 + attempted() + 1, url + QStringLiteral("\r\n\r\n\r\n") + *page);
    // A notice or a removed product is no item to store with price 0.
    if (!LooksLikeProduct(*page)) {
        *message = QStringLiteral("不是商品页面(没有商品编号和标题)：") + url + FailedPageLog(url, *page);
        return false;
    }
    Product product = ParseProduct(*page, url, options().OnleOnePic);
    App::ItemRecord &record = product.record;
    const QString &id = record.itemId;
    QList<Picture> pictures;
    // The main picture is saved as <id>.jpg and gallery pictures as <id>_<n>.jpg with n from 1.
    // Only the first kListedPictures names go into picList, each followed by ';'. Example: id 123
    // with two gallery pictures and a limit of at least 2 gives "123_1.jpg;123_2.jpg;".
    if (!product.mainPicture.isEmpty()) {
        const QString path = Download::safeJoin(dataPath(), {id + QStringLiteral(".jpg")});
        record.pictUrl = product.mainPicture;
        record.localPic = path;
        pictures.append({product.mainPicture, path});
    }
    for (int n = 1; n <= product.gallery.size(); ++n) {
        const QString name = id + u'_' + QString::number(n) + QStringLiteral(".jpg");
        if (n <= kListedPictures)
            record.picList += name + u';';
        pictures.append({product.gallery[n - 1], Download::safeJoin(dataPath(), {name})});
    }
    // One read whole before Stop is kept.
    if (isStopped() && !fetched.whole) {
        log(QStringLiteral("...已停止，本宝贝未保存"));
        return false;
    }
    // SaveRecord's error text becomes the item's failure message.
    QString error;
    if (!SaveRecord(record, pictures, title, &error)) {
        *message = QStringLiteral("保存宝贝资料出错：") + error;
        return false;
    }
    return true;
}

} // namespace AliEn
