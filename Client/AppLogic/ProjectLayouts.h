// How the main window lays out a project window: tree and chart side by
// side, chart only or tree only, and a stored project view (layout switches,
// row kinds and tree columns). The project window is seen through
// ProjectLayoutWindow and the main window's View menu marks through
// LayoutMenuMarks, so the rules run against fakes in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ProjectView;

namespace AppLogic {

enum class ViewLayout { Combined, Calendar, Tree };

// The tree's width beside the chart, in pixels.
constexpr int kLayoutTreeWidth = 305;
// Duration, Start Date, End Date, EDC, Actual Start and Actual End: the
// chart shows these dates, so the combined layout hides them in the tree.
constexpr int kDateColumns[] = {3, 4, 5, 12, 13, 14};

struct LayoutColumn {
  std::int32_t columnId = 0;
  std::int32_t width = 0;
  std::string caption;
  // The stored flag byte, copied whole (bit 0: shown).
  std::uint8_t shown = 1;
  // The object the column refers to (a custom detail); 0 for none.
  std::uint32_t objectId = 0;
};

// A stored project view as the layout reads it.
struct StoredProjectView {
  std::uint8_t viewType = 0;
  bool showTree = true;
  bool showChart = true;
  std::uint32_t treeGridFlags = 0;  // bit 0 document rows, bit 1 assignment rows
  std::uint32_t ganttFlags = 0;     // bit 2 task bars, bit 1 assignment bars
  std::vector<LayoutColumn> columns;
};
StoredProjectView storedViewOf(const ProjectView& view);

class ProjectLayoutWindow {
public:
  virtual ~ProjectLayoutWindow();
  virtual void setViewLayout(bool showChart, bool showTree, int treeWidth, bool focusTree) = 0;
  // The tree grid's columns by column number.
  virtual void showAllColumns() = 0;
  virtual void setColumnShown(int columnId, bool shown) = 0;
  // Re-applies the column widths and repaints the grid.
  virtual void refreshColumns() = 0;
  virtual void setZoomButtonsVisible(bool visible) = 0;
  virtual void showRowKinds(bool documents, bool assignments) = 0;
  virtual void showChartRowKinds(bool taskBars, bool assignmentBars) = 0;
  // Replaces the grid's full column list; the grid builds its shown columns from it.
  virtual void replaceColumns(const std::vector<LayoutColumn>& columns) = 0;
  virtual void setupColumnFormats() = 0;
};

class LayoutMenuMarks {
public:
  virtual ~LayoutMenuMarks();
  virtual void markLayout(ViewLayout layout) = 0;
  // Removes the marks of every Project Custom Views item.
  virtual void uncheckCustomViews() = 0;
  // Removes the layout items' marks and marks Project Custom Views.
  virtual void markCustomViewsMenu() = 0;
};

// The View menu's layout commands on one project window.
void showCombinedView(ProjectLayoutWindow& window, LayoutMenuMarks& menus, bool uncheckCustomViews);
void showCalendarView(ProjectLayoutWindow& window, LayoutMenuMarks& menus);
void showTreeView(ProjectLayoutWindow& window, LayoutMenuMarks& menus);
void showLayout(ViewLayout layout, ProjectLayoutWindow& window, LayoutMenuMarks& menus);

enum class ViewApplied { Nothing, Combined, NotProjectView, Applied };
// Applies a stored view; with none, the combined layout (custom views stay
// marked). A view of another type (a to-do view) changes nothing. The caller
// wraps it in one client transaction block.
ViewApplied applyProjectView(const StoredProjectView* view, ProjectLayoutWindow* window, LayoutMenuMarks& menus);

// Choosing a Project Custom Views item: the view (none for "<None>") goes to
// every project window, then the custom-view menu carries the mark.
void applyCustomViewToWindows(const StoredProjectView* view, const std::vector<ProjectLayoutWindow*>& windows,
                              LayoutMenuMarks& menus);

}  // namespace AppLogic
