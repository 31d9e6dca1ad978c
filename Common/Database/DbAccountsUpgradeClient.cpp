// The client build's account upgrades: the client receives its accounts
// from the server, so only the recent steps run; a version-0 directory
// tells the user profile its account.
#ifndef VEXIL_SERVER_BUILD

#include "DbAccounts.h"
#include "DbAccountsUpgrade.h"
#include "ModelHost.h"

void Account::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion < 13) return;
  AccountUpgrade::recentAccountSteps(static_cast<Account*>(object), storedVersion);
}

void Accounts::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion != 0) return;
  ModelHost& host = ModelHost::current();
  if (Account* account = static_cast<Accounts*>(object)->findAccountByLogin(host.userName().c_str()))
    host.setProfileAccountId(account->getId());
}

#endif  // !VEXIL_SERVER_BUILD
