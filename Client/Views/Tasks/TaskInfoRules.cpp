/*
 * Holds the calculations and writes behind a task dialog, without widgets. pickDate works on the
 * dialog's DateEdit copy and reports what the pickers should show; the task itself changes in
 * saveTaskValues and writeManagers, which wrap their writes in a transaction block. Text input is
 * parsed before it reaches the task, so unusable text is turned down while nothing is written yet.
 */
#include "TaskInfoRules.h"

#include <algorithm>
#include <charconv>

#include "AppMessages.h"
#include "AccessRights.h"
#include "DbPlanPropagation.h"
#include "DbProject.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "DbTimesheet.h"
#include "ProjectViews.h"
#include "WorkingTime.h"
#include "DurationText.h"
#include "DurationTexts.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

namespace TaskDialogs {

namespace {
// 86,399,999: the last millisecond that still belongs to the day.
constexpr std::int32_t kLastMsOfDay = 24 * 60 * 60 * 1000 - 1;
constexpr std::uint8_t kDays = 2;
}  // namespace

GDateTime dayStartOf(int dayNumber) { return GDateTime::fromParts(dayNumber, 0); }
GDateTime dayEndOf(int dayNumber) { return GDateTime::fromParts(dayNumber, kLastMsOfDay); }

std::string newSubtaskName(const TaskTreeNode* task) {
  // The third child of a parent gets "SubTask 3", as it is already counted; a task without a
  // parent, or no task, gets "SubTask 0".
  const TaskTreeNode* parent = task ? task->parent() : nullptr;
  return "SubTask " + std::to_string(parent ? parent->subNodeCount() : 0);
}

DatePickResult pickDate(TaskTreeNode* task, DateEdit& edit, bool isStart, int day, bool autoDuration,
                        const std::string& durationText) {
  DatePickResult r;
  r.startDay = edit.workStart.dayNumber();
  r.finishDay = edit.workEnd.dayNumber();
  // The typed duration is fixed here, so no order check is needed: the other date is worked out
  // from it. That date goes into the result and not into edit, whose other end keeps its stored
  // value.
  if (!autoDuration) {
    if (isStart) {
      edit.workStart = dayStartOf(day);
      r.startDay = day;
      r.finishDay = AppLogic::endFromDurationText(task, edit.workStart, durationText).dayNumber();
    } else {
      edit.workEnd = dayEndOf(day);
      r.finishDay = day;
      r.startDay = AppLogic::startFromDurationText(task, edit.workEnd, durationText).dayNumber();
    }
    return r;
  }
  if (isStart) {
    const GDateTime start = dayStartOf(day);
    // A start on the end's own day passes as long as the end is later than midnight: with the end
    // on day 10 at 17:00, day 10 is accepted and day 11 refused. After a refusal edit is
    // unchanged, so the days and duration below describe the old dates.
    if (start < edit.workEnd)
      edit.workStart = start;
    else
      r.refused = true;
  } else {
    const GDateTime end = dayEndOf(day);
    if (edit.workStart < end)
      edit.workEnd = end;
    else
      r.refused = true;
  }
  r.startDay = edit.workStart.dayNumber();
  r.finishDay = edit.workEnd.dayNumber();
  r.durationChanged = true;
  r.duration = AppLogic::formatTaskDuration(task, edit.workStart, edit.workEnd);
  return r;
}

void saveTaskValues(TaskTreeNode* task, const TaskValues& v, const std::function<void()>& details) {
  // Parsed ahead of the block so that the exception leaves the task untouched.
  const std::optional<DurationValue> estimate =
      parseTypedDuration(v.estimatedEffort, durationUnitsOf(task->getProject()), kDays);
  if (!estimate) throw Vexil::Exceptions::UserExceptionT<int>(AppLogic::appMessage(222));
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    task->setName(v.name.c_str());
    task->setPbs(v.pbs.c_str());
    task->setRef(v.ref.c_str());
    task->setNotes(v.notes.c_str());
    task->setEndMilestone(v.endMilestone);
    task->setStartMilestone(v.startMilestone);
    task->setNoReschedule(v.noReschedule);
    task->setSummary(v.summary);
    Project* project = task->getProject();
    task->setEstimatedEffort(*estimate);
    // Called on a real change only, since this goes through plan propagation and is more than
    // setting a flag.
    if (task->hasFlag(TaskTreeNode::tfDatesFromSubtasks) != v.datesFromSubtasks)
      PlanPropagation::setUseSubTaskDates(task, v.datesFromSubtasks);
    if (v.formatChanged && project && project->taskAttributes()) {
      TaskAttribute attribute;
      attribute.fontColour = v.format.fontColour;
      attribute.backColour = v.format.backColour;
      attribute.fontStyle = v.format.fontStyle;
      attribute.fontSize = v.format.fontSize;
      if (v.specialFormat)
        project->taskAttributes()->setAttribute(task, attribute);
      else
        project->taskAttributes()->removeAttribute(task);
    }
    if (details) details();
  });
}

void writeManagers(TaskTreeNode* task, const std::vector<Account*>& managers,
                   const std::vector<Account*>& otherRightHolders) {
  AppLogic::AccessRights& rights = AppLogic::AccessRights::instance();
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // Emptying the list first is what takes the rights from a removed manager. It also drops the
    // other holders, so the caller has to pass them in to keep them.
    rights.clearAccess(task);
    for (Account* a : otherRightHolders) rights.setAccess(task, a, AppLogic::AccessRights::oarSomeTasks);
    for (Account* a : managers) {
      rights.setAccess(task, a, AppLogic::AccessRights::oarWrite);
      // The project right is raised, not set, so a manager who already has more on the project
      // does not lose it.
      if (Project* project = task->getProject()) rights.raiseAccess(project, a, AppLogic::AccessRights::oarSomeTasks);
    }
  });
}

std::optional<std::int16_t> fontSizeOf(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  const auto last = text.find_last_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const std::string digits = text.substr(first, last - first + 1);
  long long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole trimmed text must be used up: " 12 " gives 12, while "12pt", "1.5" and "+5" give
  // none, because from_chars takes no plus sign.
  if (end != digits.data() + digits.size()) return std::nullopt;
  // A number too long for long long is still a number, so it goes to the nearer limit: twenty
  // nines give 200, the same with a minus give 0. Smaller ones are clamped below, -5 to 0 and 350
  // to 200.
  if (error == std::errc::result_out_of_range) value = digits[0] == '-' ? 0 : 200;
  else if (error != std::errc()) return std::nullopt;
  return static_cast<std::int16_t>(std::clamp<long long>(value, 0, 200));
}

}  // namespace TaskDialogs
