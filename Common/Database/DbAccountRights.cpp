// The nine rights of an account: each setting grants (2), withholds (0) or
// takes the right from the account's groups (1).
#include "DbAccounts.h"

// addGroup keeps the groups sorted by name, so the first by name wins; entries that do not load
// are passed over.
const AccountGroup* Account::firstGroupWith(std::uint32_t groupBit) const {
  for (std::uint32_t i = 0; i < fGroups.size(); ++i)
    if (const AccountGroup* group = fGroups.at(i); group && group->has(groupBit)) return group;
  return nullptr;
}

// rsYes and rsFromGroups are the only ways to a right; another stored value, such as 0 or 3,
// denies it.
bool Account::evaluate(std::uint8_t setting, std::uint32_t groupBit) const {
  if (setting == rsYes) return true;
  if (setting == rsFromGroups) return fromGroups(groupBit);
  return false;
}

bool Account::isSystemAdministrator() const {
  return evaluate(systemAdministratorSetting(), AccountGroup::kSysAdmin);
}

bool Account::canManageProjects() const { return evaluate(fCanManageProjects, AccountGroup::kManageProjects); }

bool Account::canCreateProjects() const {
  return evaluate(canCreateProjectsSetting(), AccountGroup::kCreateProjects);
}

// A Todo List User given directly wins over a Timesheet User given directly.
bool Account::isTimesheetUser() const {
  if (todoListUserSetting() == rsYes) return false;
  return evaluate(fTimesheetUser, AccountGroup::kTimesheetUser);
}

// The counterpart of isTimesheetUser: a direct Timesheet User hides a to-do right that comes from
// groups. With both settings at 2 this is true and isTimesheetUser false; with both at 1 the
// groups may give both.
bool Account::isTodoListUser() const {
  if (fTimesheetUser == rsYes && todoListUserSetting() != rsYes) return false;
  return evaluate(todoListUserSetting(), AccountGroup::kTodoListUser);
}

bool Account::canLogIn() const { return evaluate(canLogInSetting(), AccountGroup::kCanLogIn); }

// Null also when the right is set on the account itself.
const AccountGroup* Account::groupGivingLogIn() const {
  return canLogInSetting() == rsFromGroups ? firstGroupWith(AccountGroup::kCanLogIn) : nullptr;
}

bool Account::canViewDocuments() const { return evaluate(canViewDocumentsSetting(), AccountGroup::kViewDocuments); }

bool Account::canViewProjectDetails() const {
  return evaluate(canViewProjectDetailsSetting(), AccountGroup::kViewProjectDetails);
}

bool Account::canViewAccountDetails() const {
  return evaluate(canViewAccountDetailsSetting(), AccountGroup::kViewAccountDetails);
}

AccountGroup* Account::leadingGroup() const {
  AccountGroup* best = nullptr;
  int bestRank = 0;
  for (std::uint32_t i = 0; i < fGroups.size(); ++i) {
    AccountGroup* group = fGroups.at(i);
    if (!group) continue;
    const int rank = group->isSystemAdministrator() ? 3 : group->canManageProjects() ? 2 : 1;
    // Strictly greater, so among equal ranks the first in the list stays: ranks 2, 2, 1 give the
    // first group. Null when there is no group that loads.
    if (rank > bestRank) {
      best = group;
      bestRank = rank;
    }
  }
  return best;
}
