/*
 * Reads and writes the values of an account's to-dos by day and value kind. A day with one value
 * can keep it inside the to-do's own timesheet, while several values form a linked chain of
 * records in a table stored in the blob of the account's to-do list. Callers take a shared,
 * counted manager with get(), which opens that table, and give it back with release(); the manager
 * stays open until it is cleared. Reads walk the chain through raw-to-value conversion, while
 * writes also create missing storage, reuse freed records and tell the to-do how much its time
 * changed.
 */
#include "TimesheetAccessManager.h"

#include <map>
#include <vector>

#include "DbTimesheet.h"
#include "DbTimesheetDescr.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "PeopleSeam.h"
#include "ProjectModel.h"
#include "SentChangesJournal.h"
#include "SyncRdTable.h"
#include "_SyncBlob.h"
#include "_SyncBlobStream.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncTransactBlock.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using Vexil::Storage::RdTableStruct;

namespace {

const char kInternalError[] = "Internal error. Contact developer.";

// The field order is what record() and writeRecord() rely on when they use the indexes 0, 1 and 2.
// The structure is static because each table is given its address.
const RdTableStruct& timesheetRecordStruct() {
  static const RdTableStruct::FieldInit fields[] = {
      {Vexil::Storage::RdType::UInt16, 0, "VALUE_ID"},
      {Vexil::Storage::RdType::UInt32, 0, "VALUE"},
      {Vexil::Storage::RdType::UInt32, 0, "NEXT_REC_NO"},
  };
  static const RdTableStruct structure(3, fields);
  return structure;
}

// Keyed by object id: the order of closing is the same on every run. A
// manager nobody holds (count 0) stays here, suspended, until cleared.
std::map<std::uint32_t, TimesheetAccessManager*>& openManagers() {
  static std::map<std::uint32_t, TimesheetAccessManager*> managers;
  return managers;
}

// The manager handed out last: a report asks for the same account's values
// many times running.
TimesheetAccessManager*& lastHandedOut() {
  static TimesheetAccessManager* manager = nullptr;
  return manager;
}

AccountTodoList* todoListOf(Vexil::Sync::SyncObject* account) {
  AccountTodoList* list = PeopleModel::current().accountTodoList(account);
  VEXIL_ASSERT(list != nullptr, "list");
  return list;
}

// Opening and closing the table and its stream both run inside a transaction block through this
// helper.
void inTimesheetBlock(auto&& body) { Vexil::Sync::runTransactBlock(vexilDbgGroup, body); }

}  // namespace

// ---- life cycle ----

TimesheetAccessManager::TimesheetAccessManager(Account* account) : fAccount(account) {
  VTRACE(2, "TAM: TimesheetAccessManager::TimesheetAccessManager() this=%p account=%p", static_cast<void*>(this),
         static_cast<void*>(account));
  open();
}

TimesheetAccessManager::~TimesheetAccessManager() {
  VTRACE(2, "TAM: TimesheetAccessManager::~TimesheetAccessManager() this=%p account=%p", static_cast<void*>(this),
         static_cast<void*>(fAccount));
  if (fRefCount != 0) VTRACE(1, "TAM: destroying TimesheetAccessManager refCount!=0");
  // Without this, the next get() would read the account of a deleted manager.
  if (lastHandedOut() == this) lastHandedOut() = nullptr;
  // The table was built on a raw pointer to the stream, so it goes first.
  inTimesheetBlock([&] {
    fTable.reset();
    fStream.reset();
  });
}

// Each call adds one to the count and needs a matching release(). The shortcut compares account
// pointers; on a miss the map is searched by object id, and a new manager is made only if the id
// has none.
TimesheetAccessManager* TimesheetAccessManager::get(Account* account) {
  VTRACE(2, "TAM: TimesheetAccessManager::get() account=%p", static_cast<void*>(account));
  TimesheetAccessManager* manager = lastHandedOut();
  if (!manager || manager->fAccount != account) {
    auto& managers = openManagers();
    const std::uint32_t id = account->getId();
    auto it = managers.find(id);
    if (it == managers.end()) it = managers.emplace(id, new TimesheetAccessManager(account)).first;
    manager = it->second;
    lastHandedOut() = manager;
  }
  ++manager->fRefCount;
  return manager;
}

// Lowers the count and nothing more. At 0 the manager keeps its table and stream, so a later get()
// for the same account finds it still open.
void TimesheetAccessManager::release(TimesheetAccessManager* manager) {
  VTRACE(2, "TAM: TimesheetAccessManager::release() account=%p", static_cast<void*>(manager->fAccount));
  --manager->fRefCount;
}

// Takes the managers with count 0 out of the map first and deletes them afterwards, so no
// destructor runs while the map is being walked.
void TimesheetAccessManager::clearSuspended() {
  VTRACE(1, "TAM: TimesheetAccessManager::clearSuspended()");
  std::vector<TimesheetAccessManager*> suspended;
  auto& managers = openManagers();
  for (auto it = managers.begin(); it != managers.end();) {
    if (it->second->fRefCount != 0) {
      ++it;
      continue;
    }
    suspended.push_back(it->second);
    it = managers.erase(it);
  }
  for (TimesheetAccessManager* manager : suspended) delete manager;
}

// Deletes managers whatever their count, so a pointer obtained from get() must not be used or
// released afterwards. The map is emptied before the first destructor runs.
void TimesheetAccessManager::closeAll() {
  VTRACE(1, "TAM: TimesheetAccessManager::closeAll()");
  auto managers = std::move(openManagers());
  openManagers().clear();
  for (auto& [id, manager] : managers) delete manager;
}

// Does nothing while the stream is still valid; otherwise both table and stream are rebuilt from
// the list's present blob. With no blob fTable stays null, which readers must check: record() then
// answers zeros and recordCount() answers 0.
void TimesheetAccessManager::open() {
  if (fStream && fStream->isValid()) return;
  inTimesheetBlock([&] {
    fTable.reset();
    fStream.reset();
    // Reading changes nothing: a list without its blob has no records yet.
    auto* blob = dynamic_cast<Vexil::Sync::SyncBlob*>(todoListOf(fAccount)->timesheetBlob());
    if (!blob) return;
    fStream = std::make_unique<Vexil::Sync::SyncBlobStream>(blob);
    fTable = std::make_unique<SyncRdTable>(&timesheetRecordStruct(), fStream.get());
  });
}

// Afterwards the table exists and holds at least record 0, so the first record handed out for a
// value is number 1.
void TimesheetAccessManager::openForWriting() {
  open();
  if (!fTable) {
    // A list stored before lists came with their blob gets it with its
    // owner's first write, in its own group.
    AccountTodoList* list = todoListOf(fAccount);
    list->setTimesheetBlob(new (list->storage()) Vexil::Sync::SyncBlob(list->groupId()));
    open();
  }
  // Record 0 stands for "no record" everywhere.
  if (fTable->recordCount() == 0) fTable->append();
}

// ---- records ----

TimesheetAccessManager::Record TimesheetAccessManager::record(std::uint32_t recordNo) {
  open();
  if (!fTable) return Record{0, 0, 0};
  fTable->goTo(recordNo);
  // Confirms that the table really moved to the requested record; a number past the end must not
  // pass for another record.
  VEXIL_ASSERT(fTable->currentRecNo() == recordNo, "recNo<recordCount");
  return Record{static_cast<std::uint16_t>(fTable->field(0u).get().toUInt32()), fTable->field(1u).get().toUInt32(),
                fTable->field(2u).get().toUInt32()};
}

std::uint32_t TimesheetAccessManager::recordCount() {
  open();
  return fTable ? fTable->recordCount() : 0;
}

// Replaces all three fields, so a caller that changes only the link has to pass the old kind and
// value along.
void TimesheetAccessManager::writeRecord(std::uint32_t recordNo, const Record& r) {
  if (!fTable) openForWriting();
  fTable->goTo(recordNo);
  VEXIL_ASSERT(fTable->currentRecNo() == recordNo, "recNo<recordCount");
  fTable->field(0u) = PolyVar(static_cast<unsigned int>(r.valueId));
  fTable->field(1u) = PolyVar(static_cast<unsigned int>(r.value));
  fTable->field(2u) = PolyVar(static_cast<unsigned int>(r.next));
}

std::uint32_t TimesheetAccessManager::freeRecordHead() const { return todoListOf(fAccount)->freeRecordHead(); }

void TimesheetAccessManager::setFreeRecordHead(std::uint32_t recordNo) {
  todoListOf(fAccount)->setFreeRecordHead(recordNo);
}

// Takes the head of the free list if there is one, otherwise appends. With head 7 whose link is 4,
// it returns 7 and the head becomes 4. The returned record still has its old contents until the
// caller writes it.
std::uint32_t TimesheetAccessManager::allocRecord() {
  openForWriting();
  const std::uint32_t head = freeRecordHead();
  if (head != 0) {
    setFreeRecordHead(record(head).next);
    return head;
  }
  fTable->append();
  return fTable->currentRecNo();
}

// Puts the record at the front of the free list, using its link field for the old head. This
// overwrites its place in a day's chain, so a caller must have read that link before.
void TimesheetAccessManager::freeRecord(std::uint32_t recordNo) {
  writeRecord(recordNo, Record{0, 0, freeRecordHead()});
  setFreeRecordHead(recordNo);
}

// ---- kinds and raw words ----

void TimesheetAccessManager::dropStaleCaches() {
  const std::uint64_t now = Vexil::Sync::SyncClientTransactMngr::instance().changeStamp();
  if (now == fCachedAt) return;
  fKinds.clear();
  fSums.clear();
  fKeptSums = 0;
  fCachedAt = now;
}

// Looks the kind up in the company list once per change stamp. An id without a descriptor trips
// the assertion, and fromRaw() and toRaw() call this for that check alone.
TimesheetValueDescr* TimesheetAccessManager::descriptor(std::uint16_t valueId) {
  dropStaleCaches();
  if (auto it = fKinds.find(valueId); it != fKinds.end()) return it->second;
  TimesheetValueDescrList* list = timesheetValueDescrListOf(fAccount->storage());
  TimesheetValueDescr* descr = list ? list->findById(valueId) : nullptr;
  VEXIL_ASSERT(descr != nullptr, "descr");
  fKinds.emplace(valueId, descr);
  return descr;
}

PolyVar TimesheetAccessManager::fromRaw(std::uint16_t valueId, std::uint32_t raw) {
  descriptor(valueId);
  return TaskTimesheet::decodeValue(fAccount->storage(), valueId, raw);
}

std::uint32_t TimesheetAccessManager::toRaw(std::uint16_t valueId, const PolyVar& value) {
  descriptor(valueId);
  return TaskTimesheet::encodeValue(fAccount->storage(), valueId, value);
}

// Record numbers count within one account's table, so a to-do of another account would lead to
// unrelated records.
void TimesheetAccessManager::requireAccount(TodoElem* todo) const {
  VEXIL_ASSERT(todo->account() == fAccount, "todo->account()==account");
}

// ---- the iterator ----

TimesheetAccessManager::MultiValueIter::MultiValueIter(TimesheetAccessManager* manager, TodoElem* todo,
                                                       const GDateTime& date)
    : fTodo(todo), fDate(date), fManager(manager) {
  manager->requireAccount(todo);
  manager->open();
  TaskTimesheet* sheet = todo->timesheet();
  if (!sheet || !sheet->hasValue(date)) return;
  fAtEnd = false;
  // A value held in the sheet itself leaves fCurrent and fNext at 0. The next call of next()
  // therefore ends the walk, and setValue() and removeValue() take a current record of 0 to mean
  // this form.
  if (sheet->hasDescrValue(date)) {
    sheet->getValue(date, fValueId, fValue);
    return;
  }
  // Loading the first record through next() leaves the previous record at 0, which marks the head
  // of the chain.
  fNext = sheet->getRecordNo(date);
  next();
}

void TimesheetAccessManager::MultiValueIter::next() {
  fManager->open();
  if (fNext == 0 || fAtEnd) {
    fAtEnd = true;
    return;
  }
  fPrev = fCurrent;
  fCurrent = fNext;
  const Record r = fManager->record(fCurrent);
  fValueId = r.valueId;
  fValue = fManager->fromRaw(r.valueId, r.value);
  fNext = r.next;
}

void TimesheetAccessManager::MultiValueIter::setValue(const PolyVar& value) {
  fManager->openForWriting();
  // The record is rewritten with the same kind and link, so the chain keeps its order.
  if (fCurrent != 0) {
    fManager->writeRecord(fCurrent, Record{fValueId, fManager->toRaw(fValueId, value), fNext});
  } else {
    fTodo->timesheet()->setValue(fDate, value);
  }
  fValue = value;
}

// ---- values ----

std::optional<PolyVar> TimesheetAccessManager::storedValue(TaskTimesheet* sheet, const GDateTime& day,
                                                           std::uint16_t valueId) {
  if (!sheet || !sheet->hasValue(day)) return std::nullopt;
  if (sheet->hasDescrValue(day)) {
    std::uint16_t id = 0;
    PolyVar value;
    sheet->getValue(day, id, value);
    if (id == valueId) return value;
    return std::nullopt;
  }
  for (std::uint32_t r = sheet->getRecordNo(day); r != 0;) {
    const Record entry = record(r);
    PolyVar value = fromRaw(entry.valueId, entry.value);
    if (entry.valueId == valueId) return value;
    r = entry.next;
  }
  return std::nullopt;
}

PolyVar TimesheetAccessManager::getValue(TodoElem* todo, const GDateTime& date, std::uint16_t valueId) {
  requireAccount(todo);
  open();
  if (std::optional<PolyVar> stored = storedValue(todo->timesheet(), date, valueId)) return *stored;
  // An absent value is answered with a default of the kind's own type, so callers can convert the
  // result without testing for absence.
  switch (descriptor(valueId)->type()) {
    case TimesheetValueDescr::vtTime: return PolyVar(GTimeDuration());
    case TimesheetValueDescr::vtNumeric:
    case TimesheetValueDescr::vtCurrency: return PolyVar(0.0f);
    case TimesheetValueDescr::vtPopupList: return PolyVar(-1);
    case TimesheetValueDescr::vtCheckBox: return PolyVar(0);
    default: ::Vexil::Debug::failAssertion(__FILE__, __LINE__, "0", kInternalError);
  }
}

// Replaces the day's value of this kind or adds one. The to-do is given the difference in time,
// not the new total: changing 60 minutes to 90 passes 30, a first 60 passes 60, and kinds other
// than time pass zero.
void TimesheetAccessManager::setValue(TodoElem* todo, const GDateTime& date, std::uint16_t valueId,
                                      const PolyVar& value) {
  requireAccount(todo);
  openForWriting();
  SentChangesJournal::instance().describeHours(todo, date);
  todo->ensureTimesheet();
  TimesheetValueDescr* descr = descriptor(valueId);
  if (!descr->isUsed()) descr->setUsed(true);
  const bool isTime = descr->type() == TimesheetValueDescr::vtTime;
  TaskTimesheet* sheet = todo->timesheet();
  if (sheet->hasValue(date)) {
    MultiValueIter it(this, todo, date);
    for (; it.isValid(); it.next())
      if (it.valueId() == valueId) break;
    if (it.isValid()) {
      // Must be worked out before it.setValue(), which overwrites the old value held by the
      // iterator.
      const GTimeDuration change = isTime ? value.toGTimeDuration() - it.value().toGTimeDuration() : GTimeDuration();
      it.setValue(value);
      todo->setTimesheetValue(date.dayNumber(), change);
      return;
    }
    todo->setTimesheetValue(date.dayNumber(), isTime ? value.toGTimeDuration() : GTimeDuration());
    // A second kind turns the inline value into a chain. If records 3 and 4 are allocated, 3 takes
    // the old value and links to 4, 4 takes the new one and links to 0, and the day then points to
    // 3.
    if (sheet->hasDescrValue(date)) {
      std::uint16_t oldId = 0;
      PolyVar oldValue;
      sheet->getValue(date, oldId, oldValue);
      const std::uint32_t a = allocRecord();
      const std::uint32_t b = allocRecord();
      writeRecord(a, Record{oldId, toRaw(oldId, oldValue), b});
      writeRecord(b, Record{valueId, toRaw(valueId, value), 0});
      sheet->setRecordNo(date, a);
    } else {
      const std::uint32_t r = allocRecord();
      // The new record goes in front of the chain: with head 5, a new record 9 links to 5 and the
      // day then points to 9.
      writeRecord(r, Record{valueId, toRaw(valueId, value), sheet->getRecordNo(date)});
      sheet->setRecordNo(date, r);
    }
    return;
  }
  todo->setTimesheetValue(date.dayNumber(), isTime ? value.toGTimeDuration() : GTimeDuration());
  // The first value of a day stays in the sheet and uses no record.
  sheet->setValue(date, valueId, toRaw(valueId, value));
}

// Removes one kind from the day and leaves the rest; if the kind is absent, no value changes. A
// chain cut down to one value goes back to the inline form and its last record is freed too.
void TimesheetAccessManager::removeValue(TodoElem* todo, const GDateTime& date, std::uint16_t valueId) {
  requireAccount(todo);
  openForWriting();
  SentChangesJournal::instance().describeHours(todo, date);
  todo->ensureTimesheet();
  TimesheetValueDescr* descr = descriptor(valueId);
  MultiValueIter it(this, todo, date);
  for (; it.isValid(); it.next())
    if (it.valueId() == valueId) break;
  if (!it.isValid()) return;
  const GTimeDuration change =
      descr->type() == TimesheetValueDescr::vtTime ? -it.value().toGTimeDuration() : GTimeDuration();
  TaskTimesheet* sheet = todo->timesheet();
  // Positions are copied before any record is freed, since freeing rewrites the links.
  const std::uint32_t p = it.previousRecord(), c = it.currentRecord(), n = it.nextRecord();
  if (c == 0) {
    sheet->clearDay(date);
  } else if (p == 0) {
    if (n == 0) {
      sheet->clearDay(date);
    } else {
      const Record rn = record(n);
      // The head goes and one record remains: in 5 to 8, removing 5 moves the value of 8 into the
      // sheet and frees 8. In a longer chain the day just points to the second record.
      if (rn.next == 0) {
        sheet->setValue(date, rn.valueId, rn.value);
        freeRecord(n);
      } else {
        sheet->setRecordNo(date, n);
      }
    }
  } else {
    const Record rp = record(p);
    // The same collapse from the other end: in 5 to 8, removing 8 moves the value of 5 into the
    // sheet. In 5 to 8 to 9, removing 8 links 5 to 9 instead.
    if (n == 0 && sheet->getRecordNo(date) == p) {
      sheet->setValue(date, rp.valueId, rp.value);
      freeRecord(p);
    } else {
      writeRecord(p, Record{rp.valueId, rp.value, n});
    }
  }
  // Freed only after the day and its chain no longer lead to it; an inline value has no record to
  // free.
  if (c != 0) freeRecord(c);
  todo->setTimesheetValue(date.dayNumber(), change);
}

}  // namespace AppLogic
