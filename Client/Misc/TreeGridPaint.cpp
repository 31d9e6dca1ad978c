// Tree grid: cell painting, row heights and the preparation for printing.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "TreeGrid.h"
#include "Ui/Bitmap.h"
#include "Ui/Canvas.h"
#include "Ui/ImageList.h"

namespace {

constexpr Ui::Color kGrey = 0x808080;
constexpr Ui::Color kArrowFill = 0xA4A4A4;
constexpr Ui::Color kArrowEdge = 0x646464;

// The whole text must be a number that fits an int: "12" gives 12, while "", "12a" and " 3" give
// the fallback.
int toInt(const char* text, int fallback) {
  std::string_view s = text;
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() ? v : fallback;
}

}  // namespace

void TreeGrid::drawCell(Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect, Ui::GridDrawState state) {
  if (fUpdateLevel > 0) {
    // While an update is open the grid shows the picture taken when it began.
    if (fPicture) {
      Ui::Rect all{0, 0, fPicture->width(), fPicture->height()};
      canvas.drawBitmap(*fPicture, all, all);
    }
    // No cell content is painted during an update, even when there is no picture, so half-changed
    // rows never show.
    return;
  }
  canvas.save();
  Ui::Point o = canvas.origin();
  // paintCell works from 0, 0, so the origin moves to the cell's corner. It is restored before
  // raiseDrawCell, which gets rect in the grid's own coordinates.
  canvas.setOrigin({o.x + rect.left, o.y + rect.top});
  paintCell(canvas, col, row, rect.width(), rect.height());
  canvas.restore();
  raiseDrawCell(canvas, col, row, rect, state);
  if (state.focused && row > 0) {
    Ui::Rect focus = rect;
    // In the tree column the focus frame leaves out the indicator strip: with a strip of 20 it
    // starts 21 pixels in.
    if (col == 0) focus.left += fIndicatorWidth + 1;
    canvas.drawFocusRect(focus);
  }
}

void TreeGrid::paintCell(Ui::Canvas& canvas, int col, int row, int width, int height) {
  if (row == 0) {
    paintHeader(canvas, col, width, height);
    return;
  }
  if (fInactive || row >= rowCount()) return;
  paintDataCell(canvas, col, row, width, height);
}

void TreeGrid::paintDataCell(Ui::Canvas& canvas, int col, int row, int w, int h) {
  const ColNomHeightStruct& column = fShownColumns.at(static_cast<unsigned>(col));
  Id id = fRows[static_cast<size_t>(row - 1)];
  // The blank row counts as a leaf without a call to the provider.
  bool hasChildren = !fBlankRow && fProvider->getChildCount(id) > 0;
  const Ui::Font& rowFont = hasChildren ? fParentFont : fLeafFont;
  Ui::Color rowColor = hasChildren ? fParentColor : fLeafColor;

  DataProvider::FieldData data;
  // The row's font goes in first, so a provider that sets no font of its own leaves these defaults
  // standing.
  data.fFontName = rowFont.name;
  data.fFontHeight = rowFont.height;
  data.fFontColor = rowFont.color;
  data.fFontStyle = rowFont.style;
  if (fBlankRow) {
    data.fText = "";
  } else {
    fProvider->getFieldData(id, column.fId, !isExpanded(row), data, column.fParam);
  }
  const Ui::ImageList* rowImages = (fUseAltImages && fAltImages) ? fAltImages : fImages;

  Ui::Color background = data.fHasColor ? data.fColor : rowColor;
  Ui::Font font;
  font.name = data.fFontName.c_str();
  font.height = data.fFontHeight;
  font.style = data.fFontStyle;
  font.color = data.fFontColor;
  // A mark overrides both the provider's colour and the row's colour, but only while
  // fHighlightMarks is on.
  if (fMarks[static_cast<size_t>(row - 1)] != kNotMarked && fHighlightMarks) {
    background = Ui::Colors::clNavy;
    font.color = Ui::Colors::clWindow;
  }
  canvas.setBrush({background, Ui::BrushStyle::Solid});
  canvas.fillRect({0, 0, w, h});
  canvas.setFont(font);
  const char* text = data.fText.c_str();
  const int xs = fXScale;
  const int ys = fYScale;

  // A check box is no row icon: it keeps its picture while icons are hidden.
  if (column.fType == tgcCheckImage && fSavedImages && *text) {
    // The field's text is the index of the picture; a text that is no number gives -1.
    int index = toInt(text, -1);
    // At scale 1 the picture starts at 0, 0; at scale 2 it starts at 1, 1 and ends at 34.
    canvas.stretchImage(*fSavedImages, index, {fSavedImages->width(), 17}, background,
                        {xs - 1, ys - 1, fSavedImages->width() * xs, 17 * ys});
    return;
  }
  if (col != 0) {
    canvas.textOut(2 * xs, 2 * ys, text);
    if (!fBlankRow && fProvider->hasCornerMark(id, column.fId)) {
      canvas.setPen({kGrey});
      canvas.setBrush({kGrey, Ui::BrushStyle::Solid});
      // The mark is a triangle with 6-pixel sides, slightly smaller than the 8-pixel zone that
      // answers the click.
      canvas.polygon({{w, h}, {w - 6, h}, {w, h - 6}});
    }
    return;
  }

  // The tree column: strip, indent, image, text.
  int indent = (fBlankRow ? 0 : (fProvider->getLevel(id) - 1) * fIndent) + fIndicatorWidth;
  int imageArea = 0;
  if (fImages) {
    int iw = rowImages->width();
    int ih = rowImages->height();
    // At scale 1 the target is as wide as the image: indent 20 and width 16 give 22 to 38.
    canvas.stretchImage(*rowImages, data.fImageIndex, {iw, ih}, background,
                        {indent * xs + 2, ys, xs * (iw + indent + 2), ih * ys + ys});
    // The width comes from fImages even when the alternative list is drawn, so the text starts
    // where textIndent expects it.
    imageArea = fImages->width() + 2;
  }
  if (fShowIndicator) {
    int stripRight = fIndicatorWidth * xs;
    canvas.setBrush({fIndicatorFixedColor ? fixedColor() : background, Ui::BrushStyle::Solid});
    canvas.fillRect({0, 0, stripRight, h});
    if (ctl3D() && fIndicatorFrame) {
      Ui::Rect frame{0, 0, stripRight, h};
      canvas.frame3D(frame, Ui::Colors::clWhite, kGrey, 1);
    } else {
      canvas.setPen({fixedColor()});
      canvas.moveTo(stripRight, h);
      canvas.lineTo(stripRight, -1);
    }
    int height = font.height;
    Ui::Font numberFont = font;
    // Row numbers take the leaf height on every row, so they stay the same size beside parent
    // rows.
    numberFont.height = fLeafFont.height;
    canvas.setFont(numberFont);
    canvas.textOut(2 * xs, 2 * ys, std::to_string(row));
    font.height = height;
    // The strip changed font and brush; both go back to the cell's own before its text is drawn.
    canvas.setFont(font);
    canvas.setBrush({background, Ui::BrushStyle::Solid});
  }
  // With indent 36 and an image area of 18, the clip and the text both start at 56 at scale 1. At
  // scale 2 the clip starts at 110 and the text at 112.
  int left = (imageArea + indent) * xs + 2;
  canvas.textRect({left, 2, w, h}, (imageArea + indent + 2) * xs, 2 * ys, text);
}

void TreeGrid::paintHeader(Ui::Canvas& canvas, int col, int w, int h) {
  const ColNomHeightStruct& column = fShownColumns.at(static_cast<unsigned>(col));
  canvas.setBrush({fixedColor(), Ui::BrushStyle::Solid});
  canvas.fillRect({0, 0, w, h});
  canvas.setFont(fHeaderFont);
  const char* caption = column.fCaption.c_str();
  int captionWidth = canvas.textWidth(caption);
  // The font's point size in a pixel position is how the header always sat.
  int y = h / 2 - fHeaderFont.size() + 1;
  int x;
  if (col != 0 || !fShowIndicator) {
    x = w / 2 - captionWidth / 2;
    // A caption wider than the cell starts at 1, so its beginning stays readable and its end is
    // cut.
    if (x < 0) x = 1;
    canvas.textRect({0, 0, w, h}, x, y, caption);
    if (ctl3D()) {
      Ui::Rect frame{0, 0, w, h};
      canvas.frame3D(frame, Ui::Colors::clWhite, kGrey, 1);
    }
  } else {
    // The caption is centred in the part right of the strip. Width 120, strip 20 and caption 40
    // give 30, drawn at 50.
    x = (w - fIndicatorWidth) / 2 - captionWidth / 2;
    if (x < 0) x = 1;
    canvas.textRect({fIndicatorWidth, 0, w, h}, x + fIndicatorWidth, y, caption);
    if (ctl3D()) {
      Ui::Rect strip{0, 0, fIndicatorWidth, h};
      canvas.frame3D(strip, Ui::Colors::clWhite, kGrey, 1);
      Ui::Rect rest{fIndicatorWidth + 1, 0, w, h};
      canvas.frame3D(rest, Ui::Colors::clWhite, kGrey, 1);
      canvas.setPen({Ui::Colors::clBlack});
      canvas.moveTo(fIndicatorWidth, 0);
      canvas.lineTo(fIndicatorWidth, h);
    }
    // From here on x counts from the cell's edge in both branches, as the sort arrow below needs.
    x += fIndicatorWidth;
  }
  if (column.fId == fSortColumn) {
    Ui::Pen savedPen = canvas.pen();
    int right = x + captionWidth + 14;
    bool cut = false;
    // Without room after the caption the arrow moves back to the cell's edge and covers the
    // caption's end. At width 100, a caption ending at 95 would put right at 109, so it becomes
    // 99.
    if (right > w - 1) {
      right = w - 1;
      cut = true;
    }
    // The sign turns the arrow over around the middle line. At height 20, ascending has its base
    // at 8 and its tip at 12, pointing down; descending points up.
    int d = fSortAscending ? 1 : -1;
    int m = h / 2;
    canvas.setBrush({fixedColor(), Ui::BrushStyle::Solid});
    // Clears the arrow's place first, so a covered caption does not show around it.
    canvas.fillRect({right - 14, 1, right, h - 2});
    canvas.setPen({kArrowEdge});
    canvas.setBrush({kArrowFill, Ui::BrushStyle::Solid});
    canvas.polygon({{right - 1, m - 2 * d}, {right - 9, m - 2 * d}, {right - 5, m + 2 * d}});
    canvas.setPen({Ui::Colors::clWhite});
    canvas.moveTo(right - 1, m - 2 * d);
    if (fSortAscending)
      canvas.lineTo(right - 5, m + 2 * d);
    else
      canvas.lineTo(right - 9, m - 2 * d);
    if (cut) {
      // Three dots to the left of the arrow show that the caption was cut.
      canvas.setPixel(right - 13, m + 4, kArrowEdge);
      canvas.setPixel(right - 11, m + 4, kArrowEdge);
      canvas.setPixel(right - 9, m + 4, kArrowEdge);
    }
    canvas.setPen(savedPen);
  }
}

void TreeGrid::updateRowHeights() {
  if (fBlankRow) return;
  for (int r = 1; r < rowCount(); ++r) {
    Id id = fRows[static_cast<size_t>(r - 1)];
    DataProvider::FieldData data;
    fProvider->getFieldData(id, 0, false, data, 0);
    int height = data.fHasFont ? data.fFontHeight
                               : (fProvider->getChildCount(id) > 0 ? fParentFont : fLeafFont).height;
    // Font heights can be negative, so the absolute value counts: -11 gives a row of 17.
    setRowHeight(r, std::abs(height) + 6);
  }
}

void TreeGrid::scale(double sx, double sy) {
  for (Ui::Font* f : {&fParentFont, &fLeafFont, &fHeaderFont})
    f->setSize(static_cast<int>(std::trunc(f->size() * sy)));
  // Column widths carry their rounding error to the next column, so the total
  // stays within a pixel of the exact scaled width.
  double err = 0;
  for (int c = 0; c < colCount(); ++c) {
    // At scale 1 this gives the old width back. Two columns of 33 at 1.25 come to 41.5 each: the
    // first becomes 41, and the carried halves make the second 42.
    double f = colWidth(c) * sx + sx - 1;
    int width = static_cast<int>(std::trunc(f));
    err += f - width;
    width += static_cast<int>(std::trunc(err));
    err -= std::trunc(err);
    setColWidth(c, width);
  }
  auto scaled = [sy](int h) { return static_cast<int>(std::trunc(h * sy + sy - 1)); };
  // The header's height is read before the default changes, since a new default may alter it, and
  // is then set from the old value.
  int header = rowCount() > 0 ? rowHeight(0) : defaultRowHeight();
  setDefaultRowHeight(scaled(defaultRowHeight()));
  if (rowCount() > 0) setRowHeight(0, scaled(header));
  // The factors stay whole numbers: 1 scaled by 2.7 becomes 2.
  fXScale = static_cast<int>(std::trunc(fXScale * sx));
  fYScale = static_cast<int>(std::trunc(fYScale * sy));
}

void TreeGrid::copyLayout(const TreeGrid& source) {
  fParentFont = source.fParentFont;
  fLeafFont = source.fLeafFont;
  fHeaderFont = source.fHeaderFont;
  setColumnCount(static_cast<int>(source.fAllColumns.size()));
  fShowIndicator = source.fShowIndicator;
  fIndicatorWidth = source.fIndicatorWidth;
  fShownColumns = source.fShownColumns;
  bool lock = fWidthLock;
  // Held while the columns are set up and then put back to its earlier value, so a lock the caller
  // already holds survives.
  fWidthLock = true;
  setColCount(source.colCount());
  for (int c = 0; c < source.colCount(); ++c) setColWidth(c, source.colWidth(c));
  fWidthLock = lock;
  fRowCapacity = source.fRowCapacity;
  fRows = source.fRows;
  // Marks are not copied: the copy starts unmarked. The size follows fRowCapacity, not the number
  // of rows.
  fMarks.assign(static_cast<size_t>(fRowCapacity), kNotMarked);
  setRowCount(source.rowCount());
  for (int r = 0; r < source.rowCount(); ++r) setRowHeight(r, source.rowHeight(r));
  // The copy points at the source's image lists, so these must live as long as either grid uses
  // them.
  fImages = source.fImages;
  fSavedImages = source.fSavedImages;
}
