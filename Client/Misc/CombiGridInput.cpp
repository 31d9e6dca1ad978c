// Combined grid: selection and marking, mouse, keys, search, the in-place
// editor, check boxes, buttons and the drop-down choosers.
#include <QAbstractScrollArea>
#include <algorithm>
#include <cmath>

#include "CombiGrid.h"
#include "CombiGridChooser.h"
#include "CombiGridEditor.h"
#include "ScreenGeometry.h"
#include "Ui/Canvas.h"
#include "Ui/Clock.h"
#include "Ui/DateFormat.h"
#include "Ui/Keyboard.h"
#include "Ui/Prompts.h"

namespace {

// Serves two rules: a header press must be shorter than this to sort, and a chooser stays shut for
// this long after it closed.
constexpr std::int64_t kGuardMs = 200;

bool inside(const Ui::Rect& r, int x, int y) {  // edges included
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

std::int64_t now() { return Ui::monotonicClock().milliseconds(); }

}  // namespace

// Reports a single modifier, Shift before Ctrl before Alt, so Ctrl+Shift counts as Shift and
// callers can compare with ==.
Ui::ShiftState CombiGrid::modifierState() const {
  Ui::ShiftState m = Ui::keyboard().modifiers();
  if (m & Ui::ssShift) return Ui::ssShift;
  if (m & Ui::ssCtrl) return Ui::ssCtrl;
  if (m & Ui::ssAlt) return Ui::ssAlt;
  return 0;
}

void CombiGrid::updateEditingOption(int col, int row) {
  bool on = false;
  const CombiGridItem* item = getRowItem(row);
  const ColState* cs = shownCol(col);
  if (!fEmpty && item && !fReadOnly && cs && !cs->readOnly) {
    // A cell the item does not have yet counts as text and can be edited; check, list, date and
    // button cells cannot be typed into.
    on = !item->hasCell(cs->field) || item->fCells[static_cast<size_t>(cs->field)].kind() == CombiGridItem::kText;
  }
  Ui::GridOptions o = options();
  Ui::GridOptions n = on ? (o | Ui::goEditing) : (o & ~Ui::goEditing);
  if (n != o) setOptions(n);
}

// Starts at 1 because row 0 is the header. The anchor and fMarksExist are left to the caller.
void CombiGrid::clearMarks() {
  for (int r = 1; r < rowCount(); ++r)
    if (CombiGridItem* item = getRowItem(r)) item->fMarked = false;
}

// Returning false refuses the move. Marks are settled first, then the old cell's traces are
// repainted, and only then do fLastCol and fLastRow take the new cell, so up to that point they
// name the cell being left.
bool CombiGrid::selectCell(int col, int row) {
  const ColState* cs = shownCol(col);
  if (cs && !cs->selectable) return false;
  if (fMultiSelect) {
    Ui::ShiftState mod = modifierState();
    if (mod == Ui::ssShift && row != fLastRow) {
      // The anchor stays put while Shift is held and the range is marked afresh each time: from
      // anchor 3, going to row 6 marks 3 to 6, and going back to 5 marks 3 to 5.
      if (!fAnchorItem) {
        fAnchorRow = fLastRow;
        fAnchorItem = getRowItem(fLastRow);
      }
      clearMarks();
      int from = std::min(fAnchorRow, row), to = std::max(fAnchorRow, row);
      for (int r = std::max(from, 1); r <= to && r < rowCount(); ++r)
        if (CombiGridItem* item = getRowItem(r)) item->fMarked = true;
      fMarksExist = true;
      if (std::abs(row - fLastRow) > 1) {
        invalidate();
      } else {
        invalidateRow(row);
        invalidateRow(fLastRow);
      }
    } else if (!fCtrlMove) {
      if (mod == Ui::ssCtrl) {
        // Set by ctrlKeyDown for Ctrl with another key: one selection then passes without toggling
        // a mark.
        if (fSkipToggle) {
          fSkipToggle = false;
        } else {
          if (!fAnchorItem) {
            fAnchorItem = getRowItem(row);
            fAnchorRow = row;
          }
          if (CombiGridItem* item = getRowItem(row)) item->fMarked = !item->fMarked;
          fMarksExist = true;
          invalidateRow(row);
          invalidateRow(fLastRow);
          // Ctrl+Space marks without moving, so the move is refused here. With the anchor dropped,
          // the next Shift selection starts from fLastRow.
          if (fCtrlSpace) {
            fAnchorItem = nullptr;
            fAnchorRow = -1;
            return false;
          }
        }
      } else if (mod == 0 && fMarksExist) {
        // fMarksExist spares a plain move the walk over the rows and the full repaint when nothing
        // is marked.
        clearMarks();
        fAnchorItem = nullptr;
        fAnchorRow = -1;
        fMarksExist = false;
        invalidate();
      }
    }
  }
  if (fTreeView || fDropFrameShown) {
    fDropFrameShown = false;
    invalidate();
  }
  if (fBoldHeader) {
    // Both the new and the old header cell need painting, as the bold one changes; this relies on
    // fLastCol still being the old column.
    invalidateCell(col, 0);
    invalidateCell(fLastCol, 0);
    if (fRowNumbers) {
      invalidateCell(0, row);
      invalidateCell(0, fLastRow);
    }
  }
  if (fFindRow >= 0) {
    invalidateCell(fFindCol, fFindRow);
    fFindRow = fFindCol = -1;
  }
  // Closing the editor reports its text with currentField(), so it has to happen while the old
  // cell is still the current one.
  hideEditor();
  fLastCol = col;
  fLastRow = row;
  Ui::DrawGrid::selectCell(col, row);  // the user's event runs; it cannot refuse
  updateEditingOption(col, row);
  return true;
}

// ---- mouse ----

void CombiGrid::mouseDown(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) {
  // Holds the time of the press until mouseUp turns it into the length of the press.
  fMouseDownTick = now();
  int c, r;
  if (!mouseToCell(x, y, c, r) || fEmpty || columnField(c) < 0) {
    Ui::DrawGrid::mouseDown(button, shift, x, y);
    return;
  }
  if (button == Ui::MouseButton::Right && r >= 1) {
    // Row and column move in two steps, so the row still follows the click when selectCell refuses
    // the column.
    focusCell(col(), r);
    focusCell(c, row());
  }
  Ui::Rect e = expandButtonRect(c, r);
  // A click on the expand button ends here: the base class never sees it, and the current cell
  // stays where it was.
  if (!e.isEmpty() && inside(e, x, y)) {
    hideEditor();
    setOptions(options() & ~Ui::goEditing);
    if (isExpanded(r)) collapseRow(r);
    else expandRow(r);
    return;
  }
  CombiGridItem* item = getRowItem(r);
  int field = columnField(c);
  // Only a click on the cell that is already current works its check box or button; the first
  // click on another cell just selects it. The methods called below act on the current cell, not
  // on c and r.
  if (item && item->hasCell(field) && c == col() && r == row()) {
    int kind = item->fCells[static_cast<size_t>(field)].kind();
    if (kind == CombiGridItem::kCheck) {
      Ui::Rect box = checkBoxRect(c, r);
      if (x > box.left && x < box.right && y > box.top && y < box.bottom) toggleCheck();
    } else if (kind == CombiGridItem::kList || kind == CombiGridItem::kDate || kind == CombiGridItem::kButton) {
      Ui::Rect cell = cellRect(c, r);
      // The button strip is 13 pixels wide: with cell.right at 100 it takes x from 86 to 98.
      if (x > cell.right - 15 && x < cell.right - 1) {
        if (kind == CombiGridItem::kList) dropDownList();
        else if (kind == CombiGridItem::kDate) dropDownCalendar();
        else pressButton();
        return;
      }
    }
  }
  Ui::Rect image = imageRect(c, r);
  if (!image.isEmpty() && inside(image, x, y)) {
    // Remembered for dblClick, where a double click on the image expands or collapses the row.
    // Editing goes off before the base class handles the press.
    fImageClicked = true;
    setOptions(options() & ~Ui::goEditing);
  } else {
    updateEditingOption(col(), row());
  }
  Ui::DrawGrid::mouseDown(button, shift, x, y);
}

void CombiGrid::mouseUp(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) {
  // Kept for dblClick, which is given no position.
  fMouseUpX = x;
  fMouseUpY = y;
  int c, r;
  bool hit = mouseToCell(x, y, c, r);
  if (button == Ui::MouseButton::Right) {
    if (onContextMenu) {
      Ui::Point s = ScreenGeometry::toScreen(
          hasWidget() ? static_cast<QAbstractScrollArea*>(widget())->viewport() : nullptr, {x, y});
      onContextMenu(s.x, s.y, c, r);
    }
  } else if (button == Ui::MouseButton::Left && !(shift & Ui::ssDouble)) {
    // From here on the field holds a duration. A header press of 200 ms or more does not sort.
    fMouseDownTick = now() - fMouseDownTick;
    if (hit && r == 0 && fSortOnClick && fMouseDownTick < kGuardMs) {
      const ColState* cs = shownCol(c);
      // Marks 0 and 1 lead to 2, and 2 leads to 1, so repeated clicks give 2, 1, 2 and so on.
      int mark = (cs && (cs->sortMark == 0 || cs->sortMark == 1)) ? 2 : 1;
      setSortColumn(c, mark);
      if (onSortChanged) onSortChanged(c);
    }
  }
  Ui::DrawGrid::mouseUp(button, shift, x, y);
}

void CombiGrid::dblClick() {
  int c, r;
  if (!mouseToCell(fMouseUpX, fMouseUpY, c, r)) return;
  if (r == 0) {
    if (fHeaderDialog) showColumnsDialog();
    return;
  }
  if (columnField(c) == fTreeField && fImageClicked) {
    fImageClicked = false;
    if (isExpanded(row())) collapseRow(row());
    else expandRow(row());
    return;
  }
  // An earlier click on the image may have switched editing off, so the option is worked out again
  // before it is tested.
  updateEditingOption(col(), row());
  if ((options() & Ui::goEditing) && c == col() && r == row()) showEditor();
  Ui::DrawGrid::dblClick();
}

// ---- keys ----

bool CombiGrid::ctrlKeyDown(int key) {
  // True means the key is used up and keyDown stops; false lets keyDown go on, even when a flag or
  // a mark was changed here.
  if (modifierState() != Ui::ssCtrl) return false;
  switch (key) {
    case Ui::Keys::Up:
      if (row() > 1) {
        // While this is set, selectCell leaves the marks alone, so the current row can travel
        // through a marked set. Row 0, the header, is never entered.
        fCtrlMove = true;
        focusCell(col(), row() - 1);
        fCtrlMove = false;
      }
      return true;
    case Ui::Keys::Down:
      if (row() < rowCount() - 1) {
        fCtrlMove = true;
        focusCell(col(), row() + 1);
        fCtrlMove = false;
      }
      return true;
    case Ui::Keys::Space:
      fCtrlSpace = true;
      hideEditor();
      setOptions(options() & ~Ui::goEditing);
      selectCell(col(), row());
      // Only this one selection toggles without moving.
      fCtrlSpace = false;
      return false;
    case Ui::Keys::Control:
      // Pressing Ctrl itself must not set fSkipToggle, or the Ctrl+click that follows would not
      // toggle its row.
      return false;
    default:
      fSkipToggle = true;
      return false;
  }
}

void CombiGrid::keyDown(int& key, Ui::ShiftState shift) {
  if (ctrlKeyDown(key)) return;
  // Ctrl alone: combinations with Alt or Shift do not count as the shortcuts below.
  bool ctrl = (shift & Ui::ssCtrl) && !(shift & (Ui::ssAlt | Ui::ssShift));
  if (key == Ui::Keys::Apps && onContextMenu) {
    Ui::Rect r = cellRect(col(), row());
    Ui::Point s = ScreenGeometry::toScreen(
        hasWidget() ? static_cast<QAbstractScrollArea*>(widget())->viewport() : nullptr,
        {r.left, r.top + rowHeight(row())});
    onContextMenu(s.x, s.y, col(), row());
    return;
  }
  if (ctrl && key == 'C') {
    showColumnsDialog();
    return;
  }
  if (ctrl && key == 'F') {
    CombiGridItem* item = currentItem();
    int field = currentField();
    // The current cell's text is the suggestion shown in the prompt.
    fFindText = (item && item->hasCell(field)) ? item->fCells[static_cast<size_t>(field)].text : std::string();
    std::string text = fFindText;
    if (Ui::prompts().inputText("Find Text", "Find", text)) fFindText = text;
    findNext();
    return;
  }
  if (ctrl && key == 'L') {
    findNext();
    return;
  }
  if (key == Ui::Keys::Add) {
    setOptions(options() & ~Ui::goEditing);
    expandRow(row());
  } else if (key == Ui::Keys::Subtract) {
    setOptions(options() & ~Ui::goEditing);
    collapseRow(row());
  }
  CombiGridItem* item = currentItem();
  int field = currentField();
  if (!fEmpty && item && item->hasCell(field)) {
    int kind = item->fCells[static_cast<size_t>(field)].kind();
    bool altDown = key == Ui::Keys::Down && (shift & Ui::ssAlt);
    // Unlike the list, date and button keys, Space on a check box goes on to the base class after
    // toggling.
    if (kind == CombiGridItem::kCheck && key == Ui::Keys::Space) toggleCheck();
    if (kind == CombiGridItem::kList && altDown) {
      dropDownList();
      return;
    }
    if (kind == CombiGridItem::kDate && altDown) {
      dropDownCalendar();
      return;
    }
    if (kind == CombiGridItem::kButton && (key == Ui::Keys::Space || key == Ui::Keys::Return)) {
      pressButton();
      return;
    }
  }
  // Return on a button cell was taken above, so here it opens the editor on cells that can be
  // typed into.
  if ((key == Ui::Keys::F2 || key == Ui::Keys::Return) && (options() & Ui::goEditing) && !editorVisible()) {
    showEditor();
    return;
  }
  Ui::DrawGrid::keyDown(key, shift);
}

void CombiGrid::keyPress(char32_t& key) {
  // Clicks and key presses may have switched the option off for a moment; the branches below need
  // its value for the current cell.
  updateEditingOption(col(), row());
  if (key == 0x1B && editorVisible()) {
    CombiGridEditor& e = editor();
    // The stored text goes back before hiding, because hiding reports whatever the editor holds.
    e.setText(getEditText(col(), row()));
    if (fCaretAtEnd) e.caretToEnd();
    hideEditor();
    invalidateCell(col(), row());
  } else if (key >= 0x20 && key != 0x7F && (options() & Ui::goEditing) && !editorVisible() && !fEmpty) {
    // Typing on a cell starts editing with the typed character.
    QString typed = QString::fromUcs4(&key, 1);
    showEditor();
    // Replaces the cell's text that showEditor has just loaded; with the caret at the end, further
    // typing is appended.
    editor().setText(typed.toStdString());
    editor().caretToEnd();
  } else if (key > 0x20 && key != 0x7F && !(options() & Ui::goEditing) && !editorVisible() && !fEmpty && !fReadOnly &&
             onTypedOnReadOnly) {
    // Reached when the grid is writable but this cell takes no typing, such as a list cell or one
    // in a read-only column. Space is left out, as it works check boxes and buttons.
    if (CombiGridItem* item = currentItem(); item && item->hasCell(currentField())) onTypedOnReadOnly(item, currentField());
  }
  Ui::DrawGrid::keyPress(key);
}

// ---- editor ----

CombiGridEditor& CombiGrid::editor() {
  // Created at first use. editorVisible tests the pointer itself, so merely asking does not create
  // an editor.
  if (!fEditorOwned) {
    fEditorOwned = std::make_unique<CombiGridEditor>(*this);
    fEditor = fEditorOwned.get();
  }
  return *fEditorOwned;
}

bool CombiGrid::editorVisible() const { return fEditorOwned && fEditorOwned->visible(); }

std::string CombiGrid::getEditText(int col, int row) {
  const CombiGridItem* item = getRowItem(row);
  int field = columnField(col);
  if (!item || !item->hasCell(field)) return {};
  return item->fCells[static_cast<size_t>(field)].text;
}

void CombiGrid::showEditor() {
  if (!(options() & Ui::goEditing) || fEmpty) return;
  editor().show(getEditText(col(), row()));
}

void CombiGrid::hideEditor() {
  // Hiding reports the text even when nothing was typed.
  if (editorVisible()) fEditorOwned->hide();
}

// Called each time the editor closes or loses the focus, Escape included, so the listener must
// expect text equal to the stored one. The value passed is a plain 0.
void CombiGrid::editorFocusLost(int editRow, const std::string& text) {
  // Without a listener the typed text is dropped: the grid never writes it.
  if (onCellChanged) onCellChanged(getRowItem(editRow), currentField(), 0, text);
  invalidateCell(col(), row());
}

void CombiGrid::focusChanged(bool) {}

// ---- cells ----

bool CombiGrid::currentCellEditable() const {
  const ColState* cs = shownCol(col());
  // The kind of the cell plays no part, unlike in updateEditingOption, so check, list, date and
  // button cells pass too.
  return !fReadOnly && !fEmpty && cs && !cs->readOnly;
}

void CombiGrid::toggleCheck() {
  if (!currentCellEditable()) return;
  CombiGridItem* item = currentItem();
  int field = currentField();
  if (!item || !item->hasCell(field)) return;
  CombiGridItem::fieldparam& cell = item->fCells[static_cast<size_t>(field)];
  // The fraction is ignored: 0.7 counts as unchecked and becomes 1, while 1.5 becomes 0. The cell
  // is written before the listener runs, which differs from the choosers, where a listener
  // replaces the write.
  cell.value = std::trunc(cell.value) == 0 ? 1.0f : 0.0f;
  invalidateCell(col(), row());
  if (onCellChanged) onCellChanged(item, field, cell.value, std::string());
}

void CombiGrid::pressButton() {
  if (!currentCellEditable()) return;
  CombiGridItem* item = currentItem();
  int field = currentField();
  // Set just while the listener runs, with the cell repainted at both ends.
  fDropDownOpen = true;
  invalidateCurrentButton();
  if (onButtonClick) onButtonClick(item, field);
  fDropDownOpen = false;
  invalidateCurrentButton();
}

void CombiGrid::invalidateCurrentButton() { invalidateCell(col(), row()); }

// True when a chooser may open. With a close at 1000 ms, a click at 1150 is refused and one at
// 1200 passes. fTag starts at half of INT64_MIN, so the first opening passes and the subtraction
// does not overflow.
bool CombiGrid::chooserGuardOpen() const {
  if (!currentCellEditable()) return false;
  // The click that closed the chooser must not open it again.
  return now() - fChooser->fTag >= kGuardMs;
}

Ui::Rect CombiGrid::screenCellRect(int col, int row) const {
  Ui::Rect r = cellRect(col, row);
  QWidget* viewport = hasWidget() ? static_cast<QAbstractScrollArea*>(const_cast<CombiGrid*>(this)->widget())->viewport()
                                  : nullptr;
  Ui::Point p = ScreenGeometry::toScreen(viewport, {r.left, r.top});
  // Only the corner is converted and the rectangle shifted by the difference, so its size stays
  // that of the cell.
  return r.translated(p.x - r.left, p.y - r.top);
}

void CombiGrid::dropDownList() {
  if (!chooserGuardOpen()) return;
  CombiGridItem* item = currentItem();
  int field = currentField();
  if (!item || !item->hasCell(field)) return;
  if (!onFillList) {
    fDropDownOpen = false;
    invalidateCurrentButton();
    return;
  }
  std::vector<std::string> list;
  onFillList(item, list);
  int selected = static_cast<int>(item->fCells[static_cast<size_t>(field)].value);
  Ui::Rect cell = screenCellRect(col(), row());
  // Each entry takes 13 pixels plus 3 for the whole: 5 entries give 68, while 12 would give 159
  // and are held at 154. The height must be taken before the list is moved into the chooser.
  int h = std::min(CombiGridChooser::kMaxHeight,
                   static_cast<int>(list.size()) * (std::abs(fChooser->listFontHeight()) + 2) + 3);
  // Offers a place below the cell and one above: with the cell's bottom at 300, a row height of 20
  // and h of 68, these are 301 and 212, the latter ending at the row's top.
  int top = ScreenGeometry::dropDownTop(cell.bottom + 1, cell.bottom - rowHeight(row()) - h, h);
  fDropDownOpen = true;
  fChooser->showList(std::move(list), selected, {cell.left, top, cell.left + cell.width() + 1, top + h});
  invalidateCurrentButton();
}

void CombiGrid::dropDownCalendar() {
  if (!chooserGuardOpen()) return;
  CombiGridItem* item = currentItem();
  int field = currentField();
  if (!item || !item->hasCell(field)) return;
  fDropDownOpen = true;
  invalidateCurrentButton();
  Ui::Rect cell = screenCellRect(col(), row());
  int w = CombiGridChooser::kCalendarWidth, h = CombiGridChooser::kCalendarHeight;
  int top = ScreenGeometry::dropDownTop(cell.bottom + 1, cell.bottom - rowHeight(row()) - h, h);
  float value = item->fCells[static_cast<size_t>(field)].value;
  // A value of 0 stands for no date, and the calendar then opens on today. Its size is fixed,
  // whatever the width of the cell.
  fChooser->showCalendar(value != 0 ? static_cast<double>(value) : Ui::today(), {cell.left, top, cell.left + w, top + h});
}

void CombiGrid::closeDropDown() {
  fChooser->hide();
  // chooserGuardOpen measures from this moment, so every close made here starts the waiting time.
  fChooser->fTag = now();
  fDropDownOpen = false;
  invalidateCurrentButton();
}

void CombiGrid::chooseListEntry(int index, const std::string& text) {
  // Closed first, so the listener runs with the chooser gone; a negative index means nothing was
  // chosen and ends there.
  closeDropDown();
  if (index < 0) return;
  CombiGridItem* item = currentItem();
  int field = currentField();
  if (!item) return;
  // With a listener the grid leaves the cell as it is, and storing index and text is the
  // listener's task; without one the grid writes both.
  if (onCellChanged) {
    onCellChanged(item, field, static_cast<float>(index), text);
  } else if (item->hasCell(field)) {
    item->fCells[static_cast<size_t>(field)].value = static_cast<float>(index);
    item->fCells[static_cast<size_t>(field)].text = text;
    invalidateCell(col(), row());
  }
}

void CombiGrid::chooseDate(double date) {
  closeDropDown();
  CombiGridItem* item = currentItem();
  int field = currentField();
  if (!item) return;
  std::string text = Ui::formatDateTime("ddddd", date);
  if (onCellChanged) {
    // The cell's value is a float, which holds whole day numbers exactly up to 16777216.
    onCellChanged(item, field, static_cast<float>(date), text);
  } else if (item->hasCell(field)) {
    item->fCells[static_cast<size_t>(field)].value = static_cast<float>(date);
    item->fCells[static_cast<size_t>(field)].text = text;
    invalidateCell(col(), row());
  }
}

// ---- search ----

void CombiGrid::findNext() {
  if (fFindText.empty()) return;
  int startRow = row();
  // Starting one column further lets a repeated search move on: from the last column it goes to
  // column 0 of the next row. The search stops at the last row and does not wrap to the top.
  int startCol = col() + 1;
  if (startCol >= colCount()) {
    ++startRow;
    startCol = 0;
  }
  for (int r = startRow; r < rowCount(); ++r) {
    const CombiGridItem* item = getRowItem(r);
    if (!item) continue;
    for (int c = (r == startRow ? startCol : 0); c < colCount(); ++c) {
      int field = columnField(c);
      if (!item->hasCell(field)) continue;
      // The match is case-sensitive, and only the first one in a cell is found, since the next
      // search starts in the next column.
      std::size_t pos = item->fCells[static_cast<size_t>(field)].text.find(fFindText);
      if (pos == std::string::npos) continue;
      bool multi = fMultiSelect;
      // Switched off for the move, so that a Ctrl or Shift key still held from the shortcut does
      // not change the marks.
      fMultiSelect = false;
      focusCell(c, r);
      fMultiSelect = multi;
      // Set after focusCell, because selectCell clears the previous find position on its way.
      fFindCol = c;
      fFindRow = r;
      fFindPos = pos;
      invalidateCell(c, r);
      return;
    }
  }
}

void CombiGrid::drawFindHighlight(Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect) {
  if (col != fFindCol || row != fFindRow) return;
  const CombiGridItem* item = getRowItem(row);
  int field = columnField(col);
  if (!item || !item->hasCell(field)) return;
  const std::string& text = item->fCells[static_cast<size_t>(field)].text;
  // The cell's text may have become shorter since the search, and substr throws when the position
  // lies past the end.
  if (fFindPos > text.size()) return;
  int indent = cellIndent(item, field);
  // Widths are measured with the canvas's current font, so it must be the one the cell's text was
  // drawn with.
  int p = canvas.textWidth(text.substr(0, fFindPos));
  int f = canvas.textWidth(fFindText);
  int s = (canvas.font().style & Ui::fsItalic) ? canvas.font().size() / 2 : 0;
  // With an indent of 4, 30 pixels before the match and a match of 20, the bar runs from 34 to 54;
  // in italics of size 8 it runs from 30 to 46.
  Ui::Rect r{rect.left + indent + p - s, rect.top + 2, rect.left + indent + p + f - 2 * s, rect.bottom - 2};
  r.right = std::min(r.right, rect.right);
  if (!r.isEmpty()) canvas.invertRect(r);
}
