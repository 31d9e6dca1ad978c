// A tree grid (a project window's task tree) as a table for printing: its
// columns at their widths, the rows it holds (a collapsed branch has none),
// with the provider's texts, fonts, colours and images and the grid's row
// heights. The grid is read live: use the provider while the grid exists and
// is not changed.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "TableOutputModel.h"
#include "Ui/Bitmap.h"

class TreeGrid;
namespace Ui {
class ImageList;
struct Font;
}

class TreeGridReportProvider final : public TableReporterDataProvider {
public:
  explicit TreeGridReportProvider(TreeGrid& grid) : fGrid(grid) {}

  // The widest line of a text in a font, in screen pixels.
  using TextMeasure = std::function<int(const Ui::Font&, const std::string&)>;
  // With a measure each column is at least as wide as its caption and the
  // texts of its rows need (after a row's indent and picture); without
  // one, at the grid's widths.
  void setTextMeasure(TextMeasure measure) { fMeasure = std::move(measure); }

  void getColumns(std::vector<TblColumnDescr>& columns) override;
  // From the first row below the header.
  void reset() override;
  // One row: each column's caption in the grid's header font, as high as
  // the grid's header.
  void getHeader(TableHeader& header) override;
  bool nextRow(TableRow& row) override;

private:
  // Each picture drawn once; the rows that show it share its pixels, so a
  // row costs no drawing and a PDF carries the picture once.
  const Ui::Bitmap& picture(const Ui::ImageList& list, int index);
  void widenToTexts(std::vector<TblColumnDescr>& columns);

  TreeGrid& fGrid;
  TextMeasure fMeasure;
  int fNextRow = 1;
  std::map<std::pair<const Ui::ImageList*, int>, Ui::Bitmap> fPictures;
};
