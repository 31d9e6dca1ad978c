// The grid report providers: a combined grid's shown columns, captions,
// rows, indents, images and cell attributes; a tree grid's rows as the grid
// holds them (a collapsed branch has none), with the provider's colours and
// the grid's row colours, heights and indents; both start over on reset.
#include <gtest/gtest.h>

#include <QImage>

#include "../../../../Misc/Tests/FakeTreeProvider.h"
#include "CombiGrid.h"
#include "CombiGridReportProvider.h"
#include "TreeGridReportProvider.h"
#include "Ui/Application.h"
#include "Ui/Bitmap.h"
#include "Ui/ImageList.h"

namespace {

std::vector<std::string> texts(const TableRow& row) {
  std::vector<std::string> out;
  for (const TblCellValue& c : row) out.push_back(c.fText);
  return out;
}

std::vector<std::vector<std::string>> allRows(TableReporterDataProvider& provider) {
  std::vector<std::vector<std::string>> out;
  provider.reset();
  TableRow row;
  while (provider.nextRow(row)) out.push_back(texts(row));
  return out;
}

using Rows = std::vector<std::vector<std::string>>;

// A to-do list: Task, Status, Notes shown; Effort hidden. Rows: "Build"
// with a document row below it, "Test" with only one cell.
class CombiGridProvider : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Ui::ensureApplication(); }
  void SetUp() override {
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    images.add(red);
    images.add(red);
    grid.fShowRoot = false;
    grid.setImages(&images);
    const struct {
      int field;
      const char* caption;
      int width;
      bool visible;
    } columns[] = {{0, "Task", 150, true}, {1, "Status", 60, true}, {3, "Effort", 40, false}, {2, "Notes", 160, true}};
    for (const auto& c : columns) {
      CombiGrid::ColState state;
      state.field = c.field;
      state.caption = c.caption;
      state.width = c.width;
      state.visible = c.visible;
      grid.setColumn(state);
    }
    grid.beginUpdate(false);
    grid.fRoot = new CombiGridItem(&grid);
    build = grid.fRoot->addChild("Build");
    build->addField("Doing");
    build->addField("first notes");
    build->addField("2d");
    build->fCells[0].setImageIndex(1);
    CombiGridItem::fieldattribute bold;
    bold.id = 2;
    bold.fontName = "DejaVu Serif";
    bold.fontHeight = -13;
    bold.fontStyle = Ui::fsBold;
    bold.fontColor = 0x0000FF;
    bold.backColor = 0xE0FFE0;
    build->setAttribute(bold);
    CombiGridItem* document = build->addChild("Brief");
    document->addField("");
    document->addField("drawing");
    test = grid.fRoot->addChild("Test");
    grid.endUpdate(7, nullptr, 0);
    grid.expandAll();
  }

  Ui::ImageList images{16, 16};
  CombiGrid grid;
  CombiGridItem* build = nullptr;
  CombiGridItem* test = nullptr;
};

TEST_F(CombiGridProvider, ShownColumnsAtTheirWidthsWithCentredCaptions) {
  CombiGridReportProvider provider(grid);
  std::vector<TblColumnDescr> columns;
  provider.getColumns(columns);
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0].fWidth, 150);
  EXPECT_EQ(columns[1].fWidth, 60);
  EXPECT_EQ(columns[2].fWidth, 160);
  EXPECT_EQ(columns[0].fSortIndex, -1);
  TableHeader header;
  header.addRow();
  header.addCell(0).fText = "stale";
  provider.getHeader(header);
  ASSERT_EQ(header.rowCount(), 1u);
  ASSERT_EQ(header.row(0).size(), 3u);
  const char* captions[] = {"Task", "Status", "Notes"};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(header.cell(0, std::size_t(c)).fText, captions[c]);
    EXPECT_EQ(header.cell(0, std::size_t(c)).fAlignment, 1);
  }
  std::string title = "x";
  int alignment = 0;
  EXPECT_EQ(provider.getTitle(title, alignment), nullptr);
  EXPECT_TRUE(title.empty());
}

TEST_F(CombiGridProvider, RowsInGridOrderWithIndentsImagesAndAttributes) {
  CombiGridReportProvider provider(grid);
  // The fields of the shown columns, in column order; the short item prints
  // only the cells it has.
  EXPECT_EQ(allRows(provider), (Rows{{"Build", "Doing", "first notes"}, {"Brief", "", "drawing"}, {"Test"}}));

  provider.reset();
  TableRow row;
  ASSERT_TRUE(provider.nextRow(row));
  EXPECT_EQ(row[0].fIndent, 0);  // top level, the root is no row
  ASSERT_NE(row[0].bitmap(), nullptr);
  EXPECT_EQ(row[0].bitmap()->width(), 16);
  EXPECT_EQ(row[0].bitmap()->image().pixelColor(8, 8), QColor(Qt::red));
  EXPECT_EQ(row[1].bitmap(), nullptr);
  ASSERT_NE(row[2].font(), nullptr);
  EXPECT_EQ(row[2].font()->name, "DejaVu Serif");
  EXPECT_EQ(row[2].font()->height, -13);
  EXPECT_EQ(row[2].font()->style, Ui::fsBold);
  EXPECT_EQ(row[2].font()->color, 0x0000FFu);
  EXPECT_EQ(row[2].fColor, 0xE0FFE0u);
  EXPECT_EQ(row[0].font(), nullptr);  // no attribute for the task field
  ASSERT_TRUE(provider.nextRow(row));
  EXPECT_EQ(row[0].fIndent, 1);
  EXPECT_EQ(row[0].fText, "Brief");

  // Hidden images are not printed.
  grid.showImages(false);
  provider.reset();
  ASSERT_TRUE(provider.nextRow(row));
  EXPECT_EQ(row[0].bitmap(), nullptr);
}

TEST_F(CombiGridProvider, ASecondResetStartsOverAndACollapsedBranchIsNotPrinted) {
  CombiGridReportProvider provider(grid);
  const Rows first = allRows(provider);
  TableRow row;
  EXPECT_FALSE(provider.nextRow(row));
  EXPECT_TRUE(row.empty());
  EXPECT_EQ(allRows(provider), first);

  grid.collapseRow(1);
  EXPECT_EQ(allRows(provider), (Rows{{"Build", "Doing", "first notes"}, {"Test"}}));

  // An empty grid keeps its one blank row, which prints empty.
  grid.beginUpdate(false);
  grid.fRoot->clearChildren();
  grid.endUpdate(7, nullptr, 0);
  EXPECT_EQ(allRows(provider), (Rows{{}}));
}

class TreeGridProvider : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Ui::ensureApplication(); }
  void SetUp() override {
    QImage blue(12, 12, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    for (int i = 0; i < 3; ++i) images.add(blue);
    grid.setClientSize({400, 200});
    grid.setColumnCount(2);
    grid.setImages(&images);
    grid.fParentColor = 0xF0F0F0;
    grid.fLeafColor = 0xFFFFFF;
    grid.fParentFont.style = Ui::fsBold;
    provider.colours[14] = 0x00FFFF;
  }
  FakeTreeProvider provider;
  TreeGrid grid{nullptr, &provider};
  Ui::ImageList images{12, 12};
};

// A printed plan widens a column to its caption and to its rows' texts
// (after the indent and picture of the tree column); without a measure the
// grid's widths stand. Seven letters' width to a character here.
TEST_F(TreeGridProvider, WithATextMeasureColumnsWidenToTheirCaptionsAndTexts) {
  grid.setColumnCount(4);
  for (int c = 0; c < 4; ++c) grid.setColWidth(c, 40);
  grid.fShownColumns[1].fCaption = "Estimated Effort";
  provider.textOf = [](std::uint32_t id, int) { return id == 14 ? "ivan, lena, sara, tom, uma, vic, walt" : ""; };
  grid.expand(1);  // Project A open: Design, Build, Milestone
  TreeGridReportProvider table(grid);
  std::vector<TblColumnDescr> columns;
  const auto widths = [&] {
    table.reset();
    table.getColumns(columns);
    std::vector<int> w;
    for (const TblColumnDescr& d : columns) w.push_back(d.fWidth);
    return w;
  };
  EXPECT_EQ(widths(), (std::vector<int>{40, 40, 40, 40}));

  table.setTextMeasure([](const Ui::Font&, const std::string& text) { return 7 * int(text.size()); });
  // Milestone, one level in, after its picture; the caption; the grid's own
  // width; the seven names of Build.
  EXPECT_EQ(widths(), (std::vector<int>{8 + 2 + 16 + 9 * 7 + 8, 16 * 7 + 8, 40, 2 + 37 * 7 + 8}));
  // The rows are read again from the first.
  TableRow row;
  ASSERT_TRUE(table.nextRow(row));
  EXPECT_EQ(row[0].fText, "Project A");
}

TEST_F(TreeGridProvider, OnlyTheRowsTheGridHoldsWithTheirColoursAndIndents) {
  grid.expand(1);  // Project A open: Design, Build, Milestone; Design and Build closed
  TreeGridReportProvider table(grid);
  std::vector<TblColumnDescr> columns;
  table.getColumns(columns);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0].fWidth, grid.colWidth(0));
  TableHeader header;
  table.getHeader(header);
  ASSERT_EQ(header.row(0).size(), 2u);
  EXPECT_EQ(header.cell(0, 0).fFixedHeight, grid.rowHeight(0) + 1);
  EXPECT_EQ(header.cell(0, 0).fText, grid.fShownColumns[0].fCaption.c_str());

  // Sketch, Review and Frame lie in collapsed branches.
  std::vector<std::string> names;
  table.reset();
  TableRow row;
  std::vector<TableRow> rows;
  while (table.nextRow(row)) {
    names.push_back(row[0].fText);
    rows.push_back(row);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Project A", "Design", "Build", "Milestone", "Project B", "Notes"}));
  // Indent: the level less one; parents in the parent colour and font,
  // leaves in the leaf colour; the provider's own colour wins.
  EXPECT_EQ(rows[0][0].fIndent, 0);
  EXPECT_EQ(rows[1][0].fIndent, 1);
  EXPECT_EQ(rows[1][1].fIndent, 0);
  EXPECT_EQ(rows[0][0].fColor, 0xF0F0F0u);
  EXPECT_EQ(rows[0][0].font()->style, Ui::fsBold);
  EXPECT_EQ(rows[3][0].fColor, 0xFFFFFFu);
  EXPECT_EQ(rows[3][0].font()->style, 0u);
  EXPECT_EQ(rows[2][0].fColor, 0x00FFFFu);  // Build
  EXPECT_EQ(rows[2][1].fColor, 0x00FFFFu);
  EXPECT_EQ(rows[1][0].fFixedHeight, grid.rowHeight(2) + 1);
  // The image: open parent 1, closed parent 0, leaf 2 (all blue here); only in column 0.
  ASSERT_NE(rows[0][0].bitmap(), nullptr);
  EXPECT_EQ(rows[0][0].bitmap()->image().pixelColor(6, 6), QColor(Qt::blue));
  EXPECT_EQ(rows[0][1].bitmap(), nullptr);
  EXPECT_TRUE(provider.lastCollapsed);  // the last row read, Notes, is no open parent

  // A second reset starts over; a collapse leaves fewer rows.
  grid.collapse(1);
  names.clear();
  table.reset();
  while (table.nextRow(row)) names.push_back(row[0].fText);
  EXPECT_EQ(names, (std::vector<std::string>{"Project A", "Project B", "Notes"}));
}

}  // namespace
