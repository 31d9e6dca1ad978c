/*
 * Stores a run of consecutive days from a start day, one element per day, and beside it one bit
 * per exported week. A date becomes an index by subtracting the start day; the day readers check
 * that range first, while setting a kind's value or a record number lets extendTo grow the run at
 * either end. encodeValue packs a value into 32 bits and decodeValue unpacks it, both driven by
 * the type of its kind, so the storage's kind list must be reachable. The week bits have a start
 * date of their own and grow in whole words.
 */
#include "DbTimesheet.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "DbTimesheetDescr.h"
#include "_assert.h"

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;

ODB_REGISTER_CLASS_EX(TaskTimesheet, "TaskTimesheet", "SyncObject", 1, nullptr, &TaskTimesheet::postUpgrade, 100, 0)

namespace {

const char kTimesheetInternalError[] = "Internal error. Contact developer.";

// A storage without a kind list and an id the list does not know end in the same assertion.
TimesheetValueDescr* requireDescr(OdbStorage* storage, std::uint16_t valueId) {
  TimesheetValueDescrList* list = timesheetValueDescrListOf(storage);
  TimesheetValueDescr* descr = list ? list->findById(valueId) : nullptr;
  VEXIL_ASSERT(descr, "");
  return descr;
}

GDateTime dayOf(const GDateTime& date) { return GDateTime::fromParts(date.dayNumber(), 0); }

}  // namespace

TaskTimesheet::TaskTimesheet(std::uint32_t g) : SyncObject(g) {}

// The cast is unchecked, so source must be a TaskTimesheet. Day vector and start day belong
// together: one copied without the other would shift each value to a wrong date.
void TaskTimesheet::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<TaskTimesheet*>(source);
  fStartTime = s->fStartTime;
  fDays = s->fDays;
  fExportStart = s->fExportStart;
  fExportedWeeks = s->fExportedWeeks;
}

void TaskTimesheet::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<TaskTimesheet*>(destination);
  d->fStartTime = fStartTime;
  d->fDays = fDays;
  d->fExportStart = fExportStart;
  d->fExportedWeeks = fExportedWeeks;
}

std::int32_t TaskTimesheet::indexOf(const GDateTime& date) const {
  return (date - fStartTime.value()).dayCount();
}

std::uint32_t TaskTimesheet::requireIndex(const GDateTime& date) const {
  const GDateTime start = fStartTime;
  // On a sheet without days the end equals the start, so no date passes.
  VEXIL_ASSERT(!( date < start || date >= start + GTimeDuration::days(int(fDays.size())) ), "");
  return static_cast<std::uint32_t>(indexOf(date));
}

bool TaskTimesheet::hasValue(const GDateTime& date) const {
  const GDateTime start = fStartTime;
  // This test comes before indexOf, so a date outside the run gives false where requireIndex would
  // assert.
  if (date < start || date >= start + GTimeDuration::days(int(fDays.size()))) return false;
  return !fDays.at(static_cast<std::uint32_t>(indexOf(date))).isEmpty();
}

bool TaskTimesheet::hasDescrValue(const GDateTime& date) const { return fDays.at(requireIndex(date)).valueId != 0; }

void TaskTimesheet::getValue(const GDateTime& date, std::uint16_t& valueId, PolyVar& value) const {
  const TimesheetElem& e = fDays.at(requireIndex(date));
  // Id 0 marks a record number or an empty day, neither of which can be decoded; callers ask
  // hasDescrValue first.
  VEXIL_ASSERT(e.valueId!=0x0000, "");
  valueId = e.valueId;
  value = decodeValue(storage(), e.valueId, e.value);
}

std::uint32_t TaskTimesheet::getRecordNo(const GDateTime& date) const {
  const std::uint32_t index = requireIndex(date);
  VEXIL_ASSERT(fDays.at(index).valueId==0x0000, "timesheetVector[index].valueId==0x0000");
  // An empty day has id 0 as well and gives 0.
  return fDays.at(index).value;
}

std::uint32_t TaskTimesheet::encodeValue(OdbStorage* storage, std::uint16_t valueId, const PolyVar& value) {
  TimesheetValueDescr* descr = requireDescr(storage, valueId);
  switch (descr->type()) {
    case TimesheetValueDescr::vtTime: {
      const GTimeDuration d = value.toGTimeDuration();
      // Time is kept in whole seconds and the milliseconds are cut off: 1 day and 2 hours become
      // 86400 + 7200 = 93600.
      return static_cast<std::uint32_t>(std::int64_t(d.dayCount()) * 86400 + d.msOfDay() / 1000);
    }
    case TimesheetValueDescr::vtNumeric:
    case TimesheetValueDescr::vtCurrency: {
      // Only 32 bits are there, so the number is narrowed to float and its bits are kept: about 7
      // significant digits survive, and 16777217 comes back as 16777216.
      const float f = static_cast<float>(value.toDouble());
      std::uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      return bits;
    }
    case TimesheetValueDescr::vtPopupList:
    case TimesheetValueDescr::vtCheckBox:
      return value.toUInt32();
    default:
      ::Vexil::Debug::failAssertion(__FILE__, __LINE__, "0", kTimesheetInternalError);
  }
}

PolyVar TaskTimesheet::decodeValue(OdbStorage* storage, std::uint16_t valueId, std::uint32_t stored) {
  TimesheetValueDescr* descr = requireDescr(storage, valueId);
  switch (descr->type()) {
    case TimesheetValueDescr::vtTime:
      return PolyVar(GTimeDuration::seconds(std::int64_t(stored)));
    case TimesheetValueDescr::vtNumeric:
    case TimesheetValueDescr::vtCurrency: {
      float f;
      std::memcpy(&f, &stored, sizeof f);
      return PolyVar(f);
    }
    case TimesheetValueDescr::vtPopupList:
    case TimesheetValueDescr::vtCheckBox:
      return PolyVar(static_cast<unsigned int>(stored));
    default:
      ::Vexil::Debug::failAssertion(__FILE__, __LINE__, "0", kTimesheetInternalError);
  }
}

void TaskTimesheet::extendTo(const GDateTime& date) {
  const GDateTime start = fStartTime;
  // A default start time means that no day was ever stored. The first date becomes the start, cut
  // to midnight so that later day differences come out whole.
  if (start == GDateTime()) {
    VEXIL_ASSERT(fDays.size()==0, "timesheetVector.size()==0");
    fStartTime = dayOf(date);
    fDays.pushBack(TimesheetElem{});
    return;
  }
  if (date < start) {
    // Start on day 10 with 3 elements and a date on day 7 give d = 3: elements 0 to 2 move to 3 to
    // 5, and 0 to 2 are emptied.
    const std::uint32_t d = static_cast<std::uint32_t>((start - dayOf(date)).dayCount());
    const std::uint32_t n = fDays.size();
    fDays.resize(n + d);
    // The pointer is taken after the resize, so it refers to the grown vector; the two ranges may
    // overlap, hence memmove.
    TimesheetElem* a = fDays.data();
    std::memmove(static_cast<void*>(a + d), static_cast<const void*>(a), std::size_t(n) * sizeof(TimesheetElem));
    for (std::uint32_t i = 0; i < d; ++i) a[i] = TimesheetElem{};
    fStartTime = dayOf(date);
    return;
  }
  const std::uint32_t index = static_cast<std::uint32_t>(indexOf(date));
  if (index >= fDays.size()) fDays.resize(index + 1);
}

void TaskTimesheet::setValue(const GDateTime& date, std::uint16_t valueId, std::uint32_t encoded) {
  TimesheetValueDescr* descr = requireDescr(storage(), valueId);
  beginModify();
  // A used kind is refused by deleteDescr, so the stored id keeps its meaning.
  if (!descr->isUsed()) descr->setUsed(true);
  extendTo(date);
  fDays.at(static_cast<std::uint32_t>(indexOf(date))) = TimesheetElem{valueId, encoded};
  markModified();
}

void TaskTimesheet::setValue(const GDateTime& date, const PolyVar& value) {
  // A date before the start gives a negative index, which turns into a huge unsigned one and fails
  // the same assertion as a date past the end.
  const std::uint32_t index = static_cast<std::uint32_t>(indexOf(date));
  VEXIL_ASSERT(index<fDays.size(), "index<fSize");
  const std::uint16_t valueId = fDays.at(index).valueId;
  // Encoded before beginModify, so an unknown kind is caught while the sheet is still untouched.
  const std::uint32_t encoded = encodeValue(storage(), valueId, value);
  beginModify();
  fDays.at(index).value = encoded;
  markModified();
}

void TaskTimesheet::setRecordNo(const GDateTime& date, std::uint32_t recordNo) {
  beginModify();
  extendTo(date);
  // Replaces a kind's value too; record number 0 leaves the day empty.
  fDays.at(static_cast<std::uint32_t>(indexOf(date))) = TimesheetElem{0, recordNo};
  markModified();
}

void TaskTimesheet::clearDay(const GDateTime& date) {
  const std::uint32_t index = static_cast<std::uint32_t>(indexOf(date));
  VEXIL_ASSERT(index<fDays.size(), "index<fSize");
  beginModify();
  // The element is emptied but stays in the run, so the indexes of the other days do not change.
  fDays.at(index) = TimesheetElem{};
  markModified();
}

std::int32_t TaskTimesheet::weekIndex(const GDateTime& date) const {
  // Exact for dates whole weeks away from fExportStart: 14 days give 2, -7 days give -1.
  return (date - fExportStart.value()).dayCount() / 7;
}

bool TaskTimesheet::isWeekExported(const GDateTime& weekStart) const {
  if (fExportedWeeks.size() == 0) return false;
  const std::int32_t k = weekIndex(weekStart);
  if (k < 0 || std::uint32_t(k) >= 32u * fExportedWeeks.size()) return false;
  return (fExportedWeeks.at(std::uint32_t(k) / 32) >> (k % 32)) & 1u;
}

void TaskTimesheet::setWeekExported(const GDateTime& weekStart, bool flag) {
  beginModify();
  // The first week written fixes the start, so its own index is 0.
  if (fExportedWeeks.size() == 0) fExportStart = weekStart;
  std::int32_t k = weekIndex(weekStart);
  if (k < 0) {
    // Rounds up to whole words, so each bit keeps its place within its word and only words move.
    // For k = -1, e is 32 / 32 = 1, k becomes 31 and the start goes back 224 days.
    const std::uint32_t e = static_cast<std::uint32_t>((31 - k) / 32);
    const std::uint32_t n = fExportedWeeks.size();
    fExportedWeeks.resize(n + e);
    std::uint32_t* a = fExportedWeeks.data();
    std::memmove(a + e, a, std::size_t(n) * sizeof(std::uint32_t));
    for (std::uint32_t i = 0; i < e; ++i) a[i] = 0;
    k += static_cast<std::int32_t>(32 * e);
    VEXIL_ASSERT(k>=0, "weeks>=0");
    fExportStart = fExportStart.value() - GTimeDuration::days(int(7 * 32 * e));
  }
  const std::uint32_t words = fExportedWeeks.size();
  // Adds just the words needed: k = 95 with 1 word gives (63 + 32) / 32 = 2 more, and k = 0 with
  // none gives 1.
  if (std::uint32_t(k) >= 32u * words) fExportedWeeks.resize(words + (std::uint32_t(k) - 32 * words + 1 + 31) / 32);
  std::uint32_t& word = fExportedWeeks.at(std::uint32_t(k) / 32);
  const std::uint32_t bit = 1u << (k % 32);
  word = flag ? word | bit : word & ~bit;
  markModified();
}

// Version 0 booked whole minutes of time: they become "Standard Hours"
// values in seconds.
void TaskTimesheet::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion != 0) return;
  auto* sheet = static_cast<TaskTimesheet*>(object);
  auto& old = sheet->oldElements();
  std::vector<std::uint32_t> minutes;
  // The old 5-byte and the new 6-byte elements share one vector, so all minutes are read out
  // before it is resized and overwritten. 480 minutes become 28800 seconds.
  for (std::uint32_t i = 0; i < old.size(); ++i) minutes.push_back(old.at(i).minutes());
  sheet->beginModify();
  sheet->fDays.setSizeDiscard(static_cast<std::uint32_t>(minutes.size()));
  for (std::uint32_t i = 0; i < minutes.size(); ++i)
    sheet->fDays.at(i) = TimesheetElem{TimesheetValueDescrList::kStandardHoursId, minutes[i] * 60};
  sheet->markModified();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// A friend of the sheet, so that offsetof reaches the private fields; a moved field stops the
// build.
struct TimesheetLayout {
  static_assert(offsetof(TaskTimesheet, fStartTime) == 32 && offsetof(TaskTimesheet, fDays) == 40 &&
                offsetof(TaskTimesheet, fExportStart) == 52 && offsetof(TaskTimesheet, fExportedWeeks) == 60);
};
#pragma GCC diagnostic pop
