/*
 * Drives one web-engine page for the job: loading, reloading and reading HTML, cookies and script
 * results, each with a callback that BrowserProxy turns into a blocking answer. Load state lives
 * in m_loaded, m_failed and m_awaitStart: navigate and reload reset them, the load-started event
 * clears m_awaitStart, and only end events after that start reach onLoadFinished, which emits
 * loadCompleted and keeps the page's cookies by host kind. A mirror of the profile's cookie store,
 * kept through cookieAdded and cookieRemoved, supplies cookies that document.cookie cannot show. A
 * proxy problem recorded in m_net refuses every navigation.
 */
#include "web/engine/EngineBrowser.h"

#include "web/Browser.h"
#include "web/HttpClient.h"
#include "web/MarketPolicy.h"
#include "web/NetSettings.h"
#include "web/engine/EngineNet.h"

#include <QAuthenticator>
#include <QDateTime>
#include <QJsonDocument>
#include <QPointer>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QNetworkCookie>

namespace Web {

// New-window requests load in the same page, so pop-ups and target=_blank
// links stay in the one browser the user sees.
class EngineBrowser::Page final : public QWebEnginePage
{
public:
    // Uses the default profile, and the owner as parent, so the page is destroyed with its
    // EngineBrowser.
    Page(EngineBrowser *owner) : QWebEnginePage(QWebEngineProfile::defaultProfile(), owner), m_owner(owner) {}

protected:
    // Handing back this page makes the engine load the new window's address here.
    QWebEnginePage *createWindow(WebWindowType) override { return this; }
    // Returning false cancels the navigation.
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // A proxy the engine cannot follow: no page at all, rather than one
        // that goes around the proxy.
        if (!m_owner->m_net.problem.isEmpty())
            return false;
        // A trapped address is a one-time login: never written to a log.
        if (isMainFrame && !m_owner->m_trap.isEmpty() && url.toString().contains(m_owner->m_trap)) {
            // The page stays where it is; listeners of navigationTrapped receive the address.
            emit m_owner->navigationTrapped(url);
            return false;
        }
        if (m_owner->m_debug && isMainFrame)
            emit m_owner->logLine(QStringLiteral("navigate(%1):\n").arg(int(type)) + redactPasswordFields(url.toString()));
        return true;
    }
    // Console messages from page scripts are dropped.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

private:
    EngineBrowser *m_owner;
};

namespace {
// A leading dot is ignored; the host matches the domain itself or any subdomain, e.g. ".b.com"
// matches "b.com" and "x.b.com" but not "xb.com".
bool domainMatch(const QString &host, QString domain)
{
    if (domain.startsWith(QLatin1Char('.')))
        domain = domain.mid(1);
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}
} // namespace

EngineBrowser::EngineBrowser(QObject *parent)
    : QObject(parent), m_net(applyEngineProxy(netSettings())), m_page(new Page(this))
{
    // The engine trusts its own roots only; the program's CA file vouches for
    // a mirror's server, for exactly the host the page is on. Every other
    // certificate error stays refused.
    connect(m_page, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError &e) {
        // A copy, since accepting or rejecting needs a non-const error and the signal hands a
        // const reference.
        QWebEngineCertificateError error = e;
        if (error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid && error.isOverridable()
            && caFileVouchesFor(error.certificateChain(), error.url().host(QUrl::FullyEncoded), netSettings().caFile)) {
            error.acceptCertificate();
            return;
        }
        emit logLine(QStringLiteral("webbrowser exception msg(certificateError %1):").arg(int(error.type()))
                     + error.description() + QLatin1Char(' ') + error.url().toString());
        // Every error not accepted above is rejected explicitly, after a log line.
        error.rejectCertificate();
    });
    // The proxy's user name and password from the setting, once per load: a
    // proxy that refuses them is not asked again and again.
    connect(m_page, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl &, QAuthenticator *auth, const QString &proxyHost) {
                // Answered only for the configured proxy host and only when a user name is set;
                // the flag is reset at each load start, giving one try per load.
                if (!m_proxyAuthAnswered && !m_net.user.isEmpty() && proxyHost == m_net.proxy.hostName()) {
                    m_proxyAuthAnswered = true;
                    auth->setUser(m_net.user);
                    auth->setPassword(m_net.password);
                    return;
                }
                // A null authenticator cancels; one left as handed over would
                // send an empty name and be asked for again.
                *auth = QAuthenticator();
                emit logLine(QStringLiteral("webbrowser exception msg(proxyAuthenticationRequired):代理服务器")
                             + proxyHost + QStringLiteral("要求登录，代理设置里没有用户名和密码，或者不对"));
            });
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            // End events arriving before this start belong to the load that navigate or reload
            // left behind.
            m_awaitStart = false;
            m_proxyAuthAnswered = false;
            emit statusText(QStringLiteral("开始加载 ") + info.url().toString());
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
        case QWebEngineLoadingInfo::LoadFailedStatus:
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            // The end of a load we already left behind (navigate() stops it).
            if (!m_awaitStart)
                onLoadFinished(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus, info.errorString());
            break;
        }
    });
    connect(m_page, &QWebEnginePage::urlChanged, this, &EngineBrowser::urlChanged);
    // Only logged; nothing here changes the load state.
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this](auto, int code) {
        emit logLine(QStringLiteral("浏览器的网页进程意外退出(代码 %1)，请重新打开网页。").arg(code));
    });
    QWebEngineCookieStore *store = m_page->profile()->cookieStore();
    // The mirror is keyed by domain and name (not path): an added cookie replaces an earlier one
    // with the same pair.
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie &c) {
        const QString name = QString::fromUtf8(c.name());
        m_store.removeIf([&](const auto &e) { return e.first == c.domain() && e.second.first == name; });
        m_store.append({c.domain(), {name, QString::fromUtf8(c.value())}});
    });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie &c) {
        const QString name = QString::fromUtf8(c.name());
        m_store.removeIf([&](const auto &e) { return e.first == c.domain() && e.second.first == name; });
    });
}

EngineBrowser::~EngineBrowser() = default;

// A refusal looks like an immediately failed load, so waitForLoad ends at once and readHtml marks
// its text as failed.
bool EngineBrowser::refusedForProxy()
{
    if (m_net.problem.isEmpty())
        return false;
    emit logLine(m_net.problem);
    m_loaded = true;
    m_failed = true;
    emit loadCompleted(false);
    return true;
}

void EngineBrowser::navigate(const QUrl &url)
{
    if (refusedForProxy())
        return;
    m_loaded = false;
    m_failed = false;
    m_awaitStart = true;
    // m_awaitStart is set before load, since the old load's stop or failure event may still arrive
    // afterwards.
    m_page->load(url);
}

void EngineBrowser::stop()
{
    m_page->triggerAction(QWebEnginePage::Stop);
}

void EngineBrowser::reload()
{
    if (refusedForProxy())
        return;
    // m_failed keeps its value until the reload ends.
    m_loaded = false;
    m_awaitStart = true;
    m_page->triggerAction(QWebEnginePage::Reload);
}

QUrl EngineBrowser::url() const
{
    return m_page->url();
}

void EngineBrowser::onLoadFinished(bool ok, const QString &error)
{
    m_loaded = true;
    m_failed = !ok;
    const QUrl url = m_page->url();
    emit statusText((ok ? QStringLiteral("完成 ") : QStringLiteral("失败 ")) + url.toString());
    if (!ok)
        emit logLine(browserLoadFailureLine(error, url.toString()));
    // Emitted before the cookie read, so waiters resume without waiting for the cookie script.
    emit loadCompleted(ok);
    // While busy, cookies are not kept; debug mode still reads them for the log, and the callback
    // checks m_busy again because it may change before the script answers.
    if (m_busy && !m_debug)
        return;
    // The script answers later; the browser may be gone by then.
    QPointer<EngineBrowser> self(this);
    readCookie([self, url](const QString &cookie) {
        if (!self)
            return;
        if (self->m_debug)
            emit self->logLine(QStringLiteral("document complete:\n") + url.toString() + QStringLiteral("\ncookie:\n")
                               + redactCookieText(cookie));
        if (self->m_busy)
            return;
        // Every finished page's cookie goes to browser; item or list as well, by host kind per the
        // policy, item pages checked first.
        self->m_kept.browser = cookie;
        if (!self->m_policy)
            return;
        if (self->m_policy->isItemPageHost(url.host()))
            self->m_kept.item = cookie;
        else if (self->m_policy->isMarketHost(url.host()))
            self->m_kept.list = cookie;
    });
}

void EngineBrowser::readHtml(std::function<void(const QString &)> done)
{
    // Captured now, so the marker reflects the load state when the HTML was asked for.
    const bool failed = m_failed;
    m_page->toHtml([done, failed](const QString &html) {
        // A failed load's text carries kBrowserErrorMarker in front, so parsers can tell an error
        // page.
        done(failed ? QLatin1String(kBrowserErrorMarker) + html : html);
    });
}

QString browserLoadFailureLine(const QString &engineError, const QString &url)
{
    // The engine's codes, by the part that names the cause.
    static const struct {
        const char *code;
        const char16_t *why;
    } causes[] = {
        {"NAME_NOT_RESOLVED", u"找不到该网站(域名无法解析)，请检查网址和网络"},
        {"NAME_RESOLUTION_FAILED", u"找不到该网站(域名无法解析)，请检查网址和网络"},
        {"INTERNET_DISCONNECTED", u"电脑没有连接到网络"},
        {"CONNECTION_REFUSED", u"网站拒绝了连接"},
        {"CONNECTION_RESET", u"连接被网站中断"},
        {"CONNECTION_CLOSED", u"连接被网站中断"},
        {"EMPTY_RESPONSE", u"网站没有返回任何内容"},
        {"TIMED_OUT", u"网站长时间没有回应"},
        {"PROXY", u"代理服务器连接失败，请检查代理设置"},
        {"CERT_", u"网站的安全证书有问题，无法建立安全连接(HTTPS)"},
        {"SSL", u"无法与网站建立安全连接(HTTPS)"},
        {"TOO_MANY_REDIRECTS", u"网页跳转次数过多"},
        {"UNSAFE_PORT", u"浏览器不允许访问该网址的端口"},
        {"ABORTED", u"已停止"},
    };
    // Case-insensitive substring, first entry in table order wins; e.g. text holding
    // "ERR_CERT_DATE_INVALID" matches nothing before "CERT_". Without a match the generic text
    // stays.
    QString why = QStringLiteral("网络错误");
    for (const auto &c : causes) {
        if (engineError.contains(QLatin1String(c.code), Qt::CaseInsensitive)) {
            why = QString::fromUtf16(c.why);
            break;
        }
    }
    return QStringLiteral("浏览器打开网页失败：") + why + QStringLiteral("。(") + url + u')';
}

QString EngineBrowser::storedCookiesFor(const QUrl &url) const
{
    QStringList pairs;
    // Host and domain are both lowered, so matching ignores case.
    const QString host = url.host().toLower();
    for (const auto &e : m_store)
        if (domainMatch(host, e.first.toLower()))
            pairs << e.second.first + QLatin1Char('=') + e.second.second;
    // The same "name=value; " form as document.cookie, so readCookie can merge the two.
    return pairs.join(QStringLiteral("; "));
}

void EngineBrowser::runScript(const QString &script, std::function<void(std::optional<QString>)> done)
{
    m_page->runJavaScript(script, [done](const QVariant &v) {
        // undefined and null give nullopt, strings pass as they are; other values become compact
        // JSON by wrapping them in a one-element list and cutting the brackets, e.g. 42 → "[42]" →
        // "42".
        if (!v.isValid() || v.isNull())
            done(std::nullopt);
        else if (v.typeId() == QMetaType::QString)
            done(v.toString());
        else
            done(QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{v}).toJson(QJsonDocument::Compact).chopped(1).mid(1)));
    });
}

void EngineBrowser::readCookie(std::function<void(const QString &)> done)
{
    QPointer<EngineBrowser> self(this);
    const QUrl url = m_page->url();
    m_page->runJavaScript(QStringLiteral("document.cookie"), [self, url, done](const QVariant &v) {
        // A result that is not text converts to an empty cookie.
        QString cookie = v.toString();
        // With the browser gone only document.cookie is answered.
        if (self) {
            // The stored cookies include the HttpOnly ones a script cannot see.
            QStringList have;
            for (const QString &p : cookie.split(QLatin1Char(';'), Qt::SkipEmptyParts))
                have << p.trimmed().section(QLatin1Char('='), 0, 0);
            // Stored pairs whose name is not yet present are appended, e.g. document.cookie "a=1"
            // plus stored "a=1; s=2" gives "a=1; s=2".
            for (const QString &p : self->storedCookiesFor(url).split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
                if (!have.contains(p.section(QLatin1Char('='), 0, 0))) {
                    cookie += (cookie.isEmpty() ? QString() : QStringLiteral("; ")) + p;
                    have << p.section(QLatin1Char('='), 0, 0);
                }
            }
        }
        done(cookie);
    });
}

} // namespace Web
