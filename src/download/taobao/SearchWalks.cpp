// The walks over marketplace search results and the marketplace's list sites:
// search result pages, the category list data, the Tmall list, the
// recommendation site and the affiliate platform's data pages.
#include "ReadShop.h"

#include "ItemWorkers.h"
#include "ListItemFilter.h"
#include "MarketHosts.h"
#include "Profiles.h"
#include "SaveItem.h"
#include "SearchPages.h"
#include "ShopWalk.h"
#include "download/DownloadLog.h"
#include "web/HttpClient.h"
#include "web/PageFetch.h"
#include "web/UrlUtils.h"

namespace Taobao {

using Search::Entry;

// What the search walks share: reading a page through the run's fetch chain,
// saving one entry, and the walk's closing line.
class SearchWalk : public ShopWalk
{
public:
    explicit SearchWalk(TReadShop &job) : ShopWalk(job), m_start(job.m_tally.counts()) {}

    // "下载完成.共下载 …": this walk's own entries and outcomes.
    void summarise()
    {
        const Download::RunTally::Counts c = m_job.m_tally.counts();
        m_job.log(QStringLiteral("下载完成.共下载 %1 个，成功 %2 个，失败 %3 个。")
                      .arg(m_n)
                      .arg(c.saved - m_start.saved)
                      .arg(c.failed - m_start.failed));
    }

protected:
    // A list page through the run's fetch chain (restriction test and browser
    // hand-over included); nullopt when it could not be read (logged, listed).
    std::optional<QString> readPage(int k, const QString &address)
    {
        const Web::FetchResult r = getPage(k, address);
        if (!r.ok())
            return failedPage(k, address, r);
        pageRead();
        return r.text;
    }
    Web::FetchResult getPage(int k, const QString &address)
    {
        m_job.addPageLog(k, address);
        return m_job.m_fetch->GetPage(*m_job.m_http, address, 3);
    }
    void pageRead() { m_job.m_listRead.insert(m_job.m_ctx.shop.ShopID); }
    void savePage(int n, const QString &text) { m_job.m_fetch->SavePageLog(n, text); }
    bool stoppedByUser() const { return m_job.isStopped(); }
    void pageFailed(const QString &address, const QString &error)
    {
        m_job.log(QStringLiteral("读取页面失败: ") + error);
        m_job.m_tally.addFailed(QStringLiteral("读取失败的页面地址：") + address);
    }
    // A data answer (JSON): no restriction test, it is no page.
    std::optional<QString> readData(int k, const QString &address, const QString &referer)
    {
        m_job.addPageLog(k, address);
        const Web::FetchResult r = m_job.m_fetch->GetData(*m_job.m_http, address, 3, referer);
        if (!r.ok())
            return failedPage(k, address, r);
        m_job.m_listRead.insert(m_job.m_ctx.shop.ShopID);
        return r.text;
    }
    std::optional<QString> failedPage(int k, const QString &address, const Web::FetchResult &r)
    {
        if (m_job.isStopped() || r.kind == Web::ErrorKind::Stopped)
            return std::nullopt;   // Stop aborted the page: not a failure of the site
        savePage(k, r.text);
        pageFailed(address, r.error);
        return std::nullopt;
    }

    // One entry: the filters (when `filtered`), then its page read and saved,
    // or its list record alone (when `titleOnly`). `position` is what the log
    // shows in brackets after `number`.
    void takeEntry(const Entry &e, int number, const QString &position, bool filtered, bool titleOnly)
    {
        if (m_job.carriedOver(e.url)) {
            drop(e.url);
            ++m_job.m_skipped;
            return;
        }
        // The list's markup is no part of the title: "&#39;" is stored as "'".
        const QString title = RenderTitle(e.title);
        m_job.m_tally.begin();
        if (filtered) {
            QString refusal;
            if (!m_job.m_filter->accept(e.url, title, 0, e.picture, m_job.m_ctx.ItemIDList, &refusal, m_job.m_ctx.log)) {
                drop(e.url);
                m_job.log(QStringLiteral("%1 (%2) ").arg(number).arg(position) + refusal);
                return;
            }
        }
        m_job.log(QStringLiteral("正在下载第 %1 (%2) 个宝贝 ").arg(number).arg(position) + Download::shownTitle(title)
                  + QStringLiteral(" ..."));
        ItemDownloadResult r;
        try {
            r = titleOnly ? SaveTitleOnly(m_job.m_ctx, TitleOnlyEntry(e.url, title, 0), e.picture)
                          : m_job.downloadItem(e.url, e.picture);
        } catch (const std::exception &ex) {
            m_job.log(QStringLiteral(" 下载失败: ") + QString::fromUtf8(ex.what()) + QStringLiteral("  宝贝链接: ") + e.url);
            m_job.m_tally.failed(e.url);
            m_job.journalItem(e.url, e.picture, false);
            return;
        }
        if (!titleOnly)
            m_job.checkOverseas(r);
        if (r.saved())
            m_job.log(QStringLiteral("..成功！ "));
        const QString id = Web::UrlParam(e.url, u"id");
        if (!id.isEmpty() && !m_job.m_ctx.ItemIDList.contains(id))
            m_job.m_ctx.ItemIDList << id;
        m_job.countItem(r, e.url);
        if (r.saved() || r.status == ItemDownloadResult::Failed)
            m_job.journalItem(e.url, e.picture, r.saved() || r.gone);
        RunCounters &c = m_job.m_ctx.counters;
        if (m_job.m_options.DItemCountType == 1 && c.lineCount >= m_job.m_options.DItemCount) {
            c.lineLimitReached = true;
            m_job.log(QStringLiteral("当前链接已经下载够 %1 个，退出下载。").arg(m_job.m_options.DItemCount));
        }
    }
    // The entries of one page, while the run goes on; `position` gives the bracket of entry n.
    template<typename Position>
    void takeAll(const QList<Entry> &entries, bool filtered, bool titleOnly, Position position)
    {
        if (!titleOnly)
            planAhead(entries, filtered);
        int k = 0;
        for (const Entry &e : entries) {
            if (!m_job.waitWhilePaused() || stopped())
                break;
            ++m_n;
            ++k;
            takeEntry(e, m_n, position(m_n, k), filtered, titleOnly);
        }
        // Whatever the loop did not get to is not fetched.
        for (const Entry &e : entries)
            drop(e.url);
    }
    // With workers: the entries the loop will fetch, decided as it will
    // decide (without its log lines), read ahead.
    void planAhead(const QList<Entry> &entries, bool filtered)
    {
        if (!m_job.m_workers)
            return;
        QStringList seen = m_job.m_ctx.ItemIDList;
        QStringList ahead;
        for (const Entry &e : entries) {
            if (m_job.carriedOver(e.url))
                continue;
            QString refusal;
            if (filtered && !m_job.m_filter->accept(e.url, RenderTitle(e.title), 0, e.picture, seen, &refusal, {}))
                continue;
            ahead << e.url;
            if (const QString id = Web::UrlParam(e.url, u"id"); !id.isEmpty())
                seen << id;
        }
        m_job.planAhead(ahead);
    }
    // The loop will not take the entry: its fetch is not started, or its answer goes.
    void drop(const QString &url)
    {
        if (m_job.m_workers)
            m_job.m_workers->drop(url);
    }
    bool titleOnly() const { return m_job.m_options.OnlyTitleAndURL; }

    // The walks that follow next-page addresses stop where one leads back.
    Next onwards(const QString &next)
    {
        if (next.isEmpty())
            return Next::page({});
        if (m_read.contains(next)) {
            m_job.log(QStringLiteral("下载完毕,新页面已经下载过,停止下载! ") + next);
            return Next::end();
        }
        return Next::page(next);
    }

    int m_n = 0;               // entries of the walk
    QSet<QString> m_read;      // page addresses read
    const Download::RunTally::Counts m_start;
};

namespace {

QString listStyle(QString address)
{
    return address.replace(QLatin1String("style=grid"), QLatin1String("style=list"));
}

// Marketplace search results, page by page through the pager's links.
class SearchPagesWalk final : public SearchWalk
{
public:
    using SearchWalk::SearchWalk;

protected:
    std::optional<QString> fetch(int k, const QString &address) override
    {
        say(QStringLiteral("准备下载的链接: ") + address);
        m_read.insert(address);
        const std::optional<QString> page = readPage(k, address);
        if (!page)
            return page;
        m_label = Search::searchPageLabel(*page);
        savePage(m_label.number, *page);
        say(QStringLiteral("当前页面: %1  (%2)").arg(m_label.number).arg(m_label.label));
        return page;
    }
    int take(int, const QString &, const QString &page) override
    {
        const QList<Entry> entries = Search::searchEntries(page);
        takeAll(entries, true, titleOnly(), [this](int n, int) { return QStringLiteral("%1/%2").arg(n).arg(m_label.label); });
        return int(entries.size());
    }
    Next next(int, const QString &address, const QString &page, int entries) override
    {
        if (stopped())
            return Next::end();
        return onwards(listStyle(Search::searchNextAddress(address, page, m_label.number, entries)));
    }

private:
    Search::PageLabel m_label;
};

// The category list site: its page names the list data, read page by page by offset.
class CategoryListWalk final : public SearchWalk
{
public:
    using SearchWalk::SearchWalk;

protected:
    std::optional<QString> fetch(int k, const QString &address) override
    {
        say(QStringLiteral("准备下载的链接: ") + address);
        m_read.insert(address);
        QString data = address;
        if (m_last.isEmpty()) {
            const std::optional<QString> page = readPage(k, address);
            if (!page)
                return page;
            data = Search::categoryDataAddress(address, *page);
            if (data.isEmpty()) {
                Web::FetchResult none;
                none.error = QStringLiteral("页面中没有宝贝列表数据的地址");
                none.kind = Web::ErrorKind::Damaged;
                none.text = *page;
                return failedPage(k, address, none);
            }
        }
        const std::optional<QString> answer = readData(k, data, Market::kSearchHome);
        if (!answer)
            return answer;
        m_last = data;
        m_pager = Search::categoryPager(*answer);
        savePage(k, *answer);
        say(QStringLiteral("当前页面: %1  (%1/%2)").arg(m_pager.current).arg(m_pager.total));
        return answer;
    }
    int take(int, const QString &, const QString &data) override
    {
        const QList<Entry> entries = Search::categoryEntries(data);
        takeAll(entries, true, titleOnly(),
                [this](int n, int) { return QStringLiteral("%1/%2/%3").arg(n).arg(m_pager.current).arg(m_pager.total); });
        return int(entries.size());
    }
    Next next(int, const QString &, const QString &, int entries) override
    {
        if (stopped() || m_pager.current >= m_pager.total)
            return Next::page({});
        const int size = m_pager.size > 0 ? m_pager.size : entries;
        return onwards(Search::withOffset(m_last, qint64(m_pager.current) * size));
    }

private:
    QString m_last;   // the last data address asked
    Search::DataPager m_pager;
};

// The Tmall list site: pages by number up to the total the first page shows.
class TmallListWalk final : public SearchWalk
{
public:
    using SearchWalk::SearchWalk;

protected:
    std::optional<QString> fetch(int k, const QString &address) override
    {
        say(QStringLiteral("准备下载的链接: ") + address);
        m_read.insert(address);
        const std::optional<QString> page = readPage(k, address);
        if (!page)
            return page;
        if (m_first.isEmpty()) {
            m_first = address;
            m_total = Search::tmallTotal(*page);
        }
        m_current = Search::tmallCurrent(*page);
        savePage(m_current, *page);
        say(QStringLiteral("当前页面: %1  (%1/%2)").arg(m_current).arg(m_total));
        return page;
    }
    int take(int, const QString &, const QString &page) override
    {
        const QList<Entry> entries = Search::tmallEntries(page);
        takeAll(entries, true, titleOnly(),
                [this](int n, int) { return QStringLiteral("%1/%2/%3").arg(n).arg(m_current).arg(m_total); });
        return int(entries.size());
    }
    Next next(int, const QString &, const QString &, int) override
    {
        m_page = (m_page > 0 ? m_page : m_current) + 1;
        if (stopped() || m_page > m_total)
            return Next::page({});
        return onwards(Search::tmallPageAddress(m_first, m_page, m_total));
    }

private:
    QString m_first;
    int m_total = 1;
    int m_current = 1;
    int m_page = 0;   // the page asked last
};

// The recommendation site: pages by number until one says there is nothing more.
class RecommendWalk final : public SearchWalk
{
public:
    RecommendWalk(TReadShop &job, const QString &address)
        : SearchWalk(job), m_template(Search::recommendTemplate(address)), m_page(m_template.start)
    {
    }
    QString first() const { return m_template.page(m_page); }

protected:
    std::optional<QString> fetch(int k, const QString &address) override
    {
        say(QStringLiteral("准备下载第%1页链接: ").arg(m_page) + address);
        const Web::FetchResult r = getPage(k, address);
        if (r.ok()) {
            pageRead();
            savePage(m_page, r.text);
            return r.text;
        }
        if (stoppedByUser() || r.kind == Web::ErrorKind::Stopped)
            return std::nullopt;
        // A page that failed holds no entry: the engine's bound on empty pages ends a site that keeps failing.
        const QString page = r.text + QStringLiteral("读取页面失败: ") + r.error;
        savePage(m_page, page);
        pageFailed(address, r.error);
        return page;
    }
    int take(int, const QString &, const QString &page) override
    {
        m_noMore = Search::recommendNoMore(page);
        if (m_noMore)
            return 0;
        const QList<Entry> entries = Search::recommendEntries(page);
        takeAll(entries, true, titleOnly(), [this](int n, int) { return QStringLiteral("%1/%2").arg(n).arg(m_page); });
        return int(entries.size());
    }
    Next next(int, const QString &, const QString &, int) override
    {
        if (m_noMore) {
            say(QStringLiteral("本页无宝贝，下载完毕!"));
            return Next::end();
        }
        if (stopped())
            return Next::end();
        return Next::page(m_template.page(++m_page));
    }

private:
    Search::PageTemplate m_template;
    int m_page;
    bool m_noMore = false;
};

// The affiliate platform's data pages: every entry's item page, no filter;
// a page short of a full page is the last.
class AffiliateWalk final : public SearchWalk
{
public:
    AffiliateWalk(TReadShop &job, const QString &address)
        : SearchWalk(job), m_template(Search::affiliateTemplate(Search::affiliateDataAddress(address))),
          m_page(m_template.start)
    {
    }
    QString first() const { return m_template.page(m_page); }

protected:
    std::optional<QString> fetch(int k, const QString &address) override
    {
        say(QStringLiteral("正在下载第 %1 页...").arg(m_page) + address);
        const std::optional<QString> data = readData(k, address, Market::kAffiliateHome);
        if (data)
            savePage(m_page, *data);
        return data;
    }
    int take(int, const QString &, const QString &data) override
    {
        const QList<Entry> entries = Search::affiliateEntries(data);
        takeAll(entries, false, false, [this](int, int k) { return QStringLiteral("%1/%2").arg(k).arg(m_page); });
        return int(entries.size());
    }
    Next next(int, const QString &, const QString &, int entries) override
    {
        if (stopped() || entries < Search::kAffiliatePageSize)
            return Next::end();
        return Next::page(m_template.page(++m_page));
    }

private:
    Search::PageTemplate m_template;
    int m_page;
};

} // namespace

void TReadShop::ReadSearchAddress(const QString &address)
{
    log(QStringLiteral("正在读取URL,请稍候..."));
    m_ctx.counters.lineCount = 0;
    m_ctx.counters.lineLimitReached = false;
    // Item pages of a search are asked as coming from the search site.
    m_itemHttp->setProfile(Profiles::searchItem(m_fetch->itemCookieLine()));
    const QString first = address.trimmed();
    Download::ListWalk::End end = Download::ListWalk::End::Walked;
    switch (Search::walkFor(first)) {
    case Search::Walk::CategoryList: {
        CategoryListWalk walk(*this);
        end = walk.walk(first);
        walk.summarise();
        break;
    }
    case Search::Walk::TmallList: {
        TmallListWalk walk(*this);
        end = walk.walk(first);
        walk.summarise();
        break;
    }
    case Search::Walk::Recommend: {
        RecommendWalk walk(*this, first);
        end = walk.walk(walk.first());
        walk.summarise();
        break;
    }
    case Search::Walk::Affiliate: {
        AffiliateWalk walk(*this, first);
        end = walk.walk(walk.first());
        break;
    }
    case Search::Walk::Search: {
        SearchPagesWalk walk(*this);
        end = walk.walk(listStyle(first));
        walk.summarise();
        break;
    }
    }
    if (!isStopped() && end != Download::ListWalk::End::Failed)
        walkEnded();
}

} // namespace Taobao
