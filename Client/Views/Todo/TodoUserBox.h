// The user box of the views: which accounts a view may show, as entries of
// user ID, three blanks and full name, and which entry starts selected.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Account;
class Accounts;

namespace TodoViews {

struct UserBoxEntry {
  std::string text;
  std::uint32_t accountId = 0;
  friend bool operator==(const UserBoxEntry&, const UserBoxEntry&) = default;
};

struct UserBoxFill {
  std::vector<UserBoxEntry> entries;
  // The initial account's entry; 0 when it is not listed; -1 for no entry.
  int index = -1;
};

// With the panel shown: every account the view accepts that the current
// account administers, is, or manages a project of. With it hidden: one
// entry " " for the current account.
UserBoxFill userBoxEntries(const Accounts* accounts, Account* current, const Account* initial, bool panelVisible,
                           const std::function<bool(Account*)>& canShowAccount);

}  // namespace TodoViews
