// A table on printed pages: the title on the first page, the header on every
// page, the columns that fit across and the rows that fit down; columns that
// do not fit follow on further pages beside the same rows.
#pragma once

#include <QPen>
#include <cstdint>
#include <vector>

#include "CellTextCache.h"
#include "Printable.h"
#include "TableOutputModel.h"

class TablePrintable : public Printable {
public:
  // Resets the provider and reads its columns, first row and header.
  TablePrintable(Reporter* owner, TableReporterDataProvider& provider);

  bool hasMorePages() override { return fPending || fMoreRows; }
  void startRowBlock(QRect body) override;
  void continueRowBlock(QRect body) override;
  void printPage(QPainter& painter) override;
  int estimatePages(QRect) override { return 1; }

  // The first data row of the current row block.
  std::uint32_t blockFirstRow() const { return fBlockFirstRow; }

protected:
  int rowHeight(QPainter& painter, const std::vector<const TblCellValue*>& cells);
  // shrinkToFit: a one-line text a little wider than the cell gets a
  // smaller font rather than being cut (the header's captions).
  void drawCell(QPainter& painter, const TblCellValue& cell, int left, int top, int right, int bottom,
                bool shrinkToFit = false);
  static void fitFont(QPainter& painter, const QString& text, int width);
  // The pen of the table's rules.
  QPen rulePen() const;
  // A cell's font on the page (the last few kept: cells share few fonts).
  const QFont& printFont(const Ui::Font& font);
  void drawHeader(QPainter& painter, int n);
  int drawnWidth(std::size_t column) const;
  int columnWidth(std::size_t column) const;
  void countColumns();

  TableReporterDataProvider& fProvider;
  std::vector<TblColumnDescr> fColumns;
  std::vector<std::vector<TblCellValue>> fColumnBuffers;
  std::vector<std::uint32_t> fRowHeights;
  bool fContinuing = false;
  std::uint32_t fFitting = 0;
  int fLeft = 0, fTop = 0, fRight = 0, fBottom = 0;
  std::size_t fFirstColumn = 0;
  TableRow fCurrentRow;
  bool fHasRow = false;
  TableHeader fHeader;
  // The header as the current row block prints it (spans split at the
  // page edges); fHeader stays as the report gave it.
  TableHeader fBlockHeader;
  // The header rows' heights, the same on every page of a row block.
  std::vector<int> fHeaderHeights;
  int fTitleHeight = 0;
  bool fTitlePending = true;
  int fX = 0, fY = 0;
  // The right end of the last page's rows (where a chart beside them starts).
  int fRowEnd = 0;
  std::uint32_t fRowsPlaced = 0;
  std::uint32_t fBlockFirstRow = 0;
  CellTextCache fTexts;
  std::vector<std::pair<Ui::Font, QFont>> fFonts;
  double fFontsScale = 0;
};
