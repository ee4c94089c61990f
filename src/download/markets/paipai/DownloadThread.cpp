/*
 * Runs a PaiPai download job. crawl picks shop, category, item or search mode from the options,
 * and the list modes walk pages through two ListWalk subclasses. These log progress, skip
 * carried-over or duplicate items, and hand the rest to ListItem to download. A page that fails to
 * load is logged with a kind, which retryPage later reads from the third tab-separated field to
 * replay the right walk. Searches keep an id set for the run and a database lookup opened on first
 * use, and end once the saved count reaches the configured limit. FetchItemPages reads an item
 * page, and SaveItemPages parses it and saves the record.
 */
#include "DownloadThread.h"

#include "FetchPolicy.h"
#include "JobKinds.h"
#include "app/AppPath.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "download/ListWalk.h"
#include "download/MarketRecord.h"
#include "download/SafePath.h"
#include "web/HttpClient.h"
#include "web/RequestProfiles.h"
#include "web/TextUtils.h"

#include <exception>

namespace PaiPai {

// A category's list pages, 40 items a page, as many as its item count.
class CategoryWalk final : public Download::ListWalk
{
public:
    CategoryWalk(DownloadThread &job, const CategoryAddress &category, int line, bool journal)
        : m_job(job), m_category(category), m_line(line), m_journal(journal) {}

protected:
    std::optional<QString> fetch(int k, const QString &url) override
    {
        // Until the first page is parsed m_pages is 0, so k also stands in as the page total; the
        // first line therefore reads 1/1.
        m_job.log(QStringLiteral("正在读取第 %1/%2 页的商品列表...").arg(k).arg(qMax(m_pages, k)));
        const Web::FetchResult r = m_job.ReadPage(url);
        if (!r.ok()) {
            // When the read failed because the job was stopped, nothing is logged and nothing is
            // added to the failed list.
            if (m_job.isStopped())
                return std::nullopt;
            m_job.log(url + QStringLiteral("  读取分类地址失败: ") + r.error + m_job.FailedPageLog(url, r.text));
            // The page is recorded with kind "category", so retryPage replays it through
            // CategoryCrawl.
            m_job.AddFailed(url, QStringLiteral("category"));
            return std::nullopt;
        }
        return r.text;
    }
    int take(int k, const QString &url, const QString &text) override
    {
        const CategoryPage page = ParseCategoryPage(text, url);
        // Only the first page taken sets the count. A total of 0 sets m_zero so that next ends the
        // walk, and this page reports 0 entries.
        if (!m_counted) {
            m_counted = true;
            const int total = qMax(page.total, 0);
            if (total < 1) {
                m_job.log(url + QStringLiteral("  该页面宝贝数量为0,跳过. "));
                m_zero = true;
                return 0;
            }
            m_pages = CategoryPageCount(total);
            m_job.log(QStringLiteral("共有 %1 个宝贝,共 %2 页").arg(total).arg(m_pages));
        }
        // Every entry that is not carried over is planned before the loop, although the loop below
        // may stop earlier at the limit or at TakesNext.
        QStringList ahead;
        for (const ListEntry &item : page.items)
            if (!m_job.CarriedOver(TitleOnlyId(item.url), item.url))
                ahead << item.url;
        m_job.PlanItems(ahead);
        int position = 0;
        // position also counts carried-over entries, so logged positions follow page order.
        for (const ListEntry &item : page.items) {
            if (m_job.enough() || !m_job.TakesNext(item.url))
                break;
            ++position;
            if (m_job.CarriedOver(TitleOnlyId(item.url), item.url))
                continue;
            m_job.ListItem(item, position, k, m_pages, m_line);
        }
        // The count is of the entries on the page, not of the items downloaded.
        return int(page.items.size());
    }
    Next next(int k, const QString &, const QString &, int) override
    {
        if (m_zero)
            return Next::end();
        // The following page address is built from the parsed category while k < m_pages, and is
        // empty after the last page.
        const QString following = k < m_pages ? CategoryPageUrl(m_category, k + 1) : QString();
        // The finished page and its successor are journaled only for journaled walks, and not once
        // the job is stopped or the limit is reached.
        if (m_journal && !stopped())
            m_job.PageDone(k, following);
        return Next::page(following);
    }
    bool stopped() const override { return m_job.isStopped() || m_job.enough(); }
    void say(const QString &line) override { m_job.log(line); }
    void endedEmpty(const QString &url) override { m_job.AddFailed(url); }

private:
    DownloadThread &m_job;
    CategoryAddress m_category;
    int m_line;
    bool m_journal;
    bool m_counted = false;
    bool m_zero = false;
    int m_pages = 0;
};

// Search results, following each page's next-page link.
class SearchWalk final : public Download::ListWalk
{
public:
    SearchWalk(DownloadThread &job, int line, bool journal) : m_job(job), m_line(line), m_journal(journal) {}

protected:
    std::optional<QString> fetch(int k, const QString &url) override
    {
        m_job.log(QStringLiteral("正在读取第 %1/%2 页的商品列表...").arg(k).arg(qMax(m_total, k)));
        const Web::FetchResult r = m_job.ReadPage(url);
        if (!r.ok()) {
            if (m_job.isStopped())
                return std::nullopt;
            // Failures are recorded with kind "search", so retryPage replays them through
            // SearchCrawl starting at page 1.
            m_job.log(url + QStringLiteral("  读取分类地址失败: ") + r.error + m_job.FailedPageLog(url, r.text));
            m_job.AddFailed(url, QStringLiteral("search"));
            return std::nullopt;
        }
        return r.text;
    }
    int take(int k, const QString &url, const QString &text) override
    {
        m_page = ParseSearchPage(text, url);
        // The total comes from the first page taken; later pages only supply their items and next
        // link.
        if (!m_counted) {
            m_counted = true;
            m_total = m_page.total;
            m_job.log(QStringLiteral("当前页面： %1 ,共 %2 页").arg(m_page.current).arg(m_total));
        }
        // PlanSearch applies the loop's carried-over and duplicate filters ahead of time, without
        // logging or marking any ids.
        m_job.PlanSearch(m_page.items);
        int position = 0;
        for (const ListEntry &item : m_page.items) {
            if (m_job.enough() || !m_job.TakesNext(item.url))
                break;
            ++position;
            // An empty id turns off duplicate checks for the entry, because IsDuplicate answers
            // false for it.
            const QString id = DownloadThread::SearchId(item);
            if (m_job.CarriedOver(id, item.url))
                continue;
            QString why;
            if (m_job.IsDuplicate(id, &why)) {
                m_job.log(item.title + QStringLiteral(" ..已经下载过,本次跳过.") + why);
                continue;
            }
            m_job.ListItem(item, position, k, qMax(m_total, k), m_line);
            // Each downloaded item rechecks the limit. Once the limit is reached, enough() stops
            // the loop at the next entry, and next() ends the walk.
            m_job.CountSaved();
        }
        return int(m_page.items.size());
    }
    Next next(int k, const QString &, const QString &, int) override
    {
        if (m_job.enough())
            return Next::end();
        if (m_journal && !stopped())
            m_job.PageDone(k, m_page.next);
        // m_page is kept from take() so this step can follow the next link parsed there.
        return Next::page(m_page.next);
    }
    bool stopped() const override { return m_job.isStopped() || m_job.enough(); }
    void say(const QString &line) override { m_job.log(line); }
    void endedEmpty(const QString &url) override { m_job.AddFailed(url); }

private:
    DownloadThread &m_job;
    int m_line;
    bool m_journal;
    bool m_counted = false;
    int m_total = 0;
    SearchPage m_page;
};

DownloadThread::DownloadThread(const Download::DownItemOptions &options, QObject *parent)
    : Download::TDownItemThr(options, std::make_unique<FetchPolicy>(), parent)
{
}

QList<Download::DownItemKind> DownloadThread::jobKinds() const
{
    return PaiPai::jobKinds();
}

QString DownloadThread::runKind() const
{
    switch (options().DownType) {
    case KindShop:
        return QStringLiteral("paipai/shop");
    case KindCategory:
        return QStringLiteral("paipai/category");
    case KindItems:
        return QStringLiteral("paipai/items");
    case KindSearch:
        return QStringLiteral("paipai/search");
    default:
        return QStringLiteral("paipai/other");
    }
}

Web::FetchResult DownloadThread::ReadPage(const QString &url)
{
    // Uses the job's own fetch side; the overload below also serves FetchItemPages with a side
    // passed in.
    FetchSide side = jobSide();
    return ReadPage(side, url);
}

Web::FetchResult DownloadThread::ReadPage(FetchSide &side, const QString &url) const
{
    Web::RequestProfile p = Web::Profiles::getPage(url, QString());
    // Extra headers are cleared from the page profile, and the read timeout is set to 100000 ms.
    p.extraHeaders.clear();
    p.readTimeoutMs = 100000;
    side.http->setProfile(p);
    const Web::HttpResult h = side.fetch->request(*side.http, url, {3, 300, true, true});
    return Web::pageOf(h, side.fetch->decodePage(h.body, url));
}

void DownloadThread::crawl()
{
    if (lines().isEmpty()) {
        log(QStringLiteral("您还未填入要下载的分类或宝贝地址."));
        return;
    }
    // A switch file is looked at when the run starts.
    m_savePages = App::hasSwitchFile(QStringLiteral("saveitem.txt"));
    // Per-run state is reset here: the ids seen, the database lookup and the limit flag.
    m_thisRun.clear();
    m_stored.reset();
    m_enough = false;
    // Failed pages are retried first. The run ends here when RetryFailed returns false or the
    // resume point marks the list as done.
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
        ItemAddresses(QStringLiteral("商品"));
        break;
    case KindSearch:
        Searches();
        break;
    default:
        log(QStringLiteral("未知的下载方式。"));
        walked = false;
        break;
    }
    // ListWalked runs only after a known mode, and only when the job was not stopped.
    if (walked && !isStopped())
        ListWalked();
}

std::optional<bool> DownloadThread::retryPage(const QString &f)
{
    const QString url = f.section(u'\t', 0, 0);
    const QString kind = f.section(u'\t', 2, 2);
    if (kind == QLatin1String("category"))
        return CategoryCrawl(url, 0, qMax(1, CategoryPageNumber(url)), false);
    if (kind == QLatin1String("search"))
        return SearchCrawl(url, 0, 1, false);
    if (kind == QLatin1String("shop"))
        return WholeShop(url, 0);
    // Entries with any other kind, including those added without one, are not replayed here.
    return std::nullopt;
}

void DownloadThread::WholeShops()
{
    // A job shop is required; when there is none, one is created from the first line, and failure
    // ends the mode.
    if (!hasShop() && !NewJobShop(lines().first()))
        return;
    // Continued pages go through CategoryCrawl as in Categories, because a shop is walked as a
    // category list of its all-items page.
    EachLine(
        QStringLiteral("店铺"), [this](const QString &line, int n) { WholeShop(line, n); },
        [this](const QString &nextPage, int n, int page) { CategoryCrawl(nextPage, n, page); });
}

bool DownloadThread::WholeShop(const QString &line, int n)
{
    const Web::FetchResult page = ReadPage(line);
    if (!page.ok()) {
        if (isStopped())
            return false;
        log(line + QStringLiteral("  读取店铺地址失败: ") + page.error + FailedPageLog(line, page.text));
        AddFailed(line, QStringLiteral("shop"));
        return false;
    }
    // A shop retried from the failed list is no line of the walk.
    return CategoryCrawl(AllItemsAddress(page.text, line), n, 1, n > 0);
}

void DownloadThread::Categories()
{
    if (!hasShop() && !NewJobShop(lines().first()))
        return;
    EachLine(
        QStringLiteral("分类地址"), [this](const QString &line, int n) { CategoryCrawl(line, n); },
        [this](const QString &nextPage, int n, int page) { CategoryCrawl(nextPage, n, page); });
}

void DownloadThread::Searches()
{
    if (!hasShop() && !NewJobShop(lines().first()))
        return;
    // The count is of the job shop's items: a continued run counts what it saved before.
    try {
        // Items that were already in the shop before this job are counted by subtracting what the
        // job has saved so far, with a floor of 0. For example, 120 stored with 20 saved gives
        // 100; a database error gives 0.
        m_before = qMax(0, App::ItemStore(App::db()).countOfShop(shopId()) - counters().saved);
    } catch (const App::DbError &) {
        m_before = 0;
    }
    // The limit is checked once before any page, so a limit already reached by earlier items sets
    // enough immediately.
    CountSaved();
    EachLine(
        QStringLiteral("搜索结果"), [this](const QString &line, int n) { SearchCrawl(line, n); },
        [this](const QString &nextPage, int n, int page) { SearchCrawl(nextPage, n, page); });
}

bool DownloadThread::CategoryCrawl(const QString &address, int line, int firstPage, bool journal)
{
    const CategoryAddress category = ParseCategoryAddress(address);
    // An address that cannot be parsed is skipped and returns true, like a walk that ended
    // normally.
    if (!category.ok()) {
        log(QStringLiteral("商品列表地址分析失败.跳过本地址.") + address);
        return true;
    }
    CategoryWalk walk(*this, category, line, journal);
    const Download::ListWalk::End end = walk.walk(CategoryPageUrl(category, firstPage), firstPage);
    // Only walks that end Failed or Stopped return false.
    return end != Download::ListWalk::End::Failed && end != Download::ListWalk::End::Stopped;
}

bool DownloadThread::SearchCrawl(const QString &first, int line, int firstPage, bool journal)
{
    SearchWalk walk(*this, line, journal);
    const Download::ListWalk::End end = walk.walk(first, firstPage);
    return end != Download::ListWalk::End::Failed && end != Download::ListWalk::End::Stopped;
}

QString DownloadThread::SearchId(const ListEntry &entry)
{
    // An empty id stays empty. Otherwise the id is put into the same file-safe, length-limited
    // form used for files, so duplicate checks compare like with like.
    return entry.id.isEmpty() ? QString() : Download::safeFileName(entry.id, Download::kMaxIdBytes);
}

void DownloadThread::PlanSearch(const QList<ListEntry> &entries)
{
    if (!readsAhead())
        return;
    // As the loop will decide, without its log lines or its marks.
    QSet<QString> seen = m_thisRun;
    QStringList ahead;
    for (const ListEntry &e : entries) {
        const QString id = SearchId(e);
        if (CarriedOver(id, e.url))
            continue;
        if (!id.isEmpty() && (seen.contains(id) || storedBefore(id)))
            continue;
        if (!id.isEmpty())
            seen.insert(id);
        ahead << e.url;
    }
    PlanItems(ahead);
}

bool DownloadThread::storedBefore(const QString &id)
{
    // After the first database error, every later check answers false without opening the lookup
    // again.
    if (m_storedFailed)
        return false;
    try {
        // The lookup is opened on first need and kept until crawl resets it.
        if (!m_stored)
            m_stored = std::make_unique<App::ItemIdLookup>(App::db());
        return m_stored->contains(id);
    } catch (const App::DbError &e) {
        m_storedFailed = true;
        log(QStringLiteral("读取已下载的宝贝失败：") + e.message());
        return false;
    }
}

bool DownloadThread::IsDuplicate(const QString &id, QString *why)
{
    // An empty id is never a duplicate and is never recorded.
    if (id.isEmpty())
        return false;
    if (m_thisRun.contains(id)) {
        *why = QStringLiteral("...该宝贝本次已经下载过,自动忽略重复显示的宝贝.");
        return true;
    }
    if (storedBefore(id)) {
        *why = QStringLiteral("...该宝贝以前已经下载过,本次不再下载.");
        return true;
    }
    // Only new ids are recorded, so a second sighting in the same run reports a duplicate of this
    // run.
    m_thisRun.insert(id);
    return false;
}

void DownloadThread::CountSaved()
{
    const int limit = options().DownItemCount;
    // A limit of 0 or less means no limit. For example, with limit 100, 95 items before and 5
    // saved, enough is set; once set, it stays set for the run.
    if (m_enough || limit <= 0 || m_before + counters().saved < limit)
        return;
    // The seller's own limit: the run ends as done, not as stopped.
    m_enough = true;
    log(QStringLiteral(".....已达到设定下载的数量(%1)，程序停止!").arg(limit));
}

void DownloadThread::ListItem(const ListEntry &entry, int position, int page, int pages, int line)
{
    // The log shows the overall item number, then position, page, page count and line, followed by
    // the title.
    log(QStringLiteral("正在下载第 %1(%2/%3/%4/%5) 个商品=> ")
            .arg(attempted() + 1)
            .arg(position)
            .arg(page)
            .arg(pages)
            .arg(line)
        + entry.title);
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

Download::TDownItemThr::FetchedItem DownloadThread::FetchItemPages(FetchSide &side, const QString &url)
{
    FetchedItem f;
    Web::FetchResult r = ReadPage(side, url);
    if (!r.ok()) {
        f.failed = std::move(r);
        return f;
    }
    // whole marks a page read in full; SaveItemPages keeps such an item even when Stop comes
    // afterward.
    f.whole = true;
    f.pages = std::move(r.text);
    return f;
}

bool DownloadThread::SaveItemPages(const QString &url, const FetchedItem &fetched, QString *title, QString *message)
{
    // pages holds a QString only after a successful read; otherwise any_cast gives null and the
    // failure is reported.
    const QString *page = std::any_cast<QString>(&fetched.pages);
    if (!page) {
        if (isStopped()) {
            log(QStringLiteral("...已停止，本宝贝未保存"));
            return false;
        }
        *message = url + QStringLiteral("  读取宝贝地址失败: ") + fetched.failed.error + QStringLiteral(" (") + url + u')'
            + FailedPageLog(url, fetched.failed.text);
        return false;
    }
    // With the saveitem.txt switch present at the start of the run, each page is logged under
    // number 10000 plus the attempt number.
    if (m_savePages)
        fetch().SavePageLog(10000 + attempted() + 1, url + QStringLiteral("\r\n\r\n\r\n") + *page);
    // A notice or a removed item is no item to store with price 0.
    if (!LooksLikeItem(*page)) {
        *message = QStringLiteral("不是商品页面(没有商品编号和标题)：") + url + FailedPageLog(url, *page);
        return false;
    }
    Item item = ParseItem(*page, url, options().OnleOnePic);
    App::ItemRecord &record = item.record;
    QList<Picture> pictures;
    // Pictures are named from the record's item id and numbered from 1. The first picture also
    // becomes pictUrl, and every name enters picList, each saved under dataPath().
    for (int n = 1; n <= item.pictures.size(); ++n) {
        const QString name = record.itemId + u'_' + QString::number(n) + QStringLiteral(".jpg");
        if (n == 1)
            record.pictUrl = item.pictures.first();
        record.picList += name + u';';
        pictures.append({item.pictures[n - 1], Download::safeJoin(dataPath(), {name})});
    }
    // One read whole before Stop is kept.
    if (isStopped() && !fetched.whole) {
        log(QStringLiteral("...已停止，本宝贝未保存"));
        return false;
    }
    QString error;
    // A failed save passes SaveRecord's error text into the message.
    if (!SaveRecord(record, pictures, title, &error)) {
        *message = QStringLiteral("保存宝贝资料出错：") + error;
        return false;
    }
    return true;
}

} // namespace PaiPai
