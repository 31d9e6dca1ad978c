// An account's timesheet values. A day of a to-do's timesheet holds one
// value inline; a day with values of several kinds points at a chain of
// records in the account's record table (a synchronised blob of its to-do
// list), whose free records form a list headed in the to-do list. One
// manager per account, shared by whoever holds it (get/release); released
// managers stay open for the next holder.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "_datetime.h"
#include "_polyvar.h"

class TaskTimesheet;
class TimesheetValueDescr;
class TodoElem;
namespace Vexil::Sync {
class SyncObject;
class SyncBlobStream;
}  // namespace Vexil::Sync

namespace AppLogic {

class SyncRdTable;

class TimesheetAccessManager {
public:
  using GDateTime = Vexil::DateTime::GDateTime;
  using GTimeDuration = Vexil::DateTime::GTimeDuration;
  using PolyVar = Vexil::Containers::PolyVar;
  using Account = Vexil::Sync::SyncObject;

  static TimesheetAccessManager* get(Account* account);
  static void release(TimesheetAccessManager* manager);
  static void clearSuspended();
  static void closeAll();

  void open();
  Account* account() const { return fAccount; }
  std::int32_t refCount() const { return fRefCount; }

  PolyVar getValue(TodoElem* todo, const GDateTime& date, std::uint16_t valueId);
  // Inside a client transaction block.
  void setValue(TodoElem* todo, const GDateTime& date, std::uint16_t valueId, const PolyVar& value);
  void removeValue(TodoElem* todo, const GDateTime& date, std::uint16_t valueId);
  TimesheetValueDescr* descriptor(std::uint16_t valueId);
  std::uint32_t allocRecord();

  // ---- totals ----
  // Mode 2 counts Time values in working days of the to-do's project.
  PolyVar sumValues(TodoElem* todo, const GDateTime& from, const GDateTime& to, std::uint16_t valueId,
                    std::uint8_t mode);
  GTimeDuration dayTimeTotal(TodoElem* todo, const GDateTime& date);
  GTimeDuration dayIncludedTimeTotal(TodoElem* todo, const GDateTime& date);

  // The values of one to-do on one day.
  class MultiValueIter {
  public:
    MultiValueIter(TimesheetAccessManager* manager, TodoElem* todo, const GDateTime& date);
    bool isValid() const { return !fAtEnd; }
    std::uint16_t valueId() const { return fValueId; }
    PolyVar value() const { return fValue; }
    void next();
    void setValue(const PolyVar& value);
    std::uint32_t previousRecord() const { return fPrev; }
    std::uint32_t currentRecord() const { return fCurrent; }
    std::uint32_t nextRecord() const { return fNext; }

  private:
    bool fAtEnd = true;
    std::uint32_t fPrev = 0, fCurrent = 0, fNext = 0;
    std::uint16_t fValueId = 0;
    PolyVar fValue;
    TodoElem* fTodo;
    GDateTime fDate;
    TimesheetAccessManager* fManager;
  };

  // The record table's rows, for callers that check the chains.
  struct Record {
    std::uint16_t valueId;
    std::uint32_t value;
    std::uint32_t next;
  };
  Record record(std::uint32_t recordNo);
  std::uint32_t recordCount();
  std::uint32_t freeRecordHead() const;

  ~TimesheetAccessManager();

private:
  explicit TimesheetAccessManager(Account* account);
  // open() only reads; a write first makes the record table (and a missing
  // blob) it needs.
  void openForWriting();
  void requireAccount(TodoElem* todo) const;
  void writeRecord(std::uint32_t recordNo, const Record& r);
  void freeRecord(std::uint32_t recordNo);
  void setFreeRecordHead(std::uint32_t recordNo);
  PolyVar fromRaw(std::uint16_t valueId, std::uint32_t raw);
  std::uint32_t toRaw(std::uint16_t valueId, const PolyVar& value);
  GTimeDuration dayTotal(TodoElem* todo, const GDateTime& date, bool includedOnly);
  PolyVar computeSum(TodoElem* todo, GDateTime from, GDateTime to, std::uint16_t valueId, std::uint8_t mode);
  // The value of the kind the sheet stores for the day, if any; the sheet's
  // manager is open.
  std::optional<PolyVar> storedValue(TaskTimesheet* sheet, const GDateTime& day, std::uint16_t valueId);
  // Forgets the kinds and totals found while the client's objects were as
  // they are no more.
  void dropStaleCaches();

  // A to-do's totals of one kind in one mode, by period of whole days,
  // ordered by their first day.
  struct KeptSum {
    std::int32_t from, to;
    PolyVar value;
  };
  // A report asks for the same to-do's weeks for its project, task and
  // to-do rows; the totals are kept while nothing changed, a bounded number.
  static constexpr std::size_t kMaxKeptSums = 256;

  Account* fAccount;
  std::unique_ptr<SyncRdTable> fTable;
  std::unique_ptr<Vexil::Sync::SyncBlobStream> fStream;
  std::int32_t fRefCount = 0;
  std::uint64_t fCachedAt = 0;
  std::unordered_map<std::uint16_t, TimesheetValueDescr*> fKinds;
  std::unordered_map<std::uint64_t, std::vector<KeptSum>> fSums;  // by to-do, kind and mode
  std::size_t fKeptSums = 0;
};

}  // namespace AppLogic
