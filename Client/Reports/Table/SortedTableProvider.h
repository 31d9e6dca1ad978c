// A table provider that reads all rows of another on reset, sorts them by the
// columns that carry a sort index and hands them out in that order; a totals
// row at the end stays at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TableOutputModel.h"

// One sort key: a column index (-1 = no column) and the direction.
struct SortColumnDescr {
  std::int32_t column = -1;
  std::uint8_t ascending = 0;
};

// The program's sort keys, filled by the last reset of a sorted provider.
std::vector<SortColumnDescr>& sortKeys();

// Cell order by typed value: numbers as numbers, dates and durations by time,
// anything else by bytes; an empty value comes before every other.
bool cellLess(const TblCellValue& x, const TblCellValue& y);
bool cellGreater(const TblCellValue& x, const TblCellValue& y);
// Negative, zero or positive by the current sort keys.
int compareRowsBySortKeys(const TableRow& a, const TableRow& b);

class SortedTableReporterDataProvider : public TableReporterDataProvider {
public:
  explicit SortedTableReporterDataProvider(TableReporterDataProvider& inner) : fInner(&inner) {}

  void getColumns(std::vector<TblColumnDescr>& columns) override { columns = fColumns; }
  void reset() override;
  void getHeader(TableHeader& header) override { fInner->getHeader(header); }
  bool nextRow(TableRow& row) override;
  const Ui::Font* getTitle(std::string& text, int& alignment) override { return fInner->getTitle(text, alignment); }

private:
  std::vector<std::unique_ptr<TableRow>> fRows;
  TableReporterDataProvider* fInner;
  std::uint32_t fNextRow = 0;
  std::vector<TblColumnDescr> fColumns;
};
