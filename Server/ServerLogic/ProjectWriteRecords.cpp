// What a put may change of records the sender does not write: her own
// to-do without its approval, a task's start moved back by her booking,
// the totals of the to-do lists above what she changes, and another
// account's to-do list by the to-dos of tasks she writes. Each admits that
// change and nothing riding along with it.
#include <set>

#include "DbAccounts.h"
#include "DbProject.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTimesheetDescr.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "ProjectModel.h"
#include "ProjectWriteRules.h"
#include "StoredIds.h"
#include "WriteRuleTable.h"
#include "_OdbStorage.h"
#include "_SyncObject.h"

namespace TolmServer {

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncObject;

namespace {

// Deeper than any task tree the client builds; cycles are refused before.
constexpr int kMaxTodoTaskDepth = 4096;

std::int64_t msOf(const DurationValue& value) { return value.getDuration().toMilliseconds(); }

}  // namespace

const char* ProjectWriteRules::ownTodoChange(TodoElem* todo) const {
  auto noted = fTodos.find(todo->getId());
  if (noted == fTodos.end()) return "to-do: no write right on its task";
  const TodoBefore& before = noted->second;
  if (!(before.planned == todo->plannedEffort())) return "to-do: no write right on its task";
  // Booked time moves into the to-date effort, and a day leaves the pending
  // ones, by an approver: a writer of the task.
  if (msOf(before.toDate) != msOf(todo->getToDateEffort())) return "only an approver moves booked time";
  // A day stays pending as the views find it, which is by its start in a
  // sorted list: an entry off the start or out of order reads approved.
  for (std::int32_t day : before.pendingDays)
    if (!todo->isTimesheetDayPending(day)) return "only an approver moves booked time";
  for (std::uint32_t i = 0; i < todo->pendingDayCount(); ++i)
    if (todo->pendingDay(i).msOfDay() != 0 || (i > 0 && !(todo->pendingDay(i - 1) < todo->pendingDay(i))))
      return "its pending days are whole days, in order";
  // A timesheet let go takes its days with it: none of them approved.
  auto links = fLinks.find(todo->getId());
  if (links != fLinks.end() && links->second.timesheet && !todo->timesheet())
    if (const char* why = timesheetDropped(links->second.timesheet, todo)) return why;
  return nullptr;
}

bool ProjectWriteRules::isOwnBookingStart(SyncObject* object) {
  auto* extra = dynamic_cast<TaskTreeNodeExtra*>(object);
  auto before = extra ? fExtras.find(extra->getId()) : fExtras.end();
  if (before == fExtras.end() || !extra->task() || !extra->isActive()) return false;
  const ExtraBefore& b = before->second;
  auto group = fGroups.find(extra->getId());
  if (b.state != extra->stateIndex() || b.end != extra->actualEnd().toMilliseconds() ||
      fRights.listBefore(extra) != storedIdOf(extra->accessRights()) || group == fGroups.end() ||
      group->second != extra->groupId() || extra->actualStart().toMilliseconds() >= b.start)
    return false;
  // The same put books time on the sender's own to-do of this task, on
  // the new start day.
  auto own = fOwnTodosByTask.find(storedIdOf(extra->task()));
  if (own == fOwnTodosByTask.end()) return false;
  for (TodoElem* todo : own->second)
    if (todo->isTimesheetDayPending(extra->actualStart().dayNumber())) return true;
  return false;
}

ProjectWriteRules::KindBefore ProjectWriteRules::kindAsItIs(const TimesheetValueDescr* kind) {
  return {kind->code(),        kind->getName().c_str(), kind->items().c_str(), kind->type(), storedIdOf(kind->list()),
          kind->decimals(), kind->options().flags};
}

bool ProjectWriteRules::isOwnBookingKindMark(SyncObject* object) const {
  auto* kind = dynamic_cast<TimesheetValueDescr*>(object);
  auto before = kind ? fKinds.find(kind->getId()) : fKinds.end();
  auto group = kind ? fGroups.find(kind->getId()) : fGroups.end();
  if (before == fKinds.end() || group == fGroups.end() || group->second != kind->groupId() ||
      !fBookedKinds.count(kind->code()) || before->second.flags & 1u)
    return false;
  KindBefore marked = before->second;
  marked.flags |= 1u;
  return kindAsItIs(kind) == marked;
}

// Worked out once the put is in, in one pass: what changed in each task's
// to-do list and below each task, and the sender's own to-dos by task.
void ProjectWriteRules::addUpChanges(const WriteSession& session) {
  Vexil::Odb::OdbStorage& storage = *session.storage;
  const std::uint32_t own = session.account->getId();
  for (auto [id, isNew] : fReceived) {
    auto* object = dynamic_cast<SyncObject*>(storage.findObject(id));
    if (auto* todo = dynamic_cast<TodoElem*>(object)) {
      if (storedIdOf(todo->account()) == own) fCarriesOwnTodo = true;
      auto links = fLinks.find(id);
      auto before = fTodos.find(id);
      if (isNew || links == fLinks.end() || before == fTodos.end()) continue;
      if (links->second.other == own)
        if (TaskTreeNode* task = taskBefore(todo)) fOwnTodosByTask[task->getId()].push_back(todo);
      Totals& sum = fInList[links->second.holder];
      sum.planned += msOf(todo->plannedEffort()) - msOf(before->second.planned);
      sum.actual += msOf(todo->getToDateEffort()) - msOf(before->second.toDate);
      sum.etc += msOf(todo->getEstimatedEffort()) - msOf(before->second.estimated);
    } else if (auto* list = dynamic_cast<TaskTodoList*>(object)) {
      auto before = fTodoLists.find(id);
      if (isNew || before == fTodoLists.end()) continue;
      TaskTreeNode* parent = fRights.parentBefore(storage, list->task());
      if (!parent) continue;
      Totals& sum = fBelowTask[parent->getId()];
      sum.planned += msOf(list->plannedEffort()) - before->second.totals.planned;
      sum.actual += msOf(list->actualEffort()) - before->second.totals.actual;
      sum.etc += msOf(list->etcEffort()) - before->second.totals.etc;
    } else if (object && object == static_cast<SyncObject*>(session.account->todoList())) {
      fCarriesOwnTodo = true;
    }
  }
  if (fCarriesOwnTodo) fBookedKinds = kindsBooked(session);
}

bool ProjectWriteRules::totalsAddUp(SyncObject* object) {
  auto* list = dynamic_cast<TaskTodoList*>(object);
  auto before = list ? fTodoLists.find(list->getId()) : fTodoLists.end();
  if (before == fTodoLists.end() || fRights.isNew(list->getId()) || !list->task()) return false;
  std::vector<std::uint32_t> entries;
  for (std::uint32_t i = 0; i < list->size(); ++i) entries.push_back(storedIdOf(list->at(i)));
  if (entries != before->second.entries || list->edc().toMilliseconds() != before->second.edc ||
      storedIdOf(list->templateAssignments()) != before->second.templates)
    return false;
  const Totals change = {msOf(list->plannedEffort()) - before->second.totals.planned,
                         msOf(list->actualEffort()) - before->second.totals.actual,
                         msOf(list->etcEffort()) - before->second.totals.etc};
  Totals expected;
  if (auto below = fBelowTask.find(list->task()->getId()); below != fBelowTask.end()) expected = below->second;
  if (auto listed = fInList.find(list->getId()); listed != fInList.end()) {
    expected.planned += listed->second.planned;
    expected.actual += listed->second.actual;
    expected.etc += listed->second.etc;
  }
  // A list sent as it was changes nothing a member may change.
  return change == expected && !(change == Totals{});
}

const char* ProjectWriteRules::judgeOtherTodoList(const WriteSession& session, SyncObject* object, Account* owner) {
  auto* list = dynamic_cast<AccountTodoList*>(object);
  auto before = list ? fAccountLists.find(list->getId()) : fAccountLists.end();
  if (before == fAccountLists.end() || storedIdOf(list->timesheetBlob()) != before->second.blob)
    return classRefusal("AccountTodoList", needName(WriteNeed::accountRecord));
  const char* const notWritten = "AccountTodoList: another account's to-do of a task the sender does not write";
  std::set<std::uint32_t> active, closed;
  for (std::uint32_t i = 0; i < list->count(); ++i) (i < list->closedCount() ? closed : active).insert(storedIdOf(list->at(i)));
  // Sent as it was, it carries no change the sender may make.
  if (active == before->second.active && closed == before->second.closed)
    return classRefusal("AccountTodoList", needName(WriteNeed::accountRecord));
  std::uint32_t ownerId = storedIdOf(owner);
  // Taken away: to-dos of tasks the sender writes (as stored).
  for (const auto* side : {&before->second.active, &before->second.closed})
    for (std::uint32_t id : *side) {
      if (active.count(id) || closed.count(id)) continue;
      auto* todo = liveObject<TodoElem>(*session.storage, id);
      if (todo && !writesTask(session, taskBefore(todo))) return notWritten;
    }
  // Added: the list's account's to-dos of tasks the sender writes.
  for (const auto* side : {&active, &closed})
    for (std::uint32_t id : *side) {
      const bool wasActive = before->second.active.count(id) != 0;
      if (wasActive || before->second.closed.count(id)) {
        if (wasActive != (side == &active)) return "AccountTodoList: another account's to-dos closed or opened";
        continue;
      }
      auto* todo = liveObject<TodoElem>(*session.storage, id);
      if (!todo) return notWritten;
      if (!ownerId) ownerId = storedIdOf(todo->account());
      if (storedIdOf(todo->account()) != ownerId) return "AccountTodoList: a to-do of another account";
      if (!writesTask(session, taskBefore(todo))) return notWritten;
    }
  return nullptr;
}

bool ProjectWriteRules::ownsTodoAtOrBelow(const WriteSession& session, TaskTreeNode* task, bool below) {
  AccountTodoList* todos = session.account->todoList();
  for (std::uint32_t i = 0; task && todos && i < todos->count(); ++i) {
    auto* todo = dynamic_cast<TodoElem*>(todos->at(i));
    TaskTreeNode* at = todo ? todo->getTask() : nullptr;
    for (int depth = 0; at && depth < kMaxTodoTaskDepth; ++depth, at = below ? at->parent() : nullptr)
      if (at == task) return true;
  }
  return false;
}

}  // namespace TolmServer
