// Tree grid: construction, the row model, update levels and change notices.
#include "TreeGrid.h"

#include <algorithm>

#include "TreeGridInput.h"
#include "_debug.h"
#include "Ui/Bitmap.h"
#include "Ui/Canvas.h"
#include "Ui/Variant.h"

VEXIL_TRACE_GROUP()

TreeGrid::TreeGrid(QWidget* owner, DataProvider* provider)
    : Ui::DrawGrid(owner), fProvider(provider), fOptionHandler(*this) {
  // The row arrays must be allocated before fillRootRows writes to them.
  fProvider->setGrid(this);
  allocateRows(fProvider->getCount());
  int children = fillRootRows();

  fHeaderFont.style = 0;
  setDefaultDrawing(false);
  setOptions(Ui::goFixedVertLine | Ui::goFixedHorzLine | Ui::goVertLine | Ui::goHorzLine |
             Ui::goColSizing | Ui::goColMoving | Ui::goTabs);
  setDefaultRowHeight(17);
  setColCount(3);
  // Row 0 is the header, so grid row r shows the node in fRows[r - 1]. The same shift applies
  // throughout the row model.
  setRowCount(children + 1);
  setFixedCols(0);
  setFixedRows(1);
  fInactive = children == 0;
  // fInput is null up to here, which is why colWidthsChanged and topLeftChanged test it;
  // columnMoved, setImages and setTopDataRow need it to exist.
  fInput = std::make_unique<TreeGridInputController>(*this);
  ensureInputWindow();
}

TreeGrid::~TreeGrid() = default;

void TreeGrid::allocateRows(int nodeCount) {
  nodeCount = std::max(nodeCount, 0);
  // Leaves a tenth plus eight entries spare, so 100 nodes get 118. All earlier rows and marks are
  // discarded, unlike in ensureCapacity.
  fRowCapacity = nodeCount + nodeCount / 10 + 8;
  fRows.assign(static_cast<size_t>(fRowCapacity), kNoId);
  fMarks.assign(static_cast<size_t>(fRowCapacity), kNotMarked);
}

// A provider whose count is too small for the rows it lets the grid show
// breaks its contract; the arrays grow rather than overrun.
void TreeGrid::ensureCapacity(int rows) {
  if (rows <= fRowCapacity) return;
  VTRACE(1, "TreeGrid: provider count too small for %d rows (capacity %d)", rows, fRowCapacity);
  fRowCapacity = rows + rows / 10 + 8;
  fRows.resize(static_cast<size_t>(fRowCapacity), kNoId);
  fMarks.resize(static_cast<size_t>(fRowCapacity), kNotMarked);
}

// The root itself is not shown; its children fill the array from index 0. The caller must set the
// row count from the result.
int TreeGrid::fillRootRows() {
  Id root = fProvider->getRoot();
  int n = std::max(fProvider->getChildCount(root), 0);
  ensureCapacity(n);
  for (int i = 0; i < n; ++i) fRows[static_cast<size_t>(i)] = fProvider->getChild(root, i);
  return n;
}

// ---- row model ----

bool TreeGrid::isExpanded(int row) {
  // Expansion is not stored but read from the rows: a node is open when the row after it has a
  // deeper level. The last row therefore cannot be open.
  if (fInactive || fBlankRow || row < 1 || row >= rowCount()) return false;
  Id id = fRows[static_cast<size_t>(row - 1)];
  if (!fProvider->isValidId(id)) return false;
  if (fProvider->getChildCount(id) <= 0) return false;
  if (row == rowCount() - 1) return false;
  // row counts from 1 and the array from 0, so this index is the following row.
  return fProvider->getLevel(fRows[static_cast<size_t>(row)]) > fProvider->getLevel(id);
}

// Inserts only the direct children, each closed, below the row.
void TreeGrid::expand(int row) {
  if (fInactive || fBlankRow || row < 1 || row >= rowCount()) return;
  Id id = fRows[static_cast<size_t>(row - 1)];
  int n = fProvider->getChildCount(id);
  if (n <= 0 || isExpanded(row)) return;
  int shown = rowCount() - 1;
  // Must come before any iterator is taken, since growing the arrays can move their storage.
  ensureCapacity(shown + n);
  // The marks move with their rows, so commands on marked rows stay on them.
  std::move_backward(fRows.begin() + row, fRows.begin() + shown, fRows.begin() + shown + n);
  std::move_backward(fMarks.begin() + row, fMarks.begin() + shown, fMarks.begin() + shown + n);
  for (int i = 0; i < n; ++i) {
    fRows[static_cast<size_t>(row + i)] = fProvider->getChild(id, i);
    fMarks[static_cast<size_t>(row + i)] = kNotMarked;
  }
  // The count grows only after the arrays are filled, so each row within it already has its id.
  setRowCount(rowCount() + n);
  if (fUpdateLevel == 0 && !fBatch) {
    updateRowHeights();
    invalidate();
  }
}

void TreeGrid::collapse(int row) {
  if (fInactive || fBlankRow || row < 1 || row >= rowCount() - 1) return;
  Id id = fRows[static_cast<size_t>(row - 1)];
  if (fProvider->getChildCount(id) <= 0 || !isExpanded(row)) return;
  int level = fProvider->getLevel(id);
  int shown = rowCount() - 1;
  int count = 0;
  // Counts descendants at any depth, up to the first row that is not deeper. Levels 1, 2, 3, 2, 1
  // collapsed at the first row give 3.
  for (int i = row; i < shown && fProvider->getLevel(fRows[static_cast<size_t>(i)]) > level; ++i) ++count;
  std::move(fRows.begin() + row + count, fRows.begin() + shown, fRows.begin() + row);
  std::move(fMarks.begin() + row + count, fMarks.begin() + shown, fMarks.begin() + row);
  // The freed tail is cleared so that no stale ids or marks remain beyond the shown rows.
  std::fill(fRows.begin() + shown - count, fRows.begin() + shown, kNoId);
  std::fill(fMarks.begin() + shown - count, fMarks.begin() + shown, kNotMarked);
  setRowCount(rowCount() - count);
  if (fUpdateLevel == 0) {
    updateRowHeights();
    invalidate();
  }
}

void TreeGrid::expandAll() {
  bool wasInactive = fInactive;
  // expand does nothing on an inactive grid, so the flag is lifted for the loop and put back
  // afterwards.
  fInactive = false;
  fExpandedIds.clear();
  fBatch = true;
  // rowCount() is read again on each pass, so children just inserted are visited too and the whole
  // tree opens.
  for (int r = 1; r < rowCount(); ++r) {
    expand(r);
    Id id = fRows[static_cast<size_t>(r - 1)];
    // Recorded so that an endUpdate closing a running update reopens these nodes.
    if (fProvider->getChildCount(id) > 0) fExpandedIds.insert(id);
  }
  fBatch = false;
  fInactive = wasInactive;
  if (fUpdateLevel == 0) {
    updateRowHeights();
    invalidate();
  }
}

void TreeGrid::collapseAll() {
  // Going from the top, each collapse removes all deeper rows at once, which leaves just the
  // root's children.
  for (int r = 1; r < rowCount() - 1; ++r) collapse(r);
}

void TreeGrid::beginUpdate(bool keepPicture) {
  // Nested calls only count; the outermost one saves the state that endUpdate restores.
  if (++fUpdateLevel != 1) return;
  if (keepPicture && hasWidget()) {
    // The picture stands in for every cell until the rows are rebuilt.
    fUpdateLevel = 0;
    Ui::Size s = clientSize();
    fPicture = std::make_unique<Ui::Bitmap>(std::max(s.width, 1), std::max(s.height, 1));
    paintCells(*fPicture->canvas());
    fUpdateLevel = 1;
  }
  fExpandedIds.clear();
  fSavedRow = row();
  // The id is saved as well as the row number, because the node may sit elsewhere after the
  // rebuild.
  fSavedId = (fSavedRow >= 1 && fSavedRow < rowCount() && !fBlankRow) ? fRows[static_cast<size_t>(fSavedRow - 1)]
                                                                      : kNoId;
  // Must run before fInactive is set, since isExpanded reports false for every row of an inactive
  // grid.
  for (int r = 1; r < rowCount(); ++r)
    if (isExpanded(r)) fExpandedIds.insert(fRows[static_cast<size_t>(r - 1)]);
  fUpdating = true;
  fInactive = true;
  setEnabled(false);
  fSavedTopRow = topRow();
}

void TreeGrid::endUpdate(Id selectId) {
  if (fUpdateLevel > 0) --fUpdateLevel;
  if (fUpdateLevel > 0) return;
  // The level is held at 1 during the rebuild so that expand does not repaint for each node.
  fUpdateLevel = 1;
  fPicture.reset();
  // The refresh comes first because the count and children read below must describe the new data.
  fProvider->refresh();

  allocateRows(fProvider->getCount());
  setEnabled(true);
  int children = fillRootRows();
  setRowCount(children + 1);
  fUpdating = false;
  fBlankRow = false;
  // An empty tree stays inactive, as beginUpdate left it, and has only the header row.
  if (children == 0) {
    fUpdateLevel = 0;
    updateRowHeights();
    invalidate();
    return;
  }
  fInactive = false;
  // Parents come before their children, and the row count is read afresh, so nested nodes revealed
  // by one expand are reopened later in the same loop.
  for (int r = 1; r < rowCount(); ++r)
    if (fExpandedIds.count(fRows[static_cast<size_t>(r - 1)])) expand(r);

  if (selectId == kSelectFirstRow) {
    fUpdateLevel = 0;
    updateRowHeights();
    invalidate();
    // This selection runs without fProgrammaticSelection, unlike the restoring one below.
    setRow(1);
    return;
  }
  // An id of 0 keeps the node that was selected before the update.
  if (selectId != 0) fSavedId = selectId;
  fProgrammaticSelection = true;
  bool found = false;
  for (int r = 1; r < rowCount(); ++r) {
    if (fRows[static_cast<size_t>(r - 1)] == fSavedId) {
      setRow(r);
      found = true;
    }
  }
  // If the node is gone or hidden, the old row number is used within bounds: row 9 becomes 6 when
  // six rows remain.
  if (!found) setRow(std::clamp(fSavedRow, 1, rowCount() - 1));
  fProgrammaticSelection = false;

  int top = fSavedTopRow;
  // The old top row returns only if the selected row stays in view. With top 5 and ten visible
  // rows, a selection at row 20 keeps the top that setRow left.
  if (row() >= fSavedTopRow + visibleRowCount()) top = topRow();
  if (top >= rowCount()) top = 1;
  setTopRow(top);

  fUpdateLevel = 0;
  updateRowHeights();
  invalidate();
}

// Shares the counter with beginUpdate but saves no state. Inside a lock, beginUpdate and endUpdate
// only count and rebuild nothing, so the calls must be paired.
void TreeGrid::lockDraw() { ++fUpdateLevel; }

void TreeGrid::unlockDraw() {
  if (fUpdateLevel > 0) --fUpdateLevel;
  if (fUpdateLevel != 0) return;
  // Releasing the last lock also clears all marks.
  std::fill(fMarks.begin(), fMarks.end(), kNotMarked);
  updateRowHeights();
  invalidate();
}

void TreeGrid::dataChanged(int kind, Id id) {
  // Notices during an update are dropped, as endUpdate reads everything again.
  if (fUpdating) return;
  int n = fProvider->getCount();
  // Kind 3 only makes room and shows no new row. For 200 nodes the wanted capacity is 228; growing
  // clears the marks.
  if (n > fRowCapacity || kind == 3) {
    int wanted = n + n / 10 + 8;
    if (wanted > fRowCapacity) {
      fRowCapacity = wanted;
      fRows.resize(static_cast<size_t>(wanted), kNoId);
      fMarks.assign(static_cast<size_t>(wanted), kNotMarked);
    }
    return;
  }
  int index = findRow(id);
  // A node under a closed parent has no row, so nothing needs to change.
  if (index < 0) return;
  if (kind == 2) {
    invalidateRow(index + 1);
    return;
  }
  if (kind != 1) return;
  int shown = rowCount() - 1;
  // For kind 1 the provider must still know the levels of the node and its shown descendants,
  // because they decide how many rows go.
  int level = fProvider->getLevel(id);
  int count = 1;
  while (index + count < shown && fProvider->getLevel(fRows[static_cast<size_t>(index + count)]) > level) ++count;
  std::move(fRows.begin() + index + count, fRows.begin() + shown, fRows.begin() + index);
  std::move(fMarks.begin() + index + count, fMarks.begin() + shown, fMarks.begin() + index);
  std::fill(fRows.begin() + shown - count, fRows.begin() + shown, kNoId);
  std::fill(fMarks.begin() + shown - count, fMarks.begin() + shown, kNotMarked);
  if (shown - count == 0) {
    // One blank row stays; it is drawn empty and the provider is not asked
    // about it.
    setRowCount(2);
    fEmpty = true;
    fBlankRow = true;
    if (OnTopRowChanged) OnTopRowChanged(topRow() - 1, false);
  } else {
    setRowCount(rowCount() - count);
  }
  invalidate();
}

TreeGrid::Id TreeGrid::getRowId(int index) const {
  if (index < 0 || index >= static_cast<int>(fRows.size())) return kNoId;
  return fRows[static_cast<size_t>(index)];
}

// Searches shown rows only and returns an index from 0, to which callers add 1 for the grid row.
int TreeGrid::findRow(Id id) const {
  for (int i = 0; i < rowCount() - 1; ++i)
    if (fRows[static_cast<size_t>(i)] == id) return i;
  return -1;
}

// Does not open closed parents; a node hidden below one gives false.
bool TreeGrid::selectId(Id id) {
  int index = findRow(id);
  if (index < 0) return false;
  setRow(index + 1);
  return true;
}

// Takes a data index from 0 but returns a grid row from 1.
int TreeGrid::setTopDataRow(int index) {
  fInput->placeEditor(col(), row(), false);
  // Only rows that exist can be the top row.
  if (index >= 0 && index <= rowCount() - 2 && topRow() != index + 1) setTopRow(index + 1);
  return topRow();
}

void TreeGrid::clearMarks(bool repaint) {
  std::fill(fMarks.begin(), fMarks.end(), kNotMarked);
  if (repaint) invalidate();
}

std::string TreeGrid::currentRowText() {
  if (fInactive || fBlankRow || fShownColumns.size() == 0 || row() < 1 || row() >= rowCount()) return {};
  const ColNomHeightStruct& column = fShownColumns.at(0);
  DataProvider::FieldData data;
  fProvider->getFieldData(fRows[static_cast<size_t>(row() - 1)], column.fId, false, data, column.fParam);
  std::string text = data.fText.c_str();
  if (column.fType == tgcInteger && !text.empty()) {
    // Integer text is rewritten in plain decimal form; text that does not convert stays as it is.
    if (auto v = Ui::Variant(text).toInt64()) text = std::to_string(*v);
  }
  return text;
}

// ---- images and look ----

void TreeGrid::setImages(const Ui::ImageList* list) {
  fImages = list;
  // Remembered so that showImages can bring the list back after hiding it. Setting a list also
  // ends the hidden state.
  fSavedImages = list;
  fInput->imagesChanged();
  invalidate();
}

void TreeGrid::setAltImages(const Ui::ImageList* list) {
  fAltImages = list;
  invalidate();
}

void TreeGrid::showImages(bool on) {
  fImages = on ? fSavedImages : nullptr;
  invalidate();
}

void TreeGrid::setRowIndicator(bool show, bool frame, bool fixedColour) {
  fShowIndicator = show;
  if (show) {
    fIndicatorFrame = frame;
    fIndicatorWidth = 26;
    fIndicatorFixedColor = fixedColour;
  } else {
    // Hiding only drops the width; the frame and colour settings stay as they were.
    fIndicatorWidth = 0;
  }
  invalidate();
}

// ---- window events ----

void TreeGrid::colWidthsChanged() {
  if (OnColWidthsChanged && !fInactive) OnColWidthsChanged();
  if (fInput) fInput->colWidthsChanged();
  if (!fWidthLock) syncColumnWidths();
}

void TreeGrid::topLeftChanged() {
  if (fInput) fInput->topLeftChanged();
  Ui::DrawGrid::topLeftChanged();
  // The hook receives the top row as a data index, hence the 1 subtracted.
  if (OnTopRowChanged) OnTopRowChanged(topRow() - 1, false);
}

void TreeGrid::columnMoved(int from, int to) {
  fInput->columnMoved();
  // The shown records follow the grid's columns; the full list learns the
  // new order at the next applyColumns (false).
  if (from >= 0 && to >= 0 && static_cast<unsigned>(from) < fShownColumns.size() &&
      static_cast<unsigned>(to) < fShownColumns.size()) {
    // A copy is needed because the entry is removed before it is inserted again. The target index
    // applies to the shortened list: moving A from 0 to 2 in A B C D gives B C A D.
    ColNomHeightStruct moved = fShownColumns.at(static_cast<unsigned>(from));
    fShownColumns.removeAt(static_cast<unsigned>(from));
    fShownColumns.insertAt(static_cast<unsigned>(to), moved);
  }
  Ui::DrawGrid::columnMoved(from, to);
}
