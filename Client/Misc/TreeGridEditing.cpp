// Tree grid input: the in-place editor. Where it sits, what it shows, which
// characters it takes, the check of integer and time texts, and the commit
// to the provider.
#include <QString>

#include "TreeGrid.h"
#include "TreeGridInput.h"
#include "Ui/DateFormat.h"
#include "Ui/ImageList.h"
#include "Ui/Prompts.h"
#include "Ui/Variant.h"

// Gives the text as the editor shows it: integers and times are converted for display, and a text
// that does not convert is returned as the provider gave it. commit() compares against this same
// form.
std::string TreeGridInputController::cellText(std::uint32_t id, int col) {
  if (col < 0 || col >= static_cast<int>(fGrid.fShownColumns.size())) return {};
  const TreeGridColumn& column = fGrid.fShownColumns.at(static_cast<unsigned>(col));
  TreeGrid::DataProvider::FieldData data;
  fGrid.fProvider->getFieldData(id, column.fId, false, data, column.fParam);
  std::string text = data.fText.c_str();
  if (text.empty()) return text;
  if (column.fType == tgcInteger) {
    if (auto v = Ui::Variant(text).toInt64()) return std::to_string(*v);
  } else if (column.fType == tgcTime) {
    if (auto v = Ui::Variant(text).toDouble()) return TreeGridText::formatTime(*v, fSeparators.time);
  }
  return text;
}

bool TreeGridInputController::editingAllowed() {
  int col = fGrid.col();
  int row = fGrid.row();
  if (fGrid.fInactive || fGrid.fReadOnly || !isDataCell(col, row)) return false;
  if (col >= static_cast<int>(fGrid.fShownColumns.size())) return false;
  if (fGrid.fShownColumns.at(static_cast<unsigned>(col)).fReadOnly) return false;
  return !fGrid.fProvider->isReadOnly(rowId(row));
}

// The window and fEditing change together; the text stays readable through fEditor.text().
void TreeGridInputController::hideEditor() {
  fEditor.hide();
  fGrid.fEditing = false;
}

// Moves the editor to a cell but never shows it. With fill the provider's text replaces whatever
// was typed; without it a typed text survives, as when the editor only has to follow its cell.
void TreeGridInputController::placeEditor(int col, int row, bool fill) {
  if (fGrid.fInactive || row == 0 || !isDataCell(col, row)) return;
  attachWindow();
  Ui::Rect cell = fGrid.cellRect(col, row);
  // One row and column past the visible count still pass: with top row 5 and 10 visible rows, row
  // 15 keeps the editor and row 16 hides it. The method goes on after hiding, so bounds and text
  // are still set.
  if (cell.isEmpty() || row < fGrid.topRow() || row > fGrid.topRow() + fGrid.visibleRowCount() ||
      col < fGrid.leftCol() || col > fGrid.leftCol() + fGrid.visibleColCount()) {
    hideEditor();
  }
  int indent = col == 0 ? textIndent(row) : 0;
  // A cell from 100 to 180 with an indent of 20 gives an editor from 122 to 179, just inside the
  // right edge.
  fEditor.setBounds({cell.left + indent + 2, cell.top + 2, cell.left + indent + 2 + (cell.width() - indent - 3),
                     cell.top + 2 + fGrid.rowHeight(row) - 3});
  // A hidden editor's text and look are set when it opens.
  if (!fEditor.visible() && !fill) return;
  std::uint32_t id = rowId(row);
  if (fill) fEditor.setText(cellText(id, col));
  bool parent = fGrid.fProvider->getChildCount(id) > 0;
  Ui::Color background = parent ? fGrid.fParentColor : fGrid.fLeafColor;
  Ui::Font font = parent ? fGrid.fParentFont : fGrid.fLeafFont;
  int columnId = col < static_cast<int>(fGrid.fShownColumns.size())
                     ? fGrid.fShownColumns.at(static_cast<unsigned>(col)).fId
                     : 0;
  TreeGrid::DataProvider::FieldData data;
  fGrid.fProvider->getFieldData(id, columnId, false, data, 0);
  if (data.fHasColor) background = data.fColor;
  if (data.fHasFont) {
    font.height = data.fFontHeight;
    font.style = data.fFontStyle;
    font.name = data.fFontName.c_str();
    font.color = data.fFontColor;
  }
  fEditor.setLook(background, font);
}

// Does not check editingAllowed(), so the caller must. Focus comes last because gaining it selects
// the text or moves the caret, which needs the text in place.
void TreeGridInputController::openEditor(bool fill) {
  placeEditor(fGrid.col(), fGrid.row(), fill);
  fEditor.show();
  fGrid.fEditing = true;
  fEditor.setFocus();
}

// True means the caller may go on to commit. An empty text passes for every column type.
bool TreeGridInputController::validateEditor(int col) {
  // Only a shown editor holds a typed text to check.
  if (!fEditor.visible()) return true;
  std::string text = fEditor.text();
  if (text.empty() || col < 0 || col >= static_cast<int>(fGrid.fShownColumns.size())) return true;
  int type = fGrid.fShownColumns.at(static_cast<unsigned>(col)).fType;
  bool ok = true;
  // Texts such as 1.5 or 1e3 are refused even if the conversion would yield a whole number.
  if (type == tgcInteger) ok = Ui::Variant(text).toInt64().has_value() && text.find('.') == std::string::npos &&
                               text.find_first_of("eE") == std::string::npos;
  else if (type == tgcTime) ok = TreeGridText::parseTime(text, fSeparators.time).has_value();
  else if (type == tgcDate) {
    // A date is taken whole: a text that is none (the provider would drop
    // it without a word) is refused with a message.
    Ui::DateTimeValue date = 0;
    ok = Ui::tryStrToDateTime(text, date);
    if (!ok) Ui::prompts().message("'" + text + "' is not a valid date", Ui::MessageKind::Error, Ui::mbOK);
  }
  if (ok) return true;
  // Numbers and times: no message. The stored text comes back and the
  // editor stays open.
  int curCol = fGrid.col();
  int curRow = fGrid.row();
  placeEditor(curCol, curRow, true);
  fEditor.show();
  fGrid.fEditing = true;
  // Scrolls just far enough: with 10 visible rows, row 17 below the view makes row 8 the top, so
  // 17 is the last one shown.
  if (curRow < fGrid.topRow()) fGrid.setTopRow(curRow);
  else if (curRow >= fGrid.topRow() + fGrid.visibleRowCount())
    fGrid.setTopRow(curRow - fGrid.visibleRowCount() + 1);
  if (curCol < fGrid.leftCol()) fGrid.setLeftCol(curCol);
  else if (curCol >= fGrid.leftCol() + fGrid.visibleColCount())
    fGrid.setLeftCol(curCol - fGrid.visibleColCount() + 1);
  fGrid.setFocus();
  fEditor.setFocus();
  return false;
}

// Writes without checking the text; editorKeyDown() runs validateEditor() before it gets here.
void TreeGridInputController::commit() {
  int col = fGrid.col();
  int row = fGrid.row();
  if (!isDataCell(col, row) || col >= static_cast<int>(fGrid.fShownColumns.size())) return;
  std::uint32_t id = rowId(row);
  std::string text = fEditor.text();
  // An untouched text is not written, so opening and closing a cell causes no change at the
  // provider.
  if (text == cellText(id, col)) return;
  const TreeGridColumn& column = fGrid.fShownColumns.at(static_cast<unsigned>(col));
  try {
    fGrid.fProvider->setFieldValue(id, column.fId, Ui::Variant(text), column.fParam);
  } catch (...) {
    // The editor is closed before the exception goes on, as closeEditorCommitting() is then left
    // before its own hideEditor().
    hideEditor();
    throw;
  }
}

void TreeGridInputController::raiseOnRowChanged() {
  if (fGrid.OnRowChanged) fGrid.OnRowChanged(fLastRow);
}

// The handler runs after the commit, so it sees the new value. The grid takes the focus before the
// editor hides, since Qt would otherwise pass the focus of a hidden widget to another one.
void TreeGridInputController::closeEditorCommitting() {
  commit();
  raiseOnRowChanged();
  fGrid.setFocus();
  hideEditor();
}

// True means the key is used up. A refused text uses it up too, so the selection stays on the
// cell.
bool TreeGridInputController::editorKeyDown(int key) {
  if (key == Ui::Keys::Return || key == Ui::Keys::Down || key == Ui::Keys::Up) {
    if (!validateEditor(fGrid.col())) return true;
    closeEditorCommitting();
    // Up and Down go on to the grid once the editor is closed, and so move the selection as well.
    if (key != Ui::Keys::Return) fGrid.platformKeyDown(key, 0);
    return true;
  }
  if (key == Ui::Keys::Escape) {
    // The stored text is put back before hiding, because hide() keeps the current text and a later
    // commit() would read it.
    fEditor.setText(cellText(rowId(fGrid.row()), fGrid.col()));
    hideEditor();
    fGrid.setFocus();
    return true;
  }
  return false;
}

bool TreeGridInputController::editorAccepts(char32_t ch) const {
  if (fGrid.fInactive) return true;
  int col = fGrid.col();
  if (col < 0 || col >= static_cast<int>(fGrid.fShownColumns.size())) return true;
  return TreeGridText::editorAccepts(fGrid.fShownColumns.at(static_cast<unsigned>(col)).fType, ch, fSeparators);
}

// A right press acts as Return: the text is checked, then committed or refused.
void TreeGridInputController::editorRightPress() {
  if (fGrid.fInactive) return;
  editorKeyDown(Ui::Keys::Return);
}

void TreeGridInputController::editorDblClick() {
  dblClick();
  hideEditor();
}

// Each start of the timer gives one action. A cleared fEditArmed turns that one into a hide, and
// the flag is set again for the next.
void TreeGridInputController::timerFired() {
  fTimer.setEnabled(false);
  if (fEditArmed) {
    fEditor.setSelectAllOnFocus(true);
    if (editingAllowed()) openEditor(true);
  } else {
    hideEditor();
  }
  fEditArmed = true;
}
