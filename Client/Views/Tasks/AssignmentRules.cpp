/*
 * Turns a task's assignments and to-do elements into sorted display rows and carries out the
 * changes the dialog asks for. assignAccounts opens one transaction block, checks the right and
 * calls addAccountToTask for the accounts, which walks the subtree when asked. The
 * AssignmentRequest is shared by that whole walk and is changed on the way. Typed efforts go
 * through typedEffort, so parsing and display use the same project units.
 */
#include "AssignmentRules.h"

#include <algorithm>
#include <cctype>

#include "AppHost.h"
#include "AppMessages.h"
#include "DbAccounts.h"
#include "ProjectModel.h"
#include "DurationText.h"
#include "SynchroLogic.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

namespace TaskDialogs {

namespace {

constexpr std::uint32_t kNotifyOnChange = 1;

// Serves the sort comparison only, so the user ID shown keeps its case. The unsigned char
// parameter matters because tolower is undefined for a negative char.
std::string lowered(const std::string& s) {
  std::string out = s;
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

AssignmentRow rowOf(std::uint32_t id, Vexil::Sync::SyncObject* accountObject, int type,
                    const AssignmentTypeText& typeText) {
  AssignmentRow row;
  row.objectId = id;
  // A missing object, or one that is no Account, leaves the account null and both names empty;
  // such rows sort to the top.
  row.account = dynamic_cast<Account*>(accountObject);
  if (row.account) {
    row.userId = row.account->userId().c_str();
    row.fullName = row.account->fullName().c_str();
  }
  row.type = typeText ? typeText(type) : std::string();
  return row;
}

void sortByUserId(std::vector<AssignmentRow>& rows) {
  // Stable, so IDs that differ only in case keep their model order: bob, Anna, anna becomes Anna,
  // anna, bob.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const AssignmentRow& a, const AssignmentRow& b) { return lowered(a.userId) < lowered(b.userId); });
}

std::string withBlank(const DurationValue& value, const DurationTextUnits& units) {
  return std::string(formatDurationString(value, units).c_str()) + " ";
}

}  // namespace

std::vector<AssignmentRow> waitingAssignmentRows(const TaskTreeNode* task, const AssignmentTypeText& typeText) {
  std::vector<AssignmentRow> rows;
  for (std::uint32_t i = 0; task && i < task->assignmentCount(); ++i)
    if (TaskAssignment* a = task->assignment(i))
      rows.push_back(rowOf(a->getId(), a->account(), a->getAssignType(), typeText));
  sortByUserId(rows);
  return rows;
}

std::vector<AssignmentRow> todoRows(const TaskTreeNode* task, const AssignmentTypeText& typeText) {
  std::vector<AssignmentRow> rows;
  TaskTodoList* list = task ? task->todoList() : nullptr;
  const DurationTextUnits units = durationUnitsOf(task ? task->getProject() : nullptr);
  for (std::uint32_t i = 0; list && i < list->size(); ++i)
    if (TodoElem* todo = list->at(i)) {
      AssignmentRow row = rowOf(todo->getId(), todo->account(), todo->getAssignType(), typeText);
      row.effort = formatDurationString(todo->plannedEffort(), units).c_str();
      rows.push_back(std::move(row));
    }
  sortByUserId(rows);
  return rows;
}

EffortTotals effortTotals(const TaskTreeNode* task) {
  EffortTotals totals;
  TaskTodoList* list = task ? task->todoList() : nullptr;
  // Without a list the three texts stay empty, so the panels show blanks rather than zeros.
  if (!list) return totals;
  const DurationTextUnits units = durationUnitsOf(task->getProject());
  totals.planned = withBlank(list->plannedEffort(), units);
  totals.actual = withBlank(list->actualEffort(), units);
  totals.etc = withBlank(list->etcEffort(), units);
  return totals;
}

std::optional<DurationValue> typedEffort(const TaskTreeNode* task, const std::string& text) {
  return parseTypedDuration(text, durationUnitsOf(task ? task->getProject() : nullptr), duDays);
}

void checkMayAssign() {
  Account* me = AppLogic::AppHost::current().currentAccount();
  if (!me || !me->isProjectManager()) throw AppLogic::SynchroLogic::Error(59, AppLogic::appMessage(59));
}

void addAccountToTask(TaskTreeNode* task, Account* account, AssignmentRequest& request, bool& todoMade) {
  const auto type = std::uint8_t(request.type);
  // The condition is tested for the task at hand, so one recursive add may make to-do elements on
  // some subtasks and waiting assignments on others.
  if (type == TaskAssignment::atNow || isAssignmentConditionMet(task, type)) {
    // Parsed only on this path; a bad text throws here and so leaves the caller's block. The
    // caller must have run checkMayAssign, since the current account is used below without a null
    // check.
    const std::optional<DurationValue> effort = typedEffort(task, request.effort);
    if (!effort) throw Vexil::Exceptions::UserExceptionT<int>(AppLogic::appMessage(222));
    AppLogic::SynchroLogic::instance().checkProjectOnServer(task->getProject());
    Account* me = AppLogic::AppHost::current().currentAccount();
    auto* todo = new (account->storage()) TodoElem(account, task, type, me);
    todo->setPlannedEffort(*effort);
    // The request is passed by reference, so the effort is spent once. With "8", type 0, accounts
    // A and B and one subtask, A gets 8 on the task and 0 on the subtask, and B gets 0 on both.
    request.effort = "0";
    todo->setNotes(request.notes.c_str());
    account->addTodo(todo);
    todo->addNotifyRegister(me, kNotifyOnChange);
    todoMade = true;
  } else {
    AppLogic::SynchroLogic::instance().addAssignment(account, task, type);
  }
  if (!request.recursive) return;
  for (int i = 0; i < task->subNodeCount(); ++i)
    if (TaskTreeNode* sub = task->subNode(i)) addAccountToTask(sub, account, request, todoMade);
}

bool assignAccounts(TaskTreeNode* task, const std::vector<Account*>& accounts, AssignmentRequest& request) {
  // Kept outside the block because addAccountToTask overwrites the effort; a second run would
  // otherwise start with "0" and lose the typed value.
  const AssignmentRequest asked = request;
  bool todoMade = false;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // A retried block starts again from the dialog's answer.
    request = asked;
    todoMade = false;
    checkMayAssign();
    for (Account* account : accounts)
      if (account && !account->isDeleted()) addAccountToTask(task, account, request, todoMade);
  });
  return todoMade;
}

void deleteAssignment(TaskAssignment* assignment) {
  if (assignment) AppLogic::SynchroLogic::instance().removeAssignment(assignment);
}

std::string plannedEffortText(const TodoElem* todo) {
  if (!todo) return {};
  TaskTreeNode* task = todo->getTask();
  return formatDurationString(todo->plannedEffort(), durationUnitsOf(task ? task->getProject() : nullptr)).c_str();
}

bool setPlannedEffort(TodoElem* todo, const std::string& text) {
  // A missing to-do counts as success, because false is reserved for a text the user has to
  // correct.
  if (!todo) return true;
  const std::optional<DurationValue> value = typedEffort(todo->getTask(), text);
  // Refused before a block is opened, so a bad text starts no transaction.
  if (!value) return false;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { todo->setPlannedEffort(*value); });
  return true;
}

}  // namespace TaskDialogs
