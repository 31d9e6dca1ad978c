// The table output model: every printed, previewed or exported table travels
// as column descriptors, a header of merged cells and body rows of cells that
// a TableReporterDataProvider hands out one at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "_polyvar.h"

namespace Ui {
class Bitmap;
struct Font;
}  // namespace Ui

struct TblColumnDescr {
  std::int32_t fWidth = 10;      // screen pixels
  std::int32_t fSortIndex = -1;  // place among the sort keys; -1 = none
  std::uint8_t fAscending = 1;
};

class TblCellValue {
public:
  static constexpr std::uint32_t kWhite = 0xFFFFFF;

  TblCellValue() = default;
  TblCellValue(const TblCellValue& other);
  TblCellValue& operator=(const TblCellValue& other);
  ~TblCellValue();

  // The cell's font; with none and create, a default font that the cell owns.
  Ui::Font* font(bool create);
  const Ui::Font* font() const { return fFont; }
  // The same for the picture; a new one is an empty 24-bit picture.
  Ui::Bitmap* bitmap(bool create);
  const Ui::Bitmap* bitmap() const { return fBitmap; }
  // A picture the cell shows but does not own (the caller keeps it alive).
  void setBorrowedBitmap(Ui::Bitmap* bitmap);
  void dropBitmap();
  // Back to a plain cell; the hidden mark, the value and the fixed height stay.
  void clear();

  std::string fText;
  std::int32_t fAlignment = 0;  // 0 left, 1 centred, 2 right
  std::int32_t fIndent = 0;
  std::uint32_t fColor = kWhite;  // white paints nothing
  std::uint8_t fWordWrap = 0;
  std::uint8_t fHidden = 0;
  Vexil::Containers::PolyVar fValue;
  std::uint8_t fTotalRow = 0;
  std::int32_t fFixedHeight = 0;  // screen pixels + 1; 0 = from the text

private:
  void dropFont();

  bool fOwnsBitmap = false;
  Ui::Bitmap* fBitmap = nullptr;
  bool fOwnsFont = false;
  Ui::Font* fFont = nullptr;
};

struct SpanPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

class HeaderCellValue : public TblCellValue {
public:
  HeaderCellValue() = default;
  HeaderCellValue(const HeaderCellValue&) = default;
  HeaderCellValue& operator=(const HeaderCellValue&) = default;

  std::int32_t fSpanRow = 0;
  std::int32_t fSpanCol = 0;
  SpanPoint fSpanOrigin;
  std::uint8_t fSpanCorner = 0;
};

using TableRow = std::vector<TblCellValue>;
using HeaderRow = std::vector<HeaderCellValue>;

class TableHeader {
public:
  std::size_t rowCount() const { return fRows.size(); }
  HeaderRow& row(std::size_t r) { return fRows.at(r); }
  const HeaderRow& row(std::size_t r) const { return fRows.at(r); }
  HeaderRow& addRow();
  HeaderCellValue& addCell(std::size_t r);
  HeaderCellValue& cell(std::size_t r, std::size_t c) { return fRows.at(r).at(c); }
  const HeaderCellValue& cell(std::size_t r, std::size_t c) const { return fRows.at(r).at(c); }
  // The cell count of row 0 (0 without rows).
  std::size_t columnCount() const { return fRows.empty() ? 0 : fRows[0].size(); }
  void clear() { fRows.clear(); }

  // Joins the rectangle (row1, col1)..(row2, col2): the bottom-right corner
  // becomes the visible cell with the top-left cell's content, every other
  // cell of it is hidden, and the two corners point at each other. Every
  // check runs before anything changes (ExAssertFailed).
  void merge(int row1, int col1, int row2, int col2);

private:
  std::vector<HeaderRow> fRows;
};

// A producer of one table. Calling protocol: reset first; getColumns and
// getHeader at any time before the last row; nextRow until it answers false.
// A consumer that keeps one row clears its cells before the next nextRow.
class TableReporterDataProvider {
public:
  virtual ~TableReporterDataProvider() = default;
  virtual void getColumns(std::vector<TblColumnDescr>& columns) = 0;
  virtual void reset() = 0;
  virtual void getHeader(TableHeader& header) { (void)header; }
  // Resizes the row to the column count and fills it; false when none is left.
  virtual bool nextRow(TableRow& row) = 0;
  // The report's title and alignment (0 left, 1 centred, 2 right); the font,
  // or null for the consumer's default.
  virtual const Ui::Font* getTitle(std::string& text, int& alignment) {
    text.clear();
    alignment = 1;
    return nullptr;
  }
};
