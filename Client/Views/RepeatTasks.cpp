/*
 * Creates a numbered series of sub-tasks under the current task in one transaction. The run checks
 * the parent out, asks the dialog, then creates, names and dates the tasks while a grid update is
 * open; it expands the parent and selects the last new task once that update has closed. Leaving
 * early at the check-out, the dialog or the count redraws the grid and creates nothing.
 */
#include "RepeatTasks.h"

#include <string>
#include <vector>

#include "DbPlanPropagation.h"
#include "DbProject.h"
#include "DbTask.h"
#include "ProjectModel.h"
#include "DbTaskLists.h"
#include "DurationTexts.h"
#include "WindowUpdate.h"
#include "ProjectSideDialogs.h"
#include "TreeGrid.h"
#include "WorkingTime.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Views {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

void setTaskPlannedDuration(TaskTreeNode* task, const GTimeDuration& duration, bool fromStart) {
  PlanPropagation::setPlannedDuration(task, duration, task->useWorkingTime() ? 1 : 0, fromStart);
}

// Only the field that matches the kind is read: kind 2 with weeks = 3 gives three weeks, whatever
// hours and days hold.
GTimeDuration repeatInterval(const RepeatTasksAnswer& answer) {
  switch (answer.intervalKind) {
    case 0: return GTimeDuration::hours(answer.hours);
    case 1: return GTimeDuration::days(answer.days);
    case 2: return GTimeDuration::weeks(answer.weeks);
    default: return {};
  }
}

RepeatTasks::RepeatTasks(ProjectWindowContext& window, ProjectWindowSteps& steps, ProjectSideDialogs& dialogs,
                         const ProjectWindowServices& services)
    : fWindow(window), fSteps(steps), fDialogs(dialogs), fServices(services) {}

void RepeatTasks::refreshGrid() {
  TreeGrid& grid = fWindow.grid();
  grid.beginUpdate(false);
  grid.endUpdate(0);
  fWindow.focusGrid();
}

void RepeatTasks::run() {
  Project* project = fWindow.project();
  TaskTreeNode* parent = fWindow.currentTask();
  if (!project || !parent) return;
  fServices.clearProjectRangeAnswer();
  if (!fSteps.checkOutForChange(parent, false, true, true)) {
    refreshGrid();
    return;
  }
  RepeatTasksAnswer answer;
  answer.project = project;
  const ProjectOptions* options = project->options();
  // The dialog starts with one day in the project's own unit text, or "1d" when the project has no
  // options.
  answer.durationText = std::string("1") + (options ? options->dayUnit().c_str() : "d");
  if (!fDialogs.repeatTasks(answer)) {
    refreshGrid();
    return;
  }
  std::uint8_t unit = 0;
  const GTimeDuration duration = AppLogic::durationFromText(answer.durationText, project, unit);
  const GTimeDuration interval = repeatInterval(answer);
  const std::int32_t count = answer.count;
  // A series of none: nothing to create or date, the grid as it was.
  if (count <= 0) {
    refreshGrid();
    return;
  }

  TreeGrid& grid = fWindow.grid();
  std::uint32_t lastId = 0;
  {
    WindowUpdate update(fWindow, WindowUpdate::kGridOnly);
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      // Each attempt creates and dates its own series.
      std::vector<TaskTreeNode*> created;
      // The count is above zero here, which the cast to size_t and the later created[0] and
      // created.back() rely on.
      created.reserve(std::size_t(count));
      for (std::int32_t i = 0; i < count; ++i) {
        auto* task = new (parent->storage()) TaskTreeNode();
        parent->addSubNode(task);
        task->setName((answer.name + std::to_string(i + 1)).c_str());
        created.push_back(task);
        fServices.addNodeRights(task);
        setTaskPlannedDuration(task, duration, true);
      }
      GDateTime first, end;
      // The chosen date is fitted to working time for the first task; the later starts are not
      // searched again here.
      project->workingTime()->findWorkingIntervalForward(answer.startDate, first, end);
      PlanPropagation::setPlannedStart(created[0], first, true);
      // Each start is counted from the one the model holds for the task before, so a shift there
      // carries on: from day 10 with a two-day interval come 12 and 14.
      for (std::size_t k = 1; k < created.size(); ++k)
        PlanPropagation::setPlannedStart(created[k], created[k - 1]->plannedStart() + interval, true);
      lastId = created.back()->getId();
    });
    update.selectOnClose(lastId);
    update.close();
  }
  fWindow.focusGrid();
  const std::uint32_t parentId = parent->getId();
  const int parentRow = grid.findRow(parentId) + 1;
  if (parentRow >= 1) grid.expand(parentRow);
  grid.selectId(lastId);
  refreshChart(fWindow);
}

}  // namespace Views
