// The column builder's header written into the table output model's
// TableHeader (rows of header cells with merges).
#pragma once

#include "ReportColumns.h"

class TableHeader;

class TableHeaderSink final : public ReportHeaderSink {
public:
  explicit TableHeaderSink(TableHeader& header) : fHeader(header) {}

  int rowCount() const override;
  void addRow() override;
  int cellCount(int row) const override;
  void appendCell(int row, const std::string& text, int alignment) override;
  std::string cellText(int row, int column) const override;
  void setCellText(int row, int column, const std::string& text) override;
  void setCellAlignment(int row, int column, int alignment) override;
  void merge(int row1, int column1, int row2, int column2) override;

private:
  TableHeader& fHeader;
};
