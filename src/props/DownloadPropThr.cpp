/*
 * Downloads the property sets of the checked items' categories into the category property tables,
 * then rewrites the shop's item property columns. run() builds the fetch chain and an HTTP client
 * tied to the job's stop flag, then hands Route2013 to runCategoryLoop. For each category, the
 * route reads a saved copy or asks the service or the tool, and storeSet writes the names and then
 * the values. Every request goes through get(), which is bounded by the deadline that
 * startCategoryClock arms. m_exCount and m_exKind carry store progress to progressText, and
 * closingLine sums up the run.
 */
#include "props/DownloadPropThr.h"

#include "app/AppPath.h"
#include "app/Database.h"
#include "props/PropSetReply.h"
#include "props/PropertyTables.h"
#include "props/ShopPropUpdate.h"
#include "web/Accounts.h"
#include "web/Encoding.h"
#include "web/HttpClient.h"
#include "web/PageFetch.h"
#include "web/TextUtils.h"

#include <QFile>
#include <QUrl>

namespace Props {

namespace {

// Replies can be whole error pages: the log gets their start.
QString shortened(const QString &reply)
{
    // The reply is collapsed to single spaces first. A 500-character reply becomes its first 300
    // characters plus "...".
    constexpr int kMax = 300;
    const QString t = reply.simplified();
    return t.size() > kMax ? t.left(kMax) + QStringLiteral("...") : t;
}

// A copy that cannot be opened yields an empty text, which the route still passes to storeSet as
// an answered reply.
QString readCopy(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// The category property set route of the loop: saved copy or network, then store.
class TDownloadPropThr_2013::Route2013 final : public CategoryRoute
{
public:
    Route2013(TDownloadPropThr_2013 &job, Web::HttpClient &http, PropertyStore &store)
        : m_job(job), m_http(http), m_store(store)
    {
    }

    bool isDownloaded(qint64 cid) override { return m_store.isDownloaded(cid); }

    bool fetchAndStore(qint64 cid) override
    {
        const bool service = m_job.m_downType == Service;
        const QString failLead = service ? QStringLiteral("获取属性列表失败：") : QStringLiteral("读取页面失败：");
        const QString copy = savedCopyPath(cid);
        // The tool route always uses an existing copy. The service route uses one only when not
        // downloading all, so a forced download asks the service again.
        const bool fromCopy = QFile::exists(copy) && (!service || !m_job.m_downAll);
        Reply reply;
        if (fromCopy) {
            reply = {true, readCopy(copy)};
        } else {
            // With the service route and no service address, the missing address was already
            // logged once by run(), so no per-category line is written.
            if (!service || !m_job.m_settings.url.isEmpty())   // no service: said once at the start
                m_job.log(QStringLiteral("正在获取类目 %1 的属性，最多等待 %2 秒...").arg(cid).arg(m_job.categorySeconds()));
            // The clock starts before the first request, so the repeats and the backup address
            // share one category budget.
            m_job.startCategoryClock();
            reply = service ? m_job.fetchFromService(m_http, cid, false) : m_job.fetchFromTool(m_http, cid);
        }
        if (!reply.ok) {
            m_job.log(failLead + shortened(reply.text));
            return false;
        }
        try {
            // storeSet fails only when the reply does not parse as a set. A database error is
            // caught here, so only this category counts as failed and the loop goes on.
            if (!m_job.storeSet(m_store, cid, reply.text)) {
                // An error page in place of the set: the stored rows stay as they are.
                m_job.log(failLead + shortened(reply.text));
                return false;
            }
        } catch (const App::DbError &e) {
            m_job.log(failLead + e.message());
            return false;
        }
        // A copy is saved only for network replies that were stored and only when the switch file
        // exists. A failed write is just logged, and the category still counts as fetched.
        if (!fromCopy && App::hasSwitchFile(QStringLiteral("saveprop.txt"))) {
            QFile f(copy);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(reply.text.toUtf8()) < 0)
                m_job.log(QStringLiteral("保存属性文件失败：") + copy);
        }
        return true;
    }

private:
    TDownloadPropThr_2013 &m_job;
    Web::HttpClient &m_http;
    PropertyStore &m_store;
};

TDownloadPropThr_2013::TDownloadPropThr_2013(QObject *parent) : App::Job(parent) {}

TDownloadPropThr_2013::~TDownloadPropThr_2013() = default;

QString TDownloadPropThr_2013::progressText() const
{
    // The counters are atomics because the dialog's timer reads them while run() stores.
    const int n = m_exCount.load();
    if (n < 1000)
        return {};
    return (m_exKind.load() == 0 ? QStringLiteral("已下载%1个属性名称,仍在继续中...")
                                 : QStringLiteral("已下载%1个属性值,仍在继续中..."))
        .arg(n);
}

void TDownloadPropThr_2013::pause(int ms)
{
    m_fetch->sleep(ms);
}

void TDownloadPropThr_2013::startCategoryClock()
{
    m_categoryDeadline.setRemainingTime(m_settings.readTimeoutMs);
}

int TDownloadPropThr_2013::categorySeconds() const
{
    // Rounds up to whole seconds: 1500 ms gives 2 and 30000 gives 30.
    return (m_settings.readTimeoutMs + 999) / 1000;
}

Web::HttpResult TDownloadPropThr_2013::get(Web::HttpClient &http, const QString &url, int attempts)
{
    Web::HttpResult r;
    Web::Attempts one;
    for (int i = 0; i < attempts && !isStopped(); ++i) {
        const qint64 left = m_categoryDeadline.remainingTime();
        // remainingTime() is 0 once the deadline has passed and -1 while it is Forever, which is
        // the case before any clock is started.
        if (left == 0) {
            r = {};
            r.kind = Web::ErrorKind::Timeout;
            r.errorText = QStringLiteral("等待 %1 秒仍没有回应，跳过这个类目。").arg(categorySeconds());
            return r;
        }
        // The read timeout never outlasts the category: 30000 ms configured with 12000 left gives
        // 12000.
        http.setReadTimeout(left < 0 ? m_settings.readTimeoutMs : int(qMin<qint64>(left, m_settings.readTimeoutMs)));
        r = m_fetch->request(http, url, one);
        if (r.ok)
            break;
    }
    return r;
}

QString TDownloadPropThr_2013::closingLine() const
{
    if (m_stopped)
        return QStringLiteral("下载属性已停止。");
    // Order matters: a stop outranks failures, and the route-specific advice appears only when no
    // category was fetched at all.
    const int failed = m_result.failed;
    if (failed == 0)
        return QStringLiteral("下载属性完成!");
    if (m_result.fetched > 0)
        return QStringLiteral("下载属性完成，但有 %1 个类目下载失败。").arg(failed);
    const QString advice = m_downType == Service
        ? QStringLiteral("请检查网络和 qzurl.ini 中的属性文件服务地址后重试，或改用“2.登录下载”。")
        : QStringLiteral("请确认已登录、网络正常后重试，或改用“1.直接下载”。");
    return QStringLiteral("下载属性失败：%1 个类目全部没有下载成功。").arg(failed) + advice;
}

void TDownloadPropThr_2013::run()
{
    try {
        log(QStringLiteral("正在创建组件..."));
        // The process's accounts are held for the whole run so that their policy stays valid for
        // m_fetch and loginOnce.
        m_accounts = Web::Accounts::process();
        if (!m_accounts) {
            m_crashed = true;
            log(QStringLiteral("下载属性失败：程序没有可用的登录服务。"));
            return;
        }
        m_fetch = std::make_unique<Web::PageFetch>(m_accounts->policy());
        m_fetch->setStopRequested([this] { return isStopped(); });
        m_fetch->state().LogPath = App::ensureAppDir(QStringLiteral("Log"));
        // Both are reset so that each run tries the login once and reads a fresh token.
        m_token.clear();
        m_loggedIn = false;
        Web::HttpClient http;
        http.setReadTimeout(m_settings.readTimeoutMs);
        // The flag is held in a local so the raw pointer given to the client stays valid for every
        // request of the run.
        const auto stopFlag = this->stopFlag();
        http.setAbortFlag(stopFlag.get());   // "停止" ends a request in flight
        App::Database &db = App::db();
        PropertyStore store(db);
        log(m_downType == Service ? QStringLiteral("正在开始下载宝贝属性...") : QStringLiteral("正在开始下载属性..."));
        if (m_downType == Service && m_settings.url.isEmpty())
            log(QStringLiteral("没有设置属性文件服务地址，不能直接下载属性。请在 qzurl.ini 的 [SERVERURL] 中设置 "
                               "SOFT_URL_PROPACTIVEX，或改用“2.登录下载”。"));

        Route2013 route(*this, http, store);
        LoopHooks hooks;
        hooks.log = [this](const QString &l) { log(l); };
        hooks.stopped = [this] { return isStopped(); };
        hooks.sleep = [this](int ms) { pause(ms); };
        hooks.pauseMs = m_pauseMs;
        m_result = runCategoryLoop(m_entries, m_downAll, route, hooks);

        log(QStringLiteral("正在开始更新宝贝属性..."));
        // The shop update runs even after a stopped or failed loop, so items pick up whatever the
        // tables hold.
        const ShopUpdateResult updated =
            updateShopProperties(db, m_shopId, {m_autoFill}, {hooks.log, hooks.stopped});
        // A stop seen by the loop, by the update or afterwards all report the run as stopped.
        m_stopped = m_result.stopped || updated.stopped || isStopped();
        log(closingLine());
    } catch (const App::DbError &e) {
        // m_crashed is what failedOutright() reports.
        m_crashed = true;
        log(QStringLiteral("线程发生异常:") + e.message());
    } catch (const std::exception &e) {
        m_crashed = true;
        log(QStringLiteral("线程发生异常:") + QString::fromUtf8(e.what()));
    }
}

// Returns false only for an unparsable reply. A store cut short by a stop still returns true.
bool TDownloadPropThr_2013::storeSet(PropertyStore &store, qint64 cid, const QString &text)
{
    const PropSet set = parsePropSet(text.toUtf8(), cid);
    if (!set.ok)
        return false;
    qint64 total = set.names.size();
    // total is captured by reference, so the second phase reports against the value count. For
    // example, 40 names and 300 values emit 1..40 of 40, then 1..300 of 300.
    auto counted = [this, &total] {
        emit progress(m_exCount.fetch_add(1) + 1, total);
        // Returning false tells the store to stop at the next record.
        return !isStopped();
    };
    m_exKind = 0;
    m_exCount = 0;
    bool complete = store.replaceNames(cid, set.names, counted);
    if (!complete) {
        log(QStringLiteral("线程被终止.本类目属性未下载完,下次下载时请勾上“强制下载”.."));
    } else {
        m_exKind = 1;
        m_exCount = 0;
        total = set.values.size();
        // Values are written only after every name was stored.
        complete = store.replaceValues(cid, set.values, counted);
        if (!complete)
            log(QStringLiteral("线程被终止.本类目属性未下载完,下次下载时请勾上\"强制下载\".."));
    }
    // Resetting the count keeps progressText empty between categories.
    m_exCount = 0;
    // Even a stopped category counts as downloaded: only a forced download completes it.
    store.markDownloaded(cid);
    return true;
}

TDownloadPropThr_2013::Reply TDownloadPropThr_2013::fetchFromService(Web::HttpClient &http, qint64 cid, bool once)
{
    if (m_settings.url.isEmpty())   // said once at the start of the run
        return {false, QStringLiteral("没有设置属性文件服务地址。")};
    http.setReferer(ServiceSettings::refererFor(m_settings.url));
    auto ask = [&](const QString &script, int attempts) { return get(http, m_settings.requestUrl(script, cid), attempts); };
    // One request, repeated once after an error (a repeat that answers is used).
    Web::HttpResult r = ask(m_settings.url, once ? 1 : 2);
    if (!r.ok && !once) {
        // The backup address is tried only if one is set and the category still has time.
        if (!m_settings.backupUrl.isEmpty() && !isStopped() && !m_categoryDeadline.hasExpired()) {
            log(QStringLiteral("开始使用备用链接下载..."));
            http.setReferer(ServiceSettings::refererFor(m_settings.backupUrl));
            for (int attempt = 0; attempt < 2 && !isStopped(); ++attempt) {
                r = ask(m_settings.backupUrl, 1);
                // An answered request whose body is a service failure keeps r.ok true. The final
                // check on the text below marks it not ok.
                if (r.ok && !isServiceFailure(Web::FromAnsi(r.body)))
                    break;
            }
        }
    }
    if (!r.ok)
        return {false, r.errorText};
    const QString text = Web::FromAnsi(r.body);
    return {!isServiceFailure(text), text};
}

bool TDownloadPropThr_2013::loginOnce(Web::HttpClient &http)
{
    // A blank login address returns false without any request.
    if (Web::IsBlank(m_loginUrl))
        return false;
    // This is a separate fetch chain with a silent log, so only this job's own success or failure
    // line is shown.
    Web::PageFetch fetch(m_accounts->policy());
    fetch.state().LogPath = App::ensureAppDir(QStringLiteral("Log"));
    fetch.setStopRequested([this] { return isStopped(); });
    fetch.setLog([](const QString &) {});   // this job words the outcome itself
    return fetch.LoginAtStart(http, m_loginUrl);
}

TDownloadPropThr_2013::Reply TDownloadPropThr_2013::fetchFromTool(Web::HttpClient &http, qint64 cid)
{
    using namespace OpenPlatform;
    if (!m_loggedIn) {
        // The flag is set before the attempt, so a failed login is not repeated for later
        // categories.
        m_loggedIn = true;
        log(loginOnce(http) ? QStringLiteral("登录成功.程序准备下载属性...")
                            : QStringLiteral("登录失败...2016.03.30 起，登录失败可能导致下载属性失败。"));
        startCategoryClock();   // the login's time is not the category's
    }
    http.setUserAgent(kUserAgent);
    // The token is read once per run: first from the hidden input, then from a query parameter. If
    // both miss, the request goes out with an empty token.
    if (m_token.isEmpty()) {
        http.setReferer(kPublishPage);
        const Web::HttpResult page = get(http, kToolPage, 1);
        if (!page.ok) {
            log(QStringLiteral("获取token失败:") + page.errorText);
        } else {
            const QString html = QString::fromUtf8(page.body);
            m_token = Web::TextBetween(html, u"<input name='_tb_token_' type='hidden' value='", u"'");
            if (m_token.isEmpty())
                m_token = Web::TextBetween(html, u"_tb_token_=", u"&");
        }
    }

    const QString url = kPropsAjax + QStringLiteral("?_tb_token_=") + QString::fromLatin1(QUrl::toPercentEncoding(m_token))
        + QStringLiteral("&cid=") + QString::number(cid) + QStringLiteral("&act=props&restBool=false");
    QString reply;
    bool anyFailed = false;
    int attempts = 0;
    int limitWaits = 0;
    // Up to three failed attempts are allowed, counting both transport errors and white-list
    // refusals.
    while (attempts < 3 && !isStopped()) {
        http.setReferer(kToolPage);
        const Web::HttpResult r = get(http, url, 1);
        if (!r.ok) {
            reply = r.errorText + QStringLiteral("\r\n") + QString::fromUtf8(Web::redactHeaders(r.rawHeaders));
            anyFailed = true;
            ++attempts;
            continue;
        }
        reply = QString::fromUtf8(r.body);
        if (reply.contains(QLatin1String("only allowed to call from its ip white list"))) {
            anyFailed = true;
            ++attempts;
            continue;
        }
        // The tool's rate limit: wait and start counting again, but not for ever.
        if (reply.contains(QLatin1String("\"msg\":\"App Call Limited\"")) && ++limitWaits <= 20) {
            log(QStringLiteral("下载属性需要延迟，请等待一小会: ")
                + Web::TextBetween(reply, u"\"error_response\":{\"", u"}"));
            const qint64 left = m_categoryDeadline.remainingTime();
            // The wait is 5 seconds, or less when the category's deadline is nearer. An expired
            // deadline makes the next get() return a timeout.
            pause(left < 0 ? 5000 : int(qMin<qint64>(5000, left)));
            attempts = 0;
            continue;
        }
        break;
    }
    // Any failed attempt, even one followed by an answer, sends the category to the service
    // fallback below.
    if (!anyFailed && !isStopped())
        return {true, reply};
    if (isStopped())
        return {false, reply};
    // The tool refused: the property-file service is asked once; a set from it is used.
    const Reply fallback = fetchFromService(http, cid, true);
    // The fallback counts only if its text also parses as a set. Otherwise the service's text
    // becomes the failure message.
    if (fallback.ok && parsePropSet(fallback.text.toUtf8(), cid).ok)
        return fallback;
    return {false, fallback.text};
}

} // namespace Props
