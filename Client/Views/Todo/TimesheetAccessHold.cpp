/*
 * Keeps one manager per account id, null results included, so that get runs once per account until
 * releaseAll empties the map.
 */
#include "TimesheetAccessHold.h"

#include "DbAccounts.h"

namespace TodoViews {

AppLogic::TimesheetAccessManager* TimesheetAccessHold::of(Account* account) {
  if (!account) return nullptr;
  auto found = fHeld.find(account->getId());
  if (found != fHeld.end()) return found->second;
  AppLogic::TimesheetAccessManager* manager = AppLogic::TimesheetAccessManager::get(account);
  fHeld.emplace(account->getId(), manager);
  return manager;
}

void TimesheetAccessHold::releaseAll() {
  // The map is emptied before the first release, so a call made meanwhile finds nothing to give
  // back twice.
  auto held = std::move(fHeld);
  fHeld.clear();
  for (auto& [id, manager] : held)
    if (manager) AppLogic::TimesheetAccessManager::release(manager);
}

}  // namespace TodoViews
