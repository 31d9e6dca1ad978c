// A grid of texts; fixed rows and columns (the first by default) are ordinary
// cells drawn as headers, so column headers are the texts of row 0.
#pragma once

#include <QTableWidget>
#include <string_view>

namespace Ui {

class TStringGrid : public QTableWidget {
public:
  TStringGrid(QWidget* parent, std::string_view name, const char* className = "TStringGrid");

  int colCount() const { return columnCount(); }
  void setColCount(int n);
  void setRowCount(int n);
  int fixedRows() const { return fFixedRows; }
  void setFixedRows(int n);
  int fixedCols() const { return fFixedCols; }
  void setFixedCols(int n);

  QString cell(int col, int row) const;
  void setCell(int col, int row, const QString& text);
  // A column's texts as lines, each ended by a line break.
  QString columnText(int col) const;
  // Fills the column from the lines of text; rows without a line are emptied.
  void setColumnText(int col, const QString& text);

private:
  void styleFixedCells();
  int fFixedRows = 1;
  int fFixedCols = 1;
};

}  // namespace Ui
