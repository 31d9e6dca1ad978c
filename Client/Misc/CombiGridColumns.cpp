// Combined grid: the full and shown column lists, row numbers, tree view,
// images and the columns dialog exchange.
#include <algorithm>

#include "CombiGrid.h"
#include "Ui/Bitmap.h"
#include "Ui/ImageList.h"

namespace {
// Set while the grid writes column widths itself, so that the width-change
// notice does not read them back.
thread_local bool gWritingWidths = false;
}  // namespace

// The pointer goes into fShownCols, so a rebuild by applyColumns(true) leaves it dangling; copy
// what is needed before that.
const CombiGrid::ColState* CombiGrid::shownCol(int col) const {
  if (col < 0 || col >= static_cast<int>(fShownCols.size())) return nullptr;
  return &fShownCols[static_cast<size_t>(col)];
}

// -2 means no such column and -1 the row-number column, so a test for a negative field catches
// both.
int CombiGrid::columnField(int col) const {
  const ColState* c = shownCol(col);
  return c ? c->field : -2;
}

void CombiGrid::applyWidths() {
  if (!fColsApplying) return;
  // Without the flag, colWidthsChanged would answer the first setColWidth by reading the grid's
  // old widths over those still waiting in fShownCols.
  gWritingWidths = true;
  for (size_t c = 0; c < fShownCols.size(); ++c) setColWidth(static_cast<int>(c), fShownCols[c].width);
  gWritingWidths = false;
}

// The k-th visible entry of fAllCols takes the k-th shown one, and hidden entries keep their
// places: with A, (h), B in the full list and B, A shown, the result is B, (h), A. This holds only
// while the visible flags match the last rebuild, so it has to run before flags change or columns
// are inserted.
void CombiGrid::writeBack() {
  size_t k = 0;
  for (ColState& c : fAllCols) {
    if (!c.visible) continue;
    if (k >= fShownCols.size()) break;
    c = fShownCols[k++];
  }
}

void CombiGrid::applyColumns(bool rebuildShown) {
  if (rebuildShown) {
    fShownCols.clear();
    for (const ColState& c : fAllCols)
      if (c.visible) fShownCols.push_back(c);
  } else {
    writeBack();
  }
  setColCount(static_cast<int>(fShownCols.size()));
  applyWidths();
}

void CombiGrid::setColumn(const ColState& state) {
  writeBack();
  auto it = std::find_if(fAllCols.begin(), fAllCols.end(), [&](const ColState& c) { return c.field == state.field; });
  // The field number is the key: a known field is replaced in place, a new one goes to the end.
  if (it != fAllCols.end()) *it = state;
  else fAllCols.push_back(state);
  applyColumns(true);
}

void CombiGrid::setColumnVisible(int col, bool visible) {
  const ColState* shown = shownCol(col);
  if (!shown) return;
  int field = shown->field;
  writeBack();
  for (ColState& c : fAllCols)
    if (c.field == field) c.visible = visible;
  applyColumns(true);
}

void CombiGrid::setSortColumn(int col, int mark) {
  const ColState* shown = shownCol(col);
  int field = shown ? shown->field : -2;
  writeBack();
  // A col out of range clears the mark of every column.
  for (ColState& c : fAllCols) c.sortMark = (shown && c.field == field) ? static_cast<std::uint32_t>(mark) : 0;
  applyColumns(true);
}

void CombiGrid::setRowNumbers(bool on) {
  if (on == fRowNumbers) return;
  beginUpdate(true);
  fRowNumbers = on;
  if (on) {
    ColState numbers;
    numbers.field = -1;
    numbers.width = 26;
    numbers.visible = true;
    numbers.sortMark = 0;
    numbers.readOnly = true;
    // Must run before the insert: with A, B shown, a later write-back would turn #, A, B into A,
    // B, B.
    writeBack();
    fAllCols.insert(fAllCols.begin(), numbers);
    applyColumns(true);
    setFixedCols(1);
  } else {
    writeBack();
    if (!fAllCols.empty() && fAllCols.front().field == -1) fAllCols.erase(fAllCols.begin());
    // The fixed column is given up before the column count drops; when switching on, the count
    // grows first.
    setFixedCols(0);
    applyColumns(true);
  }
  endUpdate(0, nullptr, 0);
}

void CombiGrid::setTreeView(bool on) {
  beginUpdate(true);
  fTreeView = on;
  fTreeButtonWidth = on ? 12 : 0;
  if (on) setOptions(options() & ~Ui::goHorzLine);
  else setOptions(options() | Ui::goHorzLine);
  endUpdate(0, nullptr, 0);
}

void CombiGrid::setImages(const Ui::ImageList* list) {
  fImages = list;
  fCurImages = list;
  fImagesShown = list != nullptr;
  if (list) fImageBitmap->setSize(list->width(), list->height());
  else *fImageBitmap = Ui::Bitmap();
  invalidate();
}

void CombiGrid::showImages(bool on) {
  if (on && fImages) {
    fCurImages = fImages;
    fImageBitmap->setSize(fImages->width(), fImages->height());
  } else {
    // fImages stays set, so the images can be switched on again without a new list.
    fCurImages = nullptr;
    *fImageBitmap = Ui::Bitmap();
  }
  fImagesShown = fCurImages != nullptr;
  invalidate();
}

int CombiGrid::imageWidth() const { return fCurImages ? fImageBitmap->width() : 0; }
int CombiGrid::imageHeight() const { return fCurImages ? fImageBitmap->height() : 0; }

void CombiGrid::colWidthsChanged() {
  if (gWritingWidths) return;
  for (size_t c = 0; c < fShownCols.size(); ++c) fShownCols[c].width = colWidth(static_cast<int>(c));
  // The next rebuild starts from fAllCols, so widths left only in fShownCols would be lost.
  writeBack();
}

void CombiGrid::columnMoved(int from, int to) {
  int n = static_cast<int>(fShownCols.size());
  if (from >= 0 && to >= 0 && from < n && to < n && from != to) {
    ColState moved = fShownCols[static_cast<size_t>(from)];
    fShownCols.erase(fShownCols.begin() + from);
    // The target index counts after the removal: moving 0 to 2 in A, B, C leaves B, C and then
    // gives B, C, A.
    fShownCols.insert(fShownCols.begin() + to, moved);
    writeBack();
  }
  invalidate();
  Ui::DrawGrid::columnMoved(from, to);
}

void CombiGrid::showColumnsDialog() {
  if (fColumnsDialog) {
    writeBack();
    CombiGridColumnsExchange ex;
    // The row-number column is not offered in the dialog; skip shifts the dialog's indexes back to
    // those of fAllCols.
    size_t skip = (fRowNumbers && !fAllCols.empty() && fAllCols.front().field == -1) ? 1 : 0;
    ex.columns.assign(fAllCols.begin() + static_cast<std::ptrdiff_t>(skip), fAllCols.end());
    ex.treeLines = fTreeView;
    ex.lineNumbers = fRowNumbers;
    ex.images = fCurImages != nullptr;
    ex.boldHeader = fBoldHeader;
    if (fColumnsDialog->execute(ex)) {
      beginUpdate(true);
      // No write-back may come between this loop and the rebuild, as it would put the old shown
      // states over the dialog's choices.
      for (size_t i = 0; i < ex.columns.size() && i + skip < fAllCols.size(); ++i) fAllCols[i + skip] = ex.columns[i];
      applyColumns(true);
      showImages(ex.images);
      setTreeView(ex.treeLines);
      setRowNumbers(ex.lineNumbers);
      fBoldHeader = ex.boldHeader;
      endUpdate(2, nullptr, 0);
    }
  }
  invalidate();
}
