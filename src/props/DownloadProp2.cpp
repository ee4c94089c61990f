/*
 * Downloads category properties from the publish pages, with m_target choosing between two sites.
 * run() logs in, then runs the shared category loop through WebRoute, which calls fetchTaobao or
 * fetchAlibaba for each category. After the loop it updates the shop's properties. The first path
 * reads a token, posts the publish form, stores its names and values, then fetches child
 * properties for each father option. The second path posts a fill form and walks its fields level
 * by level through aliFields. m_expanded, cleared at each run, lets each field id be expanded once
 * per run.
 */
#include "props/DownloadProp2.h"

#include "app/Database.h"
#include "props/ShopPropUpdate.h"
#include "props/WebPropertyTables.h"
#include "web/Accounts.h"
#include "web/Encoding.h"
#include "web/HttpClient.h"
#include "web/TextUtils.h"

namespace Props {

namespace {

// Replies can be whole error pages: the log gets their start.
QString shortened(const QString &reply)
{
    // The log gets at most 300 characters of the reply, passed through blankTokens and simplified,
    // plus "..." when cut.
    constexpr int kMax = 300;
    const QString t = blankTokens(reply).simplified();
    return t.size() > kMax ? t.left(kMax) + QStringLiteral("...") : t;
}

QString failureText(const Web::HttpResult &r)
{
    // Headers are passed through redactHeaders before they go into the saved page.
    return r.errorText + QStringLiteral("\r\n") + QString::fromUtf8(Web::redactHeaders(r.rawHeaders));
}

// Without a token from the sell page the form still goes out with this one.
const QString kPlaceholderToken = QStringLiteral("kvtokn");
const QString kLevelCallback = QStringLiteral("jsonp_levelinfo");
constexpr int kMaxLevels = 8;   // a level service that answers in circles ends here

} // namespace

class TDownloadProp_2::WebRoute final : public CategoryRoute
{
public:
    WebRoute(TDownloadProp_2 &job, Web::HttpClient &http, WebPropertyStore &store)
        : m_job(job), m_http(http), m_store(store)
    {
    }
    bool isDownloaded(qint64 cid) override { return m_store.isDownloaded(cid); }
    bool fetchAndStore(qint64 cid) override
    {
        // Database errors are caught here, so one bad category counts as failed instead of ending
        // the loop. markDownloaded runs only after success, so a failed category is tried again on
        // the next run.
        try {
            const bool ok = m_job.m_target == Alibaba ? m_job.fetchAlibaba(m_http, m_store, cid)
                                                      : m_job.fetchTaobao(m_http, m_store, cid);
            if (ok)
                m_store.markDownloaded(cid);
            return ok;
        } catch (const App::DbError &e) {
            m_job.log(QStringLiteral("读取页面失败：") + e.message());
            return false;
        }
    }

private:
    TDownloadProp_2 &m_job;
    Web::HttpClient &m_http;
    WebPropertyStore &m_store;
};

TDownloadProp_2::TDownloadProp_2(QObject *parent) : App::Job(parent) {}

TDownloadProp_2::~TDownloadProp_2() = default;

void TDownloadProp_2::pause(int ms)
{
    // Waits only when m_shortPauses is set; otherwise the 200–600 ms gaps between requests are
    // skipped.
    if (m_shortPauses)
        waitUnlessStopped(ms);
}

bool TDownloadProp_2::fetchTaobao(Web::HttpClient &http, WebPropertyStore &store, qint64 cid)
{
    using namespace PublishPage;
    const QString copy = QString::number(cid) + QStringLiteral(".htm");
    http.setReferer(QString());
    const Web::HttpResult sell = http.get(kSellPage);
    // The token comes from the hidden _tb_token_ input. A failed request or a missing input falls
    // back to the placeholder.
    QString token = sell.ok ? Web::TextBetween(Web::FromAnsi(sell.body), u"<input name='_tb_token_' type='hidden' value='", u"'")
                            : QString();
    if (token.isEmpty())
        token = kPlaceholderToken;
    pause(200);
    const QString body = QStringLiteral("_tb_token_=") + Web::FormEncode(token)
        + QStringLiteral("&_fma.pu._0.ca=") + QString::number(cid)
        + QStringLiteral("&event_submit_do_publish=anything&auction_type=b&_fma.pu._0.p=1");
    http.setReferer(kPublish + QStringLiteral("&auth_alert=true"));
    const Web::HttpResult r = http.postForm(kPublish, body.toUtf8());
    const QString page = r.ok ? Web::FromAnsi(r.body) : failureText(r);
    // The page is saved under "<cid>.htm" either way. For a failed request it holds the error text
    // and the headers.
    saveLogPage(copy, page);
    if (!r.ok) {
        log(QStringLiteral("读取页面失败：") + shortened(page));
        return false;
    }
    const TaobaoForm form = parseTaobaoPublishForm(page);
    if (!form.found) {
        // A login or error page in place of the form: nothing stored.
        log(QStringLiteral("读取页面失败：") + shortened(page));
        return false;
    }
    for (const WebProp &p : form.props)
        store.storeName(cid, p);
    for (const WebValue &v : form.values)
        store.storeValue(cid, v);
    // The form's names and values are already stored, so a stop here only cuts the child fetches
    // short.
    for (const FatherOption &f : form.fathers) {
        if (isStopped())
            break;
        taobaoChildren(http, store, cid, f);
    }
    return true;
}

void TDownloadProp_2::taobaoChildren(Web::HttpClient &http, WebPropertyStore &store, qint64 cid, const FatherOption &father)
{
    using namespace PublishPage;
    log(QStringLiteral("正在下载 ") + father.name + QStringLiteral(" 的二级属性..."));
    const QString url = kSubProperties + QStringLiteral("?catId=") + QString::number(cid) + QStringLiteral("&propertyId=")
        + QString::number(father.pid) + u':' + QString::number(father.vid);
    bool relogged = false;
    int retries = 0;
    while (!isStopped()) {
        const Web::HttpResult r = http.get(url);
        const QString reply = r.ok ? QString::fromUtf8(r.body) : QString();
        // A login is wanted when the reply mentions writeLoginInfo, or when the request failed
        // with a 302.
        const bool wantsLogin = (r.ok && reply.contains(QStringLiteral("writeLoginInfo")))
            || (!r.ok && (r.errorText == QLatin1String("HTTP/1.1 302 Found") || r.status == 302));
        if (r.ok && !wantsLogin) {
            const TaobaoChildren children = parseTaobaoChildren(reply, father.pid, father.vid);
            for (const WebProp &p : children.props)
                store.storeName(cid, p);
            for (const WebValue &v : children.values)
                store.storeValue(cid, v);
            return;
        }
        // One login retry per father option, then up to two plain retries, so at most four
        // requests in total. For example: a login reply, a login, a failure, a retry, a failure, a
        // retry, a failure, then give up.
        if (wantsLogin && !relogged) {
            relogged = true;
            passwordLogin(http, *m_policy, m_login);
            pause(500);
            continue;
        }
        if (retries < 2) {
            ++retries;
            pause(600);
            continue;
        }
        // Giving up is not reported to the caller; fetchTaobao still returns true.
        return;   // this option's children are skipped
    }
}

bool TDownloadProp_2::fetchAlibaba(Web::HttpClient &http, WebPropertyStore &store, qint64 cid)
{
    using namespace PublishPage;
    const QString copy = QString::number(cid) + QStringLiteral(".htm");
    http.setReferer(QString());
    const Web::HttpResult chooser = http.get(kAliChooser);
    // Unlike the other path, a missing _csrf_token is not replaced, so an empty token is posted.
    const QString token =
        chooser.ok ? Web::TextBetween(QString::fromUtf8(chooser.body), u"\"_csrf_token\":\"", u"\"") : QString();
    pause(200);
    const QString body = QStringLiteral("_csrf_token=") + Web::FormEncode(token) + QStringLiteral("&catId=")
        + QString::number(cid) + QStringLiteral("&operator=new&fromWhere=normal&dataType=normal");
    http.setReferer(kAliChooser);
    const Web::HttpResult r = http.postForm(kAliFillForm, body.toUtf8());
    const QString page = r.ok ? Web::FromAnsi(r.body) : failureText(r);
    saveLogPage(copy, page);
    if (!r.ok) {
        log(QStringLiteral("读取页面失败：") + shortened(page));
        return false;
    }
    const AliForm form = parseAlibabaForm(page);
    if (form.fields.isEmpty()) {
        log(QStringLiteral("读取页面失败：") + shortened(page));
        return false;
    }
    // The walk starts from the form's top fields with an empty path at depth 0.
    aliFields(http, store, cid, form.topcid, form.fields, QString(), 0);
    return true;
}

void TDownloadProp_2::aliFields(Web::HttpClient &http, WebPropertyStore &store, qint64 cid, qint64 topcid,
                                const QList<AliField> &fields, const QString &parentPath, int depth)
{
    using namespace PublishPage;
    for (const AliField &f : fields) {
        if (isStopped())
            return;
        // Names are stored for each field and category, even when the field was already expanded.
        // Its values and sub-levels, though, are stored only under the first category in the run
        // that reaches it.
        store.storeName(cid, WebProp{f.fid, f.name, 0, topcid});
        if (m_expanded.contains(f.fid))
            continue;
        m_expanded.insert(f.fid);
        for (const WebValue &v : f.values)
            store.storeValue(cid, v);
        // The recursion stops at kMaxLevels (8) levels deep.
        if (!f.hasChildren || depth >= kMaxLevels)
            continue;
        for (const WebValue &v : f.values) {
            if (isStopped())
                return;
            log(QStringLiteral("正在下载 ") + f.name + u':' + QString::number(v.vid) + QStringLiteral(" 的下级属性..."));
            // Path steps are fid%3Avid, joined by %3E. E.g. fid 20 vid 5 gives "20%3A5", and a
            // child fid 30 vid 7 extends it to "20%3A5%3E30%3A7".
            const QString step = QString::number(f.fid) + QStringLiteral("%3A") + QString::number(v.vid);
            const QString path = parentPath.isEmpty() ? step : parentPath + QStringLiteral("%3E") + step;
            const Web::HttpResult r = http.get(kAliLevelInfo + QStringLiteral("?callback=") + kLevelCallback
                                               + QStringLiteral("&catId=") + QString::number(cid)
                                               + QStringLiteral("&pathValues=") + path);
            if (!r.ok) {
                log(QStringLiteral("下载 ") + f.name + u':' + QString::number(v.vid) + QStringLiteral(" 的下级属性失败：")
                    + r.errorText);
                // A failed level request is logged and skipped; the other values and fields go on.
                continue;
            }
            aliFields(http, store, cid, topcid, parseAlibabaLevel(QString::fromUtf8(r.body), topcid), path, depth + 1);
        }
    }
}

void TDownloadProp_2::run()
{
    const bool ali = m_target == Alibaba;
    log(ali ? QStringLiteral("程序启动下载阿里巴巴产品属性...") : QStringLiteral("程序启动下载淘宝宝贝属性..."));
    log(QStringLiteral("......"));
    // Without an account service the job ends as NothingDone before any request.
    const auto accounts = Web::Accounts::process();
    if (!accounts) {
        log(QStringLiteral("程序没有可用的登录服务。"));
        setEnding(Ending::NothingDone);
        return;
    }
    m_policy = &accounts->policy();
    Web::HttpClient http;
    const auto stopFlag = this->stopFlag();
    // The job's stop flag is handed to the client, so a stop can abort a request in flight.
    http.setAbortFlag(stopFlag.get());
    http.setReadTimeout(60000);
    // The login page is read first only when no login address is set.
    if (Web::IsBlank(m_login.loginUrl))
        m_login.page = readLoginPage(http);
    const LoginOutcome login = loginForPublishPages(http, *m_policy, m_login, QStringLiteral("login_result_downpro"));
    if (!login.ok) {
        log(login.reply.left(300));
        log(ali ? QStringLiteral("程序启动失败，程序退出! 请重新偿试操作。如您的选择的账号有开启登录保护，请先关闭!"
                                 "(账号管理-安全设置-操作保护设置 下关闭登录保护)")
                : QStringLiteral("程序启动失败，程序退出!如您的选择的账号有开启登录保护，请先关闭!"
                                 "(账号管理-安全设置-操作保护设置 下关闭登录保护) "));
        setEnding(Ending::WithFailures);
        return;
    }
    m_loggedIn = true;
    log(ali ? QStringLiteral("程序启动成功,正在下载阿里巴巴产品属性...") : QStringLiteral("程序启动成功,正在下载淘宝宝贝属性..."));
    try {
        App::Database &db = App::db();
        WebPropertyStore store(db, m_target);
        WebRoute route(*this, http, store);
        LoopHooks hooks;
        hooks.log = [this](const QString &l) { log(l); };
        hooks.stopped = [this] { return isStopped(); };
        hooks.sleep = [this](int ms) { waitUnlessStopped(ms); };
        hooks.pauseMs = m_pauseMs;
        // Clearing m_expanded makes each run expand every field again.
        m_expanded.clear();
        m_result = runCategoryLoop(m_entries, m_downAll, route, hooks);
        // The shop update runs after the loop even when it stopped, using the same log and stop
        // hooks.
        const ShopUpdateResult updated = ali ? updateShopPropertiesAlibaba(db, m_shopId, {hooks.log, hooks.stopped})
                                             : updateShopPropertiesTaobaoWeb(db, m_shopId, {hooks.log, hooks.stopped});
        m_stopped = m_result.stopped || updated.stopped || isStopped();
    } catch (const App::DbError &e) {
        log(QStringLiteral("线程发生异常:") + e.message());
        setEnding(Ending::WithFailures);
        return;
    }
    // The password is dropped once the loop and the shop update have finished.
    m_login.password.clear();
    // A run with no failed category that was not stopped keeps the job's default ending.
    if (m_result.failed > 0 || m_stopped)
        setEnding(Ending::WithFailures);
}

} // namespace Props
