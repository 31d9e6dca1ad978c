// The manager picker's rules without widgets: which accounts it offers, what
// its two label lines show, and what OK takes.
#pragma once

#include <string>
#include <vector>

class Account;
class Accounts;
class InProjCheckoutable;
class Project;

namespace ManagerPicker {

// Every account whose Can Manage Projects right is in effect, in the
// directory's order (disabled ones too: they show their disabled icon).
std::vector<Account*> candidates(const Accounts* accounts);

// The label lines: the project's name always; the task line only when the
// picker was opened for a task (no project given), and then the project is
// the task's.
struct Labels {
  bool showTask = false;
  Project* project = nullptr;
  std::string projectName;
  std::string taskName;
};
Labels labelsFor(Project* project, const InProjCheckoutable* task);

// The candidate at the selected index; null (the dialog answers Cancel)
// without a selection or for an index outside the list.
Account* pickedAt(const std::vector<Account*>& candidates, int selectedIndex);

}  // namespace ManagerPicker
