#pragma once
// `AliEn::FetchPolicy`: the Alibaba English site's side of the fetch chain.
// Its item pages are UTF-8 when their bytes declare it and Latin-1 (the
// client's default) otherwise; no cookie line, no restriction test.
#include "web/MarketProfile.h"

namespace AliEn {

const Web::MarketProfile &marketProfile();

class FetchPolicy final : public Web::ProfilePolicy
{
public:
    FetchPolicy() : ProfilePolicy(marketProfile()) {}
};

} // namespace AliEn
