/*
 * Turns plain values such as a row kind, a state index or an entry count into what the project
 * window should show. The functions keep no state and don't call one another, so they can run in
 * any order. Invalid indexes and empty input mostly return the result struct's defaults.
 */
#include "ProjectWindowControllerRules.h"

#include <algorithm>

namespace Views {

// The position is the column id, so the order must follow ProjectColumn. pcCustomDetail (19) lies
// past the end and must not index this table.
const int kProjectColumnMessages[kProjectColumnCount] = {80,  111, 112, 81,  82,  83,  77,  84,  122, 123,
                                                         124, 134, 135, 148, 149, 188, 207, 225, 226};

int projectColumnWidth(int columnId) {
  if (columnId == pcName) return 180;
  if (columnId >= pcPlanned && columnId <= pcEstimatedEffort) return 50;
  return 0;
}

// pcEstimatedEffort (11) sits between the two ranges and so stays editable, as do name, ref,
// duration, start and end.
bool projectColumnReadOnly(int columnId) {
  return columnId == pcPbs || (columnId >= pcStatus && columnId <= pcEtc) ||
         (columnId >= pcEdc && columnId <= pcSuccessors);
}

int projectColumnType(int columnId) { return columnId == pcStart || columnId == pcEnd ? 3 : 0; }

bool customColumnReadOnly(int descriptorType) { return descriptorType == 2 || descriptorType == 3; }

int customColumnType(int descriptorType, int currentType) { return descriptorType == 3 ? 5 : currentType; }

PanelLayout viewLayoutFor(bool showChart, bool showTree, int treeWidth) {
  PanelLayout l;
  if (showChart && showTree) {
    l.tree = l.chart = l.splitter = true;
    l.treeWidth = treeWidth;
    l.chartLabels = false;
    l.namesPane = false;
    l.updateMenus = l.mayFocusTree = true;
    l.gridBothScrollBars = false;
  } else if (showChart) {
    l.tree = false;
    l.chart = true;
    l.chartLabels = true;
    l.namesPane = true;
    l.tasksMenus = false;
    l.splitter = false;
  } else if (showTree) {
    l.chart = false;
    l.namesPane = false;
    l.tree = true;
    l.updateMenus = l.mayFocusTree = true;
    l.gridBothScrollBars = true;
    l.splitter = false;
  } else {
    // With neither panel asked for, tree and chart stay unset, so both panels keep their current
    // state.
    l.splitter = false;
  }
  return l;
}

RowMenus rowMenusFor(int rowKind, bool readOnlyGrid) {
  RowMenus m;
  if (readOnlyGrid) return m;
  m.tasks = rowKind == 0;
  m.documents = rowKind == 1;
  m.assignment = rowKind == 2;
  m.group = rowKind == 3;
  return m;
}

LogRows latestLogRows(int entries, int visibleRows) {
  LogRows r;
  if (entries <= 0) return r;
  r.rowCount = entries + 1;
  r.selectedRow = entries;
  // With 30 entries and 10 visible rows the top row is 21, showing 21 to 30. With 3 entries the
  // maximum keeps it at 1.
  r.topRow = std::max(1, entries - visibleRows + 1);
  return r;
}

ProgressStateActions progressStateActions(const std::vector<ProgressStep>& model, int s, bool administrator,
                                          bool taskRow, bool multiSelect) {
  ProgressStateActions a;
  a.taskSeparator = taskRow;
  const int n = static_cast<int>(model.size());
  if (s < 0 || s >= n) return a;
  const int changeBy = model[s].changeBy;
  // s > 0 is tested first, so the first state never reads model[s - 1].
  const bool downPossible = administrator ? s > 0 && changeBy >= 1
                                          : s > 0 && changeBy >= 2 && model[s - 1].selectByManager;
  a.upVisible = taskRow && s < n - 1 && !multiSelect;
  if (s < n - 1) a.upCaption = model[s + 1].name;
  a.upEnabled = administrator ? changeBy >= 1 : s < n - 1 && changeBy >= 2 && model[s + 1].selectByManager;
  a.downVisible = taskRow && downPossible && !multiSelect;
  if (s > 0) a.downCaption = model[s - 1].name;
  // The right to step down is already part of downVisible, so a forbidden step is hidden, not
  // greyed.
  a.downEnabled = true;
  return a;
}

std::string checkedOutSummary(int tasks, int documents, const std::string& taskWord,
                              const std::string& documentWord) {
  std::string text;
  if (tasks > 0) text = std::to_string(tasks) + " " + taskWord;
  if (documents > 0) {
    if (!text.empty()) text += ", ";
    text += std::to_string(documents) + " " + documentWord;
  }
  return text;
}

}  // namespace Views
