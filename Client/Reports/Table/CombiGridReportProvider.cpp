#include "CombiGridReportProvider.h"

#include <QPainter>

#include "CombiGrid.h"
#include "Ui/Bitmap.h"
#include "Ui/Font.h"
#include "Ui/ImageList.h"

void CombiGridReportProvider::getColumns(std::vector<TblColumnDescr>& columns) {
  columns.clear();
  for (int c = 0; c < fGrid.colCount(); ++c) {
    TblColumnDescr d;
    d.fWidth = fGrid.colWidth(c);
    columns.push_back(d);
  }
}

void CombiGridReportProvider::reset() { fNextRow = fGrid.fixedRows(); }

void CombiGridReportProvider::getHeader(TableHeader& header) {
  header.clear();
  header.addRow();
  for (int c = 0; c < fGrid.colCount(); ++c) {
    if (c >= static_cast<int>(fGrid.fShownCols.size())) continue;  // no column state
    HeaderCellValue& cell = header.addCell(0);
    cell.fText = fGrid.fShownCols[static_cast<std::size_t>(c)].caption;
    cell.fAlignment = 1;
  }
}

bool CombiGridReportProvider::nextRow(TableRow& row) {
  row.clear();
  if (fNextRow >= fGrid.rowCount()) return false;
  const int gridRow = fNextRow++;
  const CombiGridItem* item = fGrid.getRowItem(gridRow);
  if (!item) return true;
  const int level = static_cast<int>(item->fLevel) - (fGrid.fShowRoot ? 0 : 1);
  // Up to the last column the item has a value for: the bound is in columns,
  // not cells, since the line numbers and hidden fields shift one against the
  // other.
  int lastCol = -1;
  for (int c = 0; c < fGrid.colCount(); ++c) {
    const int field = fGrid.columnField(c);
    if (field == -1 || item->hasCell(field)) lastCol = c;
  }
  for (int c = 0; c <= lastCol; ++c) {
    const int field = fGrid.columnField(c);
    TblCellValue cell;
    if (field == -1) {
      cell.fText = std::to_string(gridRow);  // the line numbers the grid shows
    } else if (item->hasCell(field)) {
      const CombiGridItem::fieldparam& source = item->fCells[static_cast<std::size_t>(field)];
      cell.fText = source.text;
      const int image = source.imageIndex();
      if (image >= 0 && fGrid.fCurImages) {
        // The list's image on white: printed pictures have no transparency.
        Ui::Bitmap* picture = cell.bitmap(true);
        picture->setSize(fGrid.fCurImages->width(), fGrid.fCurImages->height());
        QPainter painter(&picture->image());
        fGrid.fCurImages->draw(painter, image, 0, 0);
      }
    }
    if (field == 0) cell.fIndent = level;
    CombiGridItem::fieldattribute attribute;
    if (item->getFieldAttribute(field, attribute)) {
      Ui::Font* font = cell.font(true);
      font->color = attribute.fontColor;
      font->style = attribute.fontStyle;
      font->height = attribute.fontHeight;
      if (!attribute.fontName.empty()) font->name = attribute.fontName;
      cell.fColor = attribute.backColor;
    }
    row.push_back(std::move(cell));
  }
  return true;
}
