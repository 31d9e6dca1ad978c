// The server build's to-do upgrades migrate the master database: duplicate
// list entries go, closed marks and the record blob are set, and every
// to-do's day list is rebuilt from its timesheet.
#include "ProjectModel.h"

#ifdef VEXIL_SERVER_BUILD

#include <algorithm>
#include <cstring>
#include <set>

#include "DbTimesheet.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "DbTodoUpgrade.h"
#include "DbProject.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "_OdbStorage.h"
#include "_SyncBlob.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::DateTime::GDateTime;
using Vexil::Odb::OdbObject;

namespace {

GDateTime dayOf(std::int32_t day) { return GDateTime::fromParts(day, 0); }

// Inserts the day once, keeping the list ascending.
template <class Days>
void addDay(Days& days, const GDateTime& day) {
  if (!days.find(day)) days.insert(day);
}

}  // namespace

std::vector<std::int32_t> timesheetDaysWithValues(const TaskTimesheet& sheet, std::int32_t fromDay) {
  std::vector<std::int32_t> days;
  if (sheet.dayCount() == 0) return days;
  const std::int32_t first = sheet.startTime().dayNumber();
  const std::int32_t last = first + std::int32_t(sheet.dayCount()) - 1;
  for (std::int32_t day = std::max(fromDay, first); day <= last; ++day)
    if (sheet.hasValue(dayOf(day))) days.push_back(day);
  return days;
}

void AccountTodoList::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* list = static_cast<AccountTodoList*>(object);
  if (storedVersion == 0) {
    // The closed list first, then the active one: the first sighting stays.
    std::set<std::uint32_t> seen;
    for (std::uint32_t i = 0; i < list->fArchivedTodos.size();) {
      const std::uint32_t id = list->fArchivedTodos.idAt(i).getId();
      if (id && !seen.insert(id).second) {
        VTRACE(1, "CHK: Duplicate todo elem %X at pos %d of list %X", unsigned(id), int(i), unsigned(list->getId()));
        list->fArchivedTodos.remove(i, false);
      } else {
        ++i;
      }
    }
    for (std::uint32_t i = 0; i < list->fActive.size();) {
      Todo* todo = list->fActive.at(i);
      const std::uint32_t id = todo ? todo->getId() : 0;
      if (id && !seen.insert(id).second) {
        VTRACE(1, "CHK: Duplicate todo elem %X at pos %d of list %X", unsigned(id), int(i), unsigned(list->getId()));
        list->fActive.remove(i, false);
      } else {
        ++i;
      }
    }
  }
  if (storedVersion <= 1) {
    for (std::uint32_t i = 0; i < list->fArchivedTodos.size(); ++i)
      if (auto* todo = dynamic_cast<TodoElem*>(list->fArchivedTodos.at(i))) todo->setClosed(true);
    for (std::uint32_t i = 0; i < list->fActive.size(); ++i)
      if (auto* todo = dynamic_cast<TodoElem*>(list->fActive.at(i))) todo->setClosed(false);
  }
  if (storedVersion <= 2) list->fRecordBlob = new (list->storage()) Vexil::Sync::SyncBlob(list->groupId());
  if (storedVersion <= 3) list->fActive.fixup();
}

void TodoElem::upgradeImage(OdbObject* object, std::uint32_t storedVersion) {
  auto* todo = static_cast<TodoElem*>(object);
  if (storedVersion > 7) return;
  TaskTreeNode* task = storedVersion == 0 ? todo->getTask() : nullptr;
  if (storedVersion == 0 && task) todo->fEdc = task->plannedEnd();
  if (storedVersion <= 2 && (todo->fFlags & tfApprovalRequested)) todo->fReserved[0] = 3;
  if (storedVersion <= 3) {
    todo->fFlags = std::uint8_t(todo->fFlags & ~tfInApprovalLists);
    todo->checkApprovalList();
  }
  TaskTimesheet* sheet = todo->fTimesheet.get();
  if (storedVersion <= 6) {
    // Before version 5 the 12 bytes held one date: the day after it is where
    // the list starts (or the timesheet's first day when that is later).
    GDateTime old;
    if (storedVersion <= 4) std::memcpy(static_cast<void*>(&old), static_cast<const void*>(&todo->fPendingDays), 8);
    std::memset(static_cast<void*>(&todo->fPendingDays), 0, sizeof todo->fPendingDays);
    if (sheet && sheet->dayCount() > 0) {
      const std::int32_t first = sheet->startTime().dayNumber();
      const std::int32_t from = storedVersion <= 4 && old.dayNumber() >= first ? old.dayNumber() + 1 : first;
      // Each walked day that carries a value joins the list.
      for (std::int32_t day : timesheetDaysWithValues(*sheet, from)) addDay(todo->fPendingDays, dayOf(day));
    }
  }
  // The approvers' lists hold the to-do once when it needs approval.
  todo->fFlags = std::uint8_t(todo->fFlags | tfInApprovalLists);
  todo->clearApprovalList();
  todo->fFlags = std::uint8_t(todo->fFlags & ~tfInApprovalLists);
  todo->checkApprovalList();
}

#endif  // VEXIL_SERVER_BUILD
