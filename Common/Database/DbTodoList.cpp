/*
 * Keeps an account's to-dos in two vectors: active ones unsorted, closed ones ordered by the date
 * the task model gives for each. Lookups in the closed part use a binary search on that date, and
 * closing or reopening a to-do moves its entry from one vector to the other. The iterator merges
 * both into one walk in date order, sorting a snapshot of the active part first. Ids grouped by
 * project are built on demand, held as transient fields in the storage, and dropped when to-dos
 * are added or removed. Changes to the stored fields sit between beginModify and markModified.
 */
#include "DbTodoList.h"

#include <algorithm>
#include <cstddef>

#include "DbStateModel.h"
#include "PolyVarSum.h"
#include "TaskModelSeam.h"
#include "_SyncBlob.h"
#include "_OdbStorage.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncGroupId;
using Vexil::Sync::SyncObject;

ODB_REGISTER_CLASS_EX(AccountTodoList, "AccountTodoList", "SyncObject", 4, nullptr, &AccountTodoList::postUpgrade,
                      100, 0)

namespace {

// The key is asked of the task model each time and not stored in the list, so a to-do's date can
// change while its place in the closed vector stays the same.
GDateTime keyOf(const SyncObject* todo) { return TaskModel::current().todoKey(todo); }

int compareDates(const GDateTime& a, const GDateTime& b) { return a < b ? -1 : (b < a ? 1 : 0); }

}  // namespace

GDateTime TodoKeyOf::key(const SyncObject& todo) { return keyOf(&todo); }

int TodoKeyOf::compare(const SyncObject& todo, const GDateTime& key) { return compareDates(keyOf(&todo), key); }

PolyVar ProjectTodos::sumTimesheetValues(OdbStorage* storage, const TimesheetValueQuery& query,
                                         std::uint16_t valueId) const {
  PolyVar total;
  // transientFields() collects the ids from the list's end, so going backwards here follows list
  // order. Ids the storage no longer resolves add nothing to the total.
  for (std::size_t i = todos.size(); i-- > 0;)
    if (auto* todo = static_cast<SyncObject*>(storage->findObject(todos[i])))
      total = addPolyVars(total, TaskModel::current().todoTimesheetValue(todo, query, valueId));
  return total;
}

// ---- the list ----

AccountTodoList* AccountTodoList::create(OdbStorage* storage) {
  // The group has to exist first, because the list and its record blob are both constructed with
  // its id.
  auto* group = new (storage) SyncGroupId;
  auto* list = new (storage) AccountTodoList(group->getId());
  // The timesheet records travel with the list, in its group: made here, a
  // read of another account's timesheet never has to change the list.
  list->fRecordBlob = new (storage) Vexil::Sync::SyncBlob(group->getId());
  return list;
}

void AccountTodoList::setTimesheetBlob(SyncObject* blob) {
  beginModify();
  fRecordBlob = blob;
  markModified();
}

void AccountTodoList::setFreeRecordHead(std::uint32_t recordNo) {
  beginModify();
  fReserved = recordNo;
  markModified();
}

AccountTodoList::AccountTodoList(std::uint32_t g) : SyncObject(g), fArchivedTodos(0, 1) { fReserved = 0; }

void AccountTodoList::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<AccountTodoList*>(source);
  fActive = s->fActive;
  fArchivedTodos = s->fArchivedTodos;
  fRecordBlob = s->fRecordBlob;
  fReserved = s->fReserved;
  // The cached project groups describe the old contents, so they go once the vectors are replaced.
  removeTransientFields();
}

void AccountTodoList::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<AccountTodoList*>(destination);
  d->fActive = fActive;
  d->fArchivedTodos = fArchivedTodos;
  d->fRecordBlob = fRecordBlob;
  d->fReserved = fReserved;
  d->removeTransientFields();
}

// One index runs over both vectors, closed to-dos first. With 3 closed and 2 active, index 2 is
// the last closed one, index 4 is the second active one and index 5 gives null.
SyncObject* AccountTodoList::at(std::uint32_t index) const {
  const std::uint32_t closed = fArchivedTodos.size();
  if (index < closed) return fArchivedTodos.at(index);
  if (index - closed < fActive.size()) return fActive.at(index - closed);
  return nullptr;
}

void AccountTodoList::add(SyncObject* todo) {
  beginModify();
  fActive.append(todo);
  removeTransientFields();
  markModified();
}

void AccountTodoList::removeAt(std::uint32_t index) {
  removeTransientFields();
  const std::uint32_t closed = fArchivedTodos.size();
  if (index >= count()) return;
  beginModify();
  // Uses the same numbering as at(). The qualified call selects the base vector's remove, which
  // takes a position. Only the entry goes; the to-do object stays.
  if (index < closed)
    fArchivedTodos.OdbObjPtrVector<SyncObject>::remove(index, false);
  else
    fActive.remove(index - closed, false);
  markModified();
}

// Lower bound: the first closed position whose date is not before the key, or size() if there is
// none. For dates 1, 3, 3, 5 and key 3 the range narrows from 0-4 to 0-2, 0-1 and then 1-1, giving
// 1, the first of the equal entries.
std::uint32_t AccountTodoList::find(const GDateTime& key) const {
  std::uint32_t low = 0;
  std::uint32_t high = fArchivedTodos.size();
  while (low < high) {
    const std::uint32_t middle = (low + high) / 2;
    if (compareDates(keyOf(fArchivedTodos.at(middle)), key) < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

std::int32_t AccountTodoList::findClosed(const SyncObject* todo) const {
  const std::uint32_t id = todo->getId();
  const GDateTime key = keyOf(todo);
  // Several to-dos can share a date, so the run of equal dates is searched for the id.
  for (std::uint32_t i = find(key); i < fArchivedTodos.size(); ++i) {
    if (fArchivedTodos.idAt(i).getId() == id) return static_cast<std::int32_t>(i);
    if (compareDates(keyOf(fArchivedTodos.at(i)), key) != 0) break;
  }
  // A to-do whose date changed after it was inserted may not be where the binary search looks, so
  // the whole vector is searched by id before giving up.
  for (std::uint32_t i = 0; i < fArchivedTodos.size(); ++i)
    if (fArchivedTodos.idAt(i).getId() == id) return static_cast<std::int32_t>(i);
  return -1;
}

std::int32_t AccountTodoList::findActive(const SyncObject* todo) const {
  for (std::uint32_t i = 0; i < fActive.size(); ++i)
    if (fActive.idAt(i) == todo->getId()) return static_cast<std::int32_t>(i);
  return -1;
}

// Expects the caller to have called beginModify already and to call markModified afterwards. The
// to-do goes in front of entries with an equal date, since find() returns the first of them.
void AccountTodoList::insertClosed(SyncObject* todo) {
  const std::uint32_t p = find(keyOf(todo));
  if (!fArchivedTodos.allowDuplicates() && p < fArchivedTodos.size() &&
      compareDates(keyOf(fArchivedTodos.at(p)), keyOf(todo)) == 0)
    return;
  fArchivedTodos.insertAt(p, todo);
}

// Takes the to-do out of whichever vector holds it, without deleting it. Returns false, with the
// stored vectors untouched, if neither does.
bool AccountTodoList::remove(SyncObject* todo) {
  removeTransientFields();
  const std::int32_t closed = findClosed(todo);
  const std::int32_t active = closed < 0 ? findActive(todo) : -1;
  if (closed < 0 && active < 0) return false;
  beginModify();
  if (closed >= 0)
    fArchivedTodos.OdbObjPtrVector<SyncObject>::remove(static_cast<std::uint32_t>(closed), false);
  else
    fActive.remove(static_cast<std::uint32_t>(active), false);
  markModified();
  return true;
}

void AccountTodoList::deleteAll() {
  beginModify();
  // Going from the end keeps the remaining positions valid. Each pointer is fetched before its
  // entry is removed, and the object is deleted last, so no entry refers to a deleted to-do.
  for (std::uint32_t i = fArchivedTodos.size(); i-- > 0;) {
    SyncObject* todo = fArchivedTodos.at(i);
    fArchivedTodos.OdbObjPtrVector<SyncObject>::remove(i, false);
    delete todo;
  }
  for (std::uint32_t i = fActive.size(); i-- > 0;) {
    SyncObject* todo = fActive.at(i);
    fActive.remove(i, false);
    delete todo;
  }
  removeTransientFields();
  markModified();
}

void AccountTodoList::makeClose(SyncObject* todo) {
  const std::int32_t i = findActive(todo);
  if (i < 0) {
    VTRACE(1, "DBT: makeClose: todo %X not active", unsigned(todo->getId()));
    return;
  }
  // The project groups stay valid here and in makeActive: they cover closed and active to-dos
  // alike, and the move changes neither the to-do's id nor its project.
  beginModify();
  fActive.remove(static_cast<std::uint32_t>(i), false);
  insertClosed(todo);
  TaskModel::current().setTodoClosed(todo, true);
  markModified();
}

void AccountTodoList::makeActive(SyncObject* todo) {
  const std::int32_t i = findClosed(todo);
  if (i < 0) {
    VTRACE(1, "DBT: makeActive: todo %X not closed", unsigned(todo->getId()));
    return;
  }
  beginModify();
  fArchivedTodos.OdbObjPtrVector<SyncObject>::remove(static_cast<std::uint32_t>(i), false);
  // Appending is enough, as the active vector has no order to keep; the iterator sorts its own
  // copy.
  fActive.append(todo);
  TaskModel::current().setTodoClosed(todo, false);
  markModified();
}

// ---- iteration ----

void AccountTodoList::Iterator::begin(AccountTodoList* list, int m) { begin(list, m, GDateTime(), GDateTime()); }

void AccountTodoList::Iterator::begin(AccountTodoList* list, int m, const GDateTime& from, const GDateTime& end) {
  accountTodoList = list;
  mode = m;
  endDate = end;
  snapshot.clear();
  TaskModel& model = TaskModel::current();
  // Mode bits: 1 takes visible active to-dos, 2 the invisible active ones, 4 the closed ones. Mode
  // 7 takes every active to-do without asking for its state; otherwise a to-do without a state
  // counts as visible.
  if (mode & 3) {
    for (std::uint32_t i = 0; i < list->fActive.size(); ++i) {
      SyncObject* todo = list->fActive.at(i);
      if (!todo) continue;
      bool take = mode == 7;
      if (!take) {
        const TaskStateDescr* state = model.todoTaskState(todo);
        const bool invisible = state && state->todoCategory() == TaskStateDescr::tcActiveInvisible;
        take = ((mode & 1) && !invisible) || ((mode & 2) && invisible);
      }
      if (take) snapshot.push_back(todo);
    }
    std::stable_sort(snapshot.begin(), snapshot.end(),
                     [](const SyncObject* a, const SyncObject* b) { return keyOf(a) < keyOf(b); });
  }
  // Both positions start at the first to-do not before the from date; -1 means that side has
  // nothing to deliver.
  currentActive = -1;
  for (std::size_t i = 0; i < snapshot.size(); ++i)
    if (!(keyOf(snapshot[i]) < from)) {
      currentActive = static_cast<std::int32_t>(i);
      break;
    }
  currentArchived = -1;
  if (mode & 4) {
    const std::uint32_t p = list->find(from);
    currentArchived = p == list->fArchivedTodos.size() ? -1 : static_cast<std::int32_t>(p);
  }
  // The walk starts on the side with the earlier date. On a tie the closed to-do comes first.
  if (currentArchived < 0)
    onSnapshot = currentActive >= 0;
  else if (currentActive < 0)
    onSnapshot = false;
  else
    onSnapshot = keyOf(snapshot[currentActive]) < keyOf(list->fArchivedTodos.at(currentArchived));
  endCheck();
}

SyncObject* AccountTodoList::Iterator::current() const {
  if (onSnapshot) return currentActive >= 0 ? snapshot[currentActive] : nullptr;
  return currentArchived >= 0 ? accountTodoList->fArchivedTodos.at(currentArchived) : nullptr;
}

void AccountTodoList::Iterator::endCheck() {
  // A default end date means no limit. The limit is inclusive: a to-do dated exactly at the end is
  // still delivered. Since the current to-do has the earliest remaining date, one past the end
  // finishes both sides at once.
  if (endDate == GDateTime() || !isValid()) return;
  SyncObject* todo = current();
  if (todo && endDate < keyOf(todo)) currentActive = currentArchived = -1;
}

void AccountTodoList::Iterator::next() { accountTodoList->advance(*this); }

// One merge step, allowed only while the iterator is valid. It moves the current side on and
// changes sides when that side is used up or the other has a strictly earlier date. With active
// dates 2, 5 and closed dates 3, 4 the walk gives 2, 3, 4, 5. The closed position points into the
// live vector, so closed to-dos must not be inserted or removed during a walk.
void AccountTodoList::advance(Iterator& iter) {
  VEXIL_ASSERT(iter.accountTodoList == this, "");
  if (iter.onSnapshot) {
    VEXIL_ASSERT(iter.currentActive >= 0 && iter.currentActive < std::int32_t(iter.snapshot.size()),
                 "iter.currentActive >= 0 && iter.currentActive < iter.sortedActiveListCount");
    if (++iter.currentActive >= std::int32_t(iter.snapshot.size())) {
      iter.currentActive = -1;
      iter.onSnapshot = false;
    } else if (iter.currentArchived >= 0 &&
               keyOf(fArchivedTodos.at(iter.currentArchived)) < keyOf(iter.snapshot[iter.currentActive])) {
      iter.onSnapshot = false;
    }
  } else {
    VEXIL_ASSERT(iter.currentArchived >= 0 && iter.currentArchived < std::int32_t(fArchivedTodos.size()),
                 "iter.currentArchived >= 0 && iter.currentArchived < fArchivedTodos.size()");
    if (++iter.currentArchived >= std::int32_t(fArchivedTodos.size())) {
      iter.currentArchived = -1;
      iter.onSnapshot = true;
    } else if (iter.currentActive >= 0 &&
               keyOf(iter.snapshot[iter.currentActive]) < keyOf(fArchivedTodos.at(iter.currentArchived))) {
      iter.onSnapshot = true;
    }
  }
  iter.endCheck();
}

void AccountTodoList::getTodosInPeriod(std::int32_t startDay, std::vector<SyncObject*>& out) {
  const GDateTime start = GDateTime::fromParts(startDay, 0);
  const GDateTime end = start + GTimeDuration::days(7);
  out.clear();
  TaskModel& model = TaskModel::current();
  Iterator it;
  // The walk starts far in the past because a task dated long before the week may still be running
  // in it.
  for (it.begin(this, 7, GDateTime(-1000000, 1, 1), end); it.isValid(); it.next()) {
    SyncObject* todo = it.current();
    const TaskStateDescr* state = model.todoTaskState(todo);
    const std::uint8_t group = state ? state->group() : std::uint8_t(TaskStateDescr::sgInactive);
    if (group == TaskStateDescr::sgPlanning) continue;
    // For groups numbered above sgActive the actual end decides: with startDay 100, a task that
    // ended on day 99 is left out, one that ended on day 100 is kept.
    if (group > TaskStateDescr::sgActive && model.todoTaskActualEnd(todo) < start) continue;
    out.push_back(todo);
  }
}

PolyVar AccountTodoList::sumTimesheetValues(const TimesheetValueQuery& query, std::uint16_t valueId) {
  PolyVar total;
  TaskModel& model = TaskModel::current();
  for (std::uint32_t i = count(); i-- > 0;) {
    SyncObject* todo = at(i);
    if (!todo) continue;
    SyncObject* project = model.todoProject(todo);
    // An empty project set means no filter. With a filter, to-dos without a project are left out.
    if (!query.projects.empty() && (!project || !query.projects.count(project->getId()))) continue;
    total = addPolyVars(total, model.todoTimesheetValue(todo, query, valueId));
  }
  return total;
}

AccountTodoList::TRANSIENT_FIELDS& AccountTodoList::transientFields() {
  OdbStorage* store = storage();
  // Built at the first request and reused until a change of membership drops it, so a caller
  // should not hold the reference across such a change. To-dos without a project appear in no
  // group.
  if (auto* fields = dynamic_cast<TRANSIENT_FIELDS*>(store->getTransientFields(getId()))) return *fields;
  auto* fields = new TRANSIENT_FIELDS;
  TaskModel& model = TaskModel::current();
  for (std::uint32_t i = count(); i-- > 0;) {
    SyncObject* todo = at(i);
    SyncObject* project = todo ? model.todoProject(todo) : nullptr;
    if (!project) continue;
    fields->projects.insert(project->getId());
    fields->byProject[project->getId()].todos.push_back(todo->getId());
  }
  store->setTransientFields(getId(), fields);
  return *fields;
}

#ifndef VEXIL_SERVER_BUILD
// Version 3 could leave the active vector without its array (the server's
// upgrade is in DbTodoUpgradeServer.cpp).
void AccountTodoList::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion == 3) static_cast<AccountTodoList*>(object)->fActive.fixup();
}
#endif  // !VEXIL_SERVER_BUILD

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Fixes the field positions at build time: 12 bytes for the active vector (32 to 44), 14 for the
// closed one (44 to 58) and 4 for the blob pointer (58 to 62). Moving or resizing a field stops
// the build.
struct TodoListLayout {
  static_assert(offsetof(AccountTodoList, fActive) == 32 && offsetof(AccountTodoList, fArchivedTodos) == 44 &&
                offsetof(AccountTodoList, fRecordBlob) == 58 && offsetof(AccountTodoList, fReserved) == 62);
};
#pragma GCC diagnostic pop
