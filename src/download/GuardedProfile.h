#pragma once
// The guarded fetch of the other marketplaces' job (1688 list and item pages,
// JD item pages) as profile data: the cookie line and its sources, GBK unless
// the job says UTF-8, the restriction markers of a page that came and of one
// the browser brought back, the failures that go to the browser and the
// hand-over texts. A marketplace adds its id, hosts and home page.
#include "web/MarketProfile.h"

namespace Download {

// `securityHost` is the host of the marketplace's security-check page, whose
// address on a page marks it as restricted.
Web::MarketProfile GuardedProfile(const QString &securityHost);

} // namespace Download
