// The assignments dialog's rules apart from its widgets: the rows of a
// task's waiting assignments and to-do elements, the task's effort totals,
// and Add, Delete and the effort edit with their model changes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DurationValue.h"

class Account;
class TaskAssignment;
class TaskTreeNode;
class TodoElem;

namespace TaskDialogs {

// The text of assignment type 0 to 5: the add dialog's action list item.
using AssignmentTypeText = std::function<std::string(int type)>;

struct AssignmentRow {
  std::uint32_t objectId = 0;  // the TaskAssignment or the TodoElem
  Account* account = nullptr;
  std::string userId, fullName, type;
  std::string effort;  // to-do rows: the planned effort
};
// Both lists sorted by user ID, letter case ignored, as the dialog's lists sort.
std::vector<AssignmentRow> waitingAssignmentRows(const TaskTreeNode* task, const AssignmentTypeText& typeText);
std::vector<AssignmentRow> todoRows(const TaskTreeNode* task, const AssignmentTypeText& typeText);

// The task's to-do list totals in its project's words, each followed by a
// blank so that the value does not touch its panel's edge.
struct EffortTotals {
  std::string planned, actual, etc;
};
EffortTotals effortTotals(const TaskTreeNode* task);

// What the add dialog answered.
struct AssignmentRequest {
  int type = 0;        // TCB
  std::string effort;  // EfortEdit: the first to-do element takes it, the rest "0"
  std::string notes;   // TodoMemo
  bool recursive = false;
};

// An effort typed in the task's project's words, days by default; none for
// a text that is no whole duration ("6:3"), which the dialogs refuse.
std::optional<DurationValue> typedEffort(const TaskTreeNode* task, const std::string& text);

// Message 59 unless the current account may manage projects.
void checkMayAssign();

// Inside the caller's block: for type 0, or when the type's condition holds
// already, a to-do element of the account (the project added to the server
// first, on the user's word); otherwise a waiting assignment. Then the
// subtasks, depth first, when recursive. `todoMade` is set by a to-do.
void addAccountToTask(TaskTreeNode* task, Account* account, AssignmentRequest& request, bool& todoMade);

// One Add for the accounts in order, in one client transaction block, after
// the check of message 59 (so nothing is made without the right, on either
// path). Deleted accounts take nothing. Answers whether a to-do element was
// made; `request.effort` comes back as the add dialog's box is left.
bool assignAccounts(TaskTreeNode* task, const std::vector<Account*>& accounts, AssignmentRequest& request);

// The waiting assignment removed (its own block; type 0 asks whether the
// account's to-do elements of the task go too).
void deleteAssignment(TaskAssignment* assignment);

// The to-do element's planned effort as the edit box shows it, and its
// change in one client transaction block (days without a unit word); false,
// with nothing changed, for a text that is no duration.
std::string plannedEffortText(const TodoElem* todo);
bool setPlannedEffort(TodoElem* todo, const std::string& text);

}  // namespace TaskDialogs
