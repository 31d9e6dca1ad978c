/*
 * Runs the edit that lies over the grid's current cell, from opening it to handing its text back.
 * show fills and places it; hide or a loss of focus ends it, and both lead to focusLost, which
 * passes row and text to the grid. Text, bounds and font live in plain fields, so this works with
 * no window. When the grid has a widget, a line edit made at the first show displays them; from
 * then on its text is the current one, and fText catches up at hide or focus loss.
 */
#include "CombiGridEditor.h"

#include <QAbstractScrollArea>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <cstdlib>

#include "CombiGrid.h"
#include "Ui/QtConvert.h"
#include "Ui/QtInput.h"

namespace {

// The window of the editor: focus loss and the keys the grid handles.
class EditorLine final : public QLineEdit {
public:
  EditorLine(CombiGridEditor& editor, CombiGrid& grid, QWidget* parent)
      : QLineEdit(parent), fEditor(editor), fGrid(grid) {
    setFrame(false);
  }

protected:
  void focusOutEvent(QFocusEvent* e) override {
    QLineEdit::focusOutEvent(e);
    fEditor.focusLost();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape) {
      // The grid's keyPress puts the cell's stored text back before it closes the editor, so
      // Escape reports that text and not the typed one.
      char32_t ch = 0x1B;
      fGrid.keyPress(ch);
      return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      fEditor.hide();
      return;
    }
    QLineEdit::keyPressEvent(e);
  }

private:
  CombiGridEditor& fEditor;
  CombiGrid& fGrid;
};

}  // namespace

CombiGridEditor::CombiGridEditor(CombiGrid& grid) : fGrid(grid) {}

CombiGridEditor::~CombiGridEditor() = default;  // the line edit belongs to the grid's window

std::string CombiGridEditor::text() const {
  if (fLine) return fLine->text().toStdString();
  return fText;
}

void CombiGridEditor::setText(const std::string& text) {
  fText = text;
  fCaret = 0;
  if (fLine) fLine->setText(QString::fromStdString(text));
}

void CombiGridEditor::caretToEnd() {
  fCaret = static_cast<int>(text().size());
  if (fLine) fLine->end(false);
}

void CombiGridEditor::show(const std::string& text) {
  if (fGrid.hasWidget() && !fLine) {
    auto* area = static_cast<QAbstractScrollArea*>(fGrid.widget());
    fLine = new EditorLine(*this, fGrid, area->viewport());
    // Named for UI scripts that type into a cell.
    fLine->setObjectName(QStringLiteral("InplaceEditor"));
  }
  // Set before boundsChanged, which may call caretToEnd and then needs the new text's length.
  setText(text);
  fVisible = true;
  boundsChanged();
  if (fLine) {
    fLine->show();
    if (fGrid.fCaretAtEnd) fLine->end(false);
    else fLine->selectAll();
    fLine->setFocus();
  }
  fFocused = true;
}

void CombiGridEditor::hide() {
  if (!fVisible) return;
  // Cleared before the line edit is hidden, so that a nested hide during the focus change returns
  // at once.
  fVisible = false;
  if (fLine) {
    fText = fLine->text().toStdString();
    fLine->hide();
    fGrid.setFocus();
  }
  // Hiding hands the focus back to the grid.
  focusLost();
}

void CombiGridEditor::boundsChanged() {
  // Remembered for focusLost, which reports the text against this row.
  fEditRow = fGrid.row();
  Ui::Rect cell = fGrid.cellRect(fGrid.col(), fGrid.row());
  CombiGridItem* item = fGrid.getRowItem(fGrid.row());
  int field = fGrid.columnField(fGrid.col());
  if (item) {
    CombiGridItem::fieldattribute attr;
    item->getFieldAttribute(field, attr);
    fFont.name = attr.fontName;
    fFont.height = attr.fontHeight;
    fFont.style = attr.fontStyle;
    fFont.color = attr.fontColor;
    fColor = attr.backColor;
  }
  int indent = fGrid.cellIndent(item, field);
  int h = fFont.height;
  Ui::Rect r{cell.left + indent, 0, cell.right, 0};
  r.top = cell.top + cell.height() / 2 - std::abs(h / 2) - 1;
  // With a font height of -11 and a cell from 100 to 120, top is 104 and bottom 118; in a cell
  // from 100 to 116 the bottom would be 116 and is cut to 115.
  r.bottom = r.top + std::abs(2 * h) - std::abs(h / 2) - 3;
  if (r.bottom > cell.bottom - 1) r.bottom = cell.bottom - 1;
  fBounds = r;
  if (fGrid.fCaretAtEnd) caretToEnd();
  if (fLine) {
    fLine->setGeometry(Ui::toQRect(r));
    QFont f = fLine->font();
    f.setFamily(QString::fromStdString(fFont.name));
    // Heights can be negative, and Qt accepts only pixel sizes above zero.
    f.setPixelSize(std::max(1, std::abs(fFont.height)));
    f.setBold(fFont.style & Ui::fsBold);
    f.setItalic(fFont.style & Ui::fsItalic);
    fLine->setFont(f);
    QPalette p = fLine->palette();
    p.setColor(QPalette::Base, Ui::toQColor(fColor));
    p.setColor(QPalette::Text, Ui::toQColor(fFont.color));
    fLine->setPalette(p);
  }
  fGrid.invalidateCell(fGrid.col(), fGrid.row());
}

void CombiGridEditor::focusLost() {
  if (!fFocused) return;
  // Cleared before the grid is told, so that a second call, such as the one ending hide after the
  // line edit's own focus event, reports nothing.
  fFocused = false;
  if (fLine) fText = fLine->text().toStdString();
  fGrid.editorFocusLost(fEditRow, fText);
}
