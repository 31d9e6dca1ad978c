// The server build's account upgrades migrate the master database.
#ifdef VEXIL_SERVER_BUILD

#include "DbAccounts.h"
#include "DbAccountsUpgrade.h"

// Both calls get the same stored version. Version 13 passes the older steps untouched and takes
// all the recent ones; version 10 takes steps from both, older first.
void Account::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* account = static_cast<Account*>(object);
  AccountUpgrade::olderAccountSteps(account, storedVersion);
  AccountUpgrade::recentAccountSteps(account, storedVersion);
}

void Accounts::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  AccountUpgrade::directorySteps(static_cast<Accounts*>(object), storedVersion);
}

#endif  // VEXIL_SERVER_BUILD
