#pragma once
// The request profiles naming Taobao's own addresses (home page, search home,
// affiliate platform); the shared ones are in web/RequestProfiles.h.
#include "web/RequestProfiles.h"

namespace Taobao::Profiles {

using namespace Web::Profiles;

// The thread's shared client and the item client; `cookieLine` is the item
// cookie line ("Cookie: hng=...").
Web::RequestProfile threadClient(const QString &cookieLine);
// Item requests of the search-list walks.
Web::RequestProfile searchItem(const QString &cookieLine);
// Search-list, category-list pages (Referer: the list or the search home).
Web::RequestProfile listPage(const QString &referer);
// Affiliate-platform pages.
Web::RequestProfile affiliatePage();

} // namespace Taobao::Profiles
