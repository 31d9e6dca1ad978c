/*
 * Builds the mail link for an account's address and decides whether a password change may go
 * ahead. Accounts are looked up by login from the database root, and a missing link on the way
 * gives null or an empty text instead of a failure.
 */
#include "ConnectionNotices.h"

#include "DbRoot.h"
#include "DbAccounts.h"

namespace ConnectionNotices {

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '@' || c == '+';
}

}  // namespace

std::string mailLink(const std::string& address) {
  if (address.empty() || address.find_first_of("?&\r\n") != std::string::npos) return {};
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "mailto:";
  // Read as unsigned so that c >> 4 stays within 0 to 15 for bytes above 127. A blank, 0x20,
  // becomes %20, and a UTF-8 letter becomes one group per byte.
  for (unsigned char c : address) {
    if (unreserved(c)) {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

Account* accountByLogin(DatabaseRoot* root, const std::string& login) {
  CommonRoot* common = root ? root->common() : nullptr;
  // The cast gives null if the common root's accounts are of another type, which then counts as no
  // account found.
  auto* accounts = common ? dynamic_cast<Accounts*>(common->accounts()) : nullptr;
  return accounts ? accounts->findAccountByLogin(login.c_str()) : nullptr;
}

std::string holderAddress(DatabaseRoot* root, const std::string& login) {
  Account* account = accountByLogin(root, login);
  return account ? std::string(account->email().c_str()) : std::string();
}

PasswordCheck checkPasswordChange(const Account* account, const std::string& oldPassword,
                                  const std::string& newPassword, const std::string& again) {
  if (!account) return PasswordCheck::NoAccount;
  if (!account->checkPassword(oldPassword.c_str())) return PasswordCheck::WrongOld;
  // Compared only after the old password has matched, so a wrong old password is reported first
  // even if the new texts differ too.
  if (newPassword != again) return PasswordCheck::Mismatch;
  return PasswordCheck::Ok;
}

int messageOf(PasswordCheck check) {
  switch (check) {
    case PasswordCheck::Ok: return 0;
    case PasswordCheck::NoAccount: return 63;
    case PasswordCheck::WrongOld: return 14;
    case PasswordCheck::Mismatch: return 7;
  }
  return 0;
}

}  // namespace ConnectionNotices
