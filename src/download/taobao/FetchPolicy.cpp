#include "FetchPolicy.h"

#include "MarketHosts.h"
#include "app/AppPath.h"
#include "web/PageFetch.h"
#include "web/TextFile.h"
#include "web/TextUtils.h"

#include <QStringMatcher>
#include <QUrl>
#include <initializer_list>
#include <vector>

namespace Taobao {

using Web::ContainsText;
using Web::IsBlank;
using Web::Trim;

namespace {

// Every request carries the site's region cookie before the user's own.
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

} // namespace

bool IsRestrictedPage(const QString &page)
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
    if (check.foundIn(page))
        return true;
    if (securityPage.foundIn(page) && submit.foundIn(page))
        return true;
    return robot.foundIn(page);
}

bool IsRestrictedItemPage(const QString &page)
{
    static const MarkerSet markers{u"<title>亲，访问受限了</title>", u"<script>window.location.href='",
                                   Market::kCheckCode};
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

QString ReadEncodeName()
{
    // One "key=value" per line (an INI section header may precede it).
    const QString text = Web::ReadTextFile(App::findAppFile(QStringLiteral("encode.txt")));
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

QString FetchPolicy::itemCookieLine(const Web::FetchState &s) const
{
    return kCookiePrefix + firstNonBlank({&s.ItemCookie, &s.WebBrowserCookie, &s.TBCookie});
}

QString FetchPolicy::listCookieLine(const Web::FetchState &s) const
{
    return kCookiePrefix + firstNonBlank({&s.CatCookie, &s.WebBrowserCookie, &s.TBCookie});
}

bool FetchPolicy::isItemPageAddress(const QString &url) const
{
    return url.contains(QLatin1String("item.")) || url.contains(QLatin1String("detail."));
}

bool FetchPolicy::decodesAsUtf8(const QString &url, const QString &e) const
{
    return e == QLatin1String("utf-8") || e == QLatin1String("utf8") || url.contains(Market::kSearchRoot)
        || url.contains(Market::kShopSearchRoot);
}

bool FetchPolicy::isRestrictedPage(const QString &page) const
{
    return IsRestrictedPage(page);
}

bool FetchPolicy::isRestrictedItemPage(const QString &page) const
{
    return IsRestrictedItemPage(page);
}

bool FetchPolicy::hasBrowserRestriction(const QString &html) const
{
    return HasBrowserRestriction(html);
}

bool FetchPolicy::failureGoesToBrowser(Web::FetchForm form, Web::ErrorKind kind) const
{
    // A list or shop page that could not be read at all may still open in the
    // browser (when the job asks for it); an item page only past a TLS failure.
    switch (form) {
    case Web::FetchForm::Page:
        return true;
    case Web::FetchForm::ItemPage:
        return kind == Web::ErrorKind::Tls;
    case Web::FetchForm::Data:
        return false;
    }
    return false;
}

QString FetchPolicy::handOverLogLine() const
{
    return QStringLiteral("IP受限,请点击淘宝网页选卡按提示进行登录任意一个淘宝账号或输入验证码，再点回下载选卡点\"继续\"按钮!");
}

QString FetchPolicy::handOverMessage() const
{
    return QStringLiteral("IP受限中，请在本页面按提示登录任意一个淘宝账号或输入验证码，再手工点回下载宝贝选卡，点\"继续\"按钮即可!");
}

QString FetchPolicy::personalPage() const
{
    return Market::kPersonalPage;
}

bool FetchPolicy::showsLogin(const QString &answer) const
{
    return answer.contains(QStringLiteral("href=\"http://") + Market::kPersonalHost)
        || answer.contains(QStringLiteral("href=\"//") + Market::kPersonalHost);
}

bool FetchPolicy::isItemPageHost(const QString &host) const
{
    return Market::isItemPageHost(host);
}

bool FetchPolicy::isMarketHost(const QString &host) const
{
    return Market::isMarketHost(host);
}

} // namespace Taobao
