/*
 * Updates the lookup set and the ordered list together on each change.
 */
#include "AccountCheckModel.h"

#include <algorithm>

namespace ReportDesignDialogs {

bool AccountCheckModel::setChecked(Account* account, bool on) {
  // Leaving early on an unchanged state keeps duplicates out of fOrder.
  if (!account || isChecked(account) == on) return false;
  if (on) {
    fChecked.insert(account);
    fOrder.push_back(account);
  } else {
    fChecked.erase(account);
    std::erase(fOrder, account);
  }
  return true;
}

}  // namespace ReportDesignDialogs
