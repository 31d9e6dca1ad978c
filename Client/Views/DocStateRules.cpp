/*
 * Answers both questions from the arguments alone, keeping no state.
 */
#include "DocStateRules.h"

namespace Views {

bool canChangeDocState(std::uint8_t changeBy, const DocStateRights& rights) {
  switch (changeBy) {
    case 1: return rights.systemAdministrator;
    case 2: return rights.systemAdministrator || rights.manageProjects;
    case 3: return true;
    default: return false;
  }
}

bool canSelectDocState(bool selectByManager, bool selectByUser, const DocStateRights& rights) {
  if (rights.manageProjects) return true;
  // With neither right, a state flagged only for managers is refused.
  if (!rights.createProjects) return selectByUser;
  return selectByManager || selectByUser;
}

}  // namespace Views
