/*
 * Forwards the column builder's header calls to a TableHeader, converting int indexes to
 * std::size_t on the way; the cells live in that header, which must outlive the sink.
 */
#include "TableHeaderSink.h"

#include "TableOutputModel.h"

namespace {
// A negative index turns into a huge one, which the vector's at() in TableHeader rejects with
// std::out_of_range.
std::size_t at(int index) { return static_cast<std::size_t>(index); }
}  // namespace

int TableHeaderSink::rowCount() const { return static_cast<int>(fHeader.rowCount()); }

void TableHeaderSink::addRow() { fHeader.addRow(); }

int TableHeaderSink::cellCount(int row) const { return static_cast<int>(fHeader.row(at(row)).size()); }

void TableHeaderSink::appendCell(int row, const std::string& text, int alignment) {
  HeaderCellValue& cell = fHeader.addCell(at(row));
  cell.fText = text;
  cell.fAlignment = alignment;
}

std::string TableHeaderSink::cellText(int row, int column) const { return fHeader.cell(at(row), at(column)).fText; }

void TableHeaderSink::setCellText(int row, int column, const std::string& text) {
  fHeader.cell(at(row), at(column)).fText = text;
}

void TableHeaderSink::setCellAlignment(int row, int column, int alignment) {
  fHeader.cell(at(row), at(column)).fAlignment = alignment;
}

void TableHeaderSink::merge(int row1, int column1, int row2, int column2) {
  // Passed on as int, since TableHeader::merge checks the signs itself.
  fHeader.merge(row1, column1, row2, column2);
}
