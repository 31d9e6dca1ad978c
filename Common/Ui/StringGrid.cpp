/*
 * Keeps a grid of texts in which the leading rows and columns look like headers and cannot be
 * selected or edited. Changes to the size or the fixed counts end in styleFixedCells, which passes
 * the fixed cells through setCell, the one place where items are made and styled. Callers give
 * column before row; the Qt calls take row first.
 */
#include "StringGrid.h"

#include <QHeaderView>

#include "Color.h"
#include "Components.h"
#include "QtConvert.h"

namespace Ui {

TStringGrid::TStringGrid(QWidget* parent, std::string_view name, const char* className)
    : QTableWidget(parent) {
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The base setters are called by name so that the cells are styled once, at the end.
  QTableWidget::setRowCount(5);
  QTableWidget::setColumnCount(5);
  registerComponent(this, name, className);
  styleFixedCells();
}

void TStringGrid::setColCount(int n) {
  setColumnCount(n < 0 ? 0 : n);
  styleFixedCells();
}

void TStringGrid::setRowCount(int n) {
  QTableWidget::setRowCount(n < 0 ? 0 : n);
  styleFixedCells();
}

void TStringGrid::setFixedRows(int n) {
  fFixedRows = n < 0 ? 0 : n;
  styleFixedCells();
}

void TStringGrid::setFixedCols(int n) {
  fFixedCols = n < 0 ? 0 : n;
  styleFixedCells();
}

QString TStringGrid::cell(int col, int row) const {
  const QTableWidgetItem* it = item(row, col);
  return it ? it->text() : QString();
}

void TStringGrid::setCell(int col, int row, const QString& text) {
  if (col < 0 || row < 0 || col >= colCount() || row >= rowCount()) return;
  QTableWidgetItem* it = item(row, col);
  // An untouched cell has no item yet; cell() reads it as empty.
  if (!it) {
    it = new QTableWidgetItem;
    setItem(row, col, it);
  }
  it->setText(text);
  if (row < fFixedRows || col < fFixedCols) {
    it->setBackground(toQColor(Colors::clBtnFace));
    it->setFlags(Qt::ItemIsEnabled);
  }
}

QString TStringGrid::columnText(int col) const {
  QString out;
  for (int row = 0; row < rowCount(); ++row) out += cell(col, row) + QLatin1Char('\n');
  return out;
}

void TStringGrid::setColumnText(int col, const QString& text) {
  // Rows "a", "b" read back as "a\nb\n", which splits into three parts; dropping the empty last
  // one gives two lines again.
  QStringList lines = text.split(QLatin1Char('\n'));
  // The break after the last line ends it; it does not start another.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (int row = 0; row < rowCount(); ++row) {
    QString line = row < lines.size() ? lines[row] : QString();
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    setCell(col, row, line);
  }
}

void TStringGrid::styleFixedCells() {
  // Each text is written back unchanged; the call is for setCell's item and header look.
  for (int row = 0; row < rowCount(); ++row)
    for (int col = 0; col < colCount(); ++col)
      if (row < fFixedRows || col < fFixedCols) setCell(col, row, cell(col, row));
}

}  // namespace Ui
