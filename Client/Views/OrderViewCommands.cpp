/*
 * Carries out the commands that reorder the task tree and change how the grid shows it. canMove()
 * judges by the rows the grid's provider reports, whereas move() finds the place in the parent's
 * own list and changes it there, after checking the parent out. The commands for expanding,
 * collapsing and re-reading end by refreshing the chart, so the bars keep in step with the rows.
 */
#include "OrderViewCommands.h"

#include "DbProject.h"
#include "DbTask.h"
#include "ProjectModel.h"
#include "DbTaskLists.h"
#include "DbTaskDocument.h"
#include "WindowUpdate.h"
#include "ProjectSideDialogs.h"
#include "TreeGrid.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Views {

namespace {

enum class Kind { None, Task, Document };

// A null object is Kind::None as well, since dynamic_cast passes null through, so an id that finds
// nothing needs no separate test.
Kind kindOf(Vexil::Odb::OdbObject* object) {
  if (dynamic_cast<TaskTreeNode*>(object)) return Kind::Task;
  if (dynamic_cast<TaskDocument*>(object)) return Kind::Document;
  return Kind::None;
}

}  // namespace

OrderViewCommands::OrderViewCommands(ProjectWindowContext& window, ProjectWindowSteps& steps,
                                     ProjectSideDialogs& dialogs)
    : fWindow(window), fSteps(steps), fDialogs(dialogs) {}

// Takes the row's place among its siblings and compares its kind with the neighbour's. For
// siblings T1, T2, D1 (two tasks, one document), T2 may go up past T1, but not down, because D1 is
// of another kind.
bool OrderViewCommands::canMove(bool up) {
  TreeGrid& grid = fWindow.grid();
  Project* project = fWindow.project();
  const int row = grid.row();
  if (!project || fWindow.readOnlyGrid() || row < 1 || row > grid.dataRowCount()) return false;
  TreeGridDataProvider& provider = fWindow.provider();
  const std::uint32_t id = grid.getRowId(row - 1);
  const std::uint32_t parentId = provider.getParent(id);
  if (parentId == 0 || parentId == TreeGrid::kNoId) return false;
  // The row's place among the parent's rows.
  const int count = provider.getChildCount(parentId);
  int index = -1;
  for (int i = 0; i < count; ++i)
    if (provider.getChild(parentId, i) == id) index = i;
  const int neighbour = up ? index - 1 : index + 1;
  // The test on `index` is needed by itself: for a row not found, -1 + 1 gives neighbour 0, which
  // would look valid when moving down.
  if (index < 0 || neighbour < 0 || neighbour >= count) return false;
  Vexil::Odb::OdbStorage* storage = project->storage();
  const Kind kind = kindOf(storage->findObject(id));
  return kind != Kind::None && kind == kindOf(storage->findObject(provider.getChild(parentId, neighbour)));
}

void OrderViewCommands::move(bool up) {
  TreeGrid& grid = fWindow.grid();
  Project* project = fWindow.project();
  const int row = grid.row();
  if (!project || row < 1 || row > grid.dataRowCount()) return;
  const std::uint32_t id = grid.getRowId(row - 1);
  Vexil::Odb::OdbStorage* storage = project->storage();
  Vexil::Odb::OdbObject* object = storage->findObject(id);
  auto* parent = dynamic_cast<TaskTreeNode*>(storage->findObject(fWindow.provider().getParent(id)));
  if (!parent || kindOf(object) == Kind::None) return;
  // The place in the model's own list, whatever rows the window's filter
  // hides: for a document the row index less the parent's sub-tasks when
  // every sub-task is shown.
  std::uint32_t index = 0;
  if (kindOf(object) == Kind::Task) {
    const int i = parent->indexOfSubNode(id);
    if (i < 0) return;
    index = std::uint32_t(i);
  } else {
    while (index < parent->documentCount() && parent->document(index) != object) ++index;
    // Running to the end means the parent's list does not hold the document, so there is nothing
    // to move.
    if (index == parent->documentCount()) return;
  }
  // Read before the check-out, so that a failure gives back only what this move took and leaves
  // alone a parent the user already held.
  const bool held = parent->isCheckedOutByCurrentAccount();
  if (!fSteps.checkOutForChange(parent, false, true, true)) {
    fWindow.focusGrid();
    return;
  }
  try {
    // The moved row stays current: the update closes on its id.
    WindowUpdate update(fWindow);
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      if (kindOf(object) == Kind::Task)
        parent->moveSubTask(index, up);
      else
        parent->moveDocument(index, up);
    });
    // Reached only when the transaction went through.
    update.close();
  } catch (...) {
    // Nothing moved: the check-out taken for it goes back.
    if (!held) fSteps.giveBack(parent);
    // The failure still reaches the caller after the check-out is undone.
    throw;
  }
}

// Row 1 is the root and opens the whole tree with drawing locked, so the grid is not repainted
// node by node; the scope guard unlocks it even if expanding throws. With no row selected only the
// chart is refreshed.
void OrderViewCommands::expand() {
  TreeGrid& grid = fWindow.grid();
  const int row = grid.row();
  if (row == 1) {
    grid.lockDraw();
    ScopeExit unlock([&] { grid.unlockDraw(); });
    grid.expandAll();
  } else if (row > 1) {
    grid.expand(row);
  }
  refreshChart(fWindow);
}

// Unlike expanding, the root row gets no special treatment here.
void OrderViewCommands::collapse() {
  TreeGrid& grid = fWindow.grid();
  if (grid.row() >= 1) grid.collapse(grid.row());
  refreshChart(fWindow);
}

void OrderViewCommands::refresh(bool byUser) {
  Project* project = fWindow.project();
  if (!project || !project->isOnServer()) return;
  TreeGrid& grid = fWindow.grid();
  // The provider re-reads first, so the grid update that follows shows the new rows.
  fWindow.provider().refresh();
  {
    WindowUpdate update(fWindow, WindowUpdate::kGridOnly);
    grid.fMultiSelect = false;
    update.close();
  }
  grid.fMultiSelect = false;
  // Selects the current cell again, now over the re-read rows.
  fWindow.gridSelectCell(grid.col(), grid.row());
  // An automatic refresh neither clears the marks here nor takes the focus to the grid.
  if (byUser) {
    grid.clearMarks(false);
    fWindow.focusGrid();
    grid.fMultiSelect = false;
  }
  refreshChart(fWindow);
}

void OrderViewCommands::hideColumn(int gridColumn) {
  TreeGrid& grid = fWindow.grid();
  if (gridColumn < 0 || std::uint32_t(gridColumn) >= grid.fShownColumns.size()) return;
  // Hiding goes by the column's id, so the shown position has to be translated first; moveColumn()
  // passes the position itself.
  grid.setColumnVisible(grid.fShownColumns[std::uint32_t(gridColumn)].fId, false);
}

void OrderViewCommands::moveColumn(int gridColumn, bool right) {
  TreeGrid& grid = fWindow.grid();
  if (gridColumn < 0 || std::uint32_t(gridColumn) >= grid.fShownColumns.size()) return;
  grid.moveColumn(gridColumn, right);
}

// The columns are set up again and the grid redrawn whatever the dialog's outcome, which is not
// looked at.
void OrderViewCommands::columnOptions() {
  TreeGrid& grid = fWindow.grid();
  fDialogs.columnOptions(grid);
  fWindow.setupColumns();
  grid.invalidate();
}


}  // namespace Views
