/*
 * Turns days and times picked in the date dialogs into task dates. A planned date takes precedence
 * over the pick, an exact time over the calendar, and the calendar is consulted only for a day
 * without a time.
 */
#include "TaskDateRules.h"

#include "DbProject.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTimesheet.h"
#include "DbTodo.h"
#include "ProjectViews.h"
#include "WorkingTime.h"

namespace TaskDialogs {

namespace {
const WorkingTime* calendarOf(const TaskTreeNode* task) {
  const Project* project = task ? task->getProject() : nullptr;
  return project ? project->workingTime() : nullptr;
}
}  // namespace

GDateTime pickedDateTime(const DayPick& pick) {
  // A day alone passes 0 and an exact midnight passes 1, so the two stay distinct.
  return GDateTime::fromParts(pick.day, pick.exact ? pick.timeMs + 1 : 0);
}

GDateTime actualDateOf(const TaskTreeNode* task, bool isStart, const DayPick& pick, bool usePlanned) {
  if (usePlanned && task) return isStart ? task->plannedStart() : task->plannedEnd();
  const GDateTime picked = pickedDateTime(pick);
  if (pick.exact) return picked;
  const WorkingTime* calendar = calendarOf(task);
  // 86399999 is the last millisecond of a day of 86400000.
  if (!calendar) return isStart ? picked : GDateTime::fromParts(pick.day, 86399999);
  GDateTime from, to;
  try {
    if (isStart) {
      calendar->calendar().findWorkingIntervalForward(picked, from, to);
      // If the interval found began before the picked moment, that moment is already working time
      // and is kept.
      return from < picked ? picked : from;
    }
    const GDateTime dayEnd = GDateTime::fromParts(pick.day + 1, 0);
    calendar->calendar().findWorkingIntervalBackward(dayEnd, from, to);
    // An interval running past midnight is cut at the day's end.
    return to > dayEnd ? dayEnd : to;
  } catch (const WorkingTime::CantFindAnyWorkingTime&) {
    // A calendar without working time: the day as picked.
    return isStart ? picked : GDateTime::fromParts(pick.day, 86399999);
  }
}

StartEndResult startEndOf(const TaskTreeNode* task, const DayPick& start, const DayPick& end, bool usePlanned) {
  StartEndResult r;
  if (usePlanned && task) {
    r.start = task->plannedStart();
    r.end = task->plannedEnd();
    return r;
  }
  r.start = pickedDateTime(start);
  r.end = pickedDateTime(end);
  // Equal moments are refused too; planned dates returned above are not compared.
  r.refused = !(r.start < r.end);
  return r;
}

}  // namespace TaskDialogs
