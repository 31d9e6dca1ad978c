/*
 * Carries layout requests through to one project window: some go to the form or its controller,
 * while the column calls work directly on the tree grid. The grid is looked up on each call, and
 * without one the column and row-kind calls do nothing. The form creates this adapter on first
 * demand, and a scope object records which window is closing.
 */
#include "ProjectWindowLayout.h"

#include "ProjectForm.h"
#include "ProjectWindowController.h"
#include "TreeGrid.h"
#include "Ui/ToolBar.h"

namespace Views {

namespace {
const QWidget* gClosing = nullptr;

TreeGrid* gridOf(TProjectForm& window) { return window.controller().gridOrNull(); }
}  // namespace

void ProjectWindowLayout::setViewLayout(bool showChart, bool showTree, int treeWidth, bool focusTree) {
  fWindow.setViewLayout(showChart, showTree, treeWidth, focusTree);
}

void ProjectWindowLayout::showAllColumns() {
  if (TreeGrid* g = gridOf(fWindow)) g->showAllColumns();
}

void ProjectWindowLayout::setColumnShown(int columnId, bool shown) {
  if (TreeGrid* g = gridOf(fWindow)) g->setColumnVisible(columnId, shown);
}

void ProjectWindowLayout::refreshColumns() {
  TreeGrid* g = gridOf(fWindow);
  if (!g) return;
  g->applyColumnWidths();
  g->invalidate();
}

void ProjectWindowLayout::setZoomButtonsVisible(bool visible) {
  if (fWindow.ZoomOutBtn) fWindow.ZoomOutBtn->setVisible(visible);
  if (fWindow.ZoomInBtn) fWindow.ZoomInBtn->setVisible(visible);
}

void ProjectWindowLayout::showRowKinds(bool documents, bool assignments) {
  if (gridOf(fWindow)) fWindow.controller().showRowKinds(documents, assignments);
}

// Needs no grid check: the controller turns this into bar label options, not tree rows.
void ProjectWindowLayout::showChartRowKinds(bool taskBars, bool assignmentBars) {
  fWindow.controller().showChartRowKinds(taskBars, assignmentBars);
}

// Discards the current columns and rebuilds them in saved order. Type and read-only get neutral
// values here, and setupColumnFormats is a separate call this method does not make.
void ProjectWindowLayout::replaceColumns(const std::vector<AppLogic::LayoutColumn>& columns) {
  TreeGrid* g = gridOf(fWindow);
  if (!g) return;
  g->fAllColumns.clear();
  for (const AppLogic::LayoutColumn& saved : columns) {
    TreeGridColumn c;
    c.fId = saved.columnId;
    c.fWidth = saved.width;
    c.fCaption = saved.caption.c_str();
    c.fVisible = saved.shown != 0;
    c.fType = 0;
    c.fReadOnly = false;
    // A custom-detail column names its descriptor by object id.
    c.fParam = saved.objectId;
    g->fAllColumns.pushBack(c);
  }
  g->applyColumns(true);
}

void ProjectWindowLayout::setupColumnFormats() {
  if (gridOf(fWindow)) fWindow.controller().setupColumnFormats();
}

const QWidget* closingProjectWindow() { return gClosing; }

// fPrevious is saved before the body overwrites gClosing, so scopes nest: if B closes while A is
// closing, the end of B restores A and the end of A restores null.
ClosingProjectWindow::ClosingProjectWindow(const QWidget* window) : fPrevious(gClosing) { gClosing = window; }

ClosingProjectWindow::~ClosingProjectWindow() { gClosing = fPrevious; }

}  // namespace Views

// ---- the project window's side (ProjectForm.h) ----

AppLogic::ProjectLayoutWindow* TProjectForm::layoutWindow() {
  // Only a whole project's window takes the main window's layouts.
  if (!fController || !fController->isProjectWindow()) return nullptr;
  // Built once and kept by the form, so callers borrow the pointer and must not delete it.
  if (!fLayout) fLayout = std::make_unique<Views::ProjectWindowLayout>(*this);
  return fLayout.get();
}

void TProjectForm::showRowKinds(bool documents, bool assignments) {
  if (AppLogic::ProjectLayoutWindow* layout = layoutWindow()) layout->showRowKinds(documents, assignments);
}
