/*
 * Ties a task to its conditional assignments and its to-dos, and keeps each list and its members
 * in step. An assignment enters its list in its constructor and leaves it in its destructor, so
 * bulk deletion mostly works by deleting members and letting them take themselves out. Changes to
 * a list run between beginModify and markModified. Effort differences climb from a task's to-do
 * list to its parent's, so totals cover the tree below. For templates, copyAfterAssign turns the
 * to-dos and assignments of a source into template items, and instantiateTemplate turns such items
 * back into to-dos and assignments for real accounts.
 */
#include "ProjectModel.h"
#include "DbTaskLists.h"

#include "DbTask.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "ModelErrors.h"
#include "PeopleSeam.h"
#include "PolyVarSum.h"
#include "_OdbStorage.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::DateTime::GDateTime;
using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncObject;

ODB_REGISTER_CLASS_EX(TaskAssignments, "TaskAssignments", "MutableSyncObject", 0, nullptr, nullptr, 100, 0)
ODB_REGISTER_CLASS_EX(TaskAssignment, "TaskAssignment", "SyncObject", 0, nullptr, nullptr, 100, 0)
ODB_REGISTER_CLASS_EX(TemplateAssignmentList, "TemplateAssignmentList", "SyncObject", 0, nullptr, nullptr, 100, 0)
ODB_REGISTER_CLASS_EX(TaskTodoList, "TaskTodoList", "MutableSyncObject", TaskTodoList::kClassVersion, nullptr,
                      &TaskTodoList::postUpgrade, 100, 0)

// ---- TaskAssignments ----

TaskAssignments::TaskAssignments(TaskTreeNode* task) : MutableSyncObject(task->groupId()) {
  fTask.setId(task->getId());
}

TaskAssignments::~TaskAssignments() {
  DTRACE_SCOPE();
  DTRACE("TaskAssignments::~TaskAssignments(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
  deleteAll();
}

// copyFrom and copyTo carry the same fields in opposite directions, so a new field has to be added
// to both. The source must be a TaskAssignments, since the static_cast checks nothing.
void TaskAssignments::copyFrom(OdbObject* source) {
  MutableSyncObject::copyFrom(source);
  auto* s = static_cast<TaskAssignments*>(source);
  fList = s->fList;
  fTask = s->fTask;
}

void TaskAssignments::copyTo(OdbObject* destination) {
  MutableSyncObject::copyTo(destination);
  auto* d = static_cast<TaskAssignments*>(destination);
  d->fList = fList;
  d->fTask = fTask;
}

// Works from the end and shortens the list by one entry a pass. With 3 entries last is 2, and
// ~TaskAssignment normally brings the size down to 2 through leave(). If the size is still last +
// 1, the object went without leaving the list, and its entry is removed here; otherwise the loop
// would never end.
void TaskAssignments::deleteAll() {
  while (fList.size()) {
    const std::uint32_t last = fList.size() - 1;
    TaskAssignment* a = fList.at(last);
    // A null entry has no destructor to take it out, so it is removed by index.
    if (a)
      delete a;  // leaves the list itself
    else
      fList.remove(last, false);
    if (fList.size() == last + 1) fList.remove(last, false);
  }
}

// Appends without looking for the assignment first, so each one may enter only once: leave() takes
// out a single entry.
void TaskAssignments::enter(TaskAssignment* assignment) {
  beginModify();
  fList.append(assignment);
  markModified();
}

void TaskAssignments::leave(TaskAssignment* assignment) {
  const std::uint32_t i = fList.indexOf(assignment);
  // This is the index for "not found". Returning before beginModify keeps a list that never held
  // the assignment from being marked as changed.
  if (i == 0xFFFFFFFFu) return;
  beginModify();
  fList.remove(i, false);
  markModified();
}

// ---- TaskAssignment ----

TaskAssignment::TaskAssignment(TaskTreeNode* task, SyncObject* account, std::uint8_t type, SyncObject* assignedBy)
    : SyncObject(task->groupId()), fAssignType(type), fReserved{} {
  // The task must have its assignments list by now, because the new object links to that list and
  // enters it at once.
  fAssignments = task->assignments();
  task->assignments()->enter(this);
  fAssignedBy = assignedBy;
  fAccount = account;
}

// The event goes through the task's root only when both are there (a
// template's task or a half-destroyed tree has none).
TaskAssignment::~TaskAssignment() {
  DTRACE_SCOPE();
  DTRACE("TaskAssignment::~TaskAssignment(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
  // List, task and root are looked up before any link is cleared, and the event goes out while the
  // assignment is still in its list. After leave() and the setId(0) calls the way to the root
  // would be gone.
  TaskAssignments* list = fAssignments.get();
  TaskTreeNode* t = list ? list->task() : nullptr;
  TaskTreeRoot* r = t ? t->root() : nullptr;
  if (r) storage()->raiseEvent(r->getId(), Vexil::Odb::ODB_EVENT_SUBNODE_REMOVED, std::intptr_t(getId()), 0);
  fAssignedBy.setId(0);
  if (list) list->leave(this);
  fAssignments.setId(0);
  fAccount.setId(0);
}

void TaskAssignment::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<TaskAssignment*>(source);
  fAccount = s->fAccount;
  // The link to the list is taken over without a call to enter(); membership travels with fList in
  // the list's own copy methods.
  fAssignments = s->fAssignments;
  fAssignedBy = s->fAssignedBy;
  fAssignType = s->fAssignType;
  __builtin_memcpy(fReserved, s->fReserved, sizeof fReserved);
}

void TaskAssignment::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<TaskAssignment*>(destination);
  d->fAccount = fAccount;
  d->fAssignments = fAssignments;
  d->fAssignedBy = fAssignedBy;
  d->fAssignType = fAssignType;
  __builtin_memcpy(d->fReserved, fReserved, sizeof fReserved);
}

// Goes through the list, so it needs an assignment that is still linked to one. The destructor,
// which may run without a list, uses get() and null checks instead.
TaskTreeNode* TaskAssignment::task() const { return list()->task(); }

bool TaskAssignment::isConditionMet() const { return isAssignmentConditionMet(task(), fAssignType); }

// Judges the task's state at the moment of the call; nothing is remembered on the assignment. The
// extra record is needed only for the approved, started late and finished late types.
bool isAssignmentConditionMet(const TaskTreeNode* task, std::uint8_t type) {
  const TaskTreeNodeExtra* extra = task->getExtra();
  switch (type) {
    case TaskAssignment::atNow:
      // False whatever the state of the task, so a caller that wants immediate assignments to
      // count as due has to test for this type itself.
      return false;
    case TaskAssignment::atWhenCompleted:
      return task->isClosed();
    case TaskAssignment::atWhenApproved:
      return extra->isPlanApproved();
    case TaskAssignment::atStartedLate:
      return extra->startedLate();
    case TaskAssignment::atFinishedLate:
      return extra->finishedLate();
    case TaskAssignment::atWhenStarts:
      return task->isStarted();
    default:
      VEXIL_ASSERT(false, "Internal error. Contact developer.");
      return false;
  }
}

// ---- TemplateAssignmentList ----

void TemplateAssignmentList::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  fItems = static_cast<TemplateAssignmentList*>(source)->fItems;
}

void TemplateAssignmentList::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  static_cast<TemplateAssignmentList*>(destination)->fItems = fItems;
}

void TemplateAssignmentList::append(SyncObject* item) {
  beginModify();
  fItems.append(item);
  // The item gets its own beginModify and markModified because its group id changes too, not just
  // the list.
  item->beginModify();
  item->setGroupId(groupId());
  item->markModified();
  markModified();
}

// ---- TaskTodoList ----

TaskTodoList::TaskTodoList(TaskTreeNode* task) : MutableSyncObject(task->groupId()) { fTask.setId(task->getId()); }

TaskTodoList::~TaskTodoList() {
  DTRACE_SCOPE();
  DTRACE("TaskTodoList::~TaskTodoList(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
  if (SyncObject* templates = fTemplateAssignments.get()) delete templates;
  fTemplateAssignments.setId(0);
  fTask.setId(0);
  // The to-dos stay in their accounts' lists, without a task list.
  for (std::uint32_t i = 0; i < fList.size(); ++i)
    if (TodoElem* todo = fList.at(i)) todo->clearTaskTodoList();
}

void TaskTodoList::copyFrom(OdbObject* source) {
  MutableSyncObject::copyFrom(source);
  auto* s = static_cast<TaskTodoList*>(source);
  fList = s->fList;
  fTask = s->fTask;
  fPlannedEffort = s->fPlannedEffort;
  fActualEffort = s->fActualEffort;
  fEtcEffort = s->fEtcEffort;
  fEstimatedCompletion = s->fEstimatedCompletion;
  fTemplateAssignments = s->fTemplateAssignments;
}

void TaskTodoList::copyTo(OdbObject* destination) {
  MutableSyncObject::copyTo(destination);
  auto* d = static_cast<TaskTodoList*>(destination);
  d->fList = fList;
  d->fTask = fTask;
  d->fPlannedEffort = fPlannedEffort;
  d->fActualEffort = fActualEffort;
  d->fEtcEffort = fEtcEffort;
  d->fEstimatedCompletion = fEstimatedCompletion;
  d->fTemplateAssignments = fTemplateAssignments;
}

TemplateAssignmentList* TaskTodoList::templateAssignments() const {
  // The link is typed as a plain SyncObject, so the result is null both when there is no list and
  // when the id leads to an object of another class.
  return dynamic_cast<TemplateAssignmentList*>(fTemplateAssignments.get());
}

// Takes a difference, not a new total. It is added here and handed to the parent's list, which
// does the same, until a task has no parent or the parent has no to-do list. Adding 2 hours on a
// grandchild raises the grandchild, the child and the root by 2 hours each. A zero difference
// returns before beginModify, so no list up the tree is marked as changed.
void TaskTodoList::addTotal(Total which, const DurationValue& d) {
  if (d.getDuration().toMilliseconds() == 0) return;
  beginModify();
  DurationValue& total = which == tPlanned ? fPlannedEffort : which == tActual ? fActualEffort : fEtcEffort;
  total = d + total.getDuration();
  if (TaskTreeNode* t = fTask.get())
    if (TaskTreeNode* p = t->parent())
      if (TaskTodoList* up = p->todoList()) up->addTotal(which, d);
  markModified();
}

void TaskTodoList::addPlannedEffort(const DurationValue& d) { addTotal(tPlanned, d); }
void TaskTodoList::addActualEffort(const DurationValue& d) { addTotal(tActual, d); }
void TaskTodoList::addEtcEffort(const DurationValue& d) { addTotal(tEtc, d); }

// The list's own date is set before the to-dos are told, so edc() already gives the new date while
// they change. Nothing here passes the date to the parent's list, as addTotal does with effort.
void TaskTodoList::setEstimatedCompletion(const GDateTime& date) {
  beginModify();
  fEstimatedCompletion = date;
  for (std::uint32_t i = fList.size(); i-- > 0;)
    if (TodoElem* todo = fList.at(i)) todo->setEstimatedCompletion(date);
  markModified();
}

void TaskTodoList::setOwnEstimatedCompletion(const GDateTime& date) {
  beginModify();
  fEstimatedCompletion = date;
  markModified();
}

// Deletes the to-dos themselves, whereas the destructor only detaches them, so this has to run
// first when they should go with the list. The loop follows the pattern of
// TaskAssignments::deleteAll, including the removal of an entry that did not leave by itself.
void TaskTodoList::destroyAllLinks() {
  DTRACE_SCOPE();
  DTRACE("TaskTodoList::destroyAllLinks(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
  while (fList.size()) {
    const std::uint32_t last = fList.size() - 1;
    TodoElem* todo = fList.at(last);
    if (todo) {
      // Taken for the change first: the copy at hand may be older than the
      // server's (an approver's list it entered since), and what it leaves
      // is read from it.
      todo->beginModify();
      delete todo;
    }
    if (fList.size() == last + 1) fList.remove(last, false);
  }
}

Vexil::Containers::PolyVar TaskTodoList::sumTimesheetValues(const TimesheetValueQuery& query,
                                                            std::uint16_t valueId) const {
  Vexil::Containers::PolyVar sum;
  for (std::uint32_t i = fList.size(); i-- > 0;) {
    TodoElem* todo = fList.at(i);
    if (!todo) continue;
    // A to-do without an account counts as account 0. An empty account set in the query lets every
    // to-do through; with the set {7}, a to-do of account 9 and one without an account are both
    // skipped.
    const std::uint32_t account = todo->account() ? todo->account()->getId() : 0;
    if (!query.accounts.empty() && !query.accounts.count(account)) continue;
    sum = addPolyVars(sum, todo->getTimesheetValue(query, valueId));
  }
  return sum;
}

void TaskTodoList::enter(TodoElem* todo) {
  beginModify();
  fList.append(todo);
  markModified();
}

void TaskTodoList::leave(TodoElem* todo) {
  const std::uint32_t i = fList.indexOf(todo);
  if (i == 0xFFFFFFFFu) return;
  beginModify();
  fList.remove(i, false);
  markModified();
}

void TaskTodoList::copyAfterAssign(OdbObject* source, void* context) {
  DTRACE_SCOPE();
  DTRACE("TaskTodoList::copyAfterAssign(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
  MutableSyncObject::copyAfterAssign(source, context);
  // The totals are cleared before the checks below, so a copy starts at zero effort even when no
  // template items are made.
  fPlannedEffort.setDuration(0, 0);
  fActualEffort.setDuration(0, 0);
  fEtcEffort.setDuration(0, 0);
  const DuplicateOptions* options = DuplicateOptions::of(context);
  // The rest applies only when a template is being made: assignments are wanted, the copy is not
  // an instantiation, and a people model is there to create the items.
  if (!options || !options->includeAssignments || options->instantiate || !PeopleModel::installed()) return;
  PeopleModel& pm = PeopleModel::current();
  auto* src = static_cast<TaskTodoList*>(source);
  OdbStorage* store = storage();
  auto* templates = new (store) TemplateAssignmentList(options->targetGroupId);
  fTemplateAssignments = templates;
  const bool individuals = options->asIndividuals != 0;
  // Walks backwards, as instantiateTemplate does, so the two reversals restore the order. To-dos
  // A, B and assignments X, Y are stored as B, A, Y, X and later created as X, Y, A, B.
  for (std::uint32_t i = src->size(); i-- > 0;)
    if (TodoElem* todo = src->at(i))
      templates->append(pm.createTemplateAssignment(store, templates->groupId(), todo->account(),
                                                    todo->getAssignType(), todo->plannedEffort(),
                                                    todo->notes().c_str(), individuals));
  if (TaskTreeNode* task = src->task())
    for (std::uint32_t i = task->assignmentCount(); i-- > 0;) {
      TaskAssignment* a = task->assignment(i);
      // An assignment has neither effort nor notes, so its item gets an empty duration and an
      // empty text.
      templates->append(pm.createTemplateAssignment(store, templates->groupId(), a->account(), a->getAssignType(),
                                                    DurationValue(), "", individuals));
    }
}

// An account question without an answer ends the operation: no to-do may
// be left without an account.
void TaskTodoList::instantiateTemplate(TaskTodoList* templateList, const void* context) {
  DTRACE_SCOPE();
  DTRACE("TaskTodoList::instantiateTemplate(this=%p, id=%Xh)", static_cast<void*>(this), unsigned(getId()));
  const DuplicateOptions* options = DuplicateOptions::of(context);
  TemplateAssignmentList* templates = templateList ? templateList->templateAssignments() : nullptr;
  if (!options || !options->includeAssignments || !templates) return;
  PeopleModel& pm = PeopleModel::current();
  OdbStorage* store = storage();
  TaskTreeNode* task = fTask.operator->();
  // The current account is recorded as the one who assigns; it stays null when no account is
  // current.
  SyncObject* me = nullptr;
  if (const std::uint32_t current = InProjCheckoutable::currentAccountId())
    me = dynamic_cast<SyncObject*>(store->findObject(current));
  for (std::uint32_t i = templates->size(); i-- > 0;) {
    SyncObject* ta = templates->at(i);
    SyncObject* account = pm.templateAccount(ta);
    // The account kept in the template is used only with asIndividuals and only if there is one.
    // Otherwise the event asks for an account, and its answer is taken as an object id; zero, a
    // negative number or an id that leads to no SyncObject ends in UserAbort.
    if (!options->asIndividuals || !account) {
      const int answer = store->raiseEvent(getId(), kEventChooseAccount, reinterpret_cast<std::intptr_t>(task),
                                           reinterpret_cast<std::intptr_t>(ta));
      account = answer > 0 ? dynamic_cast<SyncObject*>(store->findObject(std::uint32_t(answer))) : nullptr;
      if (!account) throw UserAbort();
    }
    const std::uint8_t type = pm.templateType(ta);
    // Type 0 is atNow, so the account gets its to-do at once. Types 1 to 5 become an assignment on
    // the task that carries the condition.
    if (type != 0) {
      task->createAssignment(account, type, me);
    } else {
      auto* todo = new (store) TodoElem(TodoElem::FromTemplate{}, account, task, ta, me);
      pm.addTodo(account, todo);
    }
  }
}

void TaskTodoList::postUpgrade(OdbObject* object, std::uint32_t v) {
  auto* list = static_cast<TaskTodoList*>(object);
  // Only lists stored at version 1 take their date from the task's planned end. Later versions
  // keep the stored date, and so does a list whose task cannot be found.
  if (v == 1)
    if (TaskTreeNode* t = list->fTask.get()) list->fEstimatedCompletion = t->plannedEnd();
}
