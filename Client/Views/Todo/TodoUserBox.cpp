/*
 * Builds the account list in one pass, testing each account first against the view's own filter
 * and then against the current account's rights, and notes the initial account's position on the
 * way.
 */
#include "TodoUserBox.h"

#include "DbAccounts.h"

namespace TodoViews {

UserBoxFill userBoxEntries(const Accounts* accounts, Account* current, const Account* initial, bool panelVisible,
                           const std::function<bool(Account*)>& canShowAccount) {
  UserBoxFill fill;
  if (!panelVisible) {
    // Id 0 stands for no current account.
    fill.entries.push_back({" ", current ? current->getId() : 0});
    fill.index = 0;
    return fill;
  }
  const bool administrator = current && current->isSystemAdministrator();
  for (std::uint32_t i = 0; accounts && i < accounts->count(); ++i) {
    Account* account = accounts->at(i);
    if (!account || (canShowAccount && !canShowAccount(account))) continue;
    // Without a current account nothing passes this test, so the list stays empty.
    if (!administrator && account != current && !(current && current->hasRightsInProjectsOf(account))) continue;
    // Taken before the push: with two entries already listed, the initial account gets index 2.
    if (account == initial) fill.index = int(fill.entries.size());
    fill.entries.push_back({std::string(account->userId().c_str()) + "   " + account->fullName().c_str(),
                            account->getId()});
  }
  if (fill.entries.empty())
    fill.index = -1;
  else if (fill.index < 0)
    fill.index = 0;
  return fill;
}

}  // namespace TodoViews
