#include "TreeGridReportProvider.h"

#include <QPainter>
#include <algorithm>

#include "TreeGrid.h"
#include "Ui/Bitmap.h"
#include "Ui/Font.h"
#include "Ui/ImageList.h"

namespace {

// Room the printed cell keeps beside its text, in screen pixels: the rule
// and margins, with a little to spare for paper's own letter widths.
constexpr int kTextPadding = 8;

}  // namespace

void TreeGridReportProvider::getColumns(std::vector<TblColumnDescr>& columns) {
  columns.clear();
  for (int c = 0; c < fGrid.colCount(); ++c) {
    TblColumnDescr d;
    d.fWidth = fGrid.colWidth(c);
    columns.push_back(d);
  }
  if (fMeasure) widenToTexts(columns);
}

// On paper nobody can widen a column to read the rest of a cut text: a
// column is as wide as its caption and its rows' texts need.
void TreeGridReportProvider::widenToTexts(std::vector<TblColumnDescr>& columns) {
  TableHeader header;
  getHeader(header);
  for (std::size_t c = 0; header.rowCount() > 0 && c < header.row(0).size() && c < columns.size(); ++c)
    if (const HeaderCellValue& caption = header.cell(0, c); caption.font())
      columns[c].fWidth = std::max(columns[c].fWidth, fMeasure(*caption.font(), caption.fText) + kTextPadding);
  const int next = fNextRow;
  reset();
  TableRow row;
  while (nextRow(row)) {
    for (std::size_t c = 0; c < row.size() && c < columns.size(); ++c) {
      const TblCellValue& cell = row[c];
      if (cell.fText.empty() || !cell.font()) continue;
      // As the printed cell places its text: after the indent and picture.
      int offset = 8 * std::max(0, cell.fIndent) + 2;
      if (const Ui::Bitmap* image = cell.bitmap(); image && !image->isNull()) offset += image->width() + 4;
      columns[c].fWidth = std::max(columns[c].fWidth, offset + fMeasure(*cell.font(), cell.fText) + kTextPadding);
    }
  }
  fNextRow = next;
}

const Ui::Bitmap& TreeGridReportProvider::picture(const Ui::ImageList& list, int index) {
  const auto [at, added] = fPictures.try_emplace({&list, index});
  if (added) {
    Ui::Bitmap& picture = at->second;
    picture.setSize(list.width(), list.height());
    QPainter painter(&picture.image());
    list.draw(painter, index, 0, 0);
  }
  return at->second;
}

void TreeGridReportProvider::reset() { fNextRow = fGrid.fixedRows(); }

void TreeGridReportProvider::getHeader(TableHeader& header) {
  header.clear();
  header.addRow();
  for (int c = 0; c < fGrid.colCount(); ++c) {
    HeaderCellValue& cell = header.addCell(0);
    if (c < static_cast<int>(fGrid.fShownColumns.size()))
      cell.fText = fGrid.fShownColumns[static_cast<std::size_t>(c)].fCaption.c_str();
    cell.fFixedHeight = fGrid.rowHeight(0) + 1;
    // In the grid's own header font: the printer's default font may be
    // larger and cut captions the screen shows whole.
    *cell.font(true) = fGrid.fHeaderFont;
  }
}

bool TreeGridReportProvider::nextRow(TableRow& row) {
  row.clear();
  if (fNextRow >= fGrid.rowCount()) return false;
  const int gridRow = fNextRow++;
  TreeGridDataProvider& data = *fGrid.fProvider;
  const TreeGrid::Id id = fGrid.getRowId(gridRow - 1);
  const bool parent = data.getChildCount(id) > 0;
  const bool collapsed = !fGrid.isExpanded(gridRow);
  const Ui::Font& rowFont = parent ? fGrid.fParentFont : fGrid.fLeafFont;
  // Cells are made in place: a copied cell copies its font and picture.
  row.reserve(static_cast<std::size_t>(fGrid.colCount()));
  for (int c = 0; c < fGrid.colCount(); ++c) {
    const bool shown = c < static_cast<int>(fGrid.fShownColumns.size());
    const TreeGridColumn* column = shown ? &fGrid.fShownColumns[static_cast<std::size_t>(c)] : nullptr;
    TreeGridDataProvider::FieldData field;
    field.fFontName = rowFont.name.c_str();
    field.fFontHeight = rowFont.height;
    field.fFontColor = rowFont.color;
    field.fFontStyle = rowFont.style;
    if (column) data.getFieldData(id, column->fId, collapsed, field, column->fParam);
    TblCellValue& cell = row.emplace_back();
    if (c == 0) {
      cell.fIndent = data.getLevel(id) - 1;
      // The provider may switch the grid to its other image list as it fills.
      const Ui::ImageList* list = fGrid.fUseAltImages && fGrid.fAltImages ? fGrid.fAltImages : fGrid.fImages;
      // Its own bitmap, sharing the pixels of the picture drawn once.
      if (list && field.fImageIndex >= 0) *cell.bitmap(true) = picture(*list, field.fImageIndex);
    }
    Ui::Font* font = cell.font(true);
    if (field.fFontName.c_str() && *field.fFontName.c_str()) font->name = field.fFontName.c_str();
    font->height = field.fFontHeight;
    font->color = field.fFontColor;
    font->style = field.fFontStyle;
    cell.fColor = field.fHasColor ? field.fColor : (parent ? fGrid.fParentColor : fGrid.fLeafColor);
    cell.fText = field.fText.c_str() ? field.fText.c_str() : "";
    cell.fFixedHeight = fGrid.rowHeight(gridRow) + 1;
  }
  return true;
}
