// Tree grid input: mouse, keys, cell selection and marking, the column popup
// menu. The in-place editor's rules are in TreeGridEditing.cpp.
#include "TreeGridInput.h"

#include <QAbstractScrollArea>
#include <QMenu>
#include <algorithm>

#include "TreeGrid.h"
#include "Ui/Cursor.h"
#include "Ui/ImageList.h"
#include "Ui/Menus.h"
#include "Ui/NamedPoints.h"
#include "Ui/Prompts.h"

namespace {

// A header press this close to either edge does not count as a sort click, which leaves the border
// free for sizing. In a header cell from 100 to 200, presses at 104 to 196 can sort.
constexpr int kHeaderPressMargin = 3;
// The release may lie up to 7 pixels left or right of the press and still sort; at 8 the click is
// dropped.
constexpr int kHeaderClickSlack = 7;
// Both zone limits are exclusive, so a release 3 to 15 pixels from the cell's left edge toggles a
// check image.
constexpr int kCheckZoneLeft = 2;
constexpr int kCheckZoneRight = 16;
constexpr int kCornerZone = 8;

// An exception must not unwind through the window system's event dispatch:
// at that boundary a provider's error is shown as the program's handler would.
template <typename F>
void reportingErrors(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Ui::prompts().message(e.what(), Ui::MessageKind::Error, Ui::mbOK);
  }
}

// Indexed by MenuItem, so the captions must stay in the order of that enum and number
// kMenuItemCount.
const char* const kMenuCaptions[] = {"Hide Column", "Move Right", "Move Left", "Column Options", "Sort"};

}  // namespace

TreeGridInputController::TreeGridInputController(TreeGrid& grid) : fGrid(grid) {
  fTimer.setInterval(kSlowClickMs);
  // The timer stays off until mouseUp sees a second release on the same cell.
  fTimer.setEnabled(false);
  fTimer.OnTimer = [this] { timerFired(); };
}

TreeGridInputController::~TreeGridInputController() = default;

void TreeGridInputController::attachWindow() {
  // Safe to repeat: it does nothing without a window or once the edit control exists. That is why
  // mouseDown and keyDown can call it on each event.
  if (!fGrid.hasWidget() || fEditor.lineEdit()) return;
  auto* area = static_cast<QAbstractScrollArea*>(fGrid.widget());
  TreeGridEditor::Handlers h;
  h.keyDown = [this](int key) {
    // Starting from true means that a key whose handler throws still counts as handled, so the
    // edit does not act on it after the error was shown.
    bool handled = true;
    reportingErrors([&] { handled = editorKeyDown(key); });
    return handled;
  };
  h.accepts = [this](char32_t ch) { return editorAccepts(ch); };
  h.rightPress = [this] { reportingErrors([&] { editorRightPress(); }); };
  h.dblClick = [this] { reportingErrors([&] { editorDblClick(); }); };
  fEditor.attach(area->viewport(), std::move(h));
  Ui::setNamedPoints(area, [this](std::string_view name, int& x, int& y) { return namedPoint(name, x, y); });
}

bool TreeGridInputController::namedPoint(std::string_view name, int& x, int& y) {
  // x and y are written only when the result is true. Names that match neither form, and cells
  // with an empty rectangle, give false.
  int n = -1;
  std::string_view rest;
  if (Ui::numberedName(name, "row", n, rest) && rest == "image") {
    if (!fGrid.fImages || !isDataCell(0, n)) return false;
    const Ui::Rect cell = fGrid.cellRect(0, n);
    if (cell.isEmpty()) return false;
    // textIndent ends 2 pixels past the image, so this steps back over the gap and half the image.
    // With a text indent of 54 and images 16 wide, x is 44 from the cell's left edge.
    x = cell.left + textIndent(n) - 2 - fGrid.fImages->width() / 2;
    y = (cell.top + cell.bottom) / 2;
    return true;
  }
  if (Ui::numberedName(name, "col", n, rest) && rest == "border") {
    if (n < 0 || n >= fGrid.colCount()) return false;
    const Ui::Rect cell = fGrid.cellRect(n, 0);
    if (cell.isEmpty()) return false;
    x = cell.right;
    y = (cell.top + cell.bottom) / 2;
    return true;
  }
  return false;
}

TreeGridInputController::EditorState TreeGridInputController::editorState() const {
  // A visible editor wins over a running timer, so Armed means that the timer runs and nothing is
  // shown yet.
  if (fEditor.visible()) return EditorState::Shown;
  return fTimer.enabled() ? EditorState::Armed : EditorState::Hidden;
}

std::uint32_t TreeGridInputController::rowId(int row) const {
  // Grid row 0 is the header, so row 1 reads fRows[0]. The header and rows outside the grid give
  // kNoId instead of an index out of range.
  if (row < 1 || row >= fGrid.rowCount()) return TreeGrid::kNoId;
  return fGrid.fRows[static_cast<size_t>(row - 1)];
}

bool TreeGridInputController::isDataCell(int col, int row) const {
  // While fBlankRow is set no cell counts as data, so callers that test this first do not ask the
  // provider about that row.
  return col >= 0 && col < fGrid.colCount() && row >= 1 && row < fGrid.rowCount() && !fGrid.fBlankRow;
}

int TreeGridInputController::textIndent(int row) {
  if (!isDataCell(0, row)) return 0;
  // Levels count from 1, so a top row gets no indent. Level 3 with an indent of 16, a strip of 20
  // and images 16 wide gives 32 + 20 + 18 = 70.
  int indent = (fGrid.fProvider->getLevel(rowId(row)) - 1) * fGrid.fIndent + fGrid.fIndicatorWidth;
  if (fGrid.fImages) indent += fGrid.fImages->width() + 2;
  return indent;
}

void TreeGridInputController::screenPoint(int x, int y, int& sx, int& sy) const {
  sx = x;
  sy = y;
  // Without a window the client coordinates come back unchanged, so the popup handlers still get a
  // usable point.
  if (!fGrid.hasWidget()) return;
  auto* area = static_cast<QAbstractScrollArea*>(const_cast<TreeGrid&>(fGrid).widget());
  QPoint p = area->viewport()->mapToGlobal(QPoint(x, y));
  sx = p.x();
  sy = p.y();
}

// ---- mouse ----

void TreeGridInputController::mouseDown(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) {
  if (fGrid.fInactive) return;
  attachWindow();
  // The press of a double click follows the first click, which focused the
  // grid already; focusing again would take the focus back from a window
  // the double click opened.
  if (!(shift & Ui::ssDouble)) fGrid.setFocus();
  // Text that does not convert stops the press here, before the grid can move to another cell.
  // fPrevCol is the column of the last selected cell, whose type decides the check.
  if (!validateEditor(fPrevCol)) return;
  // The commit comes before the platform grid sees the press, because that press may change the
  // current cell. If the provider throws, fInMousePress has not been set yet.
  if (fEditor.visible()) commit();
  // While this is set, click() only notes that a click is due, and mouseUp runs it.
  fInMousePress = true;
  fGrid.platformMouseDown(button, shift, x, y);
  fInMousePress = false;
  fHeaderPress = false;
  int c, r;
  if (fGrid.mouseToCell(x, y, c, r) && r == 0 && fGrid.OnSort) {
    Ui::Rect cell = fGrid.cellRect(c, 0);
    fHeaderPress = x > cell.left + kHeaderPressMargin && x < cell.right - kHeaderPressMargin;
    fHeaderPressX = x;
  }
  // This comes after the commit above, so a changed text has gone to the provider before the
  // editor disappears.
  if (button == Ui::MouseButton::Right) hideEditor();
}

void TreeGridInputController::mouseUp(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) {
  int c, r;
  bool onCell = fGrid.mouseToCell(x, y, c, r);
  int sx, sy;
  screenPoint(x, y, sx, sy);
  if (fGrid.fInactive) {
    if (button == Ui::MouseButton::Right && fGrid.OnRowPopup && !fGrid.fEmpty) fGrid.OnRowPopup(sx, sy);
    // Dropping the pending click keeps it from running at some later release.
    fClickPending = false;
    return;
  }
  if (button == Ui::MouseButton::Right) {
    fClickPending = false;
    if (onCell && r >= 1) {
      // With rows marked, the popup opens without focusCell. A plain cell change through
      // selectCell, with neither Shift nor Ctrl down, would clear the marks.
      if (fGrid.fMultiSelect && fGrid.OnRowPopup && !fGrid.fEmpty) {
        fGrid.OnRowPopup(sx, sy);
        return;
      }
      // The clicked cell becomes current before the popup opens, so the handler finds the row it
      // was opened for.
      fGrid.focusCell(c, r);
      fLastCol = c;
      fLastRow = r;
      fGrid.platformMouseUp(button, shift, x, y);
      if (fGrid.OnRowPopup && !fGrid.fEmpty) fGrid.OnRowPopup(sx, sy);
      else if (fGrid.OnEmptyPopup) fGrid.OnEmptyPopup(sx, sy);
    } else if (onCell && r == 0) {
      // A handler for the header popup replaces the built-in column menu altogether.
      if (fGrid.OnHeaderPopup) {
        fGrid.OnHeaderPopup(sx, sy, c);
      } else {
        // Set before the menu opens, because the items read fMenuColumn when they are chosen.
        fMenuColumn = c;
        columnMenu().popup(sx, sy);
      }
    }
    return;
  }

  if (std::abs(x - fHeaderPressX) > kHeaderClickSlack) fHeaderPress = false;
  if (onCell && r == 0 && fGrid.OnSort && fHeaderPress && c < static_cast<int>(fGrid.fShownColumns.size())) {
    fHeaderPress = false;
    toggleSort(fGrid.fShownColumns.at(static_cast<unsigned>(c)).fId);
  }
  // This must compare before the lines below store the new cell, or each release would match
  // itself. The first release on a cell stores it; the second one starts the 300 ms wait. fLastRow
  // starts at 0, the header, so the very first release cannot match.
  if (onCell && r >= 1 && c == fLastCol && r == fLastRow) fTimer.setEnabled(true);
  if (onCell) {
    fLastCol = c;
    fLastRow = r;
  }
  int curCol = fGrid.col();
  int curRow = fGrid.row();
  Ui::Rect cell = fGrid.cellRect(curCol, curRow);
  fOnImage = false;
  if (fGrid.fImages && curCol == 0 && !cell.isEmpty()) {
    int indent = textIndent(curRow);
    int rx = x - cell.left;
    // dblClick reads this flag to tell the image from the text. With a text indent of 54 and
    // images 16 wide, offsets 39 to 53 count as the image.
    fOnImage = rx > indent - fGrid.fImages->width() && rx < indent;
  }
  // The release must be on the current cell. The test is on fSavedImages, not fImages, so check
  // boxes still answer while row icons are hidden.
  if (fGrid.fSavedImages && onCell && r >= 1 && c == curCol && r == curRow &&
      curCol < static_cast<int>(fGrid.fShownColumns.size())) {
    const TreeGridColumn& column = fGrid.fShownColumns.at(static_cast<unsigned>(curCol));
    if (column.fType == tgcCheckImage && x > cell.left + kCheckZoneLeft && x < cell.left + kCheckZoneRight) {
      fGrid.fProvider->toggleCheck(rowId(curRow), column.fId, column.fParam);
      fGrid.invalidateCell(curCol, curRow);
    }
  }
  // The release point is stored before the platform call and runClick, since runClick and dblClick
  // get no coordinates of their own.
  fLastUpX = x;
  fLastUpY = y;
  fHaveLastUp = true;
  fGrid.platformMouseUp(button, shift, x, y);
  if (fClickPending) {
    // Cleared before the call, so a handler that leads to another release does not run the same
    // click twice.
    fClickPending = false;
    runClick();
  }
}

void TreeGridInputController::click() {
  // A press that moved the current cell clicks when it is released, so the
  // corner zone is judged at the point of the release.
  if (fInMousePress) {
    fClickPending = true;
    return;
  }
  fGrid.platformClick();
}

void TreeGridInputController::runClick() {
  if (!fGrid.fInactive && !fGrid.fEmpty && fHaveLastUp) {
    int c, r;
    if (fGrid.mouseToCell(fLastUpX, fLastUpY, c, r) && r >= 1 && isDataCell(c, r) &&
        c < static_cast<int>(fGrid.fShownColumns.size())) {
      const TreeGridColumn& column = fGrid.fShownColumns.at(static_cast<unsigned>(c));
      if (fGrid.fProvider->hasCornerMark(rowId(r), column.fId)) {
        Ui::Rect cell = fGrid.cellRect(c, r);
        // The zone is a triangle at the bottom right. In a cell 100 by 20 the two offsets must add
        // up to more than 112: the point 95, 18 is inside, 94, 18 is not.
        bool inCorner = (fLastUpX - cell.left) + (fLastUpY - cell.top) > cell.width() + cell.height() - kCornerZone;
        if (inCorner && fGrid.OnCornerMarkClick) {
          // One release serves one corner click; a further click without a new release goes to the
          // platform grid.
          fHaveLastUp = false;
          hideEditor();
          // fLastRow is the row of this release, since mouseUp stored it just before. The platform
          // click is skipped after a corner click.
          fGrid.OnCornerMarkClick(fLastRow);
          return;
        }
      }
    }
  }
  fGrid.platformClick();
}

void TreeGridInputController::dblClick() {
  int c, r;
  bool onCell = fGrid.mouseToCell(fLastUpX, fLastUpY, c, r);
  if (onCell && r == 0) {
    // The flag is set before the platform call, so whatever handles the double click can tell a
    // header from a row.
    fGrid.fHeaderDblClicked = true;
    fGrid.platformDblClick();
    return;
  }
  fGrid.fHeaderDblClicked = false;
  if (fGrid.fInactive) return;
  fEditArmed = false;
  fLastRow = fGrid.row();
  if (fOnImage) {
    fOnImage = false;
    int row = fLastRow;
    // On the image, a row with children folds or unfolds and a leaf goes to OnLeafDblClick.
    // Neither reaches the platform double click.
    if (fGrid.fProvider->getChildCount(rowId(row)) > 0) {
      if (fGrid.isExpanded(row)) fGrid.collapse(row);
      else fGrid.expand(row);
      raiseOnRowChanged();
    } else if (fGrid.OnLeafDblClick) {
      fGrid.OnLeafDblClick(row);
    }
    return;
  }
  if (!fGrid.fEmpty || fGrid.fDblClickWhenEmpty) fGrid.platformDblClick();
}

void TreeGridInputController::mouseMove(Ui::ShiftState shift, int x, int y) {
  int c, r;
  bool onCell = fGrid.mouseToCell(x, y, c, r);
  if (!fGrid.fInactive && onCell && r >= 1 && isDataCell(c, r) &&
      c < static_cast<int>(fGrid.fShownColumns.size())) {
    const TreeGridColumn& column = fGrid.fShownColumns.at(static_cast<unsigned>(c));
    if (fGrid.fProvider->hasCornerMark(rowId(r), column.fId)) {
      Ui::Rect cell = fGrid.cellRect(c, r);
      // The same measure as in runClick, so the arrow cursor shows exactly where a click would hit
      // the corner mark.
      bool inCorner = (x - cell.left) + (y - cell.top) > cell.width() + cell.height() - kCornerZone;
      fGrid.setCursor(inCorner ? Ui::Cursor::Arrow : Ui::Cursor::IBeam);
      return;
    }
  }
  bool firstColumn = onCell && c == 0;
  // The cursor is worked out again only when the cell changes, which saves provider calls. The
  // first column is the exception, because there it also depends on x within the cell.
  if (!onCell || c != fHoverCol || r != fHoverRow || firstColumn) {
    fHoverCol = onCell ? c : -1;
    fHoverRow = onCell ? r : -1;
    Ui::Cursor cursor = Ui::Cursor::IBeam;
    if (!onCell || r == 0 || fGrid.fInactive || !isDataCell(c, r) ||
        c >= static_cast<int>(fGrid.fShownColumns.size())) {
      cursor = Ui::Cursor::Arrow;
    } else {
      const TreeGridColumn& column = fGrid.fShownColumns.at(static_cast<unsigned>(c));
      TreeGrid::DataProvider::FieldData data;
      // A read-only column settles the matter without asking the provider; otherwise the single
      // field may still be read-only.
      if (column.fReadOnly) {
        cursor = Ui::Cursor::Arrow;
      } else {
        fGrid.fProvider->getFieldData(rowId(r), column.fId, false, data, 0);
        if (data.fReadOnly) cursor = Ui::Cursor::Arrow;
      }
      if (cursor == Ui::Cursor::IBeam && c == 0 && fGrid.fImages) {
        Ui::Rect cell = fGrid.cellRect(c, r);
        // Unlike textIndent this leaves out the 2-pixel gap. Level 2, indent 16, strip 20 and
        // images 16 wide give 52: the arrow shows up to offset 52, the I-beam from 53.
        int imageEnd = (fGrid.fProvider->getLevel(rowId(r)) - 1) * fGrid.fIndent + fGrid.fIndicatorWidth +
                       fGrid.fImages->width();
        if (x - cell.left <= imageEnd) cursor = Ui::Cursor::Arrow;
      }
    }
    fGrid.setCursor(cursor);
  }
  fGrid.platformMouseMove(shift, x, y);
}

// ---- cell selection and marking ----

void TreeGridInputController::markRange(int from, int to) {
  // A range replaces all earlier marks, including those made with Ctrl.
  std::fill(fGrid.fMarks.begin(), fGrid.fMarks.end(), TreeGrid::kNotMarked);
  if (from > to) std::swap(from, to);
  // The bounds keep the header and rows past the end out of fMarks. The ends may come in either
  // order: 5 to 2 marks rows 2 to 5.
  for (int r = std::max(from, 1); r <= to && r < fGrid.rowCount(); ++r) {
    // Read-only rows inside the range stay unmarked, and a range of nothing else leaves
    // fMultiSelect as it was.
    if (fGrid.fProvider->isReadOnly(rowId(r))) continue;
    fGrid.fMarks[static_cast<size_t>(r - 1)] = TreeGrid::kMarked;
    fGrid.fMultiSelect = true;
  }
}

bool TreeGridInputController::selectCell(int col, int row) {
  // Returning false refuses the move, and marks, anchor and previous cell all stay as they were.
  if (!validateEditor(fPrevCol) || fGrid.fInactive) return false;
  hideEditor();
  Ui::ShiftState keys = Ui::keyboard().modifiers();
  if (!fGrid.fBlankRow && (keys & Ui::ssShift)) {
    // The range starts at the row current before the click when no Shift
    // selection gave an anchor (Ctrl marking alone sets none).
    if (fGrid.fAnchorId == TreeGrid::kNoId || fAnchorRow < 1 || fAnchorRow >= fGrid.rowCount()) {
      // std::clamp needs an upper bound no lower than the lower one, hence the inner max: with
      // only a header, rowCount() is 1 and both bounds become 1.
      fAnchorRow = std::clamp(fPrevRow, 1, std::max(1, fGrid.rowCount() - 1));
      if (fGrid.fAnchorId == TreeGrid::kNoId) fGrid.fAnchorId = rowId(fAnchorRow);
    }
    markRange(fAnchorRow, row);
    if (std::abs(row - fPrevRow) > 1) {
      fGrid.invalidate();
    } else {
      fGrid.invalidateRow(row);
      fGrid.invalidateRow(fPrevRow);
    }
  } else if (!fGrid.fBlankRow && (keys & Ui::ssCtrl) && !fGrid.fProgrammaticSelection) {
    std::uint32_t id = rowId(row);
    if (!fGrid.fProvider->isReadOnly(id)) {
      if (fGrid.fAnchorId == TreeGrid::kNoId) fGrid.fAnchorId = id;
      std::int32_t& mark = fGrid.fMarks[static_cast<size_t>(row - 1)];
      mark = mark == TreeGrid::kNotMarked ? TreeGrid::kMarked : TreeGrid::kNotMarked;
      fGrid.fMultiSelect = true;
      fGrid.invalidateRow(row);
      fGrid.invalidateRow(fPrevRow);
    }
  } else if (fGrid.fMultiSelect) {
    // A plain move ends the marking: the marks and both halves of the anchor, id and row, go
    // together, so the next Shift selection starts afresh.
    std::fill(fGrid.fMarks.begin(), fGrid.fMarks.end(), TreeGrid::kNotMarked);
    fGrid.fAnchorId = TreeGrid::kNoId;
    fAnchorRow = -1;
    fGrid.fMultiSelect = false;
    fGrid.invalidate();
  }
  fGrid.platformSelectCell(col, row);
  // Updated last, because the code above needs the old cell: the Shift range starts from fPrevRow
  // and the editor is validated against fPrevCol.
  fPrevCol = col;
  fPrevRow = row;
  return true;
}

// ---- keys ----

void TreeGridInputController::keyDown(int& key, Ui::ShiftState shift) {
  attachWindow();
  if (fGrid.fInactive) {
    if (key == Ui::Keys::Apps && fGrid.OnRowPopup && !fGrid.fEmpty) {
      int sx, sy;
      screenPoint(0, 0, sx, sy);
      fGrid.OnRowPopup(sx + 101, 100);
    }
    return;
  }
  // The append runs before the platform grid handles the key, so the same Down can move into a row
  // the handler has just added.
  if (key == Ui::Keys::Down && fGrid.row() == fGrid.rowCount() - 1 && fGrid.OnAppendRow && !fGrid.fMultiSelect)
    fGrid.OnAppendRow();
  if (key == Ui::Keys::Return) {
    fEditor.setSelectAllOnFocus(false);
    fEditor.caretToEnd();
    // Return passes true, while keyPress passes false because it has already put its own text in
    // the editor.
    if (editingAllowed()) openEditor(true);
    return;
  }
  fGrid.platformKeyDown(key, shift);
  if (key == Ui::Keys::Apps && fGrid.OnRowPopup && !fGrid.fEmpty) {
    Ui::Rect cell = fGrid.cellRect(fGrid.col(), fGrid.row());
    int sx, sy;
    // The popup opens just inside the cell's left edge and 21 pixels below its top: a cell at 40,
    // 60 gives the client point 41, 81.
    screenPoint(1 + cell.left, 1 + cell.top + 20, sx, sy);
    fGrid.OnRowPopup(sx, sy);
  }
}

void TreeGridInputController::keyPress(char32_t& ch) {
  if (fGrid.fInactive || ch == 0x1B) return;
  Ui::ShiftState keys = Ui::keyboard().modifiers();
  if ((keys & Ui::ssCtrl) && !fGrid.fProgrammaticSelection && ch == U' ') {
    int row = fGrid.row();
    std::uint32_t id = rowId(row);
    if (!fGrid.fBlankRow && !fGrid.fProvider->isReadOnly(id)) {
      if (fGrid.fAnchorId == TreeGrid::kNoId) fGrid.fAnchorId = id;
      std::int32_t& mark = fGrid.fMarks[static_cast<size_t>(row - 1)];
      mark = mark == TreeGrid::kNotMarked ? TreeGrid::kMarked : TreeGrid::kNotMarked;
      fGrid.fMultiSelect = true;
      fGrid.invalidateRow(row);
    }
    // Ctrl+Space ends here even on a read-only row, so the space never starts an edit.
    return;
  }
  if (ch == U'+' || ch == U'-') {
    if (ch == U'+') fGrid.expand(fGrid.row());
    else fGrid.collapse(fGrid.row());
    // Folding can shift the visible rows, so the listener is told. With grid row 1 at the top it
    // receives 0, because the header is not counted.
    if (fGrid.OnTopRowChanged) fGrid.OnTopRowChanged(fGrid.topRow() - 1, true);
    return;
  }
  int col = fGrid.col();
  if (col >= static_cast<int>(fGrid.fShownColumns.size())) return;
  int type = fGrid.fShownColumns.at(static_cast<unsigned>(col)).fType;
  bool digit = ch >= U'0' && ch <= U'9';
  // Everything above 0x7F counts as a letter, so accented and non-Latin characters can start an
  // edit too.
  bool letter = (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z') || ch > 0x7F;
  bool numeric = type == tgcInteger || type == tgcTime || type == tgcDate;
  // The typed character replaces the cell's text: 7 typed on a cell with 123 opens the editor with
  // just 7. A letter in an integer, time or date column does not, and the cell's own text is
  // loaded below.
  if (digit || (!numeric && letter)) {
    fEditor.setText(QString::fromStdU32String(std::u32string(1, ch)).toStdString());
  } else if (ch == 8) {
    // Backspace starts the edit with an empty text.
    fEditor.setText("");
  } else if (isDataCell(col, fGrid.row())) {
    // The editor may still hold another cell's text; the cell's own text
    // stands, so a commit never copies one cell into another.
    fEditor.setText(cellText(rowId(fGrid.row()), col));
  }
  fEditor.setSelectAllOnFocus(false);
  fEditor.caretToEnd();
  if (editingAllowed() && ch != U'\t') openEditor(false);
}

void TreeGridInputController::keyUp(int& key, Ui::ShiftState) {
  if (fGrid.fInactive || key != Ui::Keys::Space) return;
  int col = fGrid.col();
  int row = fGrid.row();
  // A column without an entry in fShownColumns has no type to look up, so it is ruled out before
  // the access.
  if (!isDataCell(col, row) || col >= static_cast<int>(fGrid.fShownColumns.size())) return;
  const TreeGridColumn& column = fGrid.fShownColumns.at(static_cast<unsigned>(col));
  if (column.fType != tgcCheckImage) return;
  fGrid.fProvider->toggleCheck(rowId(row), column.fId, column.fParam);
  fGrid.invalidateCell(col, row);
}

// ---- grid changes that move the editor ----

void TreeGridInputController::colWidthsChanged() { placeEditor(fGrid.col(), fGrid.row(), true); }
void TreeGridInputController::topLeftChanged() { placeEditor(fGrid.col(), fGrid.row(), false); }
void TreeGridInputController::columnMoved() { placeEditor(fGrid.col(), fGrid.row(), true); }

// ---- the column popup menu ----

Ui::TPopupMenu& TreeGridInputController::columnMenu() {
  // Built on first use; the header's right click and menuItem both come through here.
  if (fMenu) return *fMenu;
  fMenu = std::make_unique<Ui::TPopupMenu>(nullptr, "");
  for (int i = 0; i < kMenuItemCount; ++i) {
    auto* item = new Ui::TMenuItem(fMenu.get(), "", QString::fromUtf8(kMenuCaptions[i]));
    fMenu->add(item);
    item->OnClick = [this, i](Ui::TMenuItem&) {
      // Read when the item is chosen, not when the menu is built, so one menu serves all columns.
      // The range check covers a column that has gone in the meantime.
      int col = fMenuColumn;
      if (col < 0 || col >= static_cast<int>(fGrid.fShownColumns.size())) return;
      switch (i) {
        case miHideColumn: fGrid.setColumnVisible(fGrid.fShownColumns.at(static_cast<unsigned>(col)).fId, false); break;
        case miMoveRight: fGrid.moveColumn(col, true); break;
        case miMoveLeft: fGrid.moveColumn(col, false); break;
        case miColumnOptions:
          if (fGrid.OnColumnOptions) fGrid.OnColumnOptions();
          break;
        case miSort:
          if (fGrid.OnSort) toggleSort(fGrid.fShownColumns.at(static_cast<unsigned>(col)).fId);
          break;
      }
    };
  }
  fMenu->item(miSort)->setVisible(false);
  // imagesChanged does nothing until the menu exists, so an image list set earlier is picked up
  // here.
  imagesChanged();
  return *fMenu;
}

void TreeGridInputController::imagesChanged() {
  // The menu's images are the last five of the grid's image list.
  const Ui::ImageList* images = fGrid.fSavedImages;
  if (!fMenu || !images) return;
  // With 12 images the items get 7 to 11. With fewer than five, first is negative and the items
  // get no image.
  int first = images->count() - kMenuItemCount;
  for (int i = 0; i < kMenuItemCount && first >= 0; ++i) fMenu->item(i)->setImageIndex(first + i);
}

Ui::TMenuItem* TreeGridInputController::menuItem(MenuItem item) { return columnMenu().item(item); }

void TreeGridInputController::toggleSort(int columnId) {
  // A second click on the sort column reverses the order; another column starts ascending. From
  // column 3 ascending, choosing 3 gives descending, then choosing 5 gives 5 ascending.
  if (columnId == fGrid.fSortColumn) {
    fGrid.fSortAscending = !fGrid.fSortAscending;
  } else {
    fGrid.fSortAscending = true;
    fGrid.fSortColumn = columnId;
  }
  fGrid.invalidate();
  if (fGrid.OnSort) fGrid.OnSort(fGrid.fSortColumn, fGrid.fSortAscending);
}

// ---- TreeGrid's input handlers hand everything to the controller ----

void TreeGrid::ensureInputWindow() { fInput->attachWindow(); }
bool TreeGrid::selectCell(int col, int row) { return fInput->selectCell(col, row); }
void TreeGrid::mouseDown(Ui::MouseButton b, Ui::ShiftState s, int x, int y) {
  // A press can commit the editor's text, and commit passes a provider's exception on; it is
  // caught here, before it reaches the event dispatch.
  reportingErrors([&] { fInput->mouseDown(b, s, x, y); });
}
void TreeGrid::mouseMove(Ui::ShiftState s, int x, int y) { fInput->mouseMove(s, x, y); }
void TreeGrid::mouseUp(Ui::MouseButton b, Ui::ShiftState s, int x, int y) { fInput->mouseUp(b, s, x, y); }
void TreeGrid::click() { fInput->click(); }
void TreeGrid::dblClick() { fInput->dblClick(); }
void TreeGrid::keyDown(int& key, Ui::ShiftState s) { fInput->keyDown(key, s); }
void TreeGrid::keyPress(char32_t& ch) { fInput->keyPress(ch); }
void TreeGrid::keyUp(int& key, Ui::ShiftState s) { fInput->keyUp(key, s); }
