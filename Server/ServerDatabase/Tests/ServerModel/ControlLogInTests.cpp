// Control log-ins go through the account directory's shared check: disabled
// accounts and accounts without the log-in right are refused, an empty
// password counts only where allowed, and system administrators administer.
#include "ServerModelFixture.h"

#include "ControlAccounts.h"
#include "DbAccounts.h"

using namespace ServerModelTest;
using TolmServer::ControlRole;

namespace {

class ControlLogIn : public MasterStoreTest {
protected:
  // The account joins the directory first and gets its password, disabled flag and log-in right
  // afterwards, all in one change. The cases below use 2 as a right that lets a user in and 0 as
  // one that does not.
  void addAccount(const char* login, const char* password, bool disabled, std::uint8_t canLogIn) {
    change([&] {
      auto* directory = dynamic_cast<Accounts*>(common()->accounts());
      Account* account = Account::create(directory, login);
      // A failed assertion leaves only the lambda: the setters are skipped, but the calling test
      // goes on.
      ASSERT_TRUE(directory->addAccount(account));
      account->setPassword(password);
      account->setDisabled(disabled);
      account->setCanLogIn(canLogIn);
    });
  }
};

TEST_F(ControlLogIn, TheDirectoryDecides) {
  addAccount("bob", "pw", false, 2);
  addAccount("gone", "pw", true, 2);
  addAccount("noright", "pw", false, 0);
  addAccount("nopass", "", false, 2);
  struct Case {
    const char* user;
    const char* password;
    bool emptyPasswordAllowed;
    ControlRole role;
    // A refused log-in still reports the name of the account it found. The name is empty only for
    // "admin", which finds no account because the lookup tells it from "Admin".
    const char* loginName;
  };
  // The rows isolate one reason each. "nopass" changes from Refused to User with the flag alone,
  // while "gone" and "noright" give the correct password, which leaves the account's state as the
  // cause.
  const Case cases[] = {
      {"Admin", "", true, ControlRole::Administrator, "Admin"},
      {"Admin", "", false, ControlRole::Refused, "Admin"},
      {"Admin", "secret", true, ControlRole::Refused, "Admin"},
      {"admin", "", true, ControlRole::Refused, ""},
      {"bob", "pw", false, ControlRole::User, "bob"},
      {"bob", "PW", true, ControlRole::Refused, "bob"},
      {"gone", "pw", true, ControlRole::Refused, "gone"},
      {"noright", "pw", true, ControlRole::Refused, "noright"},
      {"nopass", "", false, ControlRole::Refused, "nopass"},
      {"nopass", "", true, ControlRole::User, "nopass"},
  };
  TolmServer::DirectoryControlAccounts accounts(*database);
  for (const Case& c : cases) {
    const TolmServer::ControlLogin login = accounts.check(c.user, c.password, c.emptyPasswordAllowed);
    EXPECT_EQ(login.role, c.role) << c.user << "/" << c.password << "/" << c.emptyPasswordAllowed;
    EXPECT_EQ(login.loginName, c.loginName) << c.user;
  }
}

}  // namespace
