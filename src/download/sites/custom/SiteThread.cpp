#include "SiteThread.h"

#include "app/Database.h"
#include "app/ItemStore.h"
#include "download/ListWalk.h"
#include "download/SafePath.h"
#include "web/HttpClient.h"
#include "web/MarketProfile.h"
#include "web/RequestProfiles.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace Custom {

namespace {

// The family's pages are plain shop pages: no restriction markers, no
// cookies of their own. The charset is the table's, decoded here.
const Web::MarketProfile &marketProfile()
{
    static const Web::MarketProfile p = [] {
        Web::MarketProfile m;
        m.id = QStringLiteral("custom");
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

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

} // namespace

QString AddressProblem(const QString &text)
{
    // An https address is as good as an http one.
    if (text.trimmed().isEmpty() || !(text.contains(QLatin1String("http://"), Qt::CaseInsensitive)
                                      || text.contains(QLatin1String("https://"), Qt::CaseInsensitive)))
        return QStringLiteral("请正确输入要下载商品的分类地址。");
    return {};
}

QList<Download::DownItemKind> jobKindsOf(const SiteTable &table)
{
    return {
        {0, KindCategory, QStringLiteral("按分类地址下载"), 0, table.shopPrefix},
        {0, KindItems, QStringLiteral("按商品地址下载"), 0, table.shopPrefix},
    };
}

class SiteListWalk final : public Download::ListWalk
{
public:
    SiteListWalk(SiteThread &job, bool journal) : m_job(job), m_journal(journal) {}

protected:
    std::optional<QString> fetch(int k, const QString &url) override
    {
        m_job.log(QStringLiteral("正在读取第%1页的宝贝列表...").arg(k));
        const Web::FetchResult r = m_job.ReadPage(url);
        if (!r.ok()) {
            if (m_job.isStopped())
                return std::nullopt;
            // The address ends here; the page is kept to be read again by a continued run.
            m_job.log(QStringLiteral("读取第%1页地址失败：").arg(k) + r.error + QStringLiteral(" (") + url + u')'
                      + m_job.FailedPageLog(url, r.text));
            m_job.AddFailed(url, QStringLiteral("list"));
            return std::nullopt;
        }
        return r.text;
    }
    int take(int k, const QString &url, const QString &page) override
    {
        QString number = CurrentPage(page, m_job.m_table);
        if (!number.isEmpty() && !m_saidPage) {
            m_job.log(QStringLiteral("当前页码为：") + number);
            m_saidPage = true;
        }
        if (number.isEmpty() || Download::safeFileName(number, 40) != number)
            number = QString::number(k);
        m_job.fetch().SaveNamedLog(QStringLiteral("page_") + number, page);
        const QList<ListEntry> entries = ListEntries(page, m_job.m_table, url);
        for (const ListEntry &e : entries) {
            if (m_job.isStopped())
                break;
            if (m_job.CarriedOver(m_job.itemIdOf(e.url), e.url) || m_job.m_storedUrls.contains(e.url))
                continue;
            if (m_job.OutsideWindow(e))
                continue;
            ++m_job.m_entries;
            m_job.log(QStringLiteral("正在下载 (%1) ==> ").arg(m_job.m_entries) + e.title);
            m_job.DownloadItem(e.url, e.title);
        }
        return int(entries.size());
    }
    Next next(int k, const QString &url, const QString &page, int) override
    {
        const QString following = NextPage(page, m_job.m_table, url);
        if (m_journal && !stopped())
            m_job.PageDone(k, following);
        if (following.isEmpty())
            m_job.log(QStringLiteral("下载完成! "));
        return Next::page(following);
    }
    bool stopped() const override { return m_job.isStopped(); }
    void say(const QString &line) override { m_job.log(line); }
    void endedEmpty(const QString &url) override { m_job.AddFailed(url); }

private:
    SiteThread &m_job;
    bool m_journal;
    bool m_saidPage = false;
};

SiteThread::SiteThread(const Download::DownItemOptions &options, QObject *parent)
    : Download::TDownItemThr(options, std::make_unique<FetchPolicy>(), parent)
{
}

QList<Download::DownItemKind> SiteThread::jobKinds() const
{
    return jobKindsOf(m_table);
}

QString SiteThread::runKind() const
{
    // The part before the slash is the marketplace `--resume` finds.
    return QStringLiteral("custom/") + options().Fields.value(kFieldSite).toString()
        + (options().DownType == KindItems ? QStringLiteral("-items") : QStringLiteral("-category"));
}

QString SiteThread::itemIdOf(const QString &url) const
{
    if (m_table.codeFromAddress.isEmpty())
        return {};
    const QString code = QRegularExpression(m_table.codeFromAddress, QRegularExpression::CaseInsensitiveOption)
                             .match(url)
                             .captured(1);
    return Download::safeFileName(code, Download::kMaxIdBytes);
}

QString SiteThread::FileId(const QString &code, const QString &url) const
{
    QString id = code.isEmpty() ? QString() : Download::safeFileName(code, Download::kMaxIdBytes);
    if (id.isEmpty())
        id = itemIdOf(url);
    // Without a code every item would write the same files: the address names them instead.
    if (id.isEmpty())
        id = QStringLiteral("u")
            + QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
    return id;
}

Web::FetchResult SiteThread::ReadPage(const QString &url)
{
    Web::RequestProfile p;
    p.referer = m_table.home;
    p.connection = QStringLiteral("Keep-Alive");
    p.userAgent = QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:39.0) Gecko/20100101 Firefox/39.0");
    p.accept = QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    p.readTimeoutMs = 90000;
    http().setProfile(p);
    const Web::HttpResult h = fetch().request(http(), url, {3, 300, true, true});
    Web::FetchResult r;
    r.kind = h.kind;
    if (h.ok) {
        r.code = 0;
        r.text = DecodePage(h.body, m_table);
        return r;
    }
    r.error = h.errorText.isEmpty() ? QStringLiteral("已停止") : h.errorText;
    r.text = QString::fromLatin1(Web::redactHeaders(h.rawHeaders)) + DecodePage(h.body, m_table);
    return r;
}

bool SiteThread::OutsideWindow(const ListEntry &entry)
{
    if (!m_from.isValid() && !m_to.isValid())
        return false;
    const QDateTime at = QDateTime::fromString(entry.date, m_table.dateFormat.isEmpty() ? kTimeFormat : m_table.dateFormat);
    if (!at.isValid())
        return false;   // an entry without a readable date is taken
    if ((m_from.isValid() && at < m_from) || (m_to.isValid() && at > m_to)) {
        log(QStringLiteral("发布时间 ") + entry.date + QStringLiteral(" 不在设定的时间段内，跳过：") + entry.title);
        return true;
    }
    return false;
}

void SiteThread::crawl()
{
    log(QStringLiteral("正在创建组件..."));
    QString error;
    const QString site = options().Fields.value(kFieldSite).toString();
    std::optional<SiteTable> table = loadTable(site, &error);
    if (!table) {
        log(QStringLiteral("读取网站标记表失败：") + error);
        AddFailed(QStringLiteral("site:") + site);
        return;
    }
    m_table = *table;
    if (!m_table.kinds.contains(options().DownType)) {
        log(QStringLiteral("该网站不支持此下载方式。"));
        AddFailed(QStringLiteral("site:") + site);
        return;
    }
    if (m_table.tableDecoding) {
        m_sjis = SjisTable::load(SjisTable::programFile());
        if (!m_sjis)
            log(SjisTable::missingMessage(SjisTable::programFile()));
    }
    m_from = QDateTime::fromString(options().Fields.value(kFieldFrom).toString(), kTimeFormat);
    m_to = QDateTime::fromString(options().Fields.value(kFieldTo).toString(), kTimeFormat);
    if (m_from.isValid() || m_to.isValid())
        log(QStringLiteral("本次时间段设为从 ") + options().Fields.value(kFieldFrom).toString() + QStringLiteral(" 到 ")
            + options().Fields.value(kFieldTo).toString());
    m_entries = 0;
    m_storedUrls.clear();
    if (const QString problem = AddressProblem(options().URLStr); !problem.isEmpty()) {
        log(problem);
        AddFailed(problem);
        return;
    }
    log(QStringLiteral("正在创建本次下载数据记录..."));
    if (!hasShop() && !NewJobShop(options().URLStr.trimmed()))
        return;
    if (resumePoint().resuming) {
        // What the shop holds is not fetched again.
        try {
            App::ItemStore store(App::db());
            for (const QVariantMap &row : store.rows(store.idsOfShop(shopId())))
                m_storedUrls.insert(row.value(QStringLiteral("ItemURL")).toString());
        } catch (const App::DbError &e) {
            log(QStringLiteral("读取已下载的宝贝失败：") + e.message());
        }
    }
    log(QStringLiteral("程序开始下载..."));
    for (const QString &failed : FailedLastTime()) {
        if (isStopped())
            return;
        const QString url = failed.section(u'\t', 0, 0);
        Retried(url);
        if (failed.section(u'\t', 2, 2) == QLatin1String("list")) {
            if (ListCrawl(url, 1, false))
                Resolved(url);
        } else if (!m_storedUrls.contains(url)) {
            DownloadItem(url, failed.section(u'\t', 1, 1));
        }
    }
    if (isStopped() || resumePoint().listDone)
        return;
    // The memo's lines as the seller numbers them, blank ones included.
    const QStringList memo = options().URLStr.split(u'\n');
    int n = 0;
    for (const QString &raw : memo) {
        if (isStopped())
            break;
        ++n;
        const QString line = raw.trimmed();
        const ResumePoint &at = resumePoint();
        if (at.resuming && n < at.line)
            continue;
        if (line.isEmpty()) {
            log(QStringLiteral("第%1行为空,跳过...").arg(n));
            continue;
        }
        if (options().DownType == KindItems) {
            if (CarriedOver(itemIdOf(line), line) || m_storedUrls.contains(line))
                continue;
            LineStarted(n);
            log(QStringLiteral("正在下载第%1个商品地址...").arg(n));
            DownloadItem(line, QString());
            continue;
        }
        if (at.resuming && n == at.line && at.pagesDone > 0) {
            if (!at.nextPage.isEmpty())
                ListCrawl(at.nextPage, at.pagesDone + 1, true);
            continue;
        }
        LineStarted(n);
        log(QStringLiteral("正在下载第%1个分类地址...").arg(n));
        ListCrawl(line, 1, true);
    }
    if (isStopped())
        return;
    ListWalked();
    log(QStringLiteral("全部下载完成!"));
    log(QStringLiteral("执行完成,程序退出"));
}

bool SiteThread::ListCrawl(const QString &first, int firstPage, bool journal)
{
    SiteListWalk walk(*this, journal);
    const Download::ListWalk::End end = walk.walk(first, firstPage);
    return end != Download::ListWalk::End::Failed && end != Download::ListWalk::End::Stopped;
}

bool SiteThread::ParseAndSave(const QString &url, QString *title, QString *message)
{
    const Web::FetchResult r = ReadPage(url);
    if (!r.ok()) {
        if (isStopped())
            return false;
        *message = QStringLiteral("下载") + url + QStringLiteral(" 失败:") + r.error + FailedPageLog(url, r.text);
        return false;
    }
    std::function<QString(const QString &)> decode;
    if (m_table.tableDecoding)
        decode = [this](const QString &t) { return TableDecode(t, m_sjis ? &*m_sjis : nullptr); };
    const Item item = ParseItem(r.text, m_table, url, decode);
    if (item.title.isEmpty() && item.mainPicture.isEmpty() && item.gallery.isEmpty()) {
        *message = QStringLiteral("下载") + url + QStringLiteral(" 失败:") + QStringLiteral("网页中没有找到商品资料")
            + FailedPageLog(url, r.text);
        return false;
    }
    const QString fileId = FileId(item.code, url);
    App::ItemRecord record;
    record.itemId = item.code.isEmpty() ? fileId : item.code;
    record.itemUrl = url;
    record.auctionType = QStringLiteral("b");
    record.category = 0;
    record.quantity = item.quantity;
    record.title = item.title;
    record.price = item.price;
    record.shippingOption = 1;
    record.description = item.description + options().Fields.value(kFieldDesc).toString();
    record.pictUrl = item.mainPicture;
    QList<Picture> pictures;
    if (!item.mainPicture.isEmpty()) {
        const QString path = Download::safeJoin(dataPath(), {fileId + QStringLiteral(".jpg")});
        record.localPic = path;
        pictures.append({item.mainPicture, path});
    }
    for (int n = 1; n <= item.gallery.size(); ++n) {
        const QString name = fileId + u'_' + QString::number(n) + QStringLiteral(".jpg");
        pictures.append({item.gallery[n - 1], Download::safeJoin(dataPath(), {name})});
        if (n <= 5)
            record.picList += name + u';';
    }
    if (record.localPic.isEmpty() && !pictures.isEmpty())
        record.localPic = pictures.first().path;
    if (isStopped())
        return false;
    QString error;
    if (!SaveRecord(record, pictures, title, &error)) {
        *message = QStringLiteral("保存宝贝资料出错：") + error;
        return false;
    }
    return true;
}

} // namespace Custom
