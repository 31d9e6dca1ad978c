// The rules of the connection notices and the change of password, without a
// window: the checked-out notice's mail link and the password checks.
#pragma once

#include <string>

class Account;
class DatabaseRoot;

namespace ConnectionNotices {

// "mailto:" and the address, percent-encoded; empty for an empty address or
// one that would pass parameters to the mail program ('?', '&', CR, LF).
std::string mailLink(const std::string& address);

// The e-mail address of the account with that login among the accounts of
// the common root; empty when there is none.
std::string holderAddress(DatabaseRoot* root, const std::string& login);

// The account with that login; null when there is none.
Account* accountByLogin(DatabaseRoot* root, const std::string& login);

enum class PasswordCheck { Ok, NoAccount, WrongOld, Mismatch };
// The checks of the change-password dialog, in their order: the account,
// the old password (exact, through the stored hash), then the two new texts.
PasswordCheck checkPasswordChange(const Account* account, const std::string& oldPassword,
                                  const std::string& newPassword, const std::string& again);
// The message shown for a refused change (63, 14, 7); 0 for Ok.
int messageOf(PasswordCheck check);

}  // namespace ConnectionNotices
