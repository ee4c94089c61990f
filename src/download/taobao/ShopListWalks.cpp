// The two list walks of the Taobao job: a shop's category pages by number,
// and a category or search list by its next-page links.
#include "ReadShop.h"

#include "ListPage.h"
#include "ShopPage.h"
#include "ShopWalk.h"
#include "web/PageFetch.h"

namespace Taobao {

// A shop's pages 1..n, the count from the first page read.
class ShopPagesWalk final : public ShopWalk
{
public:
    ShopPagesWalk(TReadShop &job, int start) : ShopWalk(job), m_last(start) {}
    // Set when a page read fails for any cause but Stop; ReadShopCategoryPages then skips
    // walkEnded.
    bool pageFailed = false;

protected:
    std::optional<QString> fetch(int p, const QString &url) override
    {
        m_job.addPageLog(p, url);
        m_job.log(QStringLiteral("正在读取第 %1 页,请稍候...").arg(p) + url);
        const Web::FetchResult r = m_job.m_fetch->GetPage(*m_job.m_http, url, 3);
        // Tested before saving, so a page cut short by Stop is neither saved nor counted as
        // failed.
        if (!r.ok() && m_job.isStopped())
            return std::nullopt;   // Stop aborted the page: not a failure of the site
        QString page = r.text;
        m_job.m_fetch->SavePageLog(p, page);
        if (!r.ok()) {
            m_job.log(QStringLiteral("读取宝贝列表失败: ") + r.error + u'\n' + QStringLiteral("　　本页链接") + url);
            m_job.m_tally.addFailed(QStringLiteral("读取失败的页面地址：") + url);
            m_job.ParseListPage(p, page);
            pageFailed = true;
            return std::nullopt;
        }
        // The async list answer replaces the page and is saved under p + 100000, e.g. 100003 for
        // page 3, so the page's own log is kept.
        if (const auto async = m_job.FetchAsyncList(p, page)) {
            page = *async;
            m_job.m_fetch->SavePageLog(p + 100000, page);
        }
        return page;
    }
    int take(int p, const QString &, const QString &page) override
    {
        m_job.m_listRead.insert(m_job.m_ctx.shop.ShopID);
        // The total comes only from the first page taken: a walk starting at page 5 whose first
        // page reports 12 reads pages 5 to 12.
        if (m_first) {
            m_first = false;
            m_last = shopListTotal(page);
            m_job.log(QStringLiteral("共有 %1 页宝贝。").arg(m_last));
        }
        int entries = 0;
        m_job.ParseListPage(p, page, &entries);
        // Every entry of the page saved, refused or failed: a resumed walk starts after it.
        if (!m_job.isStopped() && !m_job.m_enough && !m_job.m_ctx.counters.lineLimitReached)
            m_job.m_record.pageDone(p);
        return entries;
    }
    Next next(int p, const QString &, const QString &, int) override
    {
        // Past m_last the address is empty.
        return Next::page(p < m_last ? shopCategoryPageUrl(m_job.m_shopUrl, p + 1) : QString());
    }

private:
    int m_last;
    bool m_first = true;
};

// A category or list page and the ones its next-page links lead to; a page
// that showed no entry is read again a few times.
class CategoryPagesWalk final : public ShopWalk
{
public:
    explicit CategoryPagesWalk(TReadShop &job) : ShopWalk(job) {}
    bool readThrough = false;   // ended by its own rule with the list read

protected:
    std::optional<QString> fetch(int k, const QString &url) override
    {
        m_job.log(QStringLiteral("正在读取第%1页链接,请稍候...").arg(k));
        m_job.addPageLog(k, url);
        const Web::FetchResult r = m_job.m_fetch->GetPage(*m_job.m_http, url, 3);
        if (!r.ok() && m_job.isStopped())
            return std::nullopt;
        if (!r.ok()) {
            m_job.log(QStringLiteral("读取页面出错：") + r.error);
            m_job.m_tally.addFailed(QStringLiteral("读取失败的页面地址：") + url);
            return std::nullopt;
        }
        m_job.m_listRead.insert(m_job.m_ctx.shop.ShopID);
        QString page = r.text;   // a page declaring UTF-8 came decoded as such
        if (const auto async = m_job.FetchAsyncList(k, page))
            page = *async;
        m_numbers = pageNumbers(page);
        m_current = m_numbers.current.toInt();
        // A page whose current number does not parse gives 0 and leaves the total unknown, so a
        // later page can still supply it.
        if (!m_totalKnown && m_current > 0) {
            m_total = m_numbers.total.toInt();
            m_totalKnown = true;
        }
        m_job.m_fetch->SavePageLog(k, page);
        m_job.log(QStringLiteral("读取成功,当前页码为: ") + m_numbers.current + QStringLiteral(", 总页数：") + m_numbers.total);
        return page;
    }
    int take(int k, const QString &, const QString &page) override
    {
        int entries = 0;
        m_saved = m_job.ParseListPage(k, page, &entries);
        return entries;
    }
    Next next(int k, const QString &, const QString &page, int entries) override
    {
        // Entries all filtered or already stored: the page was read, go on.
        if (m_saved > 0 || entries > 0 || m_current >= m_total) {
            if (stopped())
                return Next::end();
            // pageDone stores page k with its following address, which ReadListPages later resumes
            // from as m_resumeNextPage.
            const QString following = nextPageUrl(page);
            m_retries = 0;
            m_job.m_record.pageDone(k, following);
            return Next::page(following);
        }
        if (m_job.ended())
            return Next::end();
        // m_retries goes 0 to 4 over four rereads; the fifth empty read ends the walk. With no
        // page numbers read, current and total are both 0, the test above passes, and no retry
        // happens.
        if (m_retries > 3) {
            m_job.log(QStringLiteral("下载完成(%1/%2)。").arg(m_numbers.current).arg(m_total));
            readThrough = true;
            return Next::end();
        }
        m_job.log(QStringLiteral("该页貌似读取宝贝列表失败，现在重试下载该页..."));
        ++m_retries;
        return Next::again();
    }

private:
    PageNumbers m_numbers;
    int m_current = 0;
    int m_total = 0;
    bool m_totalKnown = false;
    int m_saved = 0;
    int m_retries = 0;
};

void TReadShop::ReadShopCategoryPages()
{
    m_ctx.counters.lineCount = 0;
    m_ctx.counters.lineLimitReached = false;
    // A resumed page wins; otherwise the option, held to 1 through 999999.
    const int start = m_resumeFromPage > 0 ? m_resumeFromPage : qBound(1, m_options.PageNum_Start, 999999);
    ShopPagesWalk walk(*this, start);
    // The first fetch is numbered start, so logs and pageDone use the shop's page numbers.
    walk.walk(shopCategoryPageUrl(m_shopUrl, start), start);
    if (!isStopped() && !walk.pageFailed)
        walkEnded();
}

void TReadShop::ReadListPages()
{
    m_ctx.counters.lineCount = 0;
    m_ctx.counters.lineLimitReached = false;
    const QString first = m_resumeNextPage.isEmpty() ? m_shopUrl : m_resumeNextPage;
    // A resumed walk numbers its first page m_resumeFromPage + 1; a fresh one starts at 1.
    const int n = m_resumeNextPage.isEmpty() ? 0 : m_resumeFromPage;
    CategoryPagesWalk walk(*this);
    switch (walk.walk(first, n + 1)) {
    case Download::ListWalk::End::Stopped:
    case Download::ListWalk::End::Failed:
        return;
    case Download::ListWalk::End::Own:
        // Of the walk's own ends, only the retry bound counts as a list read through; an end after
        // Stop or after ended() returns without walkEnded.
        if (!walk.readThrough)
            return;
        break;
    default:
        break;
    }
    if (!isStopped())
        walkEnded();
}

void TReadShop::walkEnded()
{
    // listWalked runs only when m_walkingLines is false.
    if (!m_walkingLines)
        listWalked();
}

std::optional<QString> TReadShop::FetchAsyncList(int p, const QString &page)
{
    // With no async address the caller keeps the page it has.
    const QString url = asyncListUrl(page);
    if (url.isEmpty())
        return std::nullopt;
    addPageLine(QStringLiteral("第%1页2次转向地址：").arg(p) + url);
    Web::FetchResult r = m_fetch->GetPage(*m_http, url, 3);
    if (!r.ok())
        return std::nullopt;
    // Up to two hops, the async list and then an optional forward. A failed hop gives nullopt and
    // the caller keeps its original page; otherwise the last answer is cleaned.
    const QString forward = asyncForwardUrl(r.text);
    if (!forward.isEmpty()) {
        addPageLine(QStringLiteral("第%1页3次转向地址：").arg(p) + forward);
        r = m_fetch->GetPage(*m_http, forward, 3);
        if (!r.ok())
            return std::nullopt;
    }
    return cleanAsyncAnswer(r.text);
}

} // namespace Taobao
