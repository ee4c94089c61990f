#pragma once
// The registry's logins installed for every test of the executable that
// includes this, as main() of the program and of karvelo-cli install them.
#include "download/registry/Marketplaces.h"
#include "web/Accounts.h"

#include <gtest/gtest.h>

namespace Test {

class InstalledAccounts final : public ::testing::Environment
{
public:
    void SetUp() override { Web::Accounts::install(Download::accountService()); }
    void TearDown() override { Web::Accounts::install(nullptr); }
};

inline ::testing::Environment *const kInstalledAccounts = ::testing::AddGlobalTestEnvironment(new InstalledAccounts);

} // namespace Test
