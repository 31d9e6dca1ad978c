/*
 * Opens the dialogs for assignments, predecessor links and the to-do list, and deletes the
 * assignment or to-do entry of the current row. Dialogs get the current task together with a flag
 * for whether it may be edited. Commands that start from a row first turn the grid row into its
 * stored object.
 */
#include "AssignmentCommands.h"

#include "DbProject.h"
#include "GroupCommands.h"
#include "ProjectEditDialogs.h"
#include "ProjectModel.h"
#include "ProjectWindowContext.h"
#include "ProjectWindowController.h"
#include "TaskEditCommands.h"
#include "TreeGrid.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Views {

namespace {

Vexil::Odb::OdbObject* currentRowObject(ProjectWindowContext& window) {
  TreeGrid& grid = window.grid();
  const int row = grid.row();
  // Row ids count from 0 but grid rows with data from 1, so grid row 3 is looked up as id index 2.
  if (!window.project() || row < 1 || row >= grid.rowCount()) return nullptr;
  return window.project()->storage()->findObject(grid.getRowId(row - 1));
}

}  // namespace

AssignmentCommands::AssignmentCommands(ProjectWindowContext& window, TaskEditCommands& steps)
    : fWindow(window), fSteps(steps) {}

void AssignmentCommands::assignments() {
  TaskTreeNode* task = fWindow.currentTask();
  if (!task) return;
  AssignmentsDialog& dialog = fSteps.dialogs().assignments();
  dialog.selectFirstPage();
  WindowUpdate update(fWindow);
  dialog.show(task, fWindow.canEditCell(task, -1));
}

void AssignmentCommands::rowAssignments() {
  // Any other row has no assignment task, and the current task then stays as it is.
  if (TaskTreeNode* task = taskOfAssignment(currentRowObject(fWindow))) fWindow.setCurrentTask(task);
  assignments();
}

void AssignmentCommands::todoList() {
  Vexil::Odb::OdbObject* object = currentRowObject(fWindow);
  if (isAssignmentRowObject(object) && projectWindowHost().openTodoList) projectWindowHost().openTodoList(object);
}

void AssignmentCommands::removeAssignment() {
  WindowUpdate update(fWindow, WindowUpdate::kNoFocus);
  Vexil::Odb::OdbObject* object = currentRowObject(fWindow);
  if (!isAssignmentRowObject(object)) return;
  // Only with write access to the task, checked out for the change.
  TaskTreeNode* task = taskOfAssignment(object);
  if (!task || !fWindow.canEditCell(task, -1)) return;
  // The group check-out turns on the Recursive option of this same dialog; removing one entry must
  // not offer it.
  fSteps.dialogs().checkOut().recursiveVisible = false;
  if (!fSteps.checkOutForChange(task, false, true, true)) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { delete object; });
}

void AssignmentCommands::predecessors() {
  TaskTreeNode* task = fWindow.currentTask();
  if (!task) return;
  fSteps.dialogs().predecessors().show(task, fWindow.canEditCell(task, -1));
  fWindow.grid().invalidate();
  refreshChart(fWindow);
}

}  // namespace Views
