/*
 * Describes Taobao and Tmall as one market profile: domains, item hosts, cookie sources, charset
 * hints, restriction markers and the texts shown when a page goes to the browser. The profile is
 * built once, and the single stateless FetchPolicy in this file wraps it. The three restriction
 * functions only forward to that policy. Two readers take the charset setting from encode.txt and
 * the login address from login.txt in the program folder.
 */
#include "FetchPolicy.h"

#include "MarketHosts.h"
#include "app/AppPath.h"
#include "web/PageFetch.h"
#include "web/TextFile.h"
#include "web/TextUtils.h"


namespace Taobao {

using Web::ContainsText;
using Web::IsBlank;
using Web::Trim;

const Web::MarketProfile &marketProfile()
{
    // Built by the lambda on first use; C++ guarantees this runs once even with concurrent
    // callers, and every later call returns the same object.
    static const Web::MarketProfile p = [] {
        using Web::ErrorKind;
        Web::MarketProfile m;
        m.id = QStringLiteral("taobao");
        m.domains = {QStringLiteral("taobao.com"), QStringLiteral("tmall.com"), QStringLiteral("tmall.hk")};
        m.itemPageHosts = {QStringLiteral("item.taobao.com"), QStringLiteral("detail.tmall.com"),
                           QStringLiteral("detail.tmall.hk")};
        m.itemAddressMarks = {QStringLiteral("item."), QStringLiteral("detail.")};
        // Every request carries the site's region cookie before the user's own.
        m.cookiePrefix = QStringLiteral("Cookie: hng=CN%7Czh-cn%7CCNY; ");
        // Item and list requests list the same browser and page sources; only their first source
        // differs.
        m.itemCookies = {Web::CookieSource::Item, Web::CookieSource::Browser, Web::CookieSource::Page};
        m.listCookies = {Web::CookieSource::List, Web::CookieSource::Browser, Web::CookieSource::Page};
        m.utf8Settings = {QStringLiteral("utf-8"), QStringLiteral("utf8")};
        // The UTF-8 hints are the setting values, the two search address roots and the meta tag;
        // GBK is named as the legacy charset.
        m.utf8AddressMarks = {Market::kSearchRoot, Market::kShopSearchRoot};
        m.utf8BodyMarks = {QByteArrayLiteral("<meta charset=\"utf-8\"/>")};
        m.legacyCharset = QByteArrayLiteral("GBK");

        const QString submit = QStringLiteral(" class=\"submit\" ");
        m.restrictedPage.minSize = 10000;
        // Any one of these markers is enough to mark a list or shop page as restricted.
        m.restrictedPage.any = {
            QStringLiteral("<div id=\"J_Login\" class=\"login\">"), QStringLiteral(">亲，访问受限了</"),
            QStringLiteral("亲，慢慢来，请先坐下来喝口水"), QStringLiteral("登录名："),
            QStringLiteral("为保障安全，请确认密码"), QStringLiteral("请提交验证码后继续"), QStringLiteral("使用其他账户登录"),
            QStringLiteral("发现您的网络环境有异常，为保证正常使用，请验证"), QStringLiteral("<title>SecurityMatrix</title>"),
            QStringLiteral("<iframe id=\"J_loginIframe\""), QStringLiteral("<DIV class=login id=J_Login>"),
            QStringLiteral("<script>window.location.href="), Market::kSecurityCheckEncoded,
            QStringLiteral("亲，这是个机器人猖狂的时代，请输入验证码证明咱是正常人"), QStringLiteral(" id=checkcodeImg ")};
        // Each allOf group needs all of its members on the page, so the security-check marker
        // counts only together with the submit-button class.
        m.restrictedPage.allOf = {{Market::kSecurityCheck, submit}};
        // Item pages are tested against only these three markers.
        m.restrictedItemPage.any = {QStringLiteral("<title>亲，访问受限了</title>"),
                                    QStringLiteral("<script>window.location.href='"), Market::kCheckCode};
        // Pages coming back from the browser are matched ignoring ASCII case, since
        // browser-serialized markup may change the case of tags.
        m.browserRestriction.ignoreAsciiCase = true;
        m.browserRestriction.any = {
            QStringLiteral("<div id=\"J_Login\" class=\"login\">"), QStringLiteral(">亲，访问受限了</"),
            QStringLiteral("亲，慢慢来，请先坐下来喝口水"), QStringLiteral("登录名："), QStringLiteral("为保障安全，请确认密码"),
            QStringLiteral("请提交验证码后继续"), QStringLiteral("使用其他账户登录"), QStringLiteral("<iframe id=\"J_loginIframe\""),
            QStringLiteral("<DIV class=login id=J_Login>"), QStringLiteral("<script>window.location.href="),
            QStringLiteral("<p>亲，这是个机器人猖狂的时代，请输入验证码证明咱是正常人！</p>"), QStringLiteral(" id=checkcodeImg "),
            Market::kSecurityCheckEncoded};
        m.browserRestriction.allOf = {{Market::kSecurityCheck, submit}};

        // A list or shop page that could not be read at all may still open in
        // the browser (when the job asks for it); an item page only past a TLS failure.
        m.pageFailuresToBrowser = Web::FailureKinds::all();
        // Only a TLS error sends an item page to the browser.
        m.itemPageFailuresToBrowser = {ErrorKind::Tls};

        m.handOverLogLine = QStringLiteral(
            "IP受限,请点击淘宝网页选卡按提示进行登录任意一个淘宝账号或输入验证码，再点回下载选卡点\"继续\"按钮!");
        m.handOverMessage = QStringLiteral(
            "IP受限中，请在本页面按提示登录任意一个淘宝账号或输入验证码，再手工点回下载宝贝选卡，点\"继续\"按钮即可!");
        m.personalPage = Market::kPersonalPage;
        // A page counts as logged in when it links to the personal host with either an http or a
        // protocol-relative href.
        m.loginMarkers = {QStringLiteral("href=\"http://") + Market::kPersonalHost,
                          QStringLiteral("href=\"//") + Market::kPersonalHost};
        return m;
    }();
    return p;
}

bool IsRestrictedPage(const QString &page)
{
    // Goes through the shared policy, so these checks and the fetch chain always use the same
    // lists.
    return fetchPolicy().isRestrictedPage(page);
}

bool IsRestrictedItemPage(const QString &page)
{
    return fetchPolicy().isRestrictedItemPage(page);
}

bool HasBrowserRestriction(const QString &html)
{
    return fetchPolicy().hasBrowserRestriction(html);
}

QString ReadEncodeName()
{
    // One "key=value" per line (an INI section header may precede it).
    const QString text = Web::ReadTextFile(App::findAppFile(QStringLiteral("encode.txt")));
    // A line "Taobao = GBK" gives "gbk". Lines without '=' or starting with '=' are passed over
    // because eq must be above 0, and the first matching key wins.
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = Trim(raw);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && Trim(line.left(eq)).compare(QLatin1String("taobao"), Qt::CaseInsensitive) == 0)
            return Web::AsciiLower(Trim(line.mid(eq + 1)));
    }
    return {};
}

QString ReadLoginAddress()
{
    // The first non-blank line wins and is returned trimmed; later lines are ignored.
    for (const QString &line : Web::ReadTextFile(App::findAppFile(QStringLiteral("login.txt"))).split(QLatin1Char('\n')))
        if (!IsBlank(line))
            return Trim(line);
    return {};
}

const FetchPolicy &fetchPolicy()
{
    // Stateless: nothing to set up or shut down, so a plain constant will do.
    static const FetchPolicy policy;
    return policy;
}

} // namespace Taobao
