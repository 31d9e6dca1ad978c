// Totals of timesheet values: one kind over a period, and the time of a day.
#include <algorithm>

#include "DbTimesheet.h"
#include "DbTimesheetDescr.h"
#include "DbTodo.h"
#include "ProjectModel.h"
#include "TimesheetAccessManager.h"

namespace AppLogic {

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

namespace {
GDateTime dayOf(const GDateTime& d) { return GDateTime::fromParts(d.dayNumber(), 0); }
// Whole days plus the fraction of the last one: 12 hours is 43200000 ms and gives 0.5.
double inDays(const GTimeDuration& d) { return d.dayCount() + d.msOfDay() / 86400000.0; }
}  // namespace

PolyVar TimesheetAccessManager::sumValues(TodoElem* todo, const GDateTime& fromDate, const GDateTime& toDate,
                                          std::uint16_t valueId, std::uint8_t mode) {
  open();
  dropStaleCaches();
  const GDateTime from = dayOf(fromDate), to = dayOf(toDate);
  // Packs mode into bits 0-7, the value id into bits 8-23 and the to-do's id above them. To-do 5,
  // value 3, mode 2 gives 83886080 + 768 + 2 = 83886850.
  const std::uint64_t key = (std::uint64_t(todo->getId()) << 24) | (std::uint64_t(valueId) << 8) | mode;
  const std::int32_t fromDay = from.dayNumber(), toDay = to.dayNumber();
  const auto before = [](const KeptSum& k, std::int32_t day) { return k.from < day; };
  if (auto it = fSums.find(key); it != fSums.end()) {
    const std::vector<KeptSum>& kept = it->second;
    // The list is sorted by first day only, so periods with the same start and different ends lie
    // side by side and are scanned in turn.
    for (auto k = std::lower_bound(kept.begin(), kept.end(), fromDay, before); k != kept.end() && k->from == fromDay;
         ++k)
      if (k->to == toDay) return k->value;
  }
  const std::uint64_t readAt = fCachedAt;
  PolyVar sum = computeSum(todo, from, to, valueId, mode);
  // A total read while something changed is not kept.
  dropStaleCaches();
  if (fCachedAt != readAt) return sum;
  // A full cache is emptied whole. This has to happen before the list for the key is fetched
  // below, or that reference would dangle.
  if (fKeptSums >= kMaxKeptSums) {
    fSums.clear();
    fKeptSums = 0;
  }
  std::vector<KeptSum>& kept = fSums[key];
  // Weeks are mostly asked in order: the new one goes last.
  kept.insert(std::lower_bound(kept.begin(), kept.end(), fromDay, before), KeptSum{fromDay, toDay, sum});
  ++fKeptSums;
  return sum;
}

PolyVar TimesheetAccessManager::computeSum(TodoElem* todo, GDateTime from, GDateTime to, std::uint16_t valueId,
                                           std::uint8_t mode) {
  TaskTimesheet* sheet = todo->timesheet();
  if (sheet) {
    const GDateTime start = sheet->startTime();
    // The period's end is exclusive, the sheet's last day is not. A sheet of 7 days starting on
    // day 100 has its last day at 106, so a query for 98 to 110 is cut to 100 to 107 and the loops
    // read days 100 to 106.
    const GDateTime last = start + GTimeDuration::days(int(sheet->dayCount()) - 1);
    if (start > from) from = start;
    if (to > last) to = last + GTimeDuration::days(1);
  } else {
    // Without a sheet the period becomes empty, so time and number totals come out as zero.
    from = to;
  }
  // getValue for each day, with the to-do's account checked and its sheet
  // found once for the whole period.
  requireAccount(todo);
  open();
  const std::uint32_t type = descriptor(valueId)->type();
  // What getValue answers for a day without a value of the kind.
  const PolyVar none = type == TimesheetValueDescr::vtTime ? PolyVar(GTimeDuration())
                       : type == TimesheetValueDescr::vtCheckBox ? PolyVar(0)
                                                                 : PolyVar(0.0f);
  const auto dayValue = [&](const GDateTime& day) { return storedValue(sheet, day, valueId).value_or(none); };
  switch (type) {
    case TimesheetValueDescr::vtTime: {
      double factor = 1;
      // Mode 2 rescales time so that one working day counts as one full day. With an 8-hour
      // working day the factor is 3, and 4 hours become 12, which is half a day.
      if (mode == 2) {
        const GTimeDuration day = todo->getTask()->getProject()->options()->workingDayDuration();
        // A zero-length working day leaves the values as they are.
        if (inDays(day) != 0) factor = 1 / inDays(day);
      }
      GTimeDuration total;
      for (GDateTime d = from; d < to; d = d + GTimeDuration::days(1)) {
        const GTimeDuration value = dayValue(d).toGTimeDuration();
        total = total + (mode == 2 ? value * factor : value);
      }
      return PolyVar(total);
    }
    case TimesheetValueDescr::vtNumeric:
    case TimesheetValueDescr::vtCurrency: {
      float total = 0;
      // Each sum is formed in double and rounded back to float before the next day is added, so
      // the order of the days can affect the last digits.
      for (GDateTime d = from; d < to; d = d + GTimeDuration::days(1))
        total = static_cast<float>(total + dayValue(d).toDouble());
      return PolyVar(total);
    }
    // A check box is not summed: the first day of the cut period answers for all of it, and an
    // empty period falls back to getValue.
    case TimesheetValueDescr::vtCheckBox:
      return PolyVar(from < to ? dayValue(from).toInt32() : getValue(todo, from, valueId).toInt32());
    default: return PolyVar();
  }
}

// Walks the values stored for the day and adds up those of time type. With includedOnly, kinds
// whose descriptor is not marked for the total are skipped too.
GTimeDuration TimesheetAccessManager::dayTotal(TodoElem* todo, const GDateTime& date, bool includedOnly) {
  open();
  GTimeDuration total;
  for (MultiValueIter it(this, todo, date); it.isValid(); it.next()) {
    TimesheetValueDescr* descr = descriptor(it.valueId());
    if (descr->type() != TimesheetValueDescr::vtTime) continue;
    if (includedOnly && !descr->includeInTotal()) continue;
    total = total + it.value().toGTimeDuration();
  }
  return total;
}

GTimeDuration TimesheetAccessManager::dayTimeTotal(TodoElem* todo, const GDateTime& date) {
  return dayTotal(todo, date, false);
}

GTimeDuration TimesheetAccessManager::dayIncludedTimeTotal(TodoElem* todo, const GDateTime& date) {
  return dayTotal(todo, date, true);
}

}  // namespace AppLogic
