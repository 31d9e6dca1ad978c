// A table held in memory for the tests: fixed columns, header and rows.
#pragma once

#include "TableOutputModel.h"

class VectorTableProvider : public TableReporterDataProvider {
public:
  std::vector<TblColumnDescr> columns;
  TableHeader header;
  std::vector<TableRow> rows;
  int resets = 0;

  void getColumns(std::vector<TblColumnDescr>& out) override { out = columns; }
  // TablePrintable calls this on construction, so a second printable over the same provider starts
  // again at row 0.
  void reset() override {
    ++resets;
    fNext = 0;
  }
  void getHeader(TableHeader& out) override { out = header; }
  // Copies the row out, so a caller that clears its cells leaves the table intact. At the end it
  // returns false and does not touch the caller's row.
  bool nextRow(TableRow& row) override {
    if (fNext >= rows.size()) return false;
    const TableRow& source = rows[fNext++];
    row.resize(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) row[i] = source[i];
    return true;
  }

private:
  std::size_t fNext = 0;
};

inline TblCellValue textCell(const char* text) {
  TblCellValue c;
  c.fText = text;
  c.fValue = text;
  return c;
}
