// The users picker's check marks without its widgets: one state per account
// wherever it is shown (the list, each group, its organisation node), and
// the checked accounts in the order they became checked.
#pragma once

#include <set>
#include <vector>

class Account;

namespace ReportDesignDialogs {

class AccountCheckModel {
public:
  void clear() {
    fChecked.clear();
    fOrder.clear();
  }
  bool isChecked(const Account* account) const { return fChecked.count(account) != 0; }
  // Answers whether the state changed.
  bool setChecked(Account* account, bool on);
  // In the order they became checked.
  const std::vector<Account*>& result() const { return fOrder; }

private:
  std::set<const Account*> fChecked;
  std::vector<Account*> fOrder;
};

}  // namespace ReportDesignDialogs
