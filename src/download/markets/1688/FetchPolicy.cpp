/*
 * Builds the 1688 market profile once, on first use, from the guarded profile for the security
 * host. The two restriction tests each use their own static FetchPolicy, made with no built-in
 * cookies.
 */
#include "FetchPolicy.h"

#include "Hosts.h"
#include "download/GuardedProfile.h"

namespace Ali1688 {

const Web::MarketProfile &marketProfile()
{
    static const Web::MarketProfile p = [] {
        Web::MarketProfile m = Download::GuardedProfile(kSecurityHost);
        m.id = QStringLiteral("1688");
        m.domains = {QStringLiteral("1688.com")};
        m.itemPageHostPrefixes = {QStringLiteral("detail.")};
        // The downloader never logs in by address: no login markers.
        m.personalPage = kHomePage;
        return m;
    }();
    return p;
}

bool IsRestrictedPage(const QString &page)
{
    static const FetchPolicy policy;
    return policy.isRestrictedPage(page);
}

bool HasBrowserRestriction(const QString &html)
{
    static const FetchPolicy policy;
    return policy.hasBrowserRestriction(html);
}

} // namespace Ali1688
