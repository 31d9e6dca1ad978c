// The project window's rules that need no window: which panels a view
// layout shows, which row menus are offered, the rows of the change-log
// panel, the progress-state actions of the current task and the text of the
// close question. The controller applies them to the form's controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Views {

// Column ids of the task tree grid; 19 is a custom-detail column.
enum ProjectColumn : int {
  pcName = 0, pcPbs = 1, pcRef = 2, pcDuration = 3, pcStart = 4, pcEnd = 5, pcStatus = 6, pcUser = 7,
  pcPlanned = 8, pcActual = 9, pcEtc = 10, pcEstimatedEffort = 11, pcEdc = 12, pcActualStart = 13,
  pcActualEnd = 14, pcAssignments = 15, pcManagers = 16, pcPredecessors = 17, pcSuccessors = 18,
  pcCustomDetail = 19
};
constexpr int kProjectColumnCount = 19;
// Caption message of each column id.
extern const int kProjectColumnMessages[kProjectColumnCount];
// Width the window gives the column, 0 for the grid's default.
int projectColumnWidth(int columnId);
bool projectColumnReadOnly(int columnId);
// Column type: 3 date for the start and end columns, else 0.
int projectColumnType(int columnId);
// Custom-detail descriptor types 2 (pop-up list) and 3 (check box) are read-only; 3 is column type 5.
bool customColumnReadOnly(int descriptorType);
int customColumnType(int descriptorType, int currentType);

// What setViewLayout does to the panels; an empty field is left as it is.
struct PanelLayout {
  std::optional<bool> tree, chart, splitter, namesPane, chartLabels, tasksMenus, gridBothScrollBars;
  std::optional<int> treeWidth;
  bool updateMenus = false;
  bool mayFocusTree = false;
};
PanelLayout viewLayoutFor(bool showChart, bool showTree, int treeWidth);

// The main-menu item of each row kind, shown only in an editable grid.
struct RowMenus {
  bool tasks = false, documents = false, assignment = false, group = false;
};
RowMenus rowMenusFor(int rowKind, bool readOnlyGrid);

// The change-log grid: n + 1 rows (2 for an empty log), the newest entry
// selected (0: none) with the top row keeping it on the last visible line.
struct LogRows {
  int rowCount = 2;
  int selectedRow = 0;
  int topRow = 1;
};
LogRows latestLogRows(int entries, int visibleRows);

// One state of the task state model as the progress-state actions see it.
struct ProgressStep {
  int changeBy = 0;  // who may move a task out of it: 0 none, 1 Admin, 2 Manager, 3 User
  bool selectByManager = false;
  std::string name;
};
struct ProgressStateActions {
  bool upVisible = false, upEnabled = false, downVisible = false, downEnabled = false;
  std::string upCaption, downCaption;
  bool taskSeparator = false;  // N14, task rows only
};
// state: index of the current task's state, -1 without a current task.
ProgressStateActions progressStateActions(const std::vector<ProgressStep>& model, int state, bool administrator,
                                          bool taskRow, bool multiSelect);

// "2 Task, 1 Document" for message 203; empty when nothing is checked out.
std::string checkedOutSummary(int tasks, int documents, const std::string& taskWord,
                              const std::string& documentWord);

}  // namespace Views
