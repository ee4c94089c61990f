#include "web/PageFetch.h"

#include "app/AppPath.h"
#include "web/Browser.h"
#include "web/BrowserHandOver.h"
#include "web/HttpClient.h"
#include "web/MarketHosts.h"
#include "web/RequestProfiles.h"
#include "web/TextFile.h"
#include "web/TextUtils.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QStringMatcher>
#include <QThread>
#include <QUrl>
#include <initializer_list>
#include <vector>

namespace Web {

namespace {

const QString kCookiePrefix = QStringLiteral("Cookie: hng=CN%7Czh-cn%7CCNY; ");

// Marker lists are searched on every page of a crawl: Boyer-Moore matchers
// built once beat a plain scan on HTML, where '<' is everywhere.
class MarkerSet
{
public:
    MarkerSet(std::initializer_list<QStringView> markers)
    {
        for (QStringView m : markers)
            m_matchers.emplace_back(m.toString(), Qt::CaseSensitive);
    }
    bool foundIn(const QString &text) const
    {
        for (const QStringMatcher &m : m_matchers)
            if (m.indexIn(text) >= 0)
                return true;
        return false;
    }

private:
    std::vector<QStringMatcher> m_matchers;
};

QString firstNonBlank(std::initializer_list<const QString *> values)
{
    for (const QString *v : values)
        if (!IsBlank(*v))
            return *v;
    // The fallback cookie the program could carry: none, so no stale session
    // of somebody else is ever sent.
    return {};
}

QString diagnostic(const QString &url, const QString &error, const QByteArray &headers)
{
    return url + QStringLiteral("\n\n") + error + QStringLiteral("\n\n") + QString::fromLatin1(redactHeaders(headers));
}

} // namespace

bool IsRestrictedPage(const QString &page, bool allFailed)
{
    static const MarkerSet login{u"<div id=\"J_Login\" class=\"login\">", u">亲，访问受限了</", u"亲，慢慢来，请先坐下来喝口水",
                                 u"登录名："};
    static const MarkerSet check{u"为保障安全，请确认密码", u"请提交验证码后继续", u"使用其他账户登录",
                                 u"发现您的网络环境有异常，为保证正常使用，请验证", u"<title>SecurityMatrix</title>",
                                 u"<iframe id=\"J_loginIframe\"", u"<DIV class=login id=J_Login>",
                                 u"<script>window.location.href=", Market::kSecurityCheckEncoded};
    static const MarkerSet robot{u"亲，这是个机器人猖狂的时代，请输入验证码证明咱是正常人", u" id=checkcodeImg "};
    static const MarkerSet securityPage{Market::kSecurityCheck};
    static const MarkerSet submit{u" class=\"submit\" "};
    if (page.size() < 10000)
        return true;
    if (login.foundIn(page))
        return true;
    if (page.size() < 2000 && page.contains(QLatin1String("Socket Error")))
        return true;
    if (allFailed)
        return true;
    if (check.foundIn(page))
        return true;
    if (securityPage.foundIn(page) && submit.foundIn(page))
        return true;
    return robot.foundIn(page);
}

bool IsRestrictedItemPage(const QString &page)
{
    static const MarkerSet markers{u"<title>亲，访问受限了</title>", u"<script>window.location.href='", u"with SSL",
                                   u"IOHandler value is not valid", Market::kCheckCode};
    return markers.foundIn(page);
}

bool HasBrowserRestriction(const QString &html)
{
    // The engine writes tags as it likes (IE wrote them in capitals), so the
    // browser's page is matched without regard to ASCII case.
    static const QStringView markers[] = {
        u"<div id=\"J_Login\" class=\"login\">", u">亲，访问受限了</", u"亲，慢慢来，请先坐下来喝口水", u"登录名：",
        u"为保障安全，请确认密码", u"请提交验证码后继续", u"使用其他账户登录", u"<iframe id=\"J_loginIframe\"",
        u"<DIV class=login id=J_Login>", u"<script>window.location.href=",
        u"<p>亲，这是个机器人猖狂的时代，请输入验证码证明咱是正常人！</p>", u" id=checkcodeImg "};
    for (QStringView m : markers)
        if (ContainsText(html, m))
            return true;
    if (ContainsText(html, Market::kSecurityCheckEncoded))
        return true;
    return ContainsText(html, Market::kSecurityCheck) && ContainsText(html, u" class=\"submit\" ");
}

bool IsBrowserErrorPage(const QString &html)
{
    return ContainsText(html, u"<TITLE>Internet Explorer 无法显示该网页</TITLE>")
        || ContainsText(html, u"src=\"res://ieframe.dll\"") || ContainsText(html, u"<TITLE>导航已取消</TITLE>")
        || html.contains(QLatin1String(kBrowserErrorMarker));
}

QString ReadEncodeName()
{
    // One "key=value" per line (an INI section header may precede it).
    const QString text = ReadTextFile(App::findAppFile(QStringLiteral("encode.txt")));
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = Trim(raw);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && Trim(line.left(eq)).compare(QLatin1String("taobao"), Qt::CaseInsensitive) == 0)
            return AsciiLower(Trim(line.mid(eq + 1)));
    }
    return {};
}

QString ReadLoginAddress()
{
    for (const QString &line : ReadTextFile(App::findAppFile(QStringLiteral("login.txt"))).split(QLatin1Char('\n')))
        if (!IsBlank(line))
            return Trim(line);
    return {};
}

PageFetch::PageFetch() = default;

void PageFetch::log(const QString &text) const
{
    if (m_log)
        m_log(text);
}

void PageFetch::sleep(int ms) const
{
    if (m_sleep) {
        m_sleep(ms);
        return;
    }
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !stopRequested())
        QThread::msleep(quint32(qMin<qint64>(20, ms - t.elapsed())));
}

void PageFetch::politeWait(const QString &url)
{
    if (m_hostIntervalMs <= 0)
        return;
    const QString host = QUrl(url).host().toLower();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const auto it = m_lastRequest.constFind(host);
    if (it != m_lastRequest.constEnd() && now - *it < m_hostIntervalMs)
        sleep(int(m_hostIntervalMs - (now - *it)));
    m_lastRequest.insert(host, QDateTime::currentMSecsSinceEpoch());
}

QString PageFetch::itemCookieLine() const
{
    return kCookiePrefix + firstNonBlank({&m_state.ItemCookie, &m_state.WebBrowserCookie, &m_state.TBCookie});
}

QString PageFetch::listCookieLine() const
{
    return kCookiePrefix + firstNonBlank({&m_state.CatCookie, &m_state.WebBrowserCookie, &m_state.TBCookie});
}

QString PageFetch::cookieLineFor(const QString &url) const
{
    return url.contains(QLatin1String("item.")) || url.contains(QLatin1String("detail.")) ? itemCookieLine() : listCookieLine();
}

bool PageFetch::decodesAsUtf8(const QString &url) const
{
    const QString e = m_state.EncodeName;
    return e == QLatin1String("utf-8") || e == QLatin1String("utf8") || url.contains(Market::kSearchRoot)
        || url.contains(Market::kShopSearchRoot);
}

QString PageFetch::decodePage(const QByteArray &body, const QString &url) const
{
    if (decodesAsUtf8(url))
        return QString::fromUtf8(body);
    QStringDecoder gbk("GBK");
    if (!gbk.isValid())
        return QString::fromLocal8Bit(body);
    return gbk.decode(body);
}

FetchResult PageFetch::GetPage(HttpClient &http, const QString &url, int attempts)
{
    FetchResult r;
    http.setProfile(Profiles::getPage(url, cookieLineFor(url)));
    bool anyOk = false;
    for (int i = 0; i < attempts && !stopRequested(); ++i) {
        politeWait(url);
        const HttpResult h = http.get(url);
        if (h.ok) {
            r.text = decodePage(h.body, url);
            r.error.clear();
            anyOk = true;
            break;
        }
        r.error = h.errorText;
        r.text = diagnostic(url, h.errorText, h.rawHeaders);
        if (i + 1 < attempts)
            sleep(500);
    }
    if (!anyOk && !m_state.IERetryWhenException)
        return r;
    r.code = anyOk ? 0 : 1;
    if (!IsRestrictedPage(r.text, !anyOk))
        return r;

    FetchResult b = FetchByBrowser(url);
    if (IsBrowserErrorPage(b.text) && !stopRequested()) {
        sleep(800);
        b = FetchByBrowser(url);
    }
    if (b.text.size() < 5000) {
        const QString target = Trim(TextBetween(b.text, u"smReturn:\"", u"\""));
        if (!target.isEmpty() && !stopRequested()) {
            sleep(600);
            b = FetchByBrowser(target);
        }
    }
    if (!b.ok() && b.error.isEmpty())
        b.error = r.error.isEmpty() ? QStringLiteral("restricted page: ") + url : r.error;
    return b;
}

FetchResult PageFetch::GetData(HttpClient &http, const QString &url, int attempts, const QString &referer,
                               const QString &userAgent)
{
    if (!IsBlank(userAgent))
        http.setUserAgent(userAgent);
    if (!IsBlank(referer))
        http.setReferer(referer);
    FetchResult r;
    for (int i = 0; i < attempts && !stopRequested(); ++i) {
        politeWait(url);
        const HttpResult h = http.get(url);
        if (h.ok) {
            r.code = 0;
            r.text = decodePage(h.body, url);
            r.error.clear();
            return r;
        }
        r.error = h.errorText;
        r.text = h.errorText + QStringLiteral("\n\n") + QString::fromLatin1(redactHeaders(h.rawHeaders));
        if (i + 1 < attempts)
            sleep(600);
    }
    return r;
}

ItemPageResult PageFetch::GetItemPage(HttpClient &http, const QString &url, bool listDriven, int startPage)
{
    ItemPageResult r;
    QStringList headers = http.profile().extraHeaders;
    headers.removeIf([](const QString &l) { return l.startsWith(QLatin1String("Cookie:"), Qt::CaseInsensitive); });
    headers << itemCookieLine(); // the line chosen for an item address
    http.setExtraHeaders(headers);

    politeWait(url);
    HttpResult h = http.get(url);
    if (!h.ok && listDriven && !h.isTlsError() && !stopRequested()) {
        sleep(600);
        h = http.get(url);
    }
    r.finalUrl = h.finalUrl;
    QString page;
    if (h.ok) {
        page = decodePage(h.body, url);
    } else if (h.isTlsError()) {
        page = h.errorText; // not a failure: the browser gets the address
    } else {
        r.error = h.errorText;
        r.text = diagnostic(url, h.errorText, h.rawHeaders);
        return r;
    }
    if (!IsRestrictedItemPage(page)) {
        r.code = 0;
        r.text = page;
        return r;
    }

    SavePageLog(startPage, page);
    r.handedToBrowser = true;
    const FetchResult b = handOver(url, false, listDriven ? 0 : 500, 0);
    sleep(100);
    log(QStringLiteral("请稍候,继续执行中..."));
    sleep(listDriven ? 300 : 500);
    r.code = b.code;
    r.text = b.text;
    r.error = b.ok() ? QString() : QStringLiteral("restricted page: ") + url;
    return r;
}

FetchResult PageFetch::handOver(const QString &url, bool parameters, int firstWaitMs, int secondWaitMs)
{
    FetchResult r;
    m_state.CodeURL = url;
    m_state.CodeHTML.clear();
    if (!m_browser || stopRequested()) {
        r.error = QStringLiteral("no browser for ") + url;
        return r;
    }
    const HandOverResult h = RunHandOver(*m_browser, url, parameters, m_log);
    m_state.CodeHTML = h.html;
    if (!h.waitedForUser && !h.html.isEmpty())
        m_state.WebBrowserCookie = h.cookie;
    sleep(firstWaitMs);
    sleep(secondWaitMs);
    r.text = m_state.CodeHTML;
    r.code = r.text.isEmpty() ? 1 : 0;
    if (r.code)
        r.error = QStringLiteral("empty page from the browser: ") + url;
    return r;
}

FetchResult PageFetch::FetchByBrowser(const QString &url)
{
    return handOver(url, false, 500, 500);
}

CookieResult PageFetch::CookieByBrowser(const QString &url)
{
    const FetchResult f = handOver(url, true, 200, 100);
    return {f.code, m_state.WebBrowserCookie, f.text};
}

void PageFetch::SavePageLog(int number, const QString &text) const
{
    WriteTextFile(m_state.LogPath + m_state.ShopID + QLatin1Char('_') + QString::number(number) + QStringLiteral(".htm"), text);
}

void PageFetch::SaveNamedLog(const QString &name, const QString &text) const
{
    WriteTextFile(m_state.LogPath + name + QStringLiteral(".htm"), text);
}

bool PageFetch::LoginAtStart(HttpClient &http, const QString &loginUrl)
{
    if (IsBlank(loginUrl))
        return false;
    http.get(loginUrl); // errors ignored: the personal page tells
    const HttpResult h = http.get(Market::kPersonalPage);
    const QString answer = h.ok ? decodePage(h.body, Market::kPersonalPage)
                                : diagnostic(Market::kPersonalPage, h.errorText, h.rawHeaders);
    const bool ok = h.ok
        && (answer.contains(QStringLiteral("href=\"http://") + Market::kPersonalHost)
            || answer.contains(QStringLiteral("href=\"//") + Market::kPersonalHost));
    SaveNamedLog(QStringLiteral("login_result_downpro2016"), answer);
    if (ok)
        log(QStringLiteral("登录成功."));
    else
        log(QStringLiteral("登录出错，程序忽略登录继续下载. (") + (h.ok ? QStringLiteral("未登录") : h.errorText) + QLatin1Char(')'));
    return ok;
}

} // namespace Web
