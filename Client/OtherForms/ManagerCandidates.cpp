/*
 * Picks the accounts that may manage projects, prepares the label texts and maps a selected index
 * back to an account of the same list.
 */
#include "ManagerCandidates.h"

#include "DbAccounts.h"
#include "InProjCheckoutable.h"
#include "ProjectModel.h"

namespace ManagerPicker {

std::vector<Account*> candidates(const Accounts* accounts) {
  std::vector<Account*> out;
  if (!accounts) return out;
  for (std::uint32_t i = 0; i < accounts->count(); ++i)
    if (Account* account = accounts->at(i); account && account->canManageProjects()) out.push_back(account);
  return out;
}

// A given project wins and the task is then ignored. With neither, showTask is true but both names
// stay empty.
Labels labelsFor(Project* project, const InProjCheckoutable* task) {
  Labels labels;
  labels.showTask = project == nullptr;
  if (labels.showTask && task) {
    project = task->getProject();
    labels.taskName = task->name().c_str();
  }
  labels.project = project;
  if (project) labels.projectName = project->name().c_str();
  return labels;
}

Account* pickedAt(const std::vector<Account*>& candidates, int selectedIndex) {
  // The negative test comes before the cast to an unsigned type.
  if (selectedIndex < 0 || static_cast<std::size_t>(selectedIndex) >= candidates.size()) return nullptr;
  return candidates[static_cast<std::size_t>(selectedIndex)];
}

}  // namespace ManagerPicker
