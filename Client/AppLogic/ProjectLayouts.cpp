/*
 * Turns a layout command or a stored project view into calls on a project window and on the View
 * menu's marks. The three fixed layouts share one pattern: mark the menu, set the panes, then
 * adjust columns and zoom buttons. A stored view drives the panes, row kinds and columns from its
 * own fields, and falls back to the combined layout when there is none.
 */
#include "ProjectLayouts.h"

#include "ProjectViews.h"

namespace AppLogic {

ProjectLayoutWindow::~ProjectLayoutWindow() = default;
LayoutMenuMarks::~LayoutMenuMarks() = default;

StoredProjectView storedViewOf(const ProjectView& view) {
  StoredProjectView out;
  out.viewType = view.viewType();
  out.showTree = view.showProjectTasks();
  out.showChart = view.showGantt();
  out.treeGridFlags = view.treeGridFlags();
  out.ganttFlags = view.ganttFlags();
  for (std::uint32_t i = 0; i < view.columnCount(); ++i) {
    const DBTGColumnDescr* c = view.column(i);
    // Null columns are skipped, so the result can hold fewer columns than columnCount() reports.
    if (!c) continue;
    out.columns.push_back({c->columnId(), c->width(), c->getCaption().c_str(), c->flags(), c->customDetailId()});
  }
  return out;
}

void showCombinedView(ProjectLayoutWindow& window, LayoutMenuMarks& menus, bool uncheckCustomViews) {
  menus.markLayout(ViewLayout::Combined);
  window.setViewLayout(true, true, kLayoutTreeWidth, true);
  // All columns come back first, so that one hidden by an earlier view reappears; the date columns
  // are hidden after that, and a single refresh shows the outcome.
  window.showAllColumns();
  for (int column : kDateColumns) window.setColumnShown(column, false);
  window.refreshColumns();
  window.setZoomButtonsVisible(true);
  if (uncheckCustomViews) menus.uncheckCustomViews();
}

void showCalendarView(ProjectLayoutWindow& window, LayoutMenuMarks& menus) {
  menus.markLayout(ViewLayout::Calendar);
  // The tree's columns stay as they are.
  window.setViewLayout(true, false, kLayoutTreeWidth, true);
  window.setZoomButtonsVisible(true);
  menus.uncheckCustomViews();
}

void showTreeView(ProjectLayoutWindow& window, LayoutMenuMarks& menus) {
  menus.markLayout(ViewLayout::Tree);
  window.setViewLayout(false, true, kLayoutTreeWidth, true);
  window.showAllColumns();
  window.refreshColumns();
  window.setZoomButtonsVisible(false);
  menus.uncheckCustomViews();
}

void showLayout(ViewLayout layout, ProjectLayoutWindow& window, LayoutMenuMarks& menus) {
  switch (layout) {
    case ViewLayout::Combined: showCombinedView(window, menus, true); break;
    case ViewLayout::Calendar: showCalendarView(window, menus); break;
    case ViewLayout::Tree: showTreeView(window, menus); break;
  }
}

ViewApplied applyProjectView(const StoredProjectView* view, ProjectLayoutWindow* window, LayoutMenuMarks& menus) {
  if (!window) return ViewApplied::Nothing;
  if (!view) {
    showCombinedView(*window, menus, false);
    return ViewApplied::Combined;
  }
  // Tested before the first window call, so a refused view leaves the window untouched.
  if (view->viewType != 0) return ViewApplied::NotProjectView;
  window->setViewLayout(view->showChart, view->showTree, kLayoutTreeWidth, true);
  window->showRowKinds((view->treeGridFlags & 0x01) != 0, (view->treeGridFlags & 0x02) != 0);
  // The bit order differs from the tree's: here the higher bit is the first argument. With
  // ganttFlags 0x04 the task bars show and the assignment bars do not.
  window->showChartRowKinds((view->ganttFlags & 0x04) != 0, (view->ganttFlags & 0x02) != 0);
  window->setZoomButtonsVisible(view->showChart);
  window->replaceColumns(view->columns);
  window->setupColumnFormats();
  return ViewApplied::Applied;
}

void applyCustomViewToWindows(const StoredProjectView* view, const std::vector<ProjectLayoutWindow*>& windows,
                              LayoutMenuMarks& menus) {
  // A null window is passed over by applyProjectView. With a null view each window's combined
  // layout marks the Combined item, so the custom-view mark has to be set after the loop.
  for (ProjectLayoutWindow* w : windows) applyProjectView(view, w, menus);
  menus.markCustomViewsMenu();
}

}  // namespace AppLogic
