/*
 * Downloads Amazon products from list pages or product addresses into the item store. crawl copies
 * the option fields into members, makes the job's shop, and retries what failed last time. It then
 * walks the input lines either as product addresses or as list pages through ListPagesWalk.
 * FetchItemPages reads a product page plus the page of every other format it links, and packs them
 * as ProductPages into FetchedItem. SaveItemPages unpacks that and stores each format through
 * SaveProduct. m_thisRun holds the ASINs stored this run so a product reached twice is saved once.
 */
#include "DownloadThread.h"

#include "app/Database.h"
#include "app/ItemStore.h"
#include "download/ListWalk.h"
#include "download/SafePath.h"
#include "download/StampId.h"
#include "web/HttpClient.h"
#include "web/MarketProfile.h"
#include "web/RequestProfiles.h"

#include <QRegularExpression>
#include <optional>

namespace Amazon {

namespace {

const Web::MarketProfile &marketProfile()
{
    // Built once on first use and shared by every FetchPolicy. It covers both the US and Japanese
    // domains and reads pages as UTF-8.
    static const Web::MarketProfile p = [] {
        Web::MarketProfile m;
        m.id = QStringLiteral("amazon");
        m.domains = {QStringLiteral("amazon.com"), QStringLiteral("amazon.co.jp")};
        m.legacyCharset = QByteArrayLiteral("UTF-8");
        return m;
    }();
    return p;
}

class FetchPolicy final : public Web::ProfilePolicy
{
public:
    FetchPolicy() : ProfilePolicy(marketProfile()) {}
};

// An absent field gives the default. A present field is on only when its text is exactly "1", so
// "0" and "yes" are both off.
bool fieldOn(const QVariantMap &fields, const QString &name, bool byDefault)
{
    return fields.contains(name) ? fields.value(name).toString() == QLatin1String("1") : byDefault;
}

// Anything but "jp", including an empty field, is the US site.
Site siteOf(const Download::DownItemOptions &o)
{
    return o.Fields.value(kFieldSite).toString() == QLatin1String("jp") ? Site::Jp : Site::Us;
}

bool onlyKindle(const Download::DownItemOptions &o)
{
    // The Kindle filter needs the US site, so a Japanese run with the field set still takes every
    // format.
    return siteOf(o) == Site::Us && fieldOn(o.Fields, kFieldOnlyKindle, false);
}

// Whether the run downloads a format at all (the Kindle filter).
bool wanted(const Format &f, const Download::DownItemOptions &o)
{
    // Matching "indle" catches both "Kindle" and "kindle" in a format name.
    return !onlyKindle(o) || f.name.contains(QLatin1String("indle"));
}

// One product as read: its page, the format buttons on it and, for each
// format read on its own, that page (none for the selected one and those the
// run skips).
struct ProductPages {
    QString page;
    QList<Format> formats;
    // Holds one entry per format read so far, in the order of formats. If a stop breaks the
    // reading loop, this list ends up shorter than formats.
    QList<std::optional<Web::FetchResult>> reads;
};

} // namespace

const QList<Download::DownItemKind> &jobKinds()
{
    // Both kinds share the "amazon_" value; KindList and KindItems are what runKind and crawl
    // switch on.
    static const QList<Download::DownItemKind> all = {
        {0, KindList, QStringLiteral("按分类地址下载"), 0, QStringLiteral("amazon_")},
        {0, KindItems, QStringLiteral("按商品地址下载"), 0, QStringLiteral("amazon_")},
    };
    return all;
}

// Adapts the shared ListWalk to Amazon list pages. With journal on, each finished page is recorded
// so a resumed run can continue from the next one.
class ListPagesWalk final : public Download::ListWalk
{
public:
    ListPagesWalk(DownloadThread &job, bool journal) : m_job(job), m_journal(journal) {}

protected:
    std::optional<QString> fetch(int k, const QString &url) override
    {
        m_job.log(QStringLiteral("正在读取第%1页的宝贝列表...").arg(k));
        // Logged-in runs read the list in the browser. Otherwise the page is fetched directly, and
        // on failure a page log is added to the message.
        const bool inBrowser = m_job.m_login;
        const Web::FetchResult r = inBrowser ? m_job.ReadInBrowser(url) : m_job.ReadPage(url);
        if (!r.ok()) {
            // A failure caused by a stop is neither logged nor recorded as failed.
            if (m_job.isStopped())
                return std::nullopt;
            if (inBrowser)
                m_job.log(QStringLiteral("WEB读取第%1页地址失败：").arg(k) + r.error + QStringLiteral(" (") + url + u')');
            else
                m_job.log(QStringLiteral("读取第%1页地址失败：").arg(k) + r.error + QStringLiteral(" (") + url + u')'
                          + m_job.FailedPageLog(url, r.text));
            // The "list" tag makes RetryFailed crawl this address as a list page next time.
            m_job.AddFailed(url, QStringLiteral("list"));
            return std::nullopt;
        }
        m_job.fetch().SaveNamedLog(QStringLiteral("page_") + QString::number(k), r.text);
        return r.text;
    }
    // Two passes over the entries. The first gives PlanItems every entry not carried over, so
    // those can be read ahead. The second downloads them in page order and stops as soon as
    // TakesNext refuses. The return value is the number of entries on the page, not the number
    // downloaded.
    int take(int, const QString &, const QString &page) override
    {
        const QString current = CurrentPage(page);
        if (!current.isEmpty())
            m_job.log(QStringLiteral("当前页码为：") + current);
        const QList<ListEntry> entries = ListEntries(page, m_job.m_site);
        QStringList ahead;
        for (const ListEntry &e : entries)
            if (!m_job.CarriedOver(m_job.titleOnlyId(e.url), e.url))
                ahead << e.url;
        m_job.PlanItems(ahead);
        for (const ListEntry &e : entries) {
            if (!m_job.TakesNext(e.url))
                break;
            if (m_job.CarriedOver(m_job.titleOnlyId(e.url), e.url))
                continue;
            // attempted()+1 numbers the products across the whole run, not per page.
            m_job.log(QStringLiteral("正在下载 (%1) ==> ").arg(m_job.attempted() + 1) + e.title + QStringLiteral(" (") + e.url + u')');
            m_job.DownloadItem(e.url, e.title);
        }
        return int(entries.size());
    }
    Next next(int k, const QString &, const QString &page, int) override
    {
        const QString following = NextPage(page, m_job.m_site);
        // Page k is journalled together with the following page's address only while not stopped,
        // so a resume never skips a page that was interrupted.
        if (m_journal && !stopped())
            m_job.PageDone(k, following);
        // An empty following address ends the walk, and completion of this list is logged.
        if (following.isEmpty())
            m_job.log(QStringLiteral("--->下载完成! "));
        return Next::page(following);
    }
    bool stopped() const override { return m_job.isStopped(); }
    void say(const QString &line) override { m_job.log(line); }
    void endedEmpty(const QString &url) override { m_job.AddFailed(url); }

private:
    DownloadThread &m_job;
    bool m_journal;
};

DownloadThread::DownloadThread(const Download::DownItemOptions &options, QObject *parent)
    : Download::TDownItemThr(options, std::make_unique<FetchPolicy>(), parent)
{
}

QList<Download::DownItemKind> DownloadThread::jobKinds() const
{
    return Amazon::jobKinds();
}

// The Japanese prefix is "amazon/jp-" and the US prefix is "amazon/us-".
QString DownloadThread::runKindPrefix(Site site)
{
    // The part before the slash is the marketplace `--resume` finds.
    return QStringLiteral("amazon/") + (site == Site::Jp ? QStringLiteral("jp-") : QStringLiteral("us-"));
}

QString DownloadThread::runKind() const
{
    const Site site = options().Fields.value(kFieldSite).toString() == QLatin1String("jp") ? Site::Jp : Site::Us;
    // A US product-address run is "amazon/us-items"; any other DownType counts as "list".
    return runKindPrefix(site) + (options().DownType == KindItems ? QStringLiteral("items") : QStringLiteral("list"));
}

QString DownloadThread::itemIdOf(const QString &url) const
{
    // Captures the ten uppercase letters or digits after /dp/ or /gp/product/. For example,
    // ".../dp/B00ABCDEFG/ref=x" gives "B00ABCDEFG". No match gives an empty string.
    static const QRegularExpression asin(QStringLiteral("/(?:dp|gp/product)/([A-Z0-9]{10})"));
    return asin.match(url).captured(1);
}

Web::FetchResult DownloadThread::ReadPage(const QString &url)
{
    // This overload uses the job's own fetch side. The overload taking a side serves reads made on
    // another side.
    FetchSide side = jobSide();
    return ReadPage(side, url);
}

Web::FetchResult DownloadThread::ReadPage(FetchSide &side, const QString &url) const
{
    // Starts from the generic page profile, then drops its extra headers, sets the site's home as
    // referer, fixes the user agent and allows 90 s to read.
    Web::RequestProfile p = Web::Profiles::getPage(url, QString());
    p.extraHeaders.clear();
    p.referer = siteHome(siteOf(options()));
    p.userAgent = QStringLiteral("Mozilla/5.0 (Windows NT 6.5; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                 "Chrome/31.0.1650.57 Safari/537.36");
    p.readTimeoutMs = 90000;
    side.http->setProfile(p);
    const Web::HttpResult h = side.fetch->request(*side.http, url, {3, 300, true, true});
    // The body is decoded as UTF-8 whatever the response says.
    return Web::pageOf(h, QString::fromUtf8(h.body));
}

Web::FetchResult DownloadThread::ReadInBrowser(const QString &url)
{
    FetchSide side = jobSide();
    return ReadInBrowser(side, url);
}

Web::FetchResult DownloadThread::ReadInBrowser(FetchSide &side, const QString &url) const
{
    Web::FetchResult r = side.fetch->FetchByBrowser(url);
    // The error text is replaced only when not stopped. A missing browser is told apart from a
    // browser that got no page.
    if (!r.ok() && !isStopped())
        r.error = r.kind == Web::ErrorKind::NoBrowser ? QStringLiteral("没有可用的浏览器")
                                                      : QStringLiteral("浏览器没有取得网页");
    return r;
}

bool DownloadThread::productsInBrowser(const Web::PageFetch &fetch) const
{
    // Products go through the browser only on the Japanese site and only when a browser exists.
    // Otherwise ReadPage fetches them directly.
    return siteOf(options()) == Site::Jp && fetch.browser();
}

bool DownloadThread::fetchesApart() const
{
    // The Japanese site answers products read side by side with a robot
    // check: its products wait their turn and go through the browser.
    return siteOf(options()) == Site::Us;
}

void DownloadThread::crawl()
{
    const QVariantMap &f = options().Fields;
    // Per-run settings are re-read from the options at every crawl.
    m_site = siteOf(options());
    // The Kindle filter is the US site's.
    m_onlyKindle = onlyKindle(options());
    m_downDesc = fieldOn(f, kFieldDownDesc, true);
    m_notRepeat = fieldOn(f, kFieldNotRepeat, false);
    // Reading lists where the seller logged in is the US site's; without a
    // browser (the command line's --no-browser) the pages are read directly.
    m_login = m_site == Site::Us && fieldOn(f, kFieldLogin, false);
    // Login reading falls back to direct reads instead of failing the run.
    if (m_login && !fetch().browser()) {
        m_login = false;
        log(QStringLiteral("没有可用的浏览器，列表页改为直接读取。"));
    }
    bool ok = false;
    const int wait = f.value(kFieldItemWait).toString().toInt(&ok);
    // A missing or non-numeric wait, or a negative one, falls back to kJpItemWaitMs.
    m_itemWait = ok && wait >= 0 ? wait : kJpItemWaitMs;
    // The duplicate sets and the lazy lookup start empty for each run.
    m_thisRun.clear();
    m_stored.reset();
    m_storedFailed = false;
    log(QStringLiteral("正在创建组件..."));
    if (lines().isEmpty()) {
        log(QStringLiteral("请正确输入要下载商品的分类地址。"));
        return;
    }
    log(QStringLiteral("正在创建本次下载数据记录..."));
    // An existing shop is reused; a failure to create a new one ends the run.
    if (!hasShop() && !NewJobShop(options().URLStr.trimmed()))
        return;
    if (resumePoint().resuming) {
        // A continued run saves no format again that its shop holds.
        m_thisRun += StoredInShop(QStringLiteral("ItemID"));
    }
    log(QStringLiteral("程序开始下载..."));
    // Failures from last time are retried first. If the earlier run had finished its lines, only
    // those retries are done.
    RetryFailed();
    if (isStopped() || resumePoint().listDone)
        return;
    if (options().DownType == KindItems)
        ItemLines();
    else
        ListLines();
    if (isStopped())
        return;
    ListWalked();
    log(QStringLiteral("全部下载完成!"));
}

void DownloadThread::RetryFailed()
{
    // Each failed line holds tab-separated fields: the address, a title, and a kind, which is
    // "list" for list pages.
    const QStringList failed = FailedLastTime();
    const auto isList = [](const QString &f) { return f.section(u'\t', 2, 2) == QLatin1String("list"); };
    for (qsizetype i = 0; i < failed.size(); ++i) {
        const QString url = failed[i].section(u'\t', 0, 0);
        // The items up to the next list page, read ahead together.
        if (!isList(failed[i]) && (i == 0 || isList(failed[i - 1]))) {
            QStringList group;
            for (qsizetype j = i; j < failed.size() && !isList(failed[j]); ++j)
                group << failed[j].section(u'\t', 0, 0);
            PlanItems(group);
        }
        if (!TakesNext(url))
            return;
        Retried(url);
        if (isList(failed[i])) {
            // Retried list pages are crawled from page 1 without journalling, so they do not move
            // the resume point of the current lines. Resolved is called only when the crawl
            // neither failed nor stopped.
            if (ListCrawl(url, 0, 1, false))
                Resolved(url);
        } else {
            DownloadItem(url, failed[i].section(u'\t', 1, 1));
        }
    }
}

void DownloadThread::ItemLines()
{
    const ResumePoint &at = resumePoint();
    // A line is skipped if it lies before the resume line, counting from 1, or if CarriedOver
    // reports its product as carried over. Both passes use this one rule so the plan matches what
    // gets downloaded.
    const auto skipped = [&](int n, const QString &line) {
        return (at.resuming && n < at.line) || CarriedOver(titleOnlyId(line), line);
    };
    QStringList ahead;
    for (int n = 1; n <= lines().size(); ++n)
        if (!skipped(n, lines()[n - 1]))
            ahead << lines()[n - 1];
    PlanItems(ahead);
    int n = 0;
    for (const QString &line : lines()) {
        ++n;
        if (skipped(n, line))
            continue;
        if (!TakesNext(line))
            break;
        LineStarted(n);
        log(QStringLiteral("正在下载第%1个商品地址...").arg(n));
        DownloadItem(line, QString());
    }
}

void DownloadThread::ListLines()
{
    int n = 0;
    for (const QString &line : lines()) {
        if (isStopped())
            break;
        ++n;
        const ResumePoint &at = resumePoint();
        if (at.resuming && n < at.line)
            continue;
        // On the resume line with pages done, the crawl continues from the saved next page. For
        // example, pagesDone 3 gives page number 4. An empty nextPage means that line had
        // finished, so nothing more is read from it.
        if (at.resuming && n == at.line && at.pagesDone > 0) {
            if (!at.nextPage.isEmpty())
                ListCrawl(at.nextPage, n, at.pagesDone + 1, true);
            continue;
        }
        LineStarted(n);
        log(QStringLiteral("正在下载第%1个分类地址...").arg(n));
        ListCrawl(line, n, 1, true);
    }
}

bool DownloadThread::ListCrawl(const QString &first, int, int firstPage, bool journal)
{
    ListPagesWalk walk(*this, journal);
    const Download::ListWalk::End end = walk.walk(first, firstPage);
    // The unnamed line number is not used. Any end other than Failed or Stopped counts as success.
    return end != Download::ListWalk::End::Failed && end != Download::ListWalk::End::Stopped;
}

bool DownloadThread::ParseAndSave(const QString &url, QString *title, QString *message)
{
    // The wait runs before every Japanese product, and a stop during the wait abandons the
    // product.
    if (m_site == Site::Jp && m_itemWait > 0) {
        // The Japanese site answers a quick succession of products with a robot check.
        sleepMs(m_itemWait);
        if (isStopped())
            return false;
    }
    return TDownItemThr::ParseAndSave(url, title, message);
}

Download::TDownItemThr::FetchedItem DownloadThread::FetchItemPages(FetchSide &side, const QString &url)
{
    FetchedItem f;
    // The Japanese site's products are read in the browser after the wait,
    // directly when there is none (the command line's --no-browser).
    const Web::FetchResult r = productsInBrowser(*side.fetch) ? ReadInBrowser(side, url) : ReadPage(side, url);
    if (!r.ok()) {
        f.failed = r;
        return f;
    }
    ProductPages pages;
    pages.page = r.text;
    pages.formats = Formats(r.text, siteOf(options()));
    // whole stays true only if every format read succeeded. It is also true when the page shows no
    // formats.
    f.whole = true;
    for (const Format &format : std::as_const(pages.formats)) {
        // The selected format is the page itself; one the run skips is not read.
        if (format.selected || format.link.isEmpty() || !wanted(format, options())) {
            pages.reads.append(std::nullopt);
            continue;
        }
        if (isStopped()) {
            f.whole = false;
            break;
        }
        pages.reads.append(ReadPage(side, format.link));
        f.whole = f.whole && pages.reads.last()->ok();
    }
    f.pages = std::move(pages);
    return f;
}

bool DownloadThread::SaveItemPages(const QString &url, const FetchedItem &item, QString *title, QString *message)
{
    // A null cast means the product page itself failed, because pages is set only after a
    // successful read.
    const ProductPages *pages = std::any_cast<ProductPages>(&item.pages);
    if (!pages) {
        if (isStopped())
            return false;
        const Web::FetchResult &r = item.failed;
        if (productsInBrowser(fetch()))
            *message = QStringLiteral("WEB读取该商品页地址失败：") + r.error + QStringLiteral(" (") + url + u')';
        else
            *message = QStringLiteral("下载") + url + QStringLiteral(" 失败:") + r.error + FailedPageLog(url, r.text);
        return false;
    }
    // Stop came while the product's formats were read: none of them is stored.
    if (isStopped() && !item.whole)
        return false;
    // The last product page read stays in the run's page log.
    if (m_site == Site::Jp)
        fetch().SaveNamedLog(QStringLiteral("item"), pages->page);
    // A page without format buttons is stored as one product.
    if (pages->formats.isEmpty())
        return SaveProduct(url, pages->page, title, message) > 0;
    // Each format is a row of its own: all but the last are counted here,
    // the last one by the caller.
    int last = 0;
    QString lastTitle, lastMessage, lastUrl;
    bool first = true;
    for (qsizetype i = 0; i < pages->formats.size(); ++i) {
        const Format &f = pages->formats[i];
        if (m_onlyKindle && !f.name.contains(QLatin1String("indle"))) {
            log(f.name + QStringLiteral("  版本，跳过不下载..."));
            continue;
        }
        // A format that is not selected and has no link cannot be read, so it is skipped without a
        // result.
        if (f.link.isEmpty() && !f.selected)
            continue;
        if (!first) {
            if (last > 0)
                ItemSaved(lastTitle, QString());
            else if (last < 0)
                ItemFailed(lastMessage, lastUrl);   // a continued run tries this format again
        }
        first = false;
        log(QStringLiteral("...下载") + f.name + QStringLiteral(" 版本... (") + f.link + u')');
        lastUrl = f.selected ? url : f.link;
        QString page = pages->page;
        if (!f.selected) {
            // value(i) gives nullopt past the end of reads, which happens when a stop cut the
            // reading short; the message then says "已停止".
            const std::optional<Web::FetchResult> fr = pages->reads.value(i);
            if (!fr || !fr->ok()) {
                last = -1;
                lastMessage = QStringLiteral("...下载") + f.name + QStringLiteral(" 版本失败:")
                              + (fr ? fr->error : QStringLiteral("已停止"));
                continue;
            }
            page = fr->text;
        }
        lastTitle.clear();
        lastMessage.clear();
        last = SaveProduct(lastUrl, page, &lastTitle, &lastMessage);
    }
    // If every format was skipped, false is returned with no message.
    if (first)
        return false;
    *title = lastTitle;
    *message = lastMessage;
    return last > 0;
}

// Returns 1 when stored, 0 when skipped as a duplicate, and -1 on failure with *message set.
int DownloadThread::SaveProduct(const QString &url, const QString &page, QString *title, QString *message)
{
    if (m_site == Site::Us)
        fetch().SavePageLog(1, page);
    if (Unavailable(page)) {
        *message = QStringLiteral("...失败: 该商品信息不可用.");
        return -1;
    }
    const Product p = ParseProduct(page, m_site, m_downDesc);
    // A product without an ASIN gets a new stamp id as its key, so it never matches an earlier
    // one.
    const QString asin = p.asin.isEmpty() ? Download::NewStampId() : p.asin;
    if (m_thisRun.contains(asin)) {
        log(QStringLiteral("本次已经下载过此宝贝，此次跳过..."));
        return 0;
    }
    if (m_notRepeat) {
        bool stored = false;
        // The lookup is created on first need. A database error switches the check off for the
        // rest of the run, and products are then stored without it.
        if (!m_storedFailed) {
            try {
                if (!m_stored)
                    m_stored = std::make_unique<App::ItemIdLookup>(App::db());
                stored = m_stored->contains(asin);
            } catch (const App::DbError &e) {
                m_storedFailed = true;
                log(QStringLiteral("读取已下载的宝贝失败：") + e.message());
            }
        }
        if (stored) {
            log(QStringLiteral("以前已经下载过此宝贝，此次跳过..."));
            return 0;
        }
    }
    App::ItemRecord record;
    record.itemId = asin;
    record.itemUrl = url;
    record.auctionType = QStringLiteral("b");
    record.quantity = 500;
    record.title = p.title;
    record.price = p.price;
    record.pictUrl = p.mainPicture;
    record.description = p.description;
    const QString fileId = Download::safeFileName(asin, Download::kMaxIdBytes);
    QList<Picture> pictures;
    // Gallery files are named ASIN_1.jpg, ASIN_2.jpg and so on. All of them are downloaded, but
    // only the first five go into picList. For example, 7 pictures give 7 files and 5 names.
    for (int n = 1; n <= p.gallery.size(); ++n) {
        const QString name = fileId + u'_' + QString::number(n) + QStringLiteral(".jpg");
        pictures.append({p.gallery[n - 1], Download::safeJoin(dataPath(), {name})});
        if (n <= 5)
            record.picList += name + u';';
    }
    // Without a gallery, the main picture is saved alone as ASIN.jpg.
    if (pictures.isEmpty() && !p.mainPicture.isEmpty()) {
        const QString name = fileId + QStringLiteral(".jpg");
        pictures.append({p.mainPicture, Download::safeJoin(dataPath(), {name})});
        record.picList = name + u';';
    }
    if (!pictures.isEmpty())
        record.localPic = pictures.first().path;
    QString error;
    if (!SaveRecord(record, pictures, title, &error)) {
        *message = QStringLiteral("保存宝贝资料出错：") + error;
        return -1;
    }
    // The ASIN is marked only after a successful save, so a failed product can be tried again
    // within the same run.
    m_thisRun.insert(asin);
    return 1;
}

} // namespace Amazon
