#include "ProjectInfoViewCapture.h"

#include <QWidget>

#include "ProjectViewEditRules.h"
#include "ProjectViews.h"
#include "ProjectWindowController.h"
#include "TreeGrid.h"

namespace ProjectDialogs {

namespace {

bool shown(const QWidget* panel) { return panel && !panel->isHidden(); }

}  // namespace

bool captureWindowView(Views::ProjectWindowController& window, ProjectView& view) {
  const Views::ProjectWindowParts& parts = window.parts();
  TreeGrid* grid = window.gridOrNull();
  ProjectViewSwitches s = switchesOf(view);
  // The panels hold the grid and the chart; a hidden panel hides its control.
  s.projectTasks = shown(parts.treePanel) && grid;
  s.gantt = shown(parts.calendarPanel) && window.chart();
  window.getShowOptions(s.documents, s.assignments);
  window.getBarLabels(s.taskNames, s.ganttAssignments);
  std::vector<TreeGridColumn> columns;
  if (grid) {
    // The grid's current widths and order first.
    grid->applyColumns(false);
    for (std::uint32_t i = 0; i < grid->fAllColumns.size(); ++i) columns.push_back(grid->fAllColumns[i]);
  }
  return storeView(view, s, columns) == ViewStore::Stored;
}

}  // namespace ProjectDialogs
