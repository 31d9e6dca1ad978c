/*
 * Implements table cells that manage their own picture and font, and the joining of header cells
 * into one visible cell. Pictures and fonts are made on first demand, and a flag beside each
 * pointer decides whether dropping it also deletes it.
 */
#include "TableOutputModel.h"

#include "Ui/Bitmap.h"
#include "Ui/Font.h"
#include "_assert.h"

// The member initialisers run first, so the assignment starts from null pointers.
TblCellValue::TblCellValue(const TblCellValue& other) { *this = other; }

TblCellValue& TblCellValue::operator=(const TblCellValue& other) {
  if (this == &other) return *this;
  fText = other.fText;
  fAlignment = other.fAlignment;
  fIndent = other.fIndent;
  fColor = other.fColor;
  fWordWrap = other.fWordWrap;
  fHidden = other.fHidden;
  fValue = other.fValue;
  fTotalRow = other.fTotalRow;
  fFixedHeight = other.fFixedHeight;
  // Copies never share a picture or a font.
  if (other.fBitmap) {
    // A borrowed picture is let go and replaced by an owned one; copying into it would overwrite
    // the lender's picture. An owned one is reused.
    if (!fOwnsBitmap) {
      fBitmap = nullptr;
      bitmap(true);
    }
    *fBitmap = *other.fBitmap;
  }
  if (other.fFont) *font(true) = *other.fFont;
  return *this;
}

TblCellValue::~TblCellValue() {
  dropBitmap();
  dropFont();
}

Ui::Font* TblCellValue::font(bool create) {
  if (!fFont && create) {
    fFont = new Ui::Font;
    fOwnsFont = true;
  }
  return fFont;
}

Ui::Bitmap* TblCellValue::bitmap(bool create) {
  if (!fBitmap && create) {
    fBitmap = new Ui::Bitmap;
    fOwnsBitmap = true;
  }
  return fBitmap;
}

void TblCellValue::setBorrowedBitmap(Ui::Bitmap* bitmap) {
  // Frees an owned picture and resets the flag, so the destructor will not delete the borrowed
  // one.
  dropBitmap();
  fBitmap = bitmap;
}

void TblCellValue::dropBitmap() {
  if (fOwnsBitmap) delete fBitmap;
  fBitmap = nullptr;
  fOwnsBitmap = false;
}

void TblCellValue::dropFont() {
  if (fOwnsFont) delete fFont;
  fFont = nullptr;
  fOwnsFont = false;
}

void TblCellValue::clear() {
  dropBitmap();
  dropFont();
  fText.clear();
  fAlignment = 0;
  fIndent = 0;
  fColor = kWhite;
  fWordWrap = 0;
  fTotalRow = 0;
}

HeaderRow& TableHeader::addRow() { return fRows.emplace_back(); }

HeaderCellValue& TableHeader::addCell(std::size_t r) { return fRows.at(r).emplace_back(); }

void TableHeader::merge(int row1, int col1, int row2, int col2) {
  const int colCount = static_cast<int>(columnCount());
  const int rows = static_cast<int>(fRows.size());
  // Indexes are checked against the real bounds here, so that nothing
  // changes before a bad corner is found.
  VEXIL_ASSERT(col1 >= 0 && col1 < colCount, "col1 <= colCount");
  VEXIL_ASSERT(col2 >= 0 && col2 < colCount, "col2 <= colCount");
  VEXIL_ASSERT(row1 >= 0 && row1 < rows && row2 >= 0 && row2 < rows, "row < rowCount");
  if (row1 == row2 && col1 == col2) return;
  VEXIL_ASSERT(col1 <= col2, "col1 <= col2");
  VEXIL_ASSERT(row1 <= row2, "row1 <= row2");
  // Rows can differ in length and columnCount() measures only row 0, so each row touched is
  // checked.
  for (int r = row1; r <= row2; ++r)
    VEXIL_ASSERT(static_cast<int>(fRows[static_cast<std::size_t>(r)].size()) > col2, "col2 <= colCount");

  HeaderCellValue& topLeft = cell(static_cast<std::size_t>(row1), static_cast<std::size_t>(col1));
  HeaderCellValue& bottomRight = cell(static_cast<std::size_t>(row2), static_cast<std::size_t>(col2));
  // Copied before the marks are set, because the copy also carries the hidden mark and span
  // fields.
  bottomRight = topLeft;
  for (int r = row1; r <= row2; ++r)
    for (int c = col1; c <= col2; ++c) cell(static_cast<std::size_t>(r), static_cast<std::size_t>(c)).fHidden = 1;
  // After merge(0, 1, 1, 2), cell (0, 1) is hidden and points at row 1, column 2, while cell (1,
  // 2) is visible and points back at row 0, column 1.
  topLeft.fSpanCorner = 1;
  bottomRight.fSpanCorner = 1;
  topLeft.fSpanRow = row2;
  topLeft.fSpanCol = col2;
  bottomRight.fSpanRow = row1;
  bottomRight.fSpanCol = col1;
  bottomRight.fHidden = 0;
}
