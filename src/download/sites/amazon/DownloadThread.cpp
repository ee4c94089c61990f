#include "DownloadThread.h"

#include "app/Database.h"
#include "app/ItemStore.h"
#include "download/ListWalk.h"
#include "download/SafePath.h"
#include "web/HttpClient.h"
#include "web/MarketProfile.h"
#include "web/RequestProfiles.h"

#include <QDateTime>
#include <QRegularExpression>

namespace Amazon {

namespace {

const Web::MarketProfile &marketProfile()
{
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

bool fieldOn(const QVariantMap &fields, const QString &name, bool byDefault)
{
    return fields.contains(name) ? fields.value(name).toString() == QLatin1String("1") : byDefault;
}

} // namespace

const QList<Download::DownItemKind> &jobKinds()
{
    static const QList<Download::DownItemKind> all = {
        {0, KindList, QStringLiteral("按分类地址下载"), 0, QStringLiteral("amazon_")},
        {0, KindItems, QStringLiteral("按商品地址下载"), 0, QStringLiteral("amazon_")},
    };
    return all;
}

class ListPagesWalk final : public Download::ListWalk
{
public:
    ListPagesWalk(DownloadThread &job, bool journal) : m_job(job), m_journal(journal) {}

protected:
    std::optional<QString> fetch(int k, const QString &url) override
    {
        m_job.log(QStringLiteral("正在读取第%1页的宝贝列表...").arg(k));
        const bool inBrowser = m_job.m_login;
        const Web::FetchResult r = inBrowser ? m_job.ReadInBrowser(url) : m_job.ReadPage(url);
        if (!r.ok()) {
            if (m_job.isStopped())
                return std::nullopt;
            if (inBrowser)
                m_job.log(QStringLiteral("WEB读取第%1页地址失败：").arg(k) + r.error + QStringLiteral(" (") + url + u')');
            else
                m_job.log(QStringLiteral("读取第%1页地址失败：").arg(k) + r.error + QStringLiteral(" (") + url + u')'
                          + m_job.FailedPageLog(url, r.text));
            m_job.AddFailed(url, QStringLiteral("list"));
            return std::nullopt;
        }
        m_job.fetch().SaveNamedLog(QStringLiteral("page_") + QString::number(k), r.text);
        return r.text;
    }
    int take(int, const QString &, const QString &page) override
    {
        const QString current = CurrentPage(page);
        if (!current.isEmpty())
            m_job.log(QStringLiteral("当前页码为：") + current);
        const QList<ListEntry> entries = ListEntries(page, m_job.m_site);
        for (const ListEntry &e : entries) {
            if (m_job.isStopped())
                break;
            if (m_job.CarriedOver(m_job.titleOnlyId(e.url), e.url))
                continue;
            m_job.log(QStringLiteral("正在下载 (%1) ==> ").arg(m_job.attempted() + 1) + e.title + QStringLiteral(" (") + e.url + u')');
            m_job.DownloadItem(e.url, e.title);
        }
        return int(entries.size());
    }
    Next next(int k, const QString &, const QString &page, int) override
    {
        const QString following = NextPage(page, m_job.m_site);
        if (m_journal && !stopped())
            m_job.PageDone(k, following);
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

QString DownloadThread::runKindPrefix(Site site)
{
    // The part before the slash is the marketplace `--resume` finds.
    return QStringLiteral("amazon/") + (site == Site::Jp ? QStringLiteral("jp-") : QStringLiteral("us-"));
}

QString DownloadThread::runKind() const
{
    const Site site = options().Fields.value(kFieldSite).toString() == QLatin1String("jp") ? Site::Jp : Site::Us;
    return runKindPrefix(site) + (options().DownType == KindItems ? QStringLiteral("items") : QStringLiteral("list"));
}

QString DownloadThread::itemIdOf(const QString &url) const
{
    static const QRegularExpression asin(QStringLiteral("/(?:dp|gp/product)/([A-Z0-9]{10})"));
    return asin.match(url).captured(1);
}

Web::FetchResult DownloadThread::ReadPage(const QString &url)
{
    Web::RequestProfile p = Web::Profiles::getPage(url, QString());
    p.extraHeaders.clear();
    p.referer = siteHome(m_site);
    p.userAgent = QStringLiteral("Mozilla/5.0 (Windows NT 6.5; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                 "Chrome/31.0.1650.57 Safari/537.36");
    p.readTimeoutMs = 90000;
    http().setProfile(p);
    const Web::HttpResult h = fetch().request(http(), url, {3, 300, true, true});
    return Web::pageOf(h, QString::fromUtf8(h.body));
}

Web::FetchResult DownloadThread::ReadInBrowser(const QString &url)
{
    Web::FetchResult r = fetch().FetchByBrowser(url);
    if (!r.ok() && !isStopped())
        r.error = r.kind == Web::ErrorKind::NoBrowser ? QStringLiteral("没有可用的浏览器")
                                                      : QStringLiteral("浏览器没有取得网页");
    return r;
}

void DownloadThread::crawl()
{
    const QVariantMap &f = options().Fields;
    m_site = f.value(kFieldSite).toString() == QLatin1String("jp") ? Site::Jp : Site::Us;
    // The Kindle filter is the US site's.
    m_onlyKindle = m_site == Site::Us && fieldOn(f, kFieldOnlyKindle, false);
    m_downDesc = fieldOn(f, kFieldDownDesc, true);
    m_notRepeat = fieldOn(f, kFieldNotRepeat, false);
    // Reading lists where the seller logged in is the US site's; without a
    // browser (the command line's --no-browser) the pages are read directly.
    m_login = m_site == Site::Us && fieldOn(f, kFieldLogin, false);
    if (m_login && !fetch().browser()) {
        m_login = false;
        log(QStringLiteral("没有可用的浏览器，列表页改为直接读取。"));
    }
    bool ok = false;
    const int wait = f.value(kFieldItemWait).toString().toInt(&ok);
    m_itemWait = ok && wait >= 0 ? wait : kJpItemWaitMs;
    m_thisRun.clear();
    m_stored.reset();
    m_storedFailed = false;
    log(QStringLiteral("正在创建组件..."));
    if (lines().isEmpty()) {
        log(QStringLiteral("请正确输入要下载商品的分类地址。"));
        return;
    }
    log(QStringLiteral("正在创建本次下载数据记录..."));
    if (!hasShop() && !NewJobShop(options().URLStr.trimmed()))
        return;
    if (resumePoint().resuming) {
        // A continued run saves no format again that its shop holds.
        m_thisRun += StoredInShop(QStringLiteral("ItemID"));
    }
    log(QStringLiteral("程序开始下载..."));
    for (const QString &failed : FailedLastTime()) {
        if (isStopped())
            return;
        const QString url = failed.section(u'\t', 0, 0);
        Retried(url);
        if (failed.section(u'\t', 2, 2) == QLatin1String("list")) {
            if (ListCrawl(url, 0, 1, false))
                Resolved(url);
        } else {
            DownloadItem(url, failed.section(u'\t', 1, 1));
        }
    }
    if (isStopped() || resumePoint().listDone)
        return;
    int n = 0;
    for (const QString &line : lines()) {
        if (isStopped())
            break;
        ++n;
        const ResumePoint &at = resumePoint();
        if (at.resuming && n < at.line)
            continue;
        if (options().DownType == KindItems) {
            if (CarriedOver(titleOnlyId(line), line))
                continue;
            LineStarted(n);
            log(QStringLiteral("正在下载第%1个商品地址...").arg(n));
            DownloadItem(line, QString());
            continue;
        }
        if (at.resuming && n == at.line && at.pagesDone > 0) {
            if (!at.nextPage.isEmpty())
                ListCrawl(at.nextPage, n, at.pagesDone + 1, true);
            continue;
        }
        LineStarted(n);
        log(QStringLiteral("正在下载第%1个分类地址...").arg(n));
        ListCrawl(line, n, 1, true);
    }
    if (isStopped())
        return;
    ListWalked();
    log(QStringLiteral("全部下载完成!"));
}

bool DownloadThread::ListCrawl(const QString &first, int, int firstPage, bool journal)
{
    ListPagesWalk walk(*this, journal);
    const Download::ListWalk::End end = walk.walk(first, firstPage);
    return end != Download::ListWalk::End::Failed && end != Download::ListWalk::End::Stopped;
}

bool DownloadThread::ParseAndSave(const QString &url, QString *title, QString *message)
{
    if (m_site == Site::Jp && m_itemWait > 0) {
        // The Japanese site answers a quick succession of products with a robot check.
        sleepMs(m_itemWait);
        if (isStopped())
            return false;
    }
    // The Japanese site's products are read in the browser after the wait,
    // directly when there is none (the command line's --no-browser).
    const bool inBrowser = m_site == Site::Jp && fetch().browser();
    const Web::FetchResult r = inBrowser ? ReadInBrowser(url) : ReadPage(url);
    if (!r.ok()) {
        if (isStopped())
            return false;
        if (inBrowser)
            *message = QStringLiteral("WEB读取该商品页地址失败：") + r.error + QStringLiteral(" (") + url + u')';
        else
            *message = QStringLiteral("下载") + url + QStringLiteral(" 失败:") + r.error + FailedPageLog(url, r.text);
        return false;
    }
    // The last product page read stays in the run's page log.
    if (m_site == Site::Jp)
        fetch().SaveNamedLog(QStringLiteral("item"), r.text);
    const QList<Format> formats = Formats(r.text, m_site);
    if (formats.isEmpty())
        return SaveProduct(url, r.text, title, message) > 0;
    // Each format is a row of its own: all but the last are counted here,
    // the last one by the caller.
    int last = 0;
    QString lastTitle, lastMessage, lastUrl;
    bool first = true;
    for (const Format &f : formats) {
        if (isStopped())
            break;
        if (m_onlyKindle && !f.name.contains(QLatin1String("indle"))) {
            log(f.name + QStringLiteral("  版本，跳过不下载..."));
            continue;
        }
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
        QString page = r.text;
        if (!f.selected) {
            const Web::FetchResult fr = ReadPage(f.link);
            if (!fr.ok()) {
                last = -1;
                lastMessage = QStringLiteral("...下载") + f.name + QStringLiteral(" 版本失败:") + fr.error;
                continue;
            }
            page = fr.text;
        }
        lastTitle.clear();
        lastMessage.clear();
        last = SaveProduct(lastUrl, page, &lastTitle, &lastMessage);
    }
    if (first)
        return false;
    *title = lastTitle;
    *message = lastMessage;
    return last > 0;
}

int DownloadThread::SaveProduct(const QString &url, const QString &page, QString *title, QString *message)
{
    if (m_site == Site::Us)
        fetch().SavePageLog(1, page);
    if (Unavailable(page)) {
        *message = QStringLiteral("...失败: 该商品信息不可用.");
        return -1;
    }
    const Product p = ParseProduct(page, m_site, m_downDesc);
    const QString asin = p.asin.isEmpty() ? QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz")) : p.asin;
    if (m_thisRun.contains(asin)) {
        log(QStringLiteral("本次已经下载过此宝贝，此次跳过..."));
        return 0;
    }
    if (m_notRepeat) {
        bool stored = false;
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
    for (int n = 1; n <= p.gallery.size(); ++n) {
        const QString name = fileId + u'_' + QString::number(n) + QStringLiteral(".jpg");
        pictures.append({p.gallery[n - 1], Download::safeJoin(dataPath(), {name})});
        if (n <= 5)
            record.picList += name + u';';
    }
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
    m_thisRun.insert(asin);
    return 1;
}

} // namespace Amazon
