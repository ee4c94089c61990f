#pragma once
// `PaiPai::FetchPolicy`: the PaiPai side of the fetch chain. Its pages are
// GBK unless their bytes declare UTF-8; no cookie line, no restriction test.
#include "web/MarketProfile.h"

namespace PaiPai {

const Web::MarketProfile &marketProfile();

class FetchPolicy final : public Web::ProfilePolicy
{
public:
    FetchPolicy() : ProfilePolicy(marketProfile()) {}
};

} // namespace PaiPai
