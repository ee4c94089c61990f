#pragma once
// `Jd::FetchPolicy`: the JD side of the fetch chain for item pages: the
// guarded fetch's cookie lines and restriction markers, GBK pages unless the
// page or the job says UTF-8. One per job: it carries that job's built-in
// cookie settings. List pages, the price service and descriptions are read
// without the guard (DownloadThread).
#include "web/MarketProfile.h"

namespace Jd {

// JD as data: hosts, cookie sources, charset rule, markers.
const Web::MarketProfile &marketProfile();

class FetchPolicy final : public Web::ProfilePolicy
{
public:
    FetchPolicy(const QString &builtInItemCookie = {}, const QString &builtInListCookie = {})
        : ProfilePolicy(marketProfile(), builtInItemCookie, builtInListCookie)
    {
    }
};

} // namespace Jd
