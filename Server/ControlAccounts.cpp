#include "ControlAccounts.h"

#include "DbAccounts.h"
#include "MasterDatabase.h"
#include "ServerDatabaseRoot.h"
#include "_OdbStorage.h"
#include "_exceptions.h"

namespace TolmServer {

namespace {

// Joins the calling thread to the storage for one read-only look, unless it
// works there already; what it opened is rolled back.
class StorageVisit {
public:
  explicit StorageVisit(Vexil::Odb::OdbStorage& storage) : fStorage(storage) {
    fJoined = Vexil::Odb::OdbStorage::threadContext() == nullptr;
    if (fJoined && !fStorage.login()) {
      fJoined = false;
      return;
    }
    fOpen = fStorage.beginTransaction();
  }
  ~StorageVisit() {
    if (fOpen) fStorage.rollback();
    if (fJoined) fStorage.logout();
  }
  bool ok() const { return fOpen; }
  // Whether what the look read may be told: every change it saw is durable
  // (a commit lets its locks go before its write is).
  bool settled() {
    try {
      fStorage.awaitDurableSeen();
      return true;
    } catch (const Vexil::Exceptions::ExceptionBase&) {
      return false;
    }
  }

private:
  Vexil::Odb::OdbStorage& fStorage;
  bool fJoined = false;
  bool fOpen = false;
};

}  // namespace

ControlLogin DirectoryControlAccounts::check(const std::string& user, const std::string& password,
                                             bool emptyPasswordAllowed) {
  ControlLogin login;
  ServerDatabaseRoot* root = fDatabase.root();
  if (!root) return login;
  StorageVisit visit(*root->storage());
  if (!visit.ok()) return login;
  try {
    auto* accounts = root->common() ? dynamic_cast<Accounts*>(root->common()->accounts()) : nullptr;
    if (!accounts) return login;
    Account* account = accounts->findAccountByLogin(user.c_str());
    if (account) login.loginName = account->userId().c_str();
    if (password.empty() && !emptyPasswordAllowed) return login;
    // The data log-in rehashes a legacy password; this check only reads.
    if (accounts->checkLogIn(user.c_str(), password.c_str(), false, &account) != Accounts::LogInCheck::ok)
      return login;
    login.role = account->isSystemAdministrator() ? ControlRole::Administrator : ControlRole::User;
  } catch (const Vexil::Exceptions::ExceptionBase&) {
    login.role = ControlRole::Refused;
  }
  if (!visit.settled()) login.role = ControlRole::Refused;
  return login;
}

std::vector<std::string> DirectoryControlAccounts::administratorsWithEmptyPassword() {
  std::vector<std::string> logins;
  ServerDatabaseRoot* root = fDatabase.root();
  if (!root) return logins;
  StorageVisit visit(*root->storage());
  if (!visit.ok()) return logins;
  try {
    auto* accounts = root->common() ? dynamic_cast<Accounts*>(root->common()->accounts()) : nullptr;
    for (std::uint32_t i = 0; accounts && i < accounts->count(); ++i) {
      const Account* account = accounts->at(i);
      if (account && account->isSystemAdministrator() && account->mayLogIn() && account->checkPassword(""))
        logins.emplace_back(account->userId().c_str());
    }
  } catch (const Vexil::Exceptions::ExceptionBase&) {
    logins.clear();
  }
  if (!visit.settled()) logins.clear();
  return logins;
}

}  // namespace TolmServer
