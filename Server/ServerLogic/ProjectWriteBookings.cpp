// A member's bookings of her own to-dos: the days of its timesheet and, for
// a day that holds values of several kinds, the chain of records in her
// account's record table that the day names. Whoever may not approve the
// to-do's hours (a writer of its task approves) leaves every day she
// changes waiting for approval and no approved day changed, as the views
// and the timesheet export read a day: approved when it has a value and is
// not pending.
#include <set>

#include "CheckReadLocks.h"
#include "ReachableObjects.h"
#include "DbAccounts.h"
#include "DbTimesheet.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "ProjectWriteRules.h"
#include "Storage/_rdtable.h"
#include "StoredIds.h"
#include "WriteRuleTable.h"
#include "_OdbStorage.h"
#include "_SyncBlob.h"
#include "_SyncBlobStream.h"

namespace TolmServer {

using Vexil::DateTime::GDateTime;
using Vexil::Sync::SyncBlob;

namespace {

using Day = std::pair<std::uint16_t, std::uint32_t>;

// The index of the day's element as a reader of the timesheet finds it
// (TaskTimesheet::hasValue), whichever way its start is stored.
std::optional<std::size_t> indexOn(const GDateTime& start, std::size_t count, std::int32_t day) {
  const GDateTime date = GDateTime::fromParts(day, 0);
  // The range is half open: with a start at midnight of day 100 and 3 elements, days 100 to 102
  // find an element, 99 and 103 none. A start later in day 100 puts that day itself before the
  // sheet. With no elements every day is outside.
  if (date < start || date >= start + Vexil::DateTime::GTimeDuration::days(int(count))) return std::nullopt;
  return std::size_t((date - start).dayCount());
}

// A day outside the sheet and an empty element both give {0, 0}, so a sheet that only grew by
// empty days compares as unchanged.
Day dayOf(const GDateTime& start, const std::vector<Day>& days, std::int32_t day) {
  const auto index = indexOn(start, days.size(), day);
  return index ? days[*index] : Day{0, 0};
}

// The days near the element's index: one of them is the day it stands for.
template <class Visit>
void forEachDayOf(const GDateTime& start, const std::vector<Day>& days, Visit&& visit) {
  for (std::size_t i = 0; i < days.size(); ++i)
    if (days[i] != Day{0, 0})
      for (const std::int64_t near : {-1, 0, 1}) {
        // The lookup is inverted by trial, because a start with a time of day can shift the day an
        // element answers to. The sum is signed 64-bit so that the -1 cannot wrap.
        const auto day = std::int32_t(std::int64_t(start.dayNumber()) + std::int64_t(i) + near);
        // A day outside the sheet gives an empty optional, which equals no index and so is not
        // visited.
        if (indexOn(start, days.size(), day) == i) visit(day, days[i]);
      }
}

}  // namespace

// Copies the days out, so that a later change to the sheet leaves the noted state alone. The sheet
// must not be null.
ProjectWriteRules::TimesheetBefore ProjectWriteRules::sheetAsItIs(TaskTimesheet* sheet) {
  TimesheetBefore days;
  days.start = sheet->startTime();
  days.days.reserve(sheet->dayCount());
  for (std::uint32_t i = 0; i < sheet->dayCount(); ++i) {
    const TaskTimesheet::TimesheetElem day = sheet->elementAt(i);
    // With a valueId of 0, a nonzero value is the record number that heads the day's chain;
    // otherwise it is the value itself, of the kind valueId names.
    days.days.emplace_back(day.valueId, day.value);
  }
  return days;
}

std::vector<std::int32_t> ProjectWriteRules::pendingAsRead(TodoElem* todo) {
  std::vector<std::int32_t> days;
  // An entry counts only if the to-do's own lookup finds it too. One that the lookup misses is
  // left out, and its day is then treated as approved.
  for (std::uint32_t i = 0; i < todo->pendingDayCount(); ++i)
    if (const std::int32_t day = todo->pendingDay(i).dayNumber(); todo->isTimesheetDayPending(day)) days.push_back(day);
  return days;
}

std::set<std::int32_t> ProjectWriteRules::pendingBefore(TodoElem* todo) const {
  // The noted days come first, since the put may already have changed the to-do's own list. A
  // to-do that was not noted is read as it stands.
  auto noted = fTodos.find(todo->getId());
  const std::vector<std::int32_t> days = noted != fTodos.end() ? noted->second.pendingDays : pendingAsRead(todo);
  return {days.begin(), days.end()};
}

const char* ProjectWriteRules::ownTimesheetChange(TaskTimesheet* sheet, TodoElem* todo) const {
  static const TimesheetBefore kNone;
  // A sheet that was not noted is compared with an empty one, so each of its filled days counts as
  // added and must be pending.
  auto noted = fTimesheets.find(sheet->getId());
  const TimesheetBefore& before = noted != fTimesheets.end() ? noted->second : kNone;
  const TimesheetBefore after = sheetAsItIs(sheet);
  const std::set<std::int32_t> pending = pendingBefore(todo);
  std::set<std::int32_t> days;
  // Both states are walked: a cleared day shows only in the earlier one, an added day only in the
  // later one.
  for (const TimesheetBefore* t : {&before, &after}) forEachDayOf(t->start, t->days, [&](std::int32_t day, Day) {
      days.insert(day);
    });
  for (const std::int32_t day : days) {
    const Day was = dayOf(before.start, before.days, day);
    // Days are compared by date, not by index. If the start moves from day 100 to 99 and an empty
    // element is put in front, the values on days 100 and 101 still match.
    if (was == dayOf(after.start, after.days, day)) continue;
    if (was != Day{0, 0} && !pending.count(day)) return "an approved day changes only by an approver";
    // This also holds for a cleared day: emptying a pending day is allowed only while it stays
    // pending.
    if (!todo->isTimesheetDayPending(day)) return "a day changed by a member waits for approval";
  }
  return nullptr;
}

// Judges a sheet its to-do has let go, as if all its days were cleared: one filled day that was
// not pending is enough to refuse. If the sheet is neither noted nor found in storage, there are
// no days and nothing is refused.
const char* ProjectWriteRules::timesheetDropped(std::uint32_t sheetId, TodoElem* todo) const {
  TimesheetBefore before;
  if (auto noted = fTimesheets.find(sheetId); noted != fTimesheets.end())
    before = noted->second;
  else if (auto* stored = fSession ? liveObject<TaskTimesheet>(*fSession->storage, sheetId) : nullptr)
    before = sheetAsItIs(stored);
  const std::set<std::int32_t> pending = pendingBefore(todo);
  const char* why = nullptr;
  forEachDayOf(before.start, before.days, [&](std::int32_t day, Day) {
    if (!pending.count(day)) why = "an approved day changes only by an approver";
  });
  return why;
}

// Collects the kinds that addUpChanges keeps in fBookedKinds; isOwnBookingKindMark accepts a mark
// only on one of these. Kinds come straight from changed elements, or from the chains that
// elements name.
std::set<std::uint16_t> ProjectWriteRules::kindsBooked(const WriteSession& session) const {
  std::set<std::uint16_t> kinds;
  Vexil::Odb::OdbStorage& storage = *session.storage;
  const std::uint32_t own = session.account->getId();
  AccountTodoList* list = session.account->todoList();
  const std::uint32_t records = list ? storedIdOf(list->timesheetBlob()) : 0;
  // Her records carried: a day kept there may change without its element.
  const bool recordsCarried = list && (fReceived.count(list->getId()) || fReceived.count(records));
  std::set<std::uint32_t> heads;
  for (auto [id, isNew] : fReceived) {
    auto* todo = liveObject<TodoElem>(storage, id);
    TaskTimesheet* sheet = todo && storedIdOf(todo->account()) == own ? todo->timesheet() : nullptr;
    if (!sheet) continue;
    const TimesheetBefore after = sheetAsItIs(sheet);
    // Starting from the present state means that a sheet neither noted nor carried by the put
    // shows no changed day.
    TimesheetBefore before = after;
    if (auto noted = fTimesheets.find(sheet->getId()); noted != fTimesheets.end())
      before = noted->second;
    else if (fReceived.count(sheet->getId()))
      before = {};  // new in the put
    // Only days filled after the put are visited, so clearing a day books no kind.
    forEachDayOf(after.start, after.days, [&](std::int32_t day, Day value) {
      const bool changed = dayOf(before.start, before.days, day) != value;
      if (value.first != 0 && changed) kinds.insert(value.first);
      if (value.first == 0 && (changed || recordsCarried)) heads.insert(value.second);
    });
  }
  // If the record table cannot be read, the chains add no kinds and those found directly remain.
  if (!heads.empty())
    if (const auto chains = readChains(liveObject<SyncBlob>(storage, records), heads))
      for (const auto& [head, chain] : *chains)
        for (const auto& [kind, value] : chain)
          if (kind != 0) kinds.insert(kind);
  return kinds;
}

TodoElem* ProjectWriteRules::ownTodoNaming(const WriteSession& session, TaskTimesheet* sheet) const {
  for (auto [id, isNew] : fReceived)
    if (auto* todo = dynamic_cast<TodoElem*>(session.storage->findObject(id)))
      if (storedIdOf(todo->timesheet()) == sheet->getId() && storedIdOf(todo->account()) == session.account->getId())
        return todo;
  return nullptr;
}

// The noted id is preferred because the put may have pointed her list at another table. 0 means
// she has no list or no table.
std::uint32_t ProjectWriteRules::ownRecordTableBefore(const WriteSession& session) const {
  AccountTodoList* list = session.account->todoList();
  if (!list) return 0;
  if (auto noted = fAccountLists.find(list->getId()); noted != fAccountLists.end()) return noted->second.blob;
  return storedIdOf(list->timesheetBlob());
}

// Finds the chains that must stay as they were: those named by approved days of her to-dos on
// tasks she does not write. Links, sheets and pending days are taken as noted before the put where
// they were, so changing them in the same put does not hide an approved day.
std::set<std::uint32_t> ProjectWriteRules::approvedChainHeads(const WriteSession& session) {
  std::set<std::uint32_t> heads;
  AccountTodoList* list = session.account->todoList();
  if (!list) return heads;
  // A set, because the same to-do can come from both her list and the referrers.
  std::set<std::uint32_t> todos;
  if (auto noted = fAccountLists.find(list->getId()); noted != fAccountLists.end()) {
    todos = noted->second.active;
    todos.insert(noted->second.closed.begin(), noted->second.closed.end());
  } else {
    for (std::uint32_t i = 0; i < list->count(); ++i) todos.insert(storedIdOf(list->at(i)));
  }
  // Her to-dos her list does not name book into the same records.
  const std::uint32_t own = session.account->getId();
  if (session.reachable)
    for (const std::uint32_t id : session.reachable->referrers(own)) todos.insert(id);
  for (const std::uint32_t id : todos) {
    auto* todo = liveObject<TodoElem>(*session.storage, id);
    const auto links = fLinks.find(id);
    // A writer of its task approves its days.
    if (!todo || (links != fLinks.end() ? links->second.other : storedIdOf(todo->account())) != own ||
        writesTask(session, taskBefore(todo)))
      continue;
    const std::uint32_t sheetId = links != fLinks.end() ? links->second.timesheet : storedIdOf(todo->timesheet());
    TimesheetBefore sheet;
    if (auto noted = fTimesheets.find(sheetId); noted != fTimesheets.end())
      sheet = noted->second;
    else if (auto* stored = liveObject<TaskTimesheet>(*session.storage, sheetId))
      sheet = sheetAsItIs(stored);
    const std::set<std::int32_t> pending = pendingBefore(todo);
    forEachDayOf(sheet.start, sheet.days, [&](std::int32_t day, Day value) {
      // Only days with a chain matter here; a single value sits in the element, where
      // ownTimesheetChange compares it.
      if (value.first == 0 && !pending.count(day)) heads.insert(value.second);
    });
  }
  return heads;
}

// Gives each head its (kind, value) pairs in chain order, without the numbers of later records, so
// a chain moved to other records with equal contents compares equal. No result means the table is
// absent, lacks a column or failed to read, which differs from an empty map.
std::optional<ProjectWriteRules::RecordChains> ProjectWriteRules::readChains(SyncBlob* blob,
                                                                           const std::set<std::uint32_t>& heads) {
  if (!blob) return std::nullopt;
  try {
    Vexil::Sync::SyncBlobStream stream(static_cast<const SyncBlob*>(blob));
    // The stored structure as it is: reading converts nothing.
    Vexil::Storage::RdTable table(nullptr, &stream, false);
    const int valueId = table.structure().indexOf("VALUE_ID");
    const int value = table.structure().indexOf("VALUE");
    const int next = table.structure().indexOf("NEXT_REC_NO");
    if (valueId < 0 || value < 0 || next < 0) return std::nullopt;
    const std::uint32_t count = table.recordCount();
    RecordChains chains;
    for (const std::uint32_t head : heads) {
      auto& chain = chains[head];
      // A chain that loops ends after as many records as the table holds.
      for (std::uint32_t record = head, steps = 0; record != 0 && steps <= count; ++steps) {
        // Record numbers run below the count, and 0 ends a chain. In a table of 10 records, a link
        // to 12 is kept as (0, 12), so a broken link takes part in the comparison while
        // kindsBooked skips it as kind 0.
        if (record >= count) {
          chain.emplace_back(0, record);
          break;
        }
        table.goTo(record);
        chain.emplace_back(std::uint16_t(table.field(unsigned(valueId)).get().toUInt32()),
                           table.field(unsigned(value)).get().toUInt32());
        record = table.field(unsigned(next)).get().toUInt32();
      }
    }
    return chains;
  } catch (const std::exception&) {
    // One failed read gives up all the chains, including those already collected.
    return std::nullopt;
  }
}

// Has to run while the stored table still has its old contents. It acts once, and only for the
// table her list named before the put; judgeBookingRecords later compares against what it keeps.
void ProjectWriteRules::noteBookingRecords(SyncBlob* stored) {
  if (!fSession || fRecordsNoted || stored->getId() != ownRecordTableBefore(*fSession)) return;
  // What it reads to find her approved days is hers only while it looks.
  CheckReadLocks looks(*fSession->storage);
  fChainHeads = approvedChainHeads(*fSession);
  fChainsBefore = readChains(stored, fChainHeads);
  fRecordsNoted = true;
  looks.release();
}

const char* ProjectWriteRules::judgeBookingRecords(const WriteSession& session, std::uint32_t& objectId) {
  AccountTodoList* list = session.account->todoList();
  if (!list) return nullptr;
  const std::uint32_t before = ownRecordTableBefore(session);
  const std::uint32_t after = storedIdOf(list->timesheetBlob());
  // A put that carries neither her list nor the table it named before or names now cannot have
  // changed her chains.
  if (!fReceived.count(list->getId()) && !fReceived.count(before) && !fReceived.count(after)) return nullptr;
  // The same heads must be used for both readings, or the two maps would differ without any change
  // in the records.
  const std::set<std::uint32_t> heads = fRecordsNoted ? fChainHeads : approvedChainHeads(session);
  if (heads.empty()) return nullptr;
  const std::optional<RecordChains> was =
      fRecordsNoted ? fChainsBefore : readChains(liveObject<SyncBlob>(*session.storage, before), heads);
  // A table nobody could read held no value anyone saw approved.
  if (!was || readChains(liveObject<SyncBlob>(*session.storage, after), heads) == was) return nullptr;
  // If her list no longer names a table, the second reading gives nothing and differs from the
  // first, so the refusal names the list instead.
  objectId = after ? after : list->getId();
  return classRefusal(after ? "SyncBlob" : "AccountTodoList", "an approved day changes only by an approver");
}

}  // namespace TolmServer
