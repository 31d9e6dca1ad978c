// A combined grid (the to-do, timesheet and approval views) as a table for
// printing: its shown columns at their widths, its rows in their order, with
// the cells' images, indents, fonts and colours. The grid is read live: use
// the provider while the grid exists and is not changed.
#pragma once

#include "TableOutputModel.h"

class CombiGrid;

class CombiGridReportProvider final : public TableReporterDataProvider {
public:
  explicit CombiGridReportProvider(CombiGrid& grid) : fGrid(grid) {}

  void getColumns(std::vector<TblColumnDescr>& columns) override;
  // From the first row below the fixed rows.
  void reset() override;
  // One row: each column's caption, centred.
  void getHeader(TableHeader& header) override;
  // A row without an item prints empty; an item with fewer cells than the
  // grid has columns prints up to its last column with a value.
  bool nextRow(TableRow& row) override;

private:
  CombiGrid& fGrid;
  int fNextRow = 1;
};
