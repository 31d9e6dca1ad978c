/*
 * Creates or removes the link between two tasks marked in the grid. Both commands turn the marked
 * rows into tasks, check both out, change the links in one transaction block and refresh the
 * chart. Linking also asks for type and lag, and turns down a duplicate or an unreadable lag
 * before anything is written. Grid rows count from 1 but ids and marks from 0, hence the `row - 1`
 * in the lookups.
 */
#include "LinkCommands.h"

#include "DurationText.h"

#include "AppHost.h"
#include "DbProject.h"
#include "DbTaskLink.h"
#include "Messages.h"
#include "OperationController.h"
#include "ProjectEditDialogs.h"
#include "ProjectModel.h"
#include "ProjectWindowContext.h"
#include "TaskEditCommands.h"
#include "TreeGrid.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Views {

LinkCommands::LinkCommands(ProjectWindowContext& window, TaskEditCommands& steps) : fWindow(window), fSteps(steps) {}

// Row 1 reads fMarks[0]. For row 0 the unsigned index wraps to a huge value, but the test on `row`
// comes first and stops it. A row past the end of the marks counts as unmarked.
bool LinkCommands::isMarked(int row) const {
  const TreeGrid& grid = fWindow.grid();
  const std::size_t i = std::size_t(row - 1);
  return row >= 1 && i < grid.fMarks.size() && grid.fMarks[i] != TreeGrid::kNotMarked;
}

TaskTreeNode* LinkCommands::taskOfRow(int row) const {
  Project* project = fWindow.project();
  if (!project) return nullptr;
  auto* task = dynamic_cast<TaskTreeNode*>(project->storage()->findObject(fWindow.grid().getRowId(row - 1)));
  // Climbs from the task to its topmost parent; a task that never meets this project's root yields
  // null, as does a row that is no task.
  for (TaskTreeNode* t = task; t; t = t->parent())
    if (t == project->taskTreeRoot()) return task;
  return nullptr;
}

bool LinkCommands::checkOutPair(TaskTreeNode* first, TaskTreeNode* second) {
  fSteps.dialogs().checkOut().recursiveVisible = false;
  // The second task is not asked for once the first is refused.
  if (fSteps.checkOutForChange(first, false, true, true) && fSteps.checkOutForChange(second, false, true, true))
    return true;
  fWindow.focusGrid();
  return false;
}

void LinkCommands::link() {
  TreeGrid& grid = fWindow.grid();
  TaskTreeNode* predecessor = nullptr;
  TaskTreeNode* successor = nullptr;
  for (int r = 1; r < grid.rowCount(); ++r) {
    if (!isMarked(r)) continue;
    // One marked row that is not a task ends the command before any check-out.
    if (!dynamic_cast<TaskTreeNode*>(fWindow.project()->storage()->findObject(grid.getRowId(r - 1)))) return;
    // The anchor decides the direction, not the order on screen: with rows 3 and 5 marked and the
    // marking begun at 5, row 5 is the predecessor and row 3 the successor.
    if (grid.getRowId(r - 1) == grid.fAnchorId)
      predecessor = taskOfRow(r);
    else
      successor = taskOfRow(r);
  }
  if (!predecessor || !successor) return;
  // Noted before the check-out, because afterwards both tasks are held and the catch block could
  // not tell which ones this command took.
  const bool successorHeld = successor->isCheckedOutByCurrentAccount();
  const bool predecessorHeld = predecessor->isCheckedOutByCurrentAccount();
  if (!checkOutPair(successor, predecessor)) return;

  LinkingDialog& dialog = fSteps.dialogs().linking();
  dialog.task1Label = predecessor->name().c_str();
  dialog.task2Label = successor->name().c_str();
  dialog.linkType = 2;
  dialog.lag = "0";
  if (dialog.showModal() != Ui::ModalResult::Ok) return;

  // Only a link in the same direction counts as a duplicate here.
  for (std::uint32_t i = 0; i < successor->predecessorCount(); ++i) {
    TaskLink* existing = TaskLinks::predecessorLink(successor, i);
    if (existing && existing->fromTask() == predecessor && existing->toTask() == successor) {
      AppLogic::AppHost::current().message(103, Texts::formatMessage(103, {}), AppLogic::BoxKind::Information,
                                           AppLogic::btOk);
      return;
    }
  }

  const int type = dialog.linkType;
  const std::string lag = dialog.lag;
  // An empty lag is accepted unparsed; other text is read in the duration units of the successor's
  // project.
  if (!lag.empty() && !parseTypedLag(lag, durationUnitsOf(successor->getProject()))) {
    AppLogic::AppHost::current().message(222, Texts::formatMessage(222, {}), AppLogic::BoxKind::Error,
                                         AppLogic::btOk);
    return;
  }
  try {
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      auto& controller = AppLogic::OperationController::instance();
      controller.enableYesToAll();
      // Its destructor switches yes-to-all off even when adding the link throws, so the setting
      // cannot leak into later operations.
      struct Stop {
        AppLogic::OperationController& c;
        ~Stop() { c.disableYesToAll(); }
      } stop{controller};
      TaskLinks::addPredecessor(successor, predecessor, std::uint8_t(type), lag.c_str());
    });
  } catch (...) {
    // A refused link (a circular one, ...) stored nothing: the check-outs
    // taken for it are given back, so teammates are not told they are held.
    if (!successorHeld) fSteps.giveBack(successor);
    if (!predecessorHeld) fSteps.giveBack(predecessor);
    // Passed on so the caller learns of the refusal; the redraw below is skipped.
    throw;
  }
  grid.invalidate();
  refreshChart(fWindow);
}

void LinkCommands::unlink() {
  TreeGrid& grid = fWindow.grid();
  int firstRow = 0, lastRow = 0;
  for (int r = 1; r < grid.rowCount(); ++r) {
    if (!isMarked(r)) continue;
    if (!dynamic_cast<TaskTreeNode*>(fWindow.project()->storage()->findObject(grid.getRowId(r - 1)))) return;
    if (!firstRow) firstRow = r;
    lastRow = r;
  }
  TaskTreeNode* first = firstRow ? taskOfRow(firstRow) : nullptr;
  TaskTreeNode* second = lastRow ? taskOfRow(lastRow) : nullptr;
  if (!first || !second) {
    refreshChart(fWindow);
    return;
  }
  if (!checkOutPair(first, second)) return;

  auto dropLinksFrom = [](TaskTreeNode* task, TaskTreeNode* from) {
    // Counting down keeps the indexes still to visit valid after a removal: with three
    // predecessors it looks at 2, 1, 0. The test comes before the decrement, so the unsigned
    // counter ends the loop at zero.
    for (std::uint32_t i = task->predecessorCount(); i-- > 0;) {
      TaskLink* link = TaskLinks::predecessorLink(task, i);
      if (link && link->fromTask() == from) TaskLinks::destroyPredecessor(task, i);
    }
  };
  // The marks do not tell which way the link runs, so both directions are cleared, in one block.
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    dropLinksFrom(first, second);
    dropLinksFrom(second, first);
  });
  refreshChart(fWindow);
}

}  // namespace Views
