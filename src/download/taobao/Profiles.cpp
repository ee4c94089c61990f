/*
 * Builds the request profiles: threadClient sets the full header set around the given cookie line,
 * searchItem copies it with the search home as referer, and listPage and affiliatePage use the
 * kAgentMsie7 agent over a fresh profile.
 */
#include "Profiles.h"

#include "MarketHosts.h"

namespace Taobao::Profiles {

using Web::RequestProfile;

RequestProfile threadClient(const QString &cookieLine)
{
    RequestProfile p;
    p.userAgent = kAgentMsie8;
    p.connection = QStringLiteral("Keep-Alive");
    p.accept = QStringLiteral("text/html, application/xhtml+xml, */*");
    p.acceptLanguage = QStringLiteral("zh-CN");
    p.referer = Market::kHomePage;
    // The cookie line is passed whole, as a complete header line.
    p.extraHeaders = {cookieLine, QStringLiteral("DNT: 1")};
    return p;
}

RequestProfile searchItem(const QString &cookieLine)
{
    RequestProfile p = threadClient(cookieLine);
    p.referer = Market::kSearchHome;
    return p;
}

RequestProfile listPage(const QString &referer)
{
    RequestProfile p;
    p.userAgent = kAgentMsie7;
    // An empty referer falls back to the search home.
    p.referer = referer.isEmpty() ? Market::kSearchHome : referer;
    return p;
}

RequestProfile affiliatePage()
{
    RequestProfile p;
    p.userAgent = kAgentMsie7;
    p.connection = QStringLiteral("Keep-Alive");
    p.referer = Market::kAffiliateHome;
    return p;
}

} // namespace Taobao::Profiles
