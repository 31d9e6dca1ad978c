// The steps of the account classes' upgrades that both builds share, for
// the build-specific hooks (DbAccountsUpgradeClient.cpp,
// DbAccountsUpgradeServer.cpp).
#pragma once

#include <cstdint>

class Account;
class Accounts;

struct AccountUpgrade {
  // Steps 13 to 19 of Account::upgrade, from the stored version on.
  static void recentAccountSteps(Account* account, std::uint32_t storedVersion);
  // Steps 0 to 12 (server build).
  static void olderAccountSteps(Account* account, std::uint32_t storedVersion);
  // Steps 0 to 9 of Accounts::upgrade (server build).
  static void directorySteps(Accounts* directory, std::uint32_t storedVersion);
  static void setVectorOwners(Accounts* directory);
};
