/*
 * Builds the MarketProfile shared by marketplaces guarded by a security-check page: the item
 * address marks, the cookie line prefix and the order its cookie sources are tried, the charset
 * settings, the text markers that show a fetched page or a browser page is restricted, the fetch
 * failures that pass a page to the browser, and the texts asking the user to log in or enter a
 * code there. Only the security host differs between callers.
 */
#include "GuardedProfile.h"

namespace Download {

Web::MarketProfile GuardedProfile(const QString &securityHost)
{
    using Web::CookieSource;
    using Web::ErrorKind;
    Web::MarketProfile m;
    m.itemAddressMarks = {QStringLiteral("item."), QStringLiteral("detail.")};
    m.cookiePrefix = QStringLiteral("Cookie: hng=CN%7Czh-cn%7CCNY; ");
    // TBCookie carries the job's page cookie; the settings come last.
    m.itemCookies = {CookieSource::Item, CookieSource::Browser, CookieSource::Page, CookieSource::BuiltInItem};
    m.listCookies = {CookieSource::List, CookieSource::Browser, CookieSource::Page, CookieSource::BuiltInList};
    m.utf8Settings = {QStringLiteral("utf-8"), QStringLiteral("utf8")};
    m.legacyCharset = QByteArrayLiteral("GBK");

    // The encoded form matches the check page's address as a quoted, percent-encoded value; the
    // plain form counts only together with the submit class, through allOf.
    const QString securityEncoded = QStringLiteral("\"http%3A%2F%2F") + securityHost + QStringLiteral("%2Fquery.htm%3F");
    const QString securityPlain = QStringLiteral("//") + securityHost + QStringLiteral("/query.htm");
    const QString submit = QStringLiteral(" class=\"submit\" ");
    m.restrictedPage.minSize = 1222;
    m.restrictedPage.any = {
        QStringLiteral("<div id=\"J_Login\" class=\"login\">"), QStringLiteral(">亲，访问受限了</"),
        QStringLiteral("亲，慢慢来，请先坐下来喝口水"), QStringLiteral("登录名："), QStringLiteral("为保障安全，请确认密码"),
        QStringLiteral("请提交验证码后继续"), QStringLiteral("使用其他账户登录"), QStringLiteral("<title>SecurityMatrix</title>"),
        QStringLiteral("<iframe id=\"J_loginIframe\""), QStringLiteral("<DIV class=login id=J_Login>"),
        QStringLiteral("<script>window.location.href="), QStringLiteral("<div id=\"loginchina-wrapper\" class=\"signin\">"),
        QStringLiteral("亲，这是个机器人猖狂的时代，请输入验证码证明咱是正常人"), QStringLiteral(" id=checkcodeImg "),
        securityEncoded};
    m.restrictedPage.allOf = {{securityPlain, submit}};
    // Item pages are judged by the same markers and minimum size as list pages.
    m.restrictedItemPage = m.restrictedPage;
    // The browser markers match regardless of ASCII case. They drop the SecurityMatrix title and
    // add the check-code input and the full captcha sentence in its paragraph.
    m.browserRestriction.ignoreAsciiCase = true;
    m.browserRestriction.any = {
        QStringLiteral("<div id=\"J_Login\" class=\"login\">"), QStringLiteral(">亲，访问受限了</"),
        QStringLiteral("亲，慢慢来，请先坐下来喝口水"), QStringLiteral("登录名："), QStringLiteral("为保障安全，请确认密码"),
        QStringLiteral("请提交验证码后继续"), QStringLiteral("使用其他账户登录"), QStringLiteral("<iframe id=\"J_loginIframe\""),
        QStringLiteral("<DIV class=login id=J_Login>"), QStringLiteral("<script>window.location.href="),
        QStringLiteral("<div id=\"loginchina-wrapper\" class=\"signin\">"),
        QStringLiteral("<input id=\"checkcodeInput\" type=\"text\" name=\"checkcode\"/>"),
        QStringLiteral("<p>亲，这是个机器人猖狂的时代，请输入验证码证明咱是正常人！</p>"), QStringLiteral(" id=checkcodeImg "),
        securityEncoded};
    m.browserRestriction.allOf = {{securityPlain, submit}};

    // Only a failure of the connection itself may be the site turning us
    // away; a time-out after connecting, a status or a broken body is not.
    m.pageFailuresToBrowser = {ErrorKind::Socket, ErrorKind::ConnectTimeout};
    // TLS failures are named only for item pages.
    m.itemPageFailuresToBrowser = {ErrorKind::Tls};

    // The \r\n splits the log text into two lines.
    m.handOverLogLine = QStringLiteral(
        "IP受限,请点击淘宝网页选卡按提示进行登录任意一个淘宝账号或输入验证码\r\n再点回下载选卡点\"继续\"按钮!");
    m.handOverMessage = QStringLiteral(
        "IP受限中，请在本页面按提示登录任意一个淘宝账号或输入验证码，再手工点回下载宝贝选卡，点\"继续\"按钮即可!");
    return m;
}

} // namespace Download
