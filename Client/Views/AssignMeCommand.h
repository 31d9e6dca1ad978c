// "Assign Me...": the logged-in user takes on a task as a to-do of their
// own, with the effort, notes and estimated completion they entered.
#pragma once

#include <optional>
#include <string>

#include "DurationValue.h"
#include "_datetime.h"

class Account;
class TaskTreeNode;

namespace Views {

struct AssignMeEntry {
  std::string effortText;  // read in the project's words, days by default
  std::string notes;
  Vexil::DateTime::GDateTime edc;
};

// The "Assign Me..." dialog as the command uses it.
class AssignMeDialog {
public:
  virtual ~AssignMeDialog();
  // Presets the EDC with `now` and asks; true on OK with the entries read.
  virtual bool ask(Vexil::DateTime::GDateTime now, AssignMeEntry& entry) = 0;
  // After the to-do was made: effort "0" and no notes for the next time.
  virtual void clearEntries() = 0;
};

// The typed effort in the task's project's words, days by default; none for
// a text that is no whole duration ("6:3").
std::optional<DurationValue> assignMeEffort(const TaskTreeNode& task, const AssignMeEntry& entry);

// In one client transaction block: a local project is put on the server
// first (the user is asked; a No makes nothing), then the account gets a
// to-do of the task, assigned by itself, with the effort, notes and EDC,
// the account notified. True when the to-do was made. A retried block uses
// the same entries. Errors pass on after the block rolled back;
// an effort that is no duration is message 222 before anything is made.
bool assignMe(Account& account, TaskTreeNode& task, const AssignMeEntry& entry);

}  // namespace Views
