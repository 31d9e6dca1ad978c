/*
 * Compares the times a view has shown with the times found when approving. shownDays() and
 * shownBooked() record the milliseconds before the change; inside the transaction block the
 * approving functions call beginModify(), read the same value again and approve only if it is
 * equal. Both sides read through dayMs() or bookedMs(), so equal times compare equal.
 */
#include "ApprovalAsShown.h"

#include <string>

#include "DbTodo.h"
#include "TodoRowObjects.h"

namespace TodoViews {

namespace {

// The access is held between get() and release() just for this reading. Without a current access
// the time counts as 0.
std::int64_t dayMs(TodoElem* element, std::int32_t day) {
  TimesheetAccess* access = TimesheetAccess::current();
  if (!access) return 0;
  access->get(element);
  const std::int64_t ms = access->dayTimeTotal(element, day).toMilliseconds();
  access->release(element);
  return ms;
}

std::int64_t bookedMs(const TodoElem* element) { return element->bookedEffort().getDuration().toMilliseconds(); }

}  // namespace

// Gives one entry for each approval, in the same order. A to-do that is gone keeps its entry, with
// 0 ms.
std::vector<ShownDay> shownDays(Vexil::Odb::OdbStorage* storage, const std::vector<DayApproval>& approvals) {
  std::vector<ShownDay> days;
  days.reserve(approvals.size());
  for (const DayApproval& a : approvals) {
    TodoElem* element = liveElement(storage, a.elementId);
    days.push_back({a.elementId, a.day, element ? dayMs(element, a.day) : 0});
  }
  return days;
}

ShownBooked shownBooked(Vexil::Odb::OdbStorage* storage, std::uint32_t elementId) {
  TodoElem* element = liveElement(storage, elementId);
  return {elementId, element ? bookedMs(element) : 0};
}

int approveShownDays(Vexil::Odb::OdbStorage* storage, const std::vector<ShownDay>& days) {
  int changed = 0;
  for (const ShownDay& shown : days) {
    TodoElem* element = liveElement(storage, shown.elementId);
    // A day the view showed approved already has nothing to approve.
    if (!element || !element->isTimesheetDayPending(shown.day)) continue;
    // The change's lock brings the to-do up to date before it is judged.
    element->beginModify();
    // Shown 8 h are 28800000 ms; if the day now has 9 h, or 32400000 ms, it is counted and left
    // pending, and the loop goes on with the next day.
    if (dayMs(element, shown.day) != shown.ms) {
      ++changed;
      continue;
    }
    element->approveTimesheet(shown.day);
  }
  return changed;
}

bool bookedAsShown(Vexil::Odb::OdbStorage* storage, const ShownBooked& booked) {
  TodoElem* element = liveElement(storage, booked.elementId);
  if (!element) return false;
  element->beginModify();
  return bookedMs(element) == booked.ms;
}

int approveShownBooked(Vexil::Odb::OdbStorage* storage, const ShownBooked& booked) {
  TodoElem* element = liveElement(storage, booked.elementId);
  if (!element) return 0;
  // The to-do was found just above, so a refusal here means a changed time and not a missing
  // to-do.
  if (!bookedAsShown(storage, booked)) return 1;
  element->approveAllTimesheet();
  return 0;
}

std::string changedSinceShownText(int changed) {
  return std::string(changed == 1 ? "One time" : std::to_string(changed) + " times") +
         " changed on the server after this view showed " + (changed == 1 ? "it" : "them") + " and " +
         (changed == 1 ? "was" : "were") + " not approved. The view now shows the new " +
         (changed == 1 ? "time; it waits" : "times; they wait") + " for approval.";
}

}  // namespace TodoViews
