// Combined grid: construction, items, the row table, expansion and update brackets.
#include "CombiGrid.h"

#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "CombiGridChooser.h"
#include "CombiGridEditor.h"
#include "PlainException.h"
#include "Ui/Bitmap.h"
#include "Ui/Canvas.h"
#include "Ui/Components.h"

// Unregisters the dialog so that grids built later do not pick up a dangling pointer. A grid
// copies the pointer in its constructor, and this reset does not reach those copies.
CombiGridColumnsDialog::~CombiGridColumnsDialog() {
  if (applicationDialog() == this) setApplicationDialog(nullptr);
}

namespace {
CombiGridColumnsDialog* gApplicationDialog = nullptr;
}

CombiGridColumnsDialog* CombiGridColumnsDialog::applicationDialog() { return gApplicationDialog; }
void CombiGridColumnsDialog::setApplicationDialog(CombiGridColumnsDialog* dialog) { gApplicationDialog = dialog; }

// ---- items ----

CombiGridItem::CombiGridItem(CombiGrid* grid) : fGrid(grid) {
  // The item takes a snapshot of the grid's font, colour and default row height. Later changes to
  // the grid's font do not reach items that already exist.
  fRowHeight = grid->defaultRowHeight();
  fFontName = grid->fFont.name;
  fFontHeight = grid->fFont.height;
  fFontStyle = static_cast<std::uint8_t>(grid->fFont.style);
  fFontColor = grid->fFont.color;
  fBackColor = grid->color();
  grid->itemCreated(this);
  // Every item starts with one cell, which is why addChild can write fCells[0] without a check.
  fCells.emplace_back();
}

CombiGridItem::~CombiGridItem() {
  // The grid forgets this item before its children go. Clearing fChildren then runs the same
  // destructor for each child, so a whole subtree leaves the grid's lists.
  fGrid->itemDestroyed(this);
  fCells.clear();
  fChildren.clear();
  fAttributes.clear();
}

CombiGridItem* CombiGridItem::addChild(const std::string& text) {
  auto* child = new CombiGridItem(fGrid);
  child->fCells[0].text = text;
  appendChild(child);
  return child;
}

// Takes ownership of the child. Only the child's own level is set, not that of any children it
// already has, so a tree has to be attached from the top down; expanding and collapsing depend on
// correct levels. Outside a bracket each call rebuilds the row table, so many additions belong
// inside one beginUpdate and endUpdate pair.
void CombiGridItem::appendChild(CombiGridItem* child) {
  fGrid->beginUpdate(false);
  child->fParent = this;
  child->fLevel = fLevel + 1;
  fChildren.emplace_back(child);
  fGrid->endUpdate(0, nullptr, 0);
  child->fIndex = static_cast<std::int32_t>(fChildren.size() - 1);
}

void CombiGridItem::addField(const std::string& text) {
  fieldparam cell;
  cell.text = text;
  fCells.push_back(std::move(cell));
}

CombiGridItem* CombiGridItem::getChild(int i) const {
  if (i < 0 || i >= static_cast<int>(fChildren.size()))
    throw PlainException("Invalid Iadex " + std::to_string(i) + " !!!");
  return fChildren[static_cast<size_t>(i)].get();
}

void CombiGridItem::clearChildren() { fChildren.clear(); }

void CombiGridItem::removeChild(int i) {
  if (i < 0 || i >= static_cast<int>(fChildren.size())) return;
  fChildren.erase(fChildren.begin() + i);
  // Indexes stay equal to positions: after child 1 of 0, 1, 2 goes, the old child 2 becomes 1.
  for (size_t k = 0; k < fChildren.size(); ++k) fChildren[k]->fIndex = static_cast<std::int32_t>(k);
}

void CombiGridItem::setDefaultAttributes(int rowHeight, const Ui::Font& font, Ui::Color backColor) {
  fRowHeight = rowHeight;
  fFontName = font.name;
  fFontHeight = font.height;
  fFontStyle = static_cast<std::uint8_t>(font.style);
  fFontColor = font.color;
  fBackColor = backColor;
}

void CombiGridItem::setAttribute(std::int32_t id, const Ui::Font* font, Ui::Color backColor) {
  for (fieldattribute& a : fAttributes) {
    if (a.id != id) continue;
    a.backColor = backColor;
    // Without a font, an attribute that already exists keeps the font it has and only its back
    // colour changes.
    if (font) {
      a.fontName = font->name;
      a.fontHeight = font->height;
      a.fontStyle = static_cast<std::uint8_t>(font->style);
      a.fontColor = font->color;
    }
    refresh();
    return;
  }
  // A new attribute without a font takes the item's default font.
  fieldattribute a;
  a.id = id;
  a.fontName = font ? font->name : fFontName;
  a.fontHeight = font ? font->height : fFontHeight;
  a.fontStyle = font ? static_cast<std::uint8_t>(font->style) : fFontStyle;
  a.fontColor = font ? font->color : fFontColor;
  a.backColor = backColor;
  fAttributes.push_back(a);
  refresh();
}

void CombiGridItem::setAttribute(const fieldattribute& attribute) {
  auto it = std::find_if(fAttributes.begin(), fAttributes.end(),
                         [&](const fieldattribute& a) { return a.id == attribute.id; });
  if (it != fAttributes.end()) *it = attribute;
  else fAttributes.push_back(attribute);
  refresh();
}

// Fills out in both cases: with the field's own attribute and true, or with the item's defaults
// and false. The caller can draw from out without looking at the result.
bool CombiGridItem::getFieldAttribute(int field, fieldattribute& out) const {
  for (const fieldattribute& a : fAttributes) {
    if (a.id == field) {
      out = a;
      return true;
    }
  }
  out.id = field;
  out.fontName = fFontName;
  out.fontHeight = fFontHeight;
  out.fontStyle = fFontStyle;
  out.fontColor = fFontColor;
  out.backColor = fBackColor;
  return false;
}

// Works out the row height from the largest attribute font, never below the grid's default. A font
// height of -13 gives 26 - 6 = 20, while -11 gives 22 - 5 = 17, which is just the default of 17.
// Inside a bracket nothing is repainted here, because endUpdate repaints the grid.
void CombiGridItem::refresh() {
  int h = fGrid->defaultRowHeight();
  for (const fieldattribute& a : fAttributes)
    h = std::max(h, std::abs(2 * a.fontHeight) - std::abs(a.fontHeight / 2));
  if (h != fRowHeight) {
    fRowHeight = h;
    if (fGrid->fUpdateLevel == 0) fGrid->invalidate();
  } else if (fGrid->fUpdateLevel == 0) {
    fGrid->invalidateRow(fGrid->getItemRow(this));
  }
}

// ---- grid ----

CombiGrid::CombiGrid(QWidget* owner) : Ui::DrawGrid(owner) {
  setDefaultRowHeight(17);
  fImageBitmap = std::make_unique<Ui::Bitmap>();
  fChooser = std::make_unique<CombiGridChooser>(*this);
  fColumnsDialog = CombiGridColumnsDialog::applicationDialog();
  setDefaultDrawing(true);
  setOptions((options() | Ui::goEditing | Ui::goColSizing | Ui::goColMoving) & ~Ui::goRangeSelect);
  setFixedCols(0);
  // The null entry stands for the header row, so the size of fItems is also the number of table
  // rows needed when each item is shown.
  fItems.push_back(nullptr);
  allocateRows();
  rebuildRows();
  ColState first;
  first.field = 0;
  fAllCols.push_back(first);
  fShownCols.push_back(first);
  setColCount(1);
  updateEditingOption(col(), row());
  if (owner) Ui::registerComponent(widget(), "", "CombiGrid");
}

CombiGrid::~CombiGrid() {
  // Must be set before the root is deleted: itemDestroyed then returns at once instead of
  // searching lists that are themselves being torn down.
  fDestroying = true;
  fChooser.reset();
  fEditorOwned.reset();
  fImageBitmap.reset();
  fRows.clear();
  delete fRoot;
  fRoot = nullptr;
  fPicture.reset();
}

void CombiGrid::itemCreated(CombiGridItem* item) {
  fItems.push_back(item);
  // The id is the list size after the insertion. With the null entry in front, the first item gets
  // 2.
  item->fId = static_cast<std::uint32_t>(fItems.size());
}

void CombiGrid::itemDestroyed(CombiGridItem* item) {
  if (fDestroying) return;
  // Erase from the item list; later items move up by one.
  auto it = std::find(fItems.begin(), fItems.end(), item);
  if (it != fItems.end()) fItems.erase(it);
  if (item == fRoot) fRoot = nullptr;
  if (item == fAnchorItem) fAnchorItem = nullptr;
  if (item == fSavedItem) fSavedItem = nullptr;
  // No row may keep pointing at the item; outside a bracket the table is
  // rebuilt before it is used again.
  bool shown = false;
  for (CombiGridItem*& r : fRows) {
    if (r == item) {
      r = nullptr;
      shown = true;
    }
  }
  // While the flag is set, isExpanded, expandRow and collapseRow do nothing, since the table has
  // holes in it. Inside a bracket the flag is not needed, because endUpdate rebuilds the table.
  if (shown && fUpdateLevel == 0) fRowsDirty = true;
}

void CombiGrid::allocateRows() {
  // One row for the header plus one for each item, and at least two: three items make fItems four
  // long, so rows 0 to 3.
  fRowCapacity = std::max<int>(2, static_cast<int>(fItems.size()));
  fRows.assign(static_cast<size_t>(fRowCapacity), nullptr);
}

void CombiGrid::setRowCountKeepingTable(int n) {
  if (n > fRowCapacity) {
    fRowCapacity = n;
    fRows.resize(static_cast<size_t>(n), nullptr);
  }
  setRowCount(n);
}

// Fills the table with the top level only: the root itself, or its children when the root is not
// shown. Row 0 stays null for the header, and an empty grid still has a blank row 1. Expanded rows
// are not restored here; endUpdate does that afterwards.
void CombiGrid::rebuildRows() {
  fRowsDirty = false;
  if (fRows.size() < 2) fRows.resize(2, nullptr);
  fRows[0] = nullptr;
  if (!fRoot) {
    fEmpty = true;
    fRows[1] = nullptr;
    setRowCount(2);
    return;
  }
  if (fShowRoot) {
    fRows[1] = fRoot;
    fEmpty = false;
    setRowCount(2);
    return;
  }
  int n = static_cast<int>(fRoot->fChildren.size());
  if (n == 0) {
    fEmpty = true;
    fRows[1] = nullptr;
    setRowCount(2);
    return;
  }
  if (n + 1 > fRowCapacity) {
    fRowCapacity = n + 1;
    fRows.resize(static_cast<size_t>(fRowCapacity), nullptr);
  }
  for (int i = 0; i < n; ++i) fRows[static_cast<size_t>(i + 1)] = fRoot->fChildren[static_cast<size_t>(i)].get();
  fEmpty = false;
  setRowCount(n + 1);
}

CombiGridItem* CombiGrid::getRowItem(int row) const {
  // The table is usually longer than the rows in use, so the row count is checked as well as the
  // table size.
  if (row < 0 || row >= static_cast<int>(fRows.size()) || row >= rowCount()) return nullptr;
  return fRows[static_cast<size_t>(row)];
}

int CombiGrid::getItemRow(const CombiGridItem* item) const {
  if (!item) return -1;
  for (int r = 0; r < rowCount() && r < static_cast<int>(fRows.size()); ++r)
    if (fRows[static_cast<size_t>(r)] == item) return r;
  return -1;
}

CombiGridItem* CombiGrid::getSelectedItem() const {
  if (fEmpty) return nullptr;
  return getRowItem(row());
}

// Reads the state from the table rather than from fExpanded: a row is expanded when the next row
// lies deeper. Level 1 followed by level 2 is expanded, level 1 followed by level 1 is not.
bool CombiGrid::isExpanded(int row) const {
  if (fEmpty || fRowsDirty) return false;
  CombiGridItem* item = getRowItem(row);
  if (!item || item->fChildren.empty()) return false;
  if (row >= rowCount() - 1) return false;
  CombiGridItem* next = getRowItem(row + 1);
  return next && next->fLevel > item->fLevel;
}

void CombiGrid::expandRow(int row) {
  if (fEmpty || fRowsDirty || row < 1 || row >= rowCount()) return;
  CombiGridItem* item = getRowItem(row);
  if (!item || item->fChildren.empty() || isExpanded(row)) return;
  // Raised before the children are counted, so the handler can still fill them in. The item must
  // already have one child to get this far.
  if (onExpand) onExpand(item, true);
  // The callback may have created children; it must not drop the row.
  if (getRowItem(row) != item) return;
  int n = static_cast<int>(item->fChildren.size());
  if (n == 0) return;
  int count = rowCount();
  int needed = count + n;
  if (needed > fRowCapacity) {
    fRowCapacity = needed;
    fRows.resize(static_cast<size_t>(needed), nullptr);
  }
  // Opens a gap below the row, moving from the end because source and target overlap. With row 2,
  // five rows and three children, rows 3 and 4 move to 6 and 7, and the children take 3 to 5.
  std::move_backward(fRows.begin() + row + 1, fRows.begin() + count, fRows.begin() + count + n);
  for (int i = 0; i < n; ++i) fRows[static_cast<size_t>(row + 1 + i)] = item->fChildren[static_cast<size_t>(i)].get();
  item->fExpanded = true;
  setRowCount(count + n);
  if (fUpdateLevel == 0) invalidate();
}

void CombiGrid::collapseRow(int row) {
  if (fEmpty || fRowsDirty || row < 1 || row >= rowCount() - 1) return;
  CombiGridItem* item = getRowItem(row);
  if (!item || item->fChildren.empty() || !isExpanded(row)) return;
  if (onExpand) onExpand(item, false);
  if (getRowItem(row) != item) return;
  int count = rowCount();
  int removed = 0;
  // Counts the deeper rows that follow, so expanded grandchildren go too. For rows 1 to 5 with
  // levels 1, 2, 3, 2, 1, collapsing row 1 removes three rows and the last one moves up to row 2.
  // A later expandRow brings back the direct children only.
  while (row + 1 + removed < count) {
    CombiGridItem* r = fRows[static_cast<size_t>(row + 1 + removed)];
    if (!r || r->fLevel <= item->fLevel) break;
    ++removed;
  }
  std::move(fRows.begin() + row + 1 + removed, fRows.begin() + count, fRows.begin() + row + 1);
  std::fill(fRows.begin() + count - removed, fRows.begin() + count, nullptr);
  item->fExpanded = false;
  setRowCount(count - removed);
  if (fUpdateLevel == 0) invalidate();
}

void CombiGrid::expandAll() {
  if (fEmpty) return;
  fExpandedIds.clear();
  // The row count is read again on each pass, so rows that expandRow has just inserted are visited
  // in turn and the whole tree opens. The ids collected let an endUpdate that follows in the same
  // bracket open them again.
  for (int r = 1; r < rowCount(); ++r) {
    expandRow(r);
    CombiGridItem* item = getRowItem(r);
    if (item && !item->fChildren.empty()) fExpandedIds.insert(item->fId);
  }
}

void CombiGrid::clear() {
  fAnchorItem = nullptr;
  fAnchorRow = -1;
  delete fRoot;
  fRoot = nullptr;
  fMarksExist = false;
  // The table is sized after the deletion, when the destroyed items have already left fItems.
  allocateRows();
  rebuildRows();
  invalidate();
}

void CombiGrid::beginUpdate(bool keepPicture) {
  ++fUpdateLevel;
  if (fUpdateLevel != 1) return;
  // The picture is what a window shows while the rows are rebuilt; a grid
  // without a window has nothing to show.
  if (keepPicture && hasWidget()) {
    // The level reads 0 while the cells are painted, as it does outside a bracket, and returns to
    // 1 once the picture is stored.
    fUpdateLevel = 0;
    Ui::Size s = clientSize();
    auto picture = std::make_unique<Ui::Bitmap>(std::max(1, s.width), std::max(1, s.height));
    {
      auto canvas = picture->canvas();
      paintCells(*canvas);
    }
    fPicture = std::move(picture);
    fUpdateLevel = 1;
  }
  // Expansion is remembered by id, so items destroyed inside the bracket leave no dangling
  // pointers in the set. fSavedItem is a pointer, and itemDestroyed clears it.
  fExpandedIds.clear();
  if (fEmpty) return;
  fSavedRow = row();
  fSavedItem = getRowItem(fSavedRow);
  for (int r = 1; r < rowCount(); ++r) {
    if (isExpanded(r)) fExpandedIds.insert(getRowItem(r)->fId);
  }
  setEnabled(false);
  fSavedTopRow = topRow();
}

void CombiGrid::endUpdate(int mode, CombiGridItem* item, int targetRow) {
  if (fUpdateLevel > 0) {
    --fUpdateLevel;
    if (fUpdateLevel > 0) return;
  }
  // Held at 1 during the rebuild so that expandRow does not repaint for each row; the single
  // repaint comes at the end.
  fUpdateLevel = 1;
  fPicture.reset();
  allocateRows();
  rebuildRows();
  setEnabled(true);
  if (fEmpty) {
    fUpdateLevel = 0;
    invalidate();
    return;
  }
  // Parents come before their children in the table, so a nested item is already in its row when
  // its turn comes. Each row opened again raises onExpand.
  for (int r = 1; r < rowCount(); ++r) {
    CombiGridItem* it = getRowItem(r);
    if (it && fExpandedIds.count(it->fId)) expandRow(r);
  }
  int target;
  // Modes 0 and 2 return to the saved row number, 1 follows the saved item to its new row, 3 goes
  // to the given item and 4 to the given row. An item that is not in the table yields -1, and then
  // neither the selection nor the scroll position is set.
  switch (mode) {
    case 0: case 2: target = fSavedRow; break;
    case 1: target = getItemRow(fSavedItem); break;
    case 3: target = getItemRow(item); break;
    case 4: target = targetRow; break;
    default: target = 1; break;
  }
  fUpdateLevel = 0;
  bool valid = target > 0 && target < rowCount();
  if (valid) {
    int visible = std::max(1, visibleRowCount());
    // Scrolls only as far as needed. With a saved top row of 5 and 10 visible rows, target 20
    // makes row 11 the top, and target 3 makes row 3 the top.
    if (target >= fSavedTopRow + visible) setTopRow(target - visible + 1);
    else if (target < fSavedTopRow) setTopRow(target);
  }
  invalidate();
  if (valid) {
    focusCell(col(), target);
    // Mode 0 leaves the keyboard focus alone, so appendChild can rebuild the rows without pulling
    // the focus to the grid.
    if (mode != 0) takeFocus();
  }
}

void CombiGrid::takeFocus() {
  ++fFocusRequests;
  setFocus();
}
