/*
 * Works out, without any window, what a filter item selects, in which role somebody changes a
 * task's status, whether that change passes, and which cells can be edited. The results depend
 * only on the arguments, so the current time and the first day of the week are passed in. A role
 * found by statusRole is meant as input to statusChangeVerdict.
 */
#include "TodoListRules.h"

namespace TodoViews {

using Vexil::DateTime::GDateTime;

namespace {

constexpr std::int32_t kLastMsOfDay = 86'400'000 - 1;

GDateTime dayStart(std::int32_t day) { return GDateTime::fromParts(day, 0); }
GDateTime dayEnd(std::int32_t day) { return GDateTime::fromParts(day, kLastMsOfDay); }

// Day 0 (1 January of year 1) is a Monday.
std::int32_t weekStartDay(std::int32_t day, int firstDay) {
  // The second modulo keeps the result in 0 to 6 when the remainder is negative. Day 9 has index
  // 2, a Wednesday; with weeks starting on Sunday (6), 2 - 6 = -4 becomes 3, so the week starts on
  // day 6.
  const int mondayIndex = ((day % 7) + 7) % 7;
  const int back = ((mondayIndex - firstDay) % 7 + 7) % 7;
  return day - back;
}

std::int32_t monthFirstDay(int year, int month) { return GDateTime(year, month, 1).dayNumber(); }

}  // namespace

TodoFilterSelection todoFilterSelection(int filterIndex, const GDateTime& now, int firstDay) {
  TodoFilterSelection s;
  switch (filterIndex) {
    case tfAll: s.kind = 0; s.iteratorMode = 5; return s;
    case tfArchive: s.kind = 2; s.iteratorMode = 4; return s;
    case tfThisWeek:
    case tfNextWeek: {
      const std::int32_t start = weekStartDay(now.dayNumber(), firstDay) + (filterIndex == tfNextWeek ? 7 : 0);
      s.kind = 3;
      s.periodStart = dayStart(start);
      s.periodEnd = dayEnd(start + 6);
      return s;
    }
    case tfThisMonth:
    case tfNextMonth: {
      int year = now.year(), month = now.month();
      // The month is advanced only for the next-month item; from December, 13 wraps to January of
      // the following year.
      if (filterIndex == tfNextMonth && ++month > 12) month = 1, ++year;
      s.kind = 3;
      s.periodStart = dayStart(monthFirstDay(year, month));
      s.periodEnd = dayEnd(monthFirstDay(year, month) + GDateTime::daysInMonth(year, month) - 1);
      return s;
    }
    // Takes tfCurrent and also any index outside the list.
    default: s.kind = 1; s.iteratorMode = 1; return s;
  }
}

StatusRole statusRole(const StatusRoleFacts& f) {
  if (f.approverMode) {
    if (f.administrator) return srAdministrator;
    if (f.writeAccess && f.managesProjects) return srManager;
  }
  // Outside approver mode ownership comes first, so an administrator working in their own list is
  // bound by the owner's rules.
  if (f.ownList) return srOwner;
  if (f.administrator) return srAdministrator;
  if (f.writeAccess && f.managesProjects) return srManager;
  return srOther;
}

StatusVerdict statusChangeVerdict(StatusRole role, const StatusStateFacts& current, const StatusStateFacts& next,
                                  int newIndex, int shownIndex, bool workOutstanding) {
  bool allowed = false;
  switch (role) {
    case srAdministrator: allowed = current.changeBy != 0; break;
    case srManager: allowed = (current.changeBy == 2 || current.changeBy == 3) && next.selectByManager; break;
    case srOwner: allowed = current.changeBy == 3 && next.selectByUser; break;
    default: break;
  }
  // Staying at the same position is not a step back and passes this test.
  if (role != srAdministrator && newIndex < shownIndex) allowed = false;
  if (!allowed) return svRefused;
  // Tested after permission, so somebody who may not change the status gets the refusal, not the
  // message about outstanding work.
  if (next.group == 3 && workOutstanding) return svWorkOutstanding;
  return svAllowed;
}

CellEditKind elementCellEditKind(int column, bool ownList, bool editable) {
  switch (column) {
    case tcTask: return ownList ? ceText : ceReadOnly;
    case tcStatus: return ownList && editable ? ceList : ceReadOnly;
    case tcBooked:
    case tcEtc: return ownList && editable ? ceText : ceReadOnly;
    case tcEdc: return ownList && editable ? ceDate : ceReadOnly;
    default: return ceReadOnly;
  }
}

CellEditKind documentCellEditKind(int column, bool ownList) {
  if (column == tcTask) return ownList ? ceText : ceReadOnly;
  if (column == tcStatus) return ceList;
  return ceReadOnly;
}

}  // namespace TodoViews
