/*
 * Runs one download job for a site of the custom family. crawl loads the site's table and the
 * run's fields, retries what failed last time, then takes each memo line either as an item address
 * or as a category whose list pages SiteListWalk pages through. Items are handed to DownloadItem,
 * while ParseAndSave reads a page (or takes it from m_ahead when it was read ahead), parses it by
 * the table, applies the run's filters and price choices, and saves the record with its pictures.
 * The per-run state is reset at the start of crawl, before any page is read. A multi-site table
 * also exports a CSV after the run.
 */
#include "SiteThread.h"

#include "app/AppPath.h"
#include "app/Database.h"
#include "app/ItemStore.h"
#include "download/ItemsAhead.h"
#include "export/PackageOptions.h"
#include "export/TExportCSV2015_thr.h"
#include "download/ListWalk.h"
#include "web/Browser.h"
#include "download/SafePath.h"
#include "web/HttpClient.h"
#include "web/MarketProfile.h"
#include "web/NetSettings.h"
#include "web/RequestProfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <memory>
#include <vector>

namespace Custom {

namespace {

// The family's pages are plain shop pages: no restriction markers, no
// cookies of their own. The charset is the table's, decoded here.
const Web::MarketProfile &marketProfile()
{
    // Built once, on first use. Only the id and a fallback charset are set, because ReadPageOn
    // decodes pages itself with DecodePage and the table.
    static const Web::MarketProfile p = [] {
        Web::MarketProfile m;
        m.id = QStringLiteral("custom");
        m.legacyCharset = QByteArrayLiteral("UTF-8");
        return m;
    }();
    return p;
}

// Ties the base fetch policy to the family profile and adds no behaviour of its own.
class FetchPolicy final : public Web::ProfilePolicy
{
public:
    FetchPolicy() : ProfilePolicy(marketProfile()) {}
};

// The format of the run's From and To fields, and of entry dates when the table names no
// dateFormat.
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
    // All three kinds are listed whatever the table offers; crawl refuses any kind that is not in
    // table.kinds.
    return {
        {0, KindCategory, QStringLiteral("按分类地址下载"), 0, table.shopPrefix},
        {0, KindItems, QStringLiteral("按商品地址下载"), 0, table.shopPrefix},
        {0, KindShop, QStringLiteral("按商品主页下载"), 0, table.shopPrefix},
    };
}

// An empty folder becomes CSV under the program folder. The result always ends in '/', e.g.
// "D:\out" becomes "D:/out/", so callers can append file names.
QString CsvFolder(const QString &asked)
{
    QString folder = QDir::fromNativeSeparators(asked.trimmed());
    if (folder.isEmpty())
        folder = QDir(App::AppPath()).filePath(QStringLiteral("CSV"));
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// Pages through one category for the job: fetch reads a page, take filters and downloads its
// entries, and next picks the following page. With journal set, each finished page is reported
// through PageDone. The walk works directly on SiteThread's members.
class SiteListWalk final : public Download::ListWalk
{
public:
    SiteListWalk(SiteThread &job, bool journal) : m_job(job), m_journal(journal) {}

protected:
    std::optional<QString> fetch(int k, const QString &url) override
    {
        m_job.log(QStringLiteral("正在读取第%1页的宝贝列表...").arg(k));
        // Post-back tables are read through the browser when there is one. Without a browser, the
        // page falls through to a plain read.
        if (!m_job.m_table.postBack.isEmpty() && m_job.fetch().browser())
            return m_job.PostBackPage(k, url);
        m_job.sleepDelay();
        const Web::FetchResult r = m_job.ReadPage(url);
        if (!r.ok()) {
            // When the read failed because the job stopped, nothing is logged or recorded.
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
        // The page's own number names the log file only when safeFileName leaves it unchanged.
        // Otherwise, for example when the marker is missing or safeFileName would alter it, the
        // walk's counter k names the file.
        if (number.isEmpty() || Download::safeFileName(number, 40) != number)
            number = QString::number(k);
        m_job.fetch().SaveNamedLog(QStringLiteral("page_") + number, page);
        const QList<ListEntry> entries = ListEntries(page, m_job.m_table, url);
        QList<ListEntry> wanted;
        for (const ListEntry &e : entries) {
            // The silent checks come first (carried over from an earlier run, or already in the
            // shop on resume). Only then come the checks that log: outside the time window, a
            // forbidden keyword in the title, or stored before under no-repeat.
            if (m_job.CarriedOver(m_job.itemIdOf(e.url), e.url) || m_job.m_storedUrls.contains(e.url))
                continue;
            if (m_job.OutsideWindow(e) || m_job.Forbidden(e.title) || m_job.StoredBefore(e.url, QString()))
                continue;
            wanted << e;
        }
        // With item workers the pages are read ahead, a few at once through
        // the host gate; the job still parses, saves and counts in list order.
        std::unique_ptr<Download::ItemsAhead<Web::FetchResult>> ahead;
        std::vector<std::unique_ptr<Web::HttpClient>> clients;
        // Read-ahead is set up only when there are workers and at least two wanted entries. Each
        // worker gets its own client, sharing the job's stop flag and proxy.
        if (m_job.m_threads > 0 && wanted.size() > 1) {
            for (int w = 0; w < m_job.m_threads; ++w) {
                clients.push_back(std::make_unique<Web::HttpClient>());
                clients.back()->setAbortFlag(m_job.stopFlag().get());
                if (m_job.http().proxy())
                    clients.back()->setProxy(*m_job.http().proxy());
            }
            // At most m_threads reads run at once, and up to twice that many results may wait.
            // Worker w reads through clients[w]. The planned keys are the entry addresses, so
            // take(e.url) below matches them.
            ahead = std::make_unique<Download::ItemsAhead<Web::FetchResult>>(
                m_job.m_threads, m_job.m_threads * 2,
                [this, &clients](int w, const QString &u) { return m_job.ReadPageOn(*clients[size_t(w)], u); },
                m_job.stopFlag().get());
            QStringList keys;
            for (const ListEntry &e : wanted)
                keys << e.url;
            ahead->plan(keys);
        }
        for (const ListEntry &e : wanted) {
            // The limit is checked before counting, so m_entries counts only entries that are
            // actually attempted.
            if (m_job.isStopped() || m_job.LimitReached())
                break;
            ++m_job.m_entries;
            m_job.log(QStringLiteral("正在下载 (%1) ==> ").arg(m_job.m_entries) + e.title);
            // A page that was read ahead is handed over through m_ahead and removed right after
            // DownloadItem, so m_ahead holds at most the current entry here.
            if (ahead)
                if (std::optional<Web::FetchResult> r = ahead->take(e.url))
                    m_job.m_ahead.insert(e.url, *r);
            m_job.DownloadItem(e.url, e.title);
            m_job.m_ahead.remove(e.url);
        }
        if (ahead)
            ahead->end();
        // The count includes every entry on the page, skipped ones too.
        return int(entries.size());
    }
    Next next(int k, const QString &url, const QString &page, int) override
    {
        QString following = NextPage(page, m_job.m_table, url);
        // A post-back site's pages share one address: the page number tells them apart.
        if (!following.isEmpty() && !m_job.m_table.postBack.isEmpty()) {
            following = url.section(u'#', 0, 0) + QStringLiteral("#page=") + QString::number(k + 1);
            if (!m_job.fetch().browser()) {
                m_job.log(QStringLiteral("该网站要在浏览器中翻页，没有可用的浏览器，第%1页起未读取。").arg(k + 1));
                // The failed list keeps the page; the line itself is through.
                m_job.AddFailed(following, QStringLiteral("list"));
                // The page itself is done even though the walk ends here. A stop suppresses the
                // record.
                if (m_journal && !stopped())
                    m_job.PageDone(k);
                return Next::end();
            }
        }
        // An empty following marks the last page.
        if (m_journal && !stopped())
            m_job.PageDone(k, following);
        if (following.isEmpty())
            m_job.log(QStringLiteral("下载完成! "));
        return Next::page(following);
    }
    // Reaching the limit ends the walk just as a stop does.
    bool stopped() const override { return m_job.isStopped() || m_job.m_limitHit; }
    void say(const QString &line) override { m_job.log(line); }
    // A walk that ended without entries is recorded as a failure of its address.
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

QString SiteThread::runKindPrefix(const QString &site)
{
    // The part before the slash is the marketplace `--resume` finds.
    return QStringLiteral("custom/") + site + u'-';
}

QString SiteThread::runKind() const
{
    // For example, site "shop1" with KindItems gives "custom/shop1-items". Any kind other than
    // items or shop counts as category.
    return runKindPrefix(options().Fields.value(kFieldSite).toString())
        + (options().DownType == KindItems  ? QStringLiteral("items")
           : options().DownType == KindShop ? QStringLiteral("shop")
                                            : QStringLiteral("category"));
}

QString SiteThread::itemIdOf(const QString &url) const
{
    // Returns group 1 of codeFromAddress in the address, made file-safe. It is empty when the
    // table has no pattern or the pattern does not match. The pattern is compiled on each call.
    if (m_table.codeFromAddress.isEmpty())
        return {};
    const QString code = QRegularExpression(m_table.codeFromAddress, QRegularExpression::CaseInsensitiveOption)
                             .match(url)
                             .captured(1);
    return Download::safeFileName(code, Download::kMaxIdBytes);
}

QString SiteThread::FileId(const QString &code, const QString &url) const
{
    // The id comes from the page's code first, then from the address's code, then from "u" plus
    // the first 16 hex digits of the address's SHA-1. The same address therefore always gives the
    // same name.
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
    return ReadPageOn(http(), url);
}

Web::FetchResult SiteThread::ReadPageOn(Web::HttpClient &client, const QString &url)
{
    // Every read sets the whole request profile on the client, with the table's home as Referer.
    // The body is then decoded by the table's charset, or as EUC-JP when the page holds the
    // table's EUC marker.
    Web::RequestProfile p;
    p.referer = m_table.home;
    p.connection = QStringLiteral("Keep-Alive");
    p.userAgent = QStringLiteral("Mozilla/5.0 (Windows NT 6.1; WOW64; rv:39.0) Gecko/20100101 Firefox/39.0");
    p.accept = QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    p.readTimeoutMs = 90000;
    client.setProfile(p);
    const Web::HttpResult h = fetch().request(client, url, {3, 300, true, true});
    return Web::pageOf(h, DecodePage(h.body, m_table));
}

bool SiteThread::OutsideWindow(const ListEntry &entry)
{
    // With no window set, every entry is taken. An entry whose date does not parse by the format
    // is taken too. Both bounds are inclusive: a date equal to m_from or m_to passes.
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
    // A missing or bad table, or a kind the table does not offer, ends the run with a failure
    // named after the site before anything is fetched.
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
    // A missing decoding table is only logged; TableDecode then gets null.
    if (m_table.tableDecoding) {
        m_sjis = SjisTable::load(SjisTable::programFile());
        if (!m_sjis)
            log(SjisTable::missingMessage(SjisTable::programFile()));
    }
    // Both bounds parse by kTimeFormat. An empty or malformed field gives an invalid time, which
    // means no bound on that side.
    m_from = QDateTime::fromString(options().Fields.value(kFieldFrom).toString(), kTimeFormat);
    m_to = QDateTime::fromString(options().Fields.value(kFieldTo).toString(), kTimeFormat);
    if (m_from.isValid() || m_to.isValid())
        log(QStringLiteral("本次时间段设为从 ") + options().Fields.value(kFieldFrom).toString() + QStringLiteral(" 到 ")
            + options().Fields.value(kFieldTo).toString());
    m_entries = 0;
    m_storedUrls.clear();
    // An option the run does not give takes the table's default.
    QVariantMap f = options().Fields;
    for (const SiteOption &o : std::as_const(m_table.options))
        if (!f.contains(o.name))
            f.insert(o.name, o.value);
    // Keyword text given by the run is kept. Otherwise the table's keyword file is used, if it
    // opens.
    if (!f.contains(kFieldKeywords) && !m_table.keywordsFile.isEmpty()) {
        QFile words(QDir(App::AppPath()).filePath(m_table.keywordsFile));
        if (words.open(QIODevice::ReadOnly))
            f.insert(kFieldKeywords, QString::fromUtf8(words.readAll()));
    }
    m_fields = f;
    m_valueIds.clear();
    // The value-id file maps map name -> page name -> "pid:vid". An unreadable or empty file only
    // logs and leaves the maps empty, so PropertyIds reports every name as missing.
    if (!m_table.valueIds.isEmpty()) {
        QFile ids(tablesFolder() + m_table.valueIds);
        const QJsonObject maps = ids.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(ids.readAll()).object() : QJsonObject();
        if (maps.isEmpty())
            log(QStringLiteral("读取属性值对照表失败：") + ids.fileName());
        for (auto m = maps.begin(); m != maps.end(); ++m) {
            const QJsonObject names = m.value().toObject();
            for (auto n = names.begin(); n != names.end(); ++n)
                m_valueIds[m.key()].insert(n.key(), n.value().toString());
        }
    }
    // An absent key gives byDefault; a present value that is not a non-negative integer gives
    // unreadable. For example, Delay "abc" gives 200, Threads "x" gives 5, and Threads "40" is
    // capped to 16. The start page is clamped to 1..10000.
    auto number = [&f](const QString &key, int byDefault, int unreadable) {
        if (!f.contains(key))
            return byDefault;
        bool ok = false;
        const int n = f.value(key).toString().trimmed().toInt(&ok);
        return ok && n >= 0 ? n : unreadable;
    };
    m_delay = number(kFieldDelay, m_table.delay, 200);
    m_startPage = qMax(1, qMin(10000, number(kFieldStartPage, 1, 1)));
    m_limit = number(kFieldLimit, 0, 0);
    m_threads = qMin(16, number(kFieldThreads, 0, 5));
    m_limitHit = false;
    m_noRepeat = f.value(kFieldNoRepeat).toString() == QLatin1String("1");
    m_storedBefore.reset();
    m_lookupFailed = false;
    m_savedNow.clear();
    m_keywords.clear();
    for (const QString &k : f.value(kFieldKeywords).toString().split(u'\n'))
        if (!k.trimmed().isEmpty())
            m_keywords << k.trimmed();
    m_postBackBase.clear();
    m_ahead.clear();
    if (const QString host = f.value(QStringLiteral("ProxyHost")).toString().trimmed(); !host.isEmpty()) {
        // The site's pages go through the run's own proxy; its pictures come
        // through the program's network settings like every other picture.
        const QString port = f.value(QStringLiteral("ProxyPort")).toString().trimmed();
        const QString asked = port.isEmpty() ? host : host + u':' + port;
        http().setProxy(asked.contains(QLatin1String("://")) ? asked : QStringLiteral("http://") + asked);
        log(QStringLiteral("通过代理 ") + asked + QStringLiteral(" 下载。"));
    }
    if (const QString problem = AddressProblem(options().URLStr); !problem.isEmpty()) {
        log(problem);
        AddFailed(problem);
        return;
    }
    log(QStringLiteral("正在创建本次下载数据记录..."));
    // A run that already has its shop keeps it. Otherwise a new shop is created, and a failure
    // there ends the run.
    if (!hasShop() && !NewJobShop(options().URLStr.trimmed()))
        return;
    if (resumePoint().resuming) {
        // What the shop holds is not fetched again.
        m_storedUrls += StoredInShop(QStringLiteral("ItemURL"));
    }
    log(QStringLiteral("程序开始下载..."));
    // Each failed entry holds an address, a title and a kind, separated by tabs. A list address is
    // walked again from page 1 without the journal, and is marked resolved only when that walk
    // neither failed nor stopped.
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
    // When resuming a run whose lists were finished, only the retries above are done.
    if (isStopped() || resumePoint().listDone)
        return;
    // The memo's lines as the seller numbers them, blank ones included.
    const QStringList memo = options().URLStr.split(u'\n');
    // n counts every memo line, blank ones included, so it matches the resume point's line.
    int n = 0;
    for (const QString &raw : memo) {
        if (isStopped() || m_limitHit)
            break;
        ++n;
        QString line = raw.trimmed();
        // A line of the category list: "title label = address".
        if (const qsizetype eq = line.lastIndexOf(QLatin1String(" = ")); eq >= 0)
            line = line.mid(eq + 3).trimmed();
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
            if (LimitReached())
                break;
            LineStarted(n);
            log(QStringLiteral("正在下载第%1个商品地址...").arg(n));
            DownloadItem(line, QString());
            continue;
        }
        // Resuming in the middle of a category continues from the recorded next page. An empty
        // next page means that category had already finished.
        if (at.resuming && n == at.line && at.pagesDone > 0) {
            if (!at.nextPage.isEmpty())
                ListCrawl(at.nextPage, at.pagesDone + 1, true);
            continue;
        }
        LineStarted(n);
        log(QStringLiteral("正在下载第%1个分类地址...").arg(n));
        // The category starts at the run's start page; for example, with start page 3 it reads
        // PageAddress(line, 3) and the walk counts from 3.
        ListCrawl(PageAddress(line, m_startPage, m_table), m_startPage, true);
    }
    if (isStopped())
        return;
    ListWalked();
    log(QStringLiteral("全部下载完成!"));
    log(QStringLiteral("执行完成,程序退出"));
}

void SiteThread::run()
{
    Download::TDownItemThr::run();
    // Only multi-site tables go further, and the export runs only when AutoCsv is "1", the run was
    // not stopped and a shop exists.
    if (!m_table.multiSite)
        return;
    log(QStringLiteral("下载线程退出."));
    if (m_fields.value(kFieldAutoCsv).toString() == QLatin1String("1") && !isStopped() && !shopIds().isEmpty())
        ExportRun();
}

void SiteThread::ExportRun()
{
    const QString folder = CsvFolder(m_fields.value(kFieldCsvFolder).toString());
    if (!QDir().mkpath(folder)) {
        log(QStringLiteral("创建CSV目录失败。导出CSV失败。请到主界面自行导出。"));
        setEnding(Ending::WithFailures);
        return;
    }
    // The stamp names both the CSV and the picture folder beside it, so each export gets its own
    // pair.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    const QString file = folder + stamp + QStringLiteral(".csv");
    Export::TExportCSV2015_thr exporter;
    exporter.setExportType(1);
    // Only the first shop of the run is exported.
    exporter.setShopID(shopIds().constFirst());
    exporter.setSavePath(file);
    exporter.setIMGPath(folder + stamp + u'/');
    exporter.setCSVType(0);
    exporter.setExportEncode(0);
    exporter.setOptions(Export::PackageOptions::allOn());
    // DirectConnection forwards the exporter's lines into this job's log as they arrive.
    connect(&exporter, &App::Job::logLine, this, [this](const QString &l) { log(l); }, Qt::DirectConnection);
    log(QStringLiteral("正在导出CSV文件，请稍候...(") + QDir::toNativeSeparators(file) + u')');
    exporter.start();
    // Stop reaches the export too.
    while (!exporter.wait(200))
        if (isStopped())
            exporter.stop();
    // Any outcome but Exported, a stopped export included, ends the run with failures.
    if (exporter.outcome() == Export::TExportCSV2015_thr::Outcome::Exported) {
        log(QStringLiteral("导出CSV文件完成。(") + QDir::toNativeSeparators(file) + u')');
    } else {
        log(QStringLiteral("导出CSV文件失败：") + exporter.errorText() + QStringLiteral(" (") + QDir::toNativeSeparators(file) + u')');
        setEnding(Ending::WithFailures);
    }
}

bool SiteThread::ListCrawl(const QString &first, int firstPage, bool journal)
{
    SiteListWalk walk(*this, journal);
    const Download::ListWalk::End end = walk.walk(first, firstPage);
    // True unless the walk failed or was stopped. The retry loop in crawl uses this to mark a list
    // address resolved.
    return end != Download::ListWalk::End::Failed && end != Download::ListWalk::End::Stopped;
}

bool SiteThread::ParseAndSave(const QString &url, QString *title, QString *message)
{
    Web::FetchResult r;
    // A page that was read ahead is used as it is; only a fresh read waits the delay first.
    if (const auto read = m_ahead.constFind(url); read != m_ahead.cend()) {
        r = *read;
    } else {
        sleepDelay();
        r = ReadPage(url);
    }
    if (!r.ok()) {
        if (isStopped())
            return false;
        *message = QStringLiteral("下载") + url + QStringLiteral(" 失败:") + r.error + FailedPageLog(url, r.text);
        return false;
    }
    std::function<QString(const QString &)> decode;
    // decode stays empty unless the table asks for table decoding.
    if (m_table.tableDecoding)
        decode = [this](const QString &t) { return TableDecode(t, m_sjis ? &*m_sjis : nullptr); };
    Item item = ParseItem(r.text, m_table, url, decode);
    if (m_fields.value(kFieldBigPicture).toString() == QLatin1String("1"))
        UseBigPictures(item, m_table);
    // A page with no title, no main picture and no gallery counts as a failure, with its page
    // logged, not as a skip.
    if (item.title.isEmpty() && item.mainPicture.isEmpty() && item.gallery.isEmpty()) {
        *message = QStringLiteral("下载") + url + QStringLiteral(" 失败:") + QStringLiteral("网页中没有找到商品资料")
            + FailedPageLog(url, r.text);
        return false;
    }
    // Skipped items are neither saved nor failures.
    if (Forbidden(item.title) || StoredBefore(url, item.code))
        return false;
    // Sold-out items are skipped only when their field is "1". Off-shelf items are skipped unless
    // their field is "1".
    if (item.soldOut && m_fields.value(kFieldNoSoldOut).toString() == QLatin1String("1")) {
        log(QStringLiteral("宝贝已经订完，跳过此商品..."));
        return false;
    }
    if (item.offShelf && m_fields.value(kFieldOffShelf).toString() != QLatin1String("1")) {
        log(QStringLiteral("宝贝已经下架，跳过此商品..."));
        return false;
    }
    const QString fileId = FileId(item.code, url);
    App::ItemRecord record;
    // itemId is the page's code, or else the file id, so an item without a code is still keyed by
    // its address.
    record.itemId = item.code.isEmpty() ? fileId : item.code;
    record.itemUrl = url;
    record.auctionType = QStringLiteral("b");
    record.category = 0;
    record.quantity = item.quantity;
    record.title = item.title;
    // The price choices apply in order and the last one wins: the discount price under the price
    // type field, then the piece price under PricePiece, then the chosen tier. For example, price
    // 100, discount 80 with price type "1", and tier 1 with tiers [90, 70] gives 70.
    record.price = item.discountPrice >= 0 && m_fields.value(kFieldPriceType).toString() == QLatin1String("1")
        ? item.discountPrice
        : item.price;
    record.shippingOption = 1;
    record.description = item.description;
    if (!item.specs.isEmpty() && m_fields.value(QStringLiteral("DescOnly")).toString() != QLatin1String("1"))
        record.description += item.specs;
    record.description += m_fields.value(kFieldDesc).toString();
    if (item.piecePrice >= 0 && m_fields.value(QStringLiteral("PricePiece")).toString() == QLatin1String("1"))
        record.price = item.piecePrice;
    // Tier index 0 never replaces the price. An index beyond the tiers, or a tier the page lacks
    // (-1), keeps the earlier choice.
    if (const int tier = m_fields.value(kFieldPriceTier).toInt(); tier > 0 && tier < item.tiers.size() && item.tiers[tier] >= 0)
        record.price = item.tiers[tier];
    if (!m_table.propertyRules.isEmpty()) {
        QStringList missing;
        record.properties = PropertyIds(item, m_valueIds, &missing);
        if (!missing.isEmpty())
            log(QStringLiteral("没有对应属性值的尺码或颜色：") + missing.join(QStringLiteral("、")));
    }
    // The page's postage instead of the fixed fees; none shown keeps them.
    if (item.postage >= 0 && m_fields.value(kFieldPostage).toString() == QLatin1String("1")) {
        record.postage = item.postage;
        if (item.postage == 0)
            record.shippingOption = 2;   // free shipping
    }
    record.pictUrl = item.mainPicture;
    QList<Picture> pictures;
    if (!item.mainPicture.isEmpty()) {
        const QString path = Download::safeJoin(dataPath(), {fileId + QStringLiteral(".jpg")});
        record.localPic = path;
        pictures.append({item.mainPicture, path});
    }
    // Gallery pictures are numbered from 1 after the main picture, e.g. ID_1.jpg. All of them are
    // saved, but only the first five names go into picList.
    for (int n = 1; n <= item.gallery.size(); ++n) {
        const QString name = fileId + u'_' + QString::number(n) + QStringLiteral(".jpg");
        pictures.append({item.gallery[n - 1], Download::safeJoin(dataPath(), {name})});
        if (n <= 5)
            record.picList += name + u';';
    }
    // With no main picture, the first gallery picture serves as the local picture.
    if (record.localPic.isEmpty() && !pictures.isEmpty())
        record.localPic = pictures.first().path;
    if (isStopped())
        return false;
    QString error;
    if (!SaveRecord(record, pictures, title, &error)) {
        *message = QStringLiteral("保存宝贝资料出错：") + error;
        return false;
    }
    // Both the address and the item id are remembered, so a later entry that matches either one is
    // skipped in this run.
    if (m_noRepeat) {
        m_savedNow.insert(url);
        m_savedNow.insert(record.itemId);
    }
    return true;
}

void SiteThread::sleepDelay()
{
    if (m_delay > 0)
        sleepMs(m_delay);
}

bool SiteThread::Forbidden(const QString &title)
{
    for (const QString &k : std::as_const(m_keywords))
        if (title.contains(k, Qt::CaseInsensitive)) {
            log(QStringLiteral("标题包含违禁字“") + k + QStringLiteral("”，跳过此商品..."));
            return true;
        }
    return false;
}

bool SiteThread::LimitReached()
{
    if (m_limitHit)
        return true;
    const int saved = counters().saved;
    // A limit below 1 means no limit. Once the limit is reached, m_limitHit stays set for the run,
    // so the message is logged only once.
    if (m_limit < 1 || saved < m_limit)
        return false;
    log(QStringLiteral("共下载了%1个商品，已经达到了设置的数量%2，程序退出.").arg(saved).arg(m_limit));
    m_limitHit = true;
    return true;
}

bool SiteThread::StoredBefore(const QString &url, const QString &code)
{
    if (!m_noRepeat)
        return false;
    // This run's saves are checked first. Only when they hold no match are rows stored before the
    // run checked, through a lookup built on first use.
    bool stored = m_savedNow.contains(url) || (!code.isEmpty() && m_savedNow.contains(code));
    if (!stored && !m_lookupFailed) {
        try {
            // The rows stored before the run, found through their indexes; the run's own are in m_savedNow.
            if (!m_storedBefore)
                m_storedBefore = std::make_unique<App::ItemIdLookup>(App::db());
            stored = (!url.isEmpty() && m_storedBefore->containsUrl(url))
                || (!code.isEmpty() && m_storedBefore->contains(code));
        } catch (const App::DbError &e) {
            // Said once; the run goes on without the filter rather than refusing everything.
            log(QStringLiteral("读取已下载的宝贝失败：") + e.message());
            m_lookupFailed = true;
            m_storedBefore.reset();
        }
    }
    if (!stored)
        return false;
    log(QStringLiteral("以前已经下载过此宝贝，此次跳过..."));
    return true;
}

std::optional<QString> SiteThread::PostBackPage(int k, const QString &address)
{
    // Reached only when browser() is non-null, as SiteListWalk checks before calling.
    Web::Browser &b = *fetch().browser();
    const QString base = address.section(u'#', 0, 0);
    const int page = address.contains(QLatin1String("#page=")) ? address.section(QStringLiteral("#page="), 1).toInt() : 1;
    auto failed = [&](const QString &why) -> std::optional<QString> {
        if (isStopped())
            return std::nullopt;
        log(QStringLiteral("读取第%1页地址失败：").arg(k) + why + QStringLiteral(" (") + address + u')');
        AddFailed(address, QStringLiteral("list"));
        return std::nullopt;
    };
    // The browser loads the base when it holds another address or when page 1 is asked for. Later
    // pages of the same base run the script on whatever document is loaded.
    if (m_postBackBase != base || page <= 1) {
        b.navigate(base);
        if (!b.waitForLoad(44000))
            return failed(QStringLiteral("浏览器打开网页超时"));
        m_postBackBase = base;
        if (page <= 1)
            return b.documentHtml();
    }
    const QString before = b.documentHtml();
    // "{n}" in the table's script becomes the page number; for example, "go({n})" for page 3 runs
    // "go(3)".
    QString script = m_table.postBack;
    b.runScript(script.replace(QLatin1String("{n}"), QString::number(page)));
    // The page changes in place: wait for a whole new document, 44 s at most.
    for (int waited = 0; waited < 44000 && !isStopped(); waited += 500) {
        const QString html = b.documentHtml();
        // A changed document that already holds its closing tag counts as loaded. A stop ends the
        // wait, and failed then returns without logging.
        if (html != before && html.contains(QLatin1String("</html>"), Qt::CaseInsensitive))
            return html;
        sleepMs(500);
    }
    return failed(QStringLiteral("浏览器翻页超时"));
}

} // namespace Custom
