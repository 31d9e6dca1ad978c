// Combined grid: cell painting, the text offset rule and the hit rectangles.
#include <cmath>

#include "CombiGrid.h"
#include "Ui/Bitmap.h"
#include "Ui/Canvas.h"
#include "Ui/ImageList.h"

using namespace Ui::Colors;

namespace {

// Compares against the last entry of the parent's child list. An item without a parent, or whose
// parent lists no children, counts as last, so no connector is carried on below it.
bool isLastChild(const CombiGridItem* item) {
  return !item->fParent || item->fParent->fChildren.empty() || item->fParent->fChildren.back().get() == item;
}

// Single-line text, vertically centred, with the prefix rule: a lone '&'
// is not drawn, "&&" draws one.
void drawCellText(Ui::Canvas& canvas, const Ui::Rect& r, const std::string& text) {
  // The prefix rule is applied before measuring, so the height belongs to the text that is drawn:
  // "&File" gives "File", "a&&b" gives "a&b", and a single '&' at the very end is dropped.
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      // Stepping onto the second '&' lets the append below add it once; without the step the pair
      // would be looked at again.
      if (i + 1 < text.size() && text[i + 1] == '&') ++i;
      else continue;
    }
    shown += text[i];
  }
  if (r.isEmpty()) return;
  // An empty text is measured as "X" so that a line height is still available. A font taller than
  // the cell gives a negative offset: height 10 and text 14 start the text 2 pixels above the
  // cell.
  int h = canvas.textHeight(shown.empty() ? "X" : shown);
  canvas.setBackgroundMode(Ui::BackgroundMode::Transparent);
  canvas.textRect(r, r.left, r.top + (r.height() - h) / 2, shown);
}

}  // namespace

// Distance from the cell's left edge to its text, and the base from which the images, check boxes
// and expand buttons are placed by counting back. A change here moves the painting and the hit
// rectangles together.
int CombiGrid::cellIndent(const CombiGridItem* item, int field) const {
  // Header rows may have no item; they and absent cells get the plain 2-pixel margin.
  if (!item || !item->hasCell(field)) return 2;
  const CombiGridItem::fieldparam& cell = item->fCells[static_cast<size_t>(field)];
  int w = imageWidth();
  int indent;
  // The tree column reserves the image width even for a cell without an image, so texts of one
  // level line up. Other columns make room only when the cell has one. With 16-pixel images, a
  // step of 10, a button width of 12 and an item two levels below levelZero(), the text starts at
  // 16 + 20 + 12 + 3 = 51.
  if (field == fTreeField)
    indent = w + (static_cast<int>(item->fLevel) - levelZero()) * fIndentStep + fTreeButtonWidth + 3;
  else
    indent = 2 + (cell.imageIndex() >= 0 ? w : 0);
  // The 13-pixel box plus a 2-pixel gap. In a plain column with an image of width w this puts the
  // box at 2, the image at 16 and the text at 17 + w.
  if (cell.kind() == CombiGridItem::kCheck) indent += 15;
  return indent;
}

// Counts back from the text offset to the expand button. In the tree column the image width
// cancels out, which leaves rect.left + depth * fIndentStep + fTreeButtonWidth - 10, so the button
// does not move when the images change size.
int CombiGrid::expandButtonLeft(const CombiGridItem* item, int field, const Ui::Rect& rect) const {
  int indent = cellIndent(item, field);
  // The check box stands between the button and the text, so its 15 pixels are taken out again;
  // otherwise the button would slide to the right in check cells.
  if (item->hasCell(field) && item->fCells[static_cast<size_t>(field)].kind() == CombiGridItem::kCheck) indent -= 15;
  return rect.left + indent - 1 - imageWidth() - 12;
}

// Hit area of the expand button: an empty rectangle for the header row, a flat or empty grid, an
// item without children, or a column other than the tree column. The 9 x 9 box must stay equal to
// the one drawTreeLines draws, or clicks would miss the visible button.
Ui::Rect CombiGrid::expandButtonRect(int col, int row) const {
  if (row <= 0 || col < 0 || !fTreeView || fEmpty) return {};
  const CombiGridItem* item = getRowItem(row);
  if (!item || item->fChildren.empty() || columnField(col) != fTreeField) return {};
  Ui::Rect rect = cellRect(col, row);
  if (rect.isEmpty()) return {};
  int b = expandButtonLeft(item, fTreeField, rect);
  int mid = rect.bottom - rowHeight(row) / 2;
  return {b + 1, mid - 4, b + 10, mid + 5};
}

// Hit area of the check box, worked out with the same x and y formulas as in drawCheckBox; change
// both together. A cell of another kind yields an empty rectangle.
Ui::Rect CombiGrid::checkBoxRect(int col, int row) const {
  const CombiGridItem* item = getRowItem(row);
  int field = columnField(col);
  if (row < 1 || fEmpty || !item || !item->hasCell(field)) return {};
  const CombiGridItem::fieldparam& cell = item->fCells[static_cast<size_t>(field)];
  if (cell.kind() != CombiGridItem::kCheck) return {};
  Ui::Rect rect = cellRect(col, row);
  if (rect.isEmpty()) return {};
  // When the cell has an image, it sits between the box and the text, so the box has to step back
  // over it as well.
  int w = cell.imageIndex() >= 0 ? imageWidth() : 0;
  int x = rect.left + cellIndent(item, field) - w - 15;
  // The 13-pixel box is centred on its seventh pixel: in a row 20 high it covers top + 4 up to,
  // but not including, top + 17.
  int y = rect.top + rect.height() / 2 - 6;
  return {x, y, x + 13, y + 13};
}

// Hit area of the cell's image, empty when the grid has no image list or the cell no image. It
// ends one pixel before the text, on the same horizontal span that paintDataCell draws to.
Ui::Rect CombiGrid::imageRect(int col, int row) const {
  if (row < 1 || col < 0 || !fCurImages || fEmpty) return {};
  const CombiGridItem* item = getRowItem(row);
  int field = columnField(col);
  if (!item || !item->hasCell(field) || item->fCells[static_cast<size_t>(field)].imageIndex() < 0) return {};
  Ui::Rect rect = cellRect(col, row);
  if (rect.isEmpty()) return {};
  int w = imageWidth();
  int h = imageHeight();
  int indent = cellIndent(item, field);
  int mid = rect.bottom - rowHeight(row) / 2;
  return {rect.left + indent - 1 - w, mid - h / 2, rect.left + indent - 1, mid + h / 2};
}

// Paints a single cell by building the draw state that drawCell expects. A fixed cell is not
// reported as selected, even where the current row and column meet it, and focus requires
// selection.
void CombiGrid::paintCell(Ui::Canvas& canvas, int col, int row) {
  Ui::Rect rect = cellRect(col, row);
  if (rect.isEmpty()) return;
  Ui::GridDrawState state;
  state.fixed = row < fixedRows() || col < fixedCols();
  state.selected = !state.fixed && row == this->row() && col == this->col();
  state.focused = state.selected && focused();
  // drawCell replaces the clip rectangle with a larger one and changes pens, brushes and fonts, so
  // the call is bracketed by save and restore.
  canvas.save();
  canvas.setClipRect(rect);
  drawCell(canvas, col, row, rect, state);
  canvas.restore();
}

// Chooses between a fixed, a blank and a data cell, then layers the decorations over it. Within a
// data cell the order matters: paintDataCell fills the background, so the find highlight, the
// owner's draw event and the cell's buttons have to come after it.
void CombiGrid::drawCell(Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect, Ui::GridDrawState state) {
  // Rows are rebuilt lazily, on the first cell painted after a change, and not while an update is
  // running.
  if (fRowsDirty && fUpdateLevel == 0) rebuildRows();
  // Reset for each cell, because a drop-down or ellipsis button clears it to suppress the default
  // frame and focus rectangle below.
  fDefaultDrawingCell = true;
  // While an update is running the rows may be stale, so the cell is copied from the stored
  // picture, if there is one, and no item is touched.
  if (fUpdateLevel > 0) {
    if (fPicture) canvas.drawBitmap(*fPicture, rect, rect);
    return;
  }
  // Tree glyphs and drop-down frames reach one pixel into the grid lines.
  canvas.setClipRect({rect.left, rect.top - 1, rect.right + 1, rect.bottom + 1});
  int field = columnField(col);
  // Field -1 is the row number column. Row 0 is a header only while it has no item of its own;
  // with one it is painted as data.
  bool fixed = field == -1 || (row == 0 && !getRowItem(0));
  if (fixed) {
    paintFixedCell(canvas, col, row, rect);
  } else if (fEmpty || !getRowItem(row)) {
    canvas.setBrush({color(), Ui::BrushStyle::Solid});
    canvas.fillRect(rect);
    // Blank cells raise the draw event too, so a handler can paint in an empty grid.
    raiseDrawCell(canvas, col, row, rect, state);
  } else {
    paintDataCell(canvas, col, row, rect);
    drawFindHighlight(canvas, col, row, rect);
    raiseDrawCell(canvas, col, row, rect, state);
    const CombiGridItem* item = getRowItem(row);
    if (item->hasCell(field)) {
      const CombiGridItem::fieldparam& cell = item->fCells[static_cast<size_t>(field)];
      const ColState* cs = shownCol(col);
      bool current = row == this->row() && col == this->col();
      switch (cell.kind()) {
        case CombiGridItem::kCheck: drawCheckBox(canvas, item, field, rect); break;
        case CombiGridItem::kList:
        case CombiGridItem::kDate:
          // Only the current cell of a writable column shows its button; list and date cells share
          // the drop-down look.
          if (current && cs && !cs->readOnly) {
            drawDropButton(canvas, rect);
            fDefaultDrawingCell = false;
          }
          break;
        case CombiGridItem::kButton:
          if (current && cs && !cs->readOnly) {
            drawEllipsisButton(canvas, rect);
            fDefaultDrawingCell = false;
          }
          break;
        default: break;
      }
      // Written as a negation so that a NaN, should the value be one, is marked like a negative
      // number; value < 0 would let it through.
      if (!(cell.value >= 0)) {
        canvas.setPen({clGray});
        canvas.setBrush({clGray, Ui::BrushStyle::Solid});
        // A grey triangle in the lower-right corner: for right 100 and bottom 20 its points are
        // (100, 20), (94, 20) and (100, 14).
        canvas.polygon({{rect.right, rect.bottom}, {rect.right - 6, rect.bottom}, {rect.right, rect.bottom - 6}});
      }
    }
  }
  if (defaultDrawing() && fDefaultDrawingCell) {
    if (state.fixed && ctl3D()) {
      Ui::Rect frame = rect;
      canvas.frame3D(frame, clBtnHighlight, clBtnShadow, 1);
    }
    // With whole-row selection the single cell gets no focus rectangle.
    if (state.focused && !(options() & Ui::goRowSelect)) canvas.drawFocusRect(rect);
  }
}

// Paints a header or row number cell. The captions of the current column and the number of the
// current row turn bold when fBoldHeader is set, so moving the current cell changes how the fixed
// cells look.
void CombiGrid::paintFixedCell(Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect) {
  Ui::Font font = fFont;
  if (fBoldHeader && (col == this->col() || row == this->row())) font.style |= Ui::fsBold;
  canvas.setFont(font);
  canvas.setBrush({fixedColor(), Ui::BrushStyle::Solid});
  canvas.fillRect(rect);
  int field = columnField(col);
  const ColState* cs = shownCol(col);
  // The row number column shows the row index itself. A column without a shown state gets an empty
  // caption.
  std::string text = field == -1 ? std::to_string(row) : (cs ? cs->caption : std::string());
  drawCellText(canvas, {rect.left + cellIndent(getRowItem(row), field), rect.top, rect.right - 1, rect.bottom}, text);
  // The mark comes after the caption because it clears its strip with the current brush, which
  // still holds the fixed colour here.
  if (row == 0 && cs && cs->sortMark != 0) drawSortMark(canvas, col, rect);
  raiseDrawCell(canvas, col, row, rect, {false, false, true});
}

// Paints background, image, text and tree lines of an item's cell, in that order. Font and colours
// come from getFieldAttribute.
void CombiGrid::paintDataCell(Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect) {
  const CombiGridItem* item = getRowItem(row);
  int field = columnField(col);
  CombiGridItem::fieldattribute attr;
  item->getFieldAttribute(field, attr);
  Ui::Font font;
  font.name = attr.fontName;
  font.height = attr.fontHeight;
  font.style = attr.fontStyle;
  font.color = attr.fontColor;
  Ui::Color back = attr.backColor;
  // A mark overrides the two colours only; the attribute's font name, height and style are kept.
  if (item->fMarked) {
    back = clNavy;
    font.color = clWhite;
  }
  canvas.setFont(font);
  canvas.setBrush({back, Ui::BrushStyle::Solid});
  canvas.fillRect(rect);
  // An item may have fewer cells than the grid has columns; the lines are still drawn there so
  // they run through the whole row.
  if (!item->hasCell(field)) {
    if (fTreeView) drawTreeLines(canvas, field, row, rect);
    return;
  }
  const CombiGridItem::fieldparam& cell = item->fCells[static_cast<size_t>(field)];
  int indent = cellIndent(item, field);
  if (fCurImages && cell.imageIndex() >= 0) {
    int w = imageWidth();
    int h = imageHeight();
    int x = rect.left + indent - w - 1;
    int y = rect.top + 1 + rect.height() / 2 - h / 2;
    canvas.stretchImage(*fCurImages, cell.imageIndex(), {w, h}, back, {x, y, x + w, y + h});
  }
  // drawTreeLines reads its fill colour from the canvas brush, so the cell's background colour
  // must be in the brush when it is called.
  canvas.setBrush({back, Ui::BrushStyle::Solid});
  drawCellText(canvas, {rect.left + indent, rect.top, rect.right - 1, rect.bottom}, cell.text);
  if (fTreeView) drawTreeLines(canvas, field, row, rect);
}

// Draws the horizontal rules in ordinary columns, and the expand button with its connectors in the
// tree column. Each row draws just its own piece of the vertical lines, so the pieces have to meet
// at the row borders.
void CombiGrid::drawTreeLines(Ui::Canvas& canvas, int field, int row, const Ui::Rect& rect) {
  const CombiGridItem* item = getRowItem(row);
  if (!item) return;
  int rowH = rowHeight(row);
  bool lastRow = row == rowCount() - 1;
  // Read before any brush is set below; it carries the cell's background colour from
  // paintDataCell.
  Ui::Color brush = canvas.brush().color;
  if (field != fTreeField) {
    canvas.setPen({fixedColor()});
    canvas.moveTo(rect.left, rect.bottom);
    canvas.lineTo(rect.right, rect.bottom);
    if (row >= 3) {
      canvas.moveTo(rect.left, rect.top - 1);
      canvas.lineTo(rect.right, rect.top - 1);
    } else {
      canvas.lineTo(rect.right, rect.top - 1);
    }
    return;
  }
  int l0 = levelZero();
  int level = static_cast<int>(item->fLevel);
  // The x of the vertical line that joins the children of a level i item. With left 100, a step of
  // 10 and i one above l0 it is 117.
  auto xOf = [&](int i) { return rect.left + (i - l0) * fIndentStep + 7; };
  int mid = rect.bottom - rowH / 2;
  canvas.setBrush({brush, Ui::BrushStyle::Solid});
  // Wipes the grid line under the tree cell so the connectors pass from row to row without a
  // break.
  canvas.fillRect({rect.left, rect.bottom, rect.right, rect.bottom + 1});
  canvas.setPen({clGray});
  int b = expandButtonLeft(item, field, rect);
  bool hasChildren = !item->fChildren.empty();
  if (hasChildren) {
    canvas.setBrush({clWindow, Ui::BrushStyle::Solid});
    canvas.rectangle({b + 1, mid - 4, b + 10, mid + 5});
    canvas.setPen({clBlack});
    // The horizontal stroke is the minus sign of an expanded item; a collapsed one gets a vertical
    // stroke too, which makes it a plus.
    canvas.moveTo(b + 3, mid);
    canvas.lineTo(b + 7, mid);
    canvas.setPen({clGray});
    // An expanded item starts the line to its children at the lower edge of the button.
    if (isExpanded(row)) {
      canvas.moveTo(b + 5, mid + 5);
      canvas.lineTo(b + 5, rect.bottom);
    } else {
      canvas.setPen({clBlack});
      canvas.moveTo(b + 5, mid - 2);
      canvas.lineTo(b + 5, mid + 3);
      canvas.setPen({clGray});
    }
  }
  // The link to the parent's line starts at the button's edge, or at its centre when there is no
  // button. Top-level items have their button too close to the left edge for a link: with a button
  // width of 12 the distance is 2.
  if (b - rect.left > 7) {
    canvas.moveTo(hasChildren ? b : b + 5, mid);
    canvas.lineTo(xOf(level - 1), mid);
  }
  if (level != l0) {
    if (!lastRow) {
      // For each level between the top and the parent, a line passes through this row if the
      // ancestor on that level has later siblings. For an item at l0 + 3 the ancestors at l0 + 1
      // and l0 + 2 are tested; the item's own line follows below.
      for (int i = l0; i <= level - 2; ++i) {
        const CombiGridItem* above = nullptr;
        // In tree order the nearest row above with the wanted level is the ancestor, so the upward
        // search stops at the first match.
        for (int r = row - 1; r >= 1; --r) {
          const CombiGridItem* it = getRowItem(r);
          if (it && static_cast<int>(it->fLevel) == i + 1) {
            above = it;
            break;
          }
        }
        if (above && !isLastChild(above)) {
          canvas.moveTo(xOf(i), rect.top - 1);
          canvas.lineTo(xOf(i), rect.bottom);
        }
      }
    }
    canvas.moveTo(xOf(level - 1), rect.top - 1);
    const CombiGridItem* next = getRowItem(row + 1);
    // With a further sibling to come the line runs on into the next row; otherwise it stops at the
    // middle and forms a corner with the horizontal link.
    if (!lastRow && next && next->fLevel >= item->fLevel && !isLastChild(item))
      canvas.lineTo(xOf(level - 1), rect.top + rowH + 2);
    else
      canvas.lineTo(xOf(level - 1), mid + 1);
  }
  // No row follows to continue the picture, so the rule wiped out above is drawn again to close
  // the grid.
  if (lastRow) {
    canvas.setPen({fixedColor()});
    canvas.moveTo(rect.left, rect.bottom);
    canvas.lineTo(rect.right, rect.bottom);
  }
}

// Draws the sort arrow in the last 15 pixels of a header cell, over the end of a long caption. The
// strip is cleared with the caller's brush, which must hold the header colour.
void CombiGrid::drawSortMark(Ui::Canvas& canvas, int col, const Ui::Rect& rect) {
  const ColState* cs = shownCol(col);
  if (!cs || cs->sortMark == 0) return;
  Ui::Pen saved = canvas.pen();
  canvas.fillRect({rect.right - 15, rect.top, rect.right, rect.bottom});
  int x = rect.right - 9;
  int y = rect.top + rect.height() / 2;
  // d mirrors the arrow vertically: sortMark 2 puts the tip at y + 3 and the flat edge at y - 3,
  // so it points down, and other nonzero marks point up.
  int d = cs->sortMark == 2 ? 1 : -1;
  canvas.setPen({clGray});
  canvas.moveTo(x - 1, y + 3 * d);
  canvas.lineTo(x - 4, y - 2 * d);
  canvas.setPen({cs->sortMark == 2 ? clGray : clWhite});
  canvas.moveTo(x - 4, y - 3 * d);
  canvas.lineTo(x + 2, y - 3 * d);
  canvas.setPen({clWhite});
  canvas.moveTo(x, y + 3 * d);
  canvas.lineTo(x + 3, y - 3 * d);
  canvas.setPen(saved);
}

// Draws the box at the place checkBoxRect reports. The cell is indexed without a test, so the
// caller must have checked hasCell, as drawCell does.
void CombiGrid::drawCheckBox(Ui::Canvas& canvas, const CombiGridItem* item, int field, const Ui::Rect& rect) {
  const CombiGridItem::fieldparam& cell = item->fCells[static_cast<size_t>(field)];
  Ui::Pen pen = canvas.pen();
  Ui::Brush brush = canvas.brush();
  int w = cell.imageIndex() >= 0 ? imageWidth() : 0;
  int x = rect.left + cellIndent(item, field) - w - 15;
  int y = rect.top + rect.height() / 2 - 6;
  canvas.setBrush({clWindow, Ui::BrushStyle::Solid});
  canvas.setPen({clWindow});
  canvas.rectangle({x + 1, y + 1, x + 13, y + 13});
  canvas.setPen({clBtnShadow});
  canvas.rectangle({x, y, x + 12, y + 12});
  Ui::Rect frame{x + 1, y + 1, x + 12, y + 12};
  canvas.frame3D(frame, clWindowFrame, cl3DLight, 1);
  // Anything but zero is ticked, negative values included.
  if (cell.value != 0) {
    canvas.setPen({clWindowText});
    // Three copies of the tick, each one pixel higher, give it its thickness: the left end goes
    // from y + 7 to y + 5.
    for (int k = 0; k < 3; ++k) canvas.polyline({{x + 3, y + 7 - k}, {x + 5, y + 9 - k}, {x + 9, y + 5 - k}});
  }
  canvas.setPen(pen);
  canvas.setBrush(brush);
}

// Frames the current cell and puts a 15-pixel arrow button at its right end.
void CombiGrid::drawDropButton(Ui::Canvas& canvas, const Ui::Rect& rect) {
  fDropFrameShown = true;
  Ui::Rect r = rect;
  r.top -= 1;
  // Both colours are resolved first, so a system colour and a plain colour of the same value
  // compare equal. The larger frame reaches beyond the clip that drawCell sets at right + 1 and
  // bottom + 1.
  if (Ui::resolveColor(color()) == Ui::resolveColor(clBtnHighlight)) {
    r.bottom += 2;
    r.right += 2;
  } else {
    r.bottom += 1;
  }
  canvas.frame3D(r, clBtnShadow, clBtnHighlight, 1);
  canvas.frame3D(r, clWindowFrame, cl3DLight, 1);
  Ui::Rect button{r.right - 15, r.top, r.right, r.bottom};
  canvas.setBrush({clBtnFace, Ui::BrushStyle::Solid});
  canvas.fillRect(button);
  canvas.frame3D(button, cl3DLight, clWindowFrame, 1);
  // While the list is open the button has a flat, single-coloured frame in place of the raised
  // one.
  if (fDropDownOpen) {
    canvas.frame3D(button, clBtnShadow, clBtnShadow, 1);
  } else {
    Ui::Rect inner{r.right - 14, r.top + 1, r.right - 1, r.bottom - 1};
    canvas.frame3D(inner, clBtnHighlight, clBtnShadow, 1);
  }
  // The arrow is centred on the cell itself, not on the enlarged frame, and narrows over three
  // pixel rows to one point at r.right - 8.
  int m = rect.top + rect.height() / 2;
  canvas.setPen({clWindowFrame});
  canvas.moveTo(r.right - 10, m - 1);
  canvas.lineTo(r.right - 6, m - 1);
  canvas.moveTo(r.right - 9, m);
  canvas.lineTo(r.right - 7, m);
  canvas.setPixel(r.right - 8, m + 1, clWindowFrame);
}

// Draws the "..." button inside the cell's right end. Pen, brush and background mode are put back
// at the end for the painting that follows in drawCell.
void CombiGrid::drawEllipsisButton(Ui::Canvas& canvas, const Ui::Rect& rect) {
  Ui::Pen pen = canvas.pen();
  Ui::Brush brush = canvas.brush();
  Ui::BackgroundMode mode = canvas.backgroundMode();
  canvas.setPen({fDropDownOpen ? clWindowFrame : cl3DDkShadow});
  canvas.setBrush({clBtnFace, Ui::BrushStyle::Solid});
  canvas.rectangle({rect.right - 16, rect.top + 1, rect.right - 1, rect.bottom - 1});
  canvas.setBackgroundMode(Ui::BackgroundMode::Transparent);
  Ui::Font f = canvas.font();
  f.color = clBtnText;
  canvas.setFont(f);
  canvas.textOut(rect.right - 13, rect.top, "...");
  // The raised inner frame is left out while the drop-down is open, so the button looks pressed.
  if (!fDropDownOpen) {
    Ui::Rect frame{rect.right - 15, rect.top + 2, rect.right - 2, rect.bottom - 2};
    canvas.frame3D(frame, clBtnHighlight, clBtnShadow, 1);
  }
  canvas.setPen(pen);
  canvas.setBrush(brush);
  canvas.setBackgroundMode(mode);
}
