// The task levels: a project's tasks in outline order, and a task's to-do
// entries, assignments and documents.
#include "DbAccounts.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "IconsEditor.h"
#include "ProjectModel.h"
#include "ReportColumns.h"
#include "ReportLevelWalk.h"
#include "ReportLevels.h"
#include "ReportRowValues.h"
#include "TableOutputModel.h"
#include "Ui/Bitmap.h"

namespace W = ReportLevelWalk;

namespace {

// Null counts as childless, since nextNatural advances before it looks at the task.
int taskChildren(TaskTreeNode* task) { return task ? task->subNodeCount() : 0; }
TaskTreeNode* taskChild(TaskTreeNode* task, int i) { return task->subNode(i); }

struct TaskIp : RepIterClass::IterPos {
  W::Stack<TaskTreeNode> fStack;
  Project* fProject = nullptr;
  std::uint8_t fDone = 0;
  std::int32_t fLevelBase = 0;
};

// The position of a level over one task's list.
struct TaskListIp : RepIterClass::IterPos {
  // Set from the context row when the position is created; nextNatural reads the task's list
  // through it at each call and keeps no copy.
  TaskTreeNode* fTask = nullptr;
  std::uint32_t fNextIndex = 0;
};

// Shared by the to-do, assignment and document levels. The level number is not passed on, because
// these flat lists never change it.
TaskListIp* taskListPosition(RepIterClass::Object* context) {
  auto* ip = new TaskListIp;
  ip->fTask = W::contextAs<TaskTreeNode>(context);
  return ip;
}

}  // namespace

// ---- tasks ----

TaskIter::TaskIter() : CatalogueLevel(ReportIterIndex::TaskIter) {}

RepIterClass::IterPos* TaskIter::createIterPos(Object* context, std::int32_t level) {
  // The context must exist, but it need not be a project: a folder row from
  // ProjectsByOrgStructIter gets a finished position below.
  W::requireContext(context);
  auto* ip = new TaskIp;
  ip->fLevelBase = level;
  auto* project = dynamic_cast<Project*>(context);
  TaskTreeNode* root = project ? project->taskTreeRoot() : nullptr;
  // Anything but a project (a folder row) has no tasks.
  if (!root || root->subNodeCount() == 0) {
    ip->fDone = 1;
    return ip;
  }
  ip->fProject = project;
  // The root is no row of its own. It goes on the stack with 1 as its next child, because child 0
  // is pushed right after it as the first task to return. With tasks A (holding A1) and B, the
  // rows are A, A1, B.
  ip->fStack.emplace_back(root, 1);
  ip->fStack.emplace_back(root->subNode(0), 0);
  return ip;
}

bool TaskIter::nextNatural(Object*& out, IterPos* pos, std::int32_t& level) {
  auto* ip = static_cast<TaskIp*>(pos);
  while (!ip->fDone) {
    // Read before the advance, while the stack still ends at the task being returned.
    const auto top = static_cast<std::int32_t>(ip->fStack.size()) - 1;
    TaskTreeNode* task = ip->fStack.back().first;
    // Comes before the null test, so that a missing task cannot hold the loop at the same place.
    if (!W::advance(ip->fStack, taskChildren, taskChild)) ip->fDone = 1;
    if (!task) continue;
    ip->fObject = out = task;
    // The root takes up one place on the stack, so with base 0 a top task has top 1 and level 2,
    // and a task below it has level 3.
    level = ip->fLevelBase + top + 1;
    return true;
  }
  return false;
}

bool TaskIter::getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) {
  auto* task = dynamic_cast<TaskTreeNode*>(object);
  return task && ReportValues::taskValue(*task, descr, value);
}

// Taken from the task's own outline level, so the base of the walk has no part in it: level 1 is
// not indented, level 3 is indented by 2.
std::int32_t TaskIter::getIndent(IterPos* pos) {
  const auto* task = dynamic_cast<const TaskTreeNode*>(pos ? pos->fObject : nullptr);
  return task ? static_cast<std::int32_t>(task->level()) - 1 : 0;
}

// ---- a task's to-do entries ----

TodosByTaskIter::TodosByTaskIter() : CatalogueLevel(ReportIterIndex::TodosByTaskIter) {}

RepIterClass::IterPos* TodosByTaskIter::createIterPos(Object* context, std::int32_t) {
  return taskListPosition(context);
}

// Keeps the to-do entries whose account the run's selection admits. If only account X is selected
// and the entries belong to X, Y and X, the first and third are returned and fNextIndex stands at
// 1 and then 3. A task without a list gives no rows.
bool TodosByTaskIter::nextNatural(Object*& out, IterPos* pos, std::int32_t&) {
  auto* ip = static_cast<TaskListIp*>(pos);
  TaskTodoList* todos = ip->fTask->todoList();
  const ReportSelection& accounts = reportSelections().accounts;
  while (todos && ip->fNextIndex < todos->size()) {
    TodoElem* todo = todos->at(ip->fNextIndex++);
    if (!todo || !passesSelection(&accounts, todo->account())) continue;
    ip->fObject = out = todo;
    return true;
  }
  return false;
}

bool TodosByTaskIter::getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) {
  auto* todo = dynamic_cast<TodoElem*>(object);
  // The same value code serves to-do rows of other levels; BelowTask tells it that this row stands
  // under its task.
  return todo && ReportValues::todoValue(*todo, ReportValues::TodoRow::BelowTask, descr, value);
}

// Shows the picture of the entry's account in place of the catalogue icon. If the object is no
// to-do entry, the cell is not asked for a bitmap at all.
void TodosByTaskIter::getImage(Object* object, TblCellValue& cell) {
  const auto* todo = dynamic_cast<const TodoElem*>(object);
  if (IconsEdit && todo)
    IconsEdit->getAccountBitmap(cell.bitmap(true)->image(), dynamic_cast<const Account*>(todo->account()));
}

// ---- a task's assignments ----

AssignmentIter::AssignmentIter() : CatalogueLevel(ReportIterIndex::AssignmentIter) {}

RepIterClass::IterPos* AssignmentIter::createIterPos(Object* context, std::int32_t) {
  return taskListPosition(context);
}

// Unlike the to-do entries, assignments are not checked against the account selection here; only
// empty places in the list are passed over.
bool AssignmentIter::nextNatural(Object*& out, IterPos* pos, std::int32_t&) {
  auto* ip = static_cast<TaskListIp*>(pos);
  TaskAssignments* assignments = ip->fTask->assignments();
  while (assignments && ip->fNextIndex < assignments->size()) {
    TaskAssignment* assignment = assignments->at(ip->fNextIndex++);
    if (!assignment) continue;
    ip->fObject = out = assignment;
    return true;
  }
  return false;
}

bool AssignmentIter::getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) {
  auto* assignment = dynamic_cast<TaskAssignment*>(object);
  return assignment && ReportValues::assignmentValue(*assignment, descr, value);
}

// Drawn from the assignment itself, so the picture can differ from row to row within the level.
void AssignmentIter::getImage(Object* object, TblCellValue& cell) {
  if (IconsEdit)
    IconsEdit->getAssignmentBitmap(cell.bitmap(true)->image(), dynamic_cast<const TaskAssignment*>(object));
}

// ---- a task's documents ----

DocumentIter::DocumentIter() : CatalogueLevel(ReportIterIndex::DocumentIter) {}

RepIterClass::IterPos* DocumentIter::createIterPos(Object* context, std::int32_t) {
  return taskListPosition(context);
}

// An entry of another class is skipped, not taken as the end: the index has already moved on, and
// the count is read afresh at each turn.
bool DocumentIter::nextNatural(Object*& out, IterPos* pos, std::int32_t&) {
  auto* ip = static_cast<TaskListIp*>(pos);
  while (ip->fNextIndex < ip->fTask->documentCount()) {
    auto* document = dynamic_cast<TaskDocument*>(ip->fTask->document(ip->fNextIndex++));
    if (!document) continue;
    ip->fObject = out = document;
    return true;
  }
  return false;
}

// False for an object that is not a document, null included; value is then left untouched.
bool DocumentIter::getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) {
  auto* document = dynamic_cast<TaskDocument*>(object);
  return document && ReportValues::documentValue(*document, descr, value);
}
