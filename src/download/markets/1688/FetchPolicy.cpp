#include "FetchPolicy.h"

#include "Hosts.h"
#include "web/PageFetch.h"
#include "web/TextUtils.h"

#include <initializer_list>

namespace Ali1688 {

using Web::ContainsText;
using Web::IsBlank;

namespace {

const QString kCookiePrefix = QStringLiteral("Cookie: hng=CN%7Czh-cn%7CCNY; ");

QString firstNonBlank(std::initializer_list<const QString *> values)
{
    for (const QString *v : values)
        if (!IsBlank(*v))
            return *v;
    return {};
}

QString securityEncoded()
{
    return QStringLiteral("\"http%3A%2F%2F") + kSecurityHost + QStringLiteral("%2Fquery.htm%3F");
}

QString securityPlain()
{
    return QStringLiteral("//") + kSecurityHost + QStringLiteral("/query.htm");
}

bool containsAny(const QString &page, std::initializer_list<QStringView> markers)
{
    for (QStringView m : markers)
        if (page.contains(m))
            return true;
    return false;
}

} // namespace

bool IsRestrictedPage(const QString &page)
{
    if (page.size() < 1222)
        return true;
    if (containsAny(page, {u"<div id=\"J_Login\" class=\"login\">", u">亲，访问受限了</",
                           u"亲，慢慢来，请先坐下来喝口水", u"登录名：", u"为保障安全，请确认密码", u"请提交验证码后继续",
                           u"使用其他账户登录", u"<title>SecurityMatrix</title>", u"<iframe id=\"J_loginIframe\"",
                           u"<DIV class=login id=J_Login>", u"<script>window.location.href=",
                           u"<div id=\"loginchina-wrapper\" class=\"signin\">",
                           u"亲，这是个机器人猖狂的时代，请输入验证码证明咱是正常人", u" id=checkcodeImg "}))
        return true;
    if (page.contains(securityEncoded()))
        return true;
    return page.contains(securityPlain()) && page.contains(QLatin1String(" class=\"submit\" "));
}

bool HasBrowserRestriction(const QString &html)
{
    // The engine writes tags as it likes: matched without regard to ASCII case.
    static const QStringView markers[] = {
        u"<div id=\"J_Login\" class=\"login\">", u">亲，访问受限了</", u"亲，慢慢来，请先坐下来喝口水", u"登录名：",
        u"为保障安全，请确认密码", u"请提交验证码后继续", u"使用其他账户登录", u"<iframe id=\"J_loginIframe\"",
        u"<DIV class=login id=J_Login>", u"<script>window.location.href=",
        u"<div id=\"loginchina-wrapper\" class=\"signin\">",
        u"<input id=\"checkcodeInput\" type=\"text\" name=\"checkcode\"/>",
        u"<p>亲，这是个机器人猖狂的时代，请输入验证码证明咱是正常人！</p>", u" id=checkcodeImg "};
    for (QStringView m : markers)
        if (ContainsText(html, m))
            return true;
    if (ContainsText(html, securityEncoded()))
        return true;
    return ContainsText(html, securityPlain()) && ContainsText(html, u" class=\"submit\" ");
}

FetchPolicy::FetchPolicy(const QString &builtInItemCookie, const QString &builtInListCookie)
    : m_itemCookie(builtInItemCookie), m_listCookie(builtInListCookie)
{
}

QString FetchPolicy::itemCookieLine(const Web::FetchState &s) const
{
    // TBCookie carries the job's page cookie.
    return kCookiePrefix + firstNonBlank({&s.ItemCookie, &s.WebBrowserCookie, &s.TBCookie, &m_itemCookie});
}

QString FetchPolicy::listCookieLine(const Web::FetchState &s) const
{
    return kCookiePrefix + firstNonBlank({&s.CatCookie, &s.WebBrowserCookie, &s.TBCookie, &m_listCookie});
}

bool FetchPolicy::isItemPageAddress(const QString &url) const
{
    return url.contains(QLatin1String("item.")) || url.contains(QLatin1String("detail."));
}

bool FetchPolicy::decodesAsUtf8(const QString &, const QString &e) const
{
    return e == QLatin1String("utf-8") || e == QLatin1String("utf8");
}

bool FetchPolicy::isRestrictedPage(const QString &page) const
{
    return IsRestrictedPage(page);
}

bool FetchPolicy::isRestrictedItemPage(const QString &page) const
{
    return IsRestrictedPage(page);
}

bool FetchPolicy::failureGoesToBrowser(Web::FetchForm form, Web::ErrorKind kind) const
{
    // Only a failure of the connection itself may be the site turning us
    // away; a time-out after connecting, a status or a broken body is not.
    switch (form) {
    case Web::FetchForm::Page:
        return kind == Web::ErrorKind::Socket || kind == Web::ErrorKind::ConnectTimeout;
    case Web::FetchForm::ItemPage:
        return kind == Web::ErrorKind::Tls;
    case Web::FetchForm::Data:
        return false;
    }
    return false;
}

bool FetchPolicy::hasBrowserRestriction(const QString &html) const
{
    return HasBrowserRestriction(html);
}

QString FetchPolicy::handOverLogLine() const
{
    return QStringLiteral("IP受限,请点击淘宝网页选卡按提示进行登录任意一个淘宝账号或输入验证码\r\n再点回下载选卡点\"继续\"按钮!");
}

QString FetchPolicy::handOverMessage() const
{
    return QStringLiteral("IP受限中，请在本页面按提示登录任意一个淘宝账号或输入验证码，再手工点回下载宝贝选卡，点\"继续\"按钮即可!");
}

QString FetchPolicy::personalPage() const
{
    return kHomePage;
}

bool FetchPolicy::showsLogin(const QString &) const
{
    // The downloader never logs in by address.
    return false;
}

bool FetchPolicy::isItemPageHost(const QString &host) const
{
    return host.startsWith(QLatin1String("detail.")) && isMarketHost(host);
}

bool FetchPolicy::isMarketHost(const QString &host) const
{
    return host == QLatin1String("1688.com") || host.endsWith(QLatin1String(".1688.com"));
}

} // namespace Ali1688
