#pragma once
// `Ali1688::FetchPolicy`: the 1688 side of the fetch chain: the cookie lines
// (the job's overrides, the browser's cookie, then the built-in cookie
// settings), GBK pages unless the job says UTF-8, and the restriction markers.
// One per job: it carries that job's built-in cookie settings.
#include "web/MarketProfile.h"

namespace Ali1688 {

// 1688 as data: hosts, cookie sources, charset rule, markers.
const Web::MarketProfile &marketProfile();

class FetchPolicy final : public Web::ProfilePolicy
{
public:
    FetchPolicy(const QString &builtInItemCookie = {}, const QString &builtInListCookie = {})
        : ProfilePolicy(marketProfile(), builtInItemCookie, builtInListCookie)
    {
    }
};

// The restriction test of a guarded page that came.
bool IsRestrictedPage(const QString &page);
// The markers a page from the browser must not hold.
bool HasBrowserRestriction(const QString &html);

} // namespace Ali1688
