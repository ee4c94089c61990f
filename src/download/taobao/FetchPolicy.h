#pragma once
// `Taobao::FetchPolicy`: the Taobao/Tmall side of the fetch chain, the one
// profile policy over Taobao's profile. Stateless; every job shares fetchPolicy().
#include "web/MarketProfile.h"

namespace Taobao {

// Taobao and Tmall as data: hosts, cookie sources, charset rule, markers.
const Web::MarketProfile &marketProfile();

class FetchPolicy final : public Web::ProfilePolicy
{
public:
    FetchPolicy() : ProfilePolicy(marketProfile()) {}
};

const FetchPolicy &fetchPolicy();

// The restriction test of a list or shop page that came.
bool IsRestrictedPage(const QString &page);
// The shorter test of item pages.
bool IsRestrictedItemPage(const QString &page);
// The markers a page coming back from the browser must not hold.
bool HasBrowserRestriction(const QString &html);

// login.txt in the program folder: the first non-blank line (the login
// address used when the account list says "本地登录文件"); empty without it.
QString ReadLoginAddress();

// encode.txt in the program folder: key "taobao", lower-cased; empty without it.
QString ReadEncodeName();

} // namespace Taobao
