// Tree grid: the full and the shown column lists.
#include <string>

#include "TreeGrid.h"
#include "TreeGridInput.h"

namespace {
// These are column ids, not positions, so they hold however the columns are ordered.
constexpr int kViewModeHiddenIds[] = {14, 13, 12, 5, 4, 3};
}

// Changes the grid only, not the fWidth of a column record. The flag's former value is put back
// instead of false, so a call made while it is already raised leaves it raised.
void TreeGrid::setGridWidth(int col, int width) {
  bool lock = fWidthLock;
  fWidthLock = true;
  setColWidth(col, width);
  fWidthLock = lock;
}

void TreeGrid::setColumnCount(int n) {
  fAllColumns.clear();
  for (int i = 0; i < n; ++i) {
    ColNomHeightStruct c;
    c.fId = i;
    c.fCaption = std::to_string(i);
    fAllColumns.add(c);
  }
  applyColumns(true);
}

// Copies in one of two directions. With rebuild the full list decides and the shown list is made
// anew. Without it the shown records go back into the visible slots of the full list, and hidden
// columns keep their places: full A, b (hidden), C, D with shown D, A, C becomes D, b, A, C. That
// needs visible flags that still match the shown list, so run it before changing any flag.
void TreeGrid::applyColumns(bool rebuild) {
  if (rebuild) {
    fShownColumns.clear();
    for (unsigned i = 0; i < fAllColumns.size(); ++i)
      if (fAllColumns.at(i).fVisible) fShownColumns.add(fAllColumns.at(i));
    // At least one column is always shown.
    if (fShownColumns.size() == 0 && fAllColumns.size() > 0) {
      // The flag is set in the full list as well, so that the two lists agree on the number of
      // visible columns.
      fAllColumns.at(0).fVisible = true;
      fShownColumns.add(fAllColumns.at(0));
    }
  } else {
    unsigned k = 0;
    for (unsigned i = 0; i < fAllColumns.size() && k < fShownColumns.size(); ++i)
      if (fAllColumns.at(i).fVisible) fAllColumns.at(i) = fShownColumns.at(k++);
  }
  bool lock = fWidthLock;
  fWidthLock = true;
  setColCount(static_cast<int>(fShownColumns.size()));
  for (unsigned i = 0; i < fShownColumns.size(); ++i) setColWidth(static_cast<int>(i), fShownColumns.at(i).fWidth);
  fWidthLock = lock;
}

// The lists hold separate copies, so both are changed; otherwise the next applyColumns would bring
// the old text back from the other one. The break ends the inner loop only, after the first match.
void TreeGrid::setColumnCaption(int id, const Vexil::String::String& text) {
  for (ColumnVector* list : {&fAllColumns, &fShownColumns}) {
    for (unsigned i = 0; i < list->size(); ++i) {
      if (list->at(i).fId == id) {
        list->at(i).fCaption = text;
        break;
      }
    }
  }
  invalidate();
}

// There is no break here: custom detail columns share one id, and the flag reaches all of them.
void TreeGrid::setColumnReadOnly(int id, bool readOnly) {
  for (ColumnVector* list : {&fAllColumns, &fShownColumns})
    for (unsigned i = 0; i < list->size(); ++i)
      if (list->at(i).fId == id) list->at(i).fReadOnly = readOnly;
}

void TreeGrid::setColumnType(int id, int type) {
  for (ColumnVector* list : {&fAllColumns, &fShownColumns}) {
    for (unsigned i = 0; i < list->size(); ++i) {
      if (list->at(i).fId == id) {
        list->at(i).fType = type;
        break;
      }
    }
  }
}

void TreeGrid::setColumnWidth(int id, int width) {
  for (unsigned i = 0; i < fShownColumns.size(); ++i) {
    if (fShownColumns.at(i).fId == id) {
      fShownColumns.at(i).fWidth = width;
      setGridWidth(static_cast<int>(i), width);
      break;
    }
  }
  for (unsigned i = 0; i < fAllColumns.size(); ++i) {
    if (fAllColumns.at(i).fId == id) {
      fAllColumns.at(i).fWidth = width;
      break;
    }
  }
}

// The shown order and widths are saved into the full list first, because the rebuild below
// discards the shown list.
void TreeGrid::setColumnVisible(int id, bool visible) {
  applyColumns(false);
  for (unsigned i = 0; i < fAllColumns.size(); ++i) {
    if (fAllColumns.at(i).fId == id) {
      fAllColumns.at(i).fVisible = visible;
      break;
    }
  }
  applyColumns(true);
  invalidate();
  if (fInput) fInput->placeEditor(col(), row(), true);
}

// Only the shown list is reordered; the full list follows at the next applyColumns(false).
void TreeGrid::moveColumn(int index, bool right) {
  int other = right ? index + 1 : index - 1;
  int n = static_cast<int>(fShownColumns.size());
  if (index < 0 || index >= n || other < 0 || other >= n) return;
  ColNomHeightStruct a = fShownColumns.at(static_cast<unsigned>(index));
  fShownColumns.at(static_cast<unsigned>(index)) = fShownColumns.at(static_cast<unsigned>(other));
  fShownColumns.at(static_cast<unsigned>(other)) = a;
  // Both widths are read before either is set, since the first call overwrites one of them.
  int wa = colWidth(index);
  int wb = colWidth(other);
  setGridWidth(index, wb);
  setGridWidth(other, wa);
  invalidate();
  if (fInput) fInput->placeEditor(col(), row(), true);
}

void TreeGrid::showAllColumns() {
  for (unsigned i = 0; i < fAllColumns.size(); ++i) fAllColumns.at(i).fVisible = true;
  applyColumns(true);
  invalidate();
  if (fInput) fInput->placeEditor(col(), row(), true);
}

// Mode 1 hides the listed ids and any other value leaves them shown. Of the 19 default columns,
// mode 1 leaves 13. Ids the grid lacks change nothing.
void TreeGrid::setViewMode(int mode) {
  showAllColumns();
  for (int id : kViewModeHiddenIds) setColumnVisible(id, mode != 1);
  for (unsigned i = 0; i < fShownColumns.size(); ++i) setGridWidth(static_cast<int>(i), fShownColumns.at(i).fWidth);
  invalidate();
}

// Takes the grid's widths into the records. A rebuild sets the widths from the records, so one
// held by the grid alone would be lost there.
void TreeGrid::syncColumnWidths() {
  for (unsigned i = 0; i < fShownColumns.size() && static_cast<int>(i) < colCount(); ++i)
    fShownColumns.at(i).fWidth = colWidth(static_cast<int>(i));
}

void TreeGrid::applyColumnWidths() {
  for (unsigned i = 0; i < fShownColumns.size() && static_cast<int>(i) < colCount(); ++i)
    setGridWidth(static_cast<int>(i), fShownColumns.at(i).fWidth);
}
