// Combined grid drawing: the text offset rule, check boxes, buttons, tree
// connectors and sort marks on the recording canvas, and a sample picture
// written to combigrid_sample.png in the build tree.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cmath>

#include "CombiGrid.h"
#include "Ui/Application.h"
#include "Ui/ImageList.h"
#include "Ui/RecordingCanvas.h"

using Ui::RecordedOp;
using Kind = Ui::RecordedOp::Kind;
using namespace Ui::Colors;

namespace {

// Drawn at 16 by 16 to match the size of the image list below.
QImage solidIcon(QColor colour) {
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setPen(Qt::black);
  p.setBrush(colour);
  p.drawEllipse(2, 2, 11, 11);
  return img;
}

// root (not shown)
//   Alpha            [check]  [list]  [date]  [button]
//     one
//     two (last child)
//   Beta
class CombiGridPaint : public ::testing::Test {
protected:
  // Qt needs its application object before any widget exists. This runs before the first fixture,
  // and so before the first grid, is constructed.
  static void SetUpTestSuite() { Ui::ensureApplication(); }
  void SetUp() override {
    images.addMasked(solidIcon(Qt::red));
    images.addMasked(solidIcon(Qt::green));
    grid.fShowRoot = false;
    grid.setClientSize({560, 200});
    grid.fAllCols.clear();
    const char* captions[] = {"Name", "Done", "Kind", "Due", "Details"};
    for (int f = 0; f < 5; ++f) {
      CombiGrid::ColState s;
      s.field = f;
      // 160 + 4 * 90 = 520, so all five columns fit into the client width of 560.
      s.width = f == 0 ? 160 : 90;
      s.caption = captions[f];
      grid.fAllCols.push_back(s);
    }
    grid.applyColumns(true);
    grid.beginUpdate(false);
    grid.fRoot = new CombiGridItem(&grid);
    alpha = grid.fRoot->addChild("Alpha");
    one = alpha->addChild("one");
    two = alpha->addChild("two");
    beta = grid.fRoot->addChild("Beta");
    // addChild gave each item cell 0; the four fields added here line up with columns 1 to 4,
    // giving one cell of each special kind per row.
    for (CombiGridItem* item : {alpha, one, two, beta}) {
      item->addField("yes");
      item->fCells[1].setKind(CombiGridItem::kCheck);
      item->addField("High");
      item->fCells[2].setKind(CombiGridItem::kList);
      item->addField("12/03/2026");
      item->fCells[3].setKind(CombiGridItem::kDate);
      item->addField("notes");
      item->fCells[4].setKind(CombiGridItem::kButton);
    }
    // Alpha starts collapsed, so Beta is row 2 until a test expands it.
    grid.endUpdate(7, nullptr, 0);
  }
  // Old operations are cleared first, so the result holds this one cell only. Each call draws anew
  // and shows the focus and settings of that moment.
  std::vector<RecordedOp> paint(int col, int row) {
    canvas.clearOps();
    grid.paintCell(canvas, col, row);
    return canvas.ops();
  }
  // Keeps the drawing order, which the checks by position, such as the second line or the last
  // polygon, depend on.
  static std::vector<RecordedOp> of(const std::vector<RecordedOp>& ops, Kind kind) {
    std::vector<RecordedOp> out;
    for (const RecordedOp& op : ops)
      if (op.kind == kind) out.push_back(op);
    return out;
  }
  // The direction counts: a line drawn from the other end does not match.
  static bool hasLine(const std::vector<RecordedOp>& ops, Ui::Point from, Ui::Point to) {
    for (const RecordedOp& op : of(ops, Kind::Line))
      if (op.points.size() == 2 && op.points[0] == from && op.points[1] == to) return true;
    return false;
  }

  CombiGrid grid;
  Ui::ImageList images{16, 16};
  Ui::RecordingCanvas canvas;
  CombiGridItem *alpha, *one, *two, *beta;
};

TEST_F(CombiGridPaint, CellIndentTable) {
  struct Case {
    const char* what;
    bool images, tree;
    int level;       // of the item; the root is hidden, so level 1 is the top
    int field;
    int imageIndex;  // of the cell
    int kind;
    int expected;
  };
  // The numbers add up from a few parts. The tree field starts at 3, gains 12 in tree view, 14 for
  // each level below the top and 16 once an image list is set. Other fields start at 2 and gain 16
  // only if the cell has an image. A check box adds 15. Level 2 with an image gives 3 + 12 + 14 +
  // 16 = 45, and a check cell with an image 2 + 16 + 15 = 33.
  const Case cases[] = {
      {"no cell", true, true, 1, 9, -1, 1, 2},
      {"negative field", true, true, 1, -1, -1, 1, 2},
      {"tree field, top, no images", false, false, 1, 0, -1, 1, 3},
      {"tree field, top, tree view", false, true, 1, 0, -1, 1, 15},
      {"tree field, level 2", false, true, 2, 0, -1, 1, 29},
      {"tree field, level 3", false, true, 3, 0, -1, 1, 43},
      {"tree field keeps image room without image", true, true, 1, 0, -1, 1, 31},
      {"tree field with image", true, true, 2, 0, 0, 1, 45},
      {"tree field indented also without tree view", false, false, 2, 0, -1, 1, 17},
      {"other field without image", true, true, 1, 1, -1, 1, 2},
      {"other field with image", true, true, 1, 1, 1, 1, 18},
      {"check cell", false, false, 1, 1, -1, 2, 17},
      {"check cell with image", true, false, 1, 1, 0, 2, 33},
      {"check cell in the tree field", false, true, 2, 0, -1, 2, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    grid.setImages(c.images ? &images : nullptr);
    grid.setTreeView(c.tree);
    CombiGridItem item(&grid);
    item.fLevel = static_cast<std::uint32_t>(c.level);
    item.addField("x");
    // The item has only cells 0 and 1, so fields 9 and -1 are clamped just to find a cell to set
    // up. cellIndent still gets the original field and has to cope with it.
    CombiGridItem::fieldparam& cell = item.fCells[static_cast<size_t>(std::max(0, std::min(1, c.field)))];
    cell.setImageIndex(c.imageIndex);
    cell.setKind(c.kind);
    EXPECT_EQ(grid.cellIndent(&item, c.field), c.expected);
  }
  EXPECT_EQ(grid.cellIndent(nullptr, 0), 2);
}

TEST_F(CombiGridPaint, CheckBoxPlaceTickAndNegativeCorner) {
  // Any value other than 0 is ticked, 0.5 and -1 included; only a negative one also gets the grey
  // corner.
  for (float value : {0.0f, 1.0f, -1.0f, 0.5f}) {
    SCOPED_TRACE(value);
    beta->fCells[1].value = value;
    auto ops = paint(1, 2);
    Ui::Rect cell = grid.cellRect(1, 2);
    // The indent of 17 includes the 15 pixels for the box. Taking them off again, with 0 for the
    // missing image, puts the box 2 pixels from the cell's left edge.
    int x = cell.left + grid.cellIndent(beta, 1) - 0 - 15;
    // The box is 12 high, so half of that above the middle centres it.
    int y = cell.top + cell.height() / 2 - 6;
    EXPECT_EQ(x, cell.left + 2);
    bool frame = false;
    for (const RecordedOp& op : of(ops, Kind::Rectangle))
      if (op.color == clBtnShadow && op.rect == Ui::Rect{x, y, x + 12, y + 12}) frame = true;
    EXPECT_TRUE(frame);
    bool ticked = hasLine(ops, {x + 3, y + 7}, {x + 5, y + 9}) && hasLine(ops, {x + 5, y + 7}, {x + 9, y + 3});
    EXPECT_EQ(ticked, value != 0);
    auto polygons = of(ops, Kind::Polygon);
    // Only the last polygon is looked at, so the corner has to be drawn after any other. Its first
    // point is the cell's bottom right.
    bool corner = !polygons.empty() && polygons.back().color == clGray &&
                  polygons.back().points[0] == Ui::Point{cell.right, cell.bottom};
    EXPECT_EQ(corner, value < 0);
  }
}

TEST_F(CombiGridPaint, ButtonsOnlyOnTheCurrentCellOfAWritableColumn) {
  auto hasEllipsis = [&](int col, int row) {
    for (const RecordedOp& op : of(paint(col, row), Kind::Text))
      if (op.text == "...") return true;
    return false;
  };
  // The drop button is a face-coloured fill over the last 15 pixels of the cell.
  auto hasDropFrame = [&](int col, int row) {
    Ui::Rect cell = grid.cellRect(col, row);
    for (const RecordedOp& op : of(paint(col, row), Kind::FillRect))
      if (op.color == clBtnFace && op.rect.right == cell.right && op.rect.left == cell.right - 15) return true;
    return false;
  };
  grid.focusCell(4, 1);
  EXPECT_TRUE(hasEllipsis(4, 1));
  EXPECT_FALSE(hasEllipsis(4, 2));
  // Same row, but not the current cell: the list button must stay away although the column could
  // show one.
  EXPECT_FALSE(hasDropFrame(2, 1));
  grid.focusCell(2, 1);
  EXPECT_TRUE(hasDropFrame(2, 1));
  EXPECT_TRUE(grid.fDropFrameShown);
  EXPECT_FALSE(hasEllipsis(4, 1));
  grid.focusCell(3, 1);
  EXPECT_TRUE(hasDropFrame(3, 1));
  // Changed directly in the shown list, with the cell still current, so the read-only flag alone
  // makes the button go.
  grid.fShownCols[3].readOnly = true;
  EXPECT_FALSE(hasDropFrame(3, 1));
}

TEST_F(CombiGridPaint, TreeConnectorsAndTheLastChildEndingMidRow) {
  grid.setTreeView(true);
  grid.expandRow(1);  // Alpha one two Beta
  int h = grid.rowHeight(2);
  Ui::Rect r1 = grid.cellRect(0, 2);
  Ui::Rect r2 = grid.cellRect(0, 3);
  // The children sit on level 2, and their connector runs 7 pixels in, the middle of a 14 pixel
  // level step.
  int x0 = r1.left + 7;  // connector of level 1 (L0 = 1)
  auto ops1 = paint(0, 2);
  // The line begins a pixel above the row and ends past its bottom, so the pieces of neighbouring
  // rows join without a gap.
  EXPECT_TRUE(hasLine(ops1, {x0, r1.top - 1}, {x0, r1.top + h + 2}));  // continues to "two"
  auto ops2 = paint(0, 3);
  // Row 3 is "two", the last child, so its line stops just past the middle instead of running on
  // to Beta.
  int mid = r2.bottom - h / 2;
  EXPECT_TRUE(hasLine(ops2, {x0, r2.top - 1}, {x0, mid + 1}));          // ends mid-row
  // The expanded parent shows a box with a bar but no plus stroke.
  Ui::Rect box = grid.expandButtonRect(0, 1);
  ASSERT_FALSE(box.isEmpty());
  auto ops0 = paint(0, 1);
  bool hasBox = false;
  for (const RecordedOp& op : of(ops0, Kind::Rectangle)) hasBox |= op.rect == box;
  EXPECT_TRUE(hasBox);
  // Top-level rows are not indented: the box sits at the cell's left.
  EXPECT_EQ(box.left - grid.cellRect(0, 1).left, 3);
}

TEST_F(CombiGridPaint, BothSortMarks) {
  Ui::Rect cell = grid.cellRect(1, 0);
  // The marks are placed around a point 9 pixels from the right edge, at half the header's height.
  int x = cell.right - 9, y = cell.top + cell.height() / 2;
  grid.setSortColumn(1, 1);
  auto up = paint(1, 0);
  EXPECT_TRUE(hasLine(up, {x - 4, y + 3}, {x + 2, y + 3}));  // the base below: points up
  // The second line drawn tells the two marks apart by colour as well: white for mark 1, grey for
  // mark 2.
  EXPECT_EQ(of(up, Kind::Line)[1].color, clWhite);
  grid.setSortColumn(1, 2);
  auto down = paint(1, 0);
  EXPECT_TRUE(hasLine(down, {x - 4, y - 3}, {x + 2, y - 3}));  // the base above: points down
  EXPECT_EQ(of(down, Kind::Line)[1].color, clGray);
  Ui::Rect other = grid.cellRect(2, 0);
  // A header without a mark must have no fill starting 15 pixels from its right edge.
  for (const RecordedOp& op : of(paint(2, 0), Kind::FillRect)) EXPECT_NE(op.rect.left, other.right - 15);
}

TEST_F(CombiGridPaint, HeaderAndRowNumbers) {
  grid.setRowNumbers(true);
  auto texts = of(paint(0, 0), Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  // The number column prints the row index in every row, so the header shows 0. It also moves the
  // other columns right by one, which makes "Name" column 1.
  EXPECT_EQ(texts[0].text, "0");
  EXPECT_EQ(of(paint(0, 2), Kind::Text)[0].text, "2");
  EXPECT_EQ(of(paint(1, 0), Kind::Text)[0].text, "Name");
}

TEST_F(CombiGridPaint, WritesASamplePicture) {
  grid.setRowNumbers(true);
  grid.setImages(&images);
  grid.setTreeView(true);
  grid.fBoldHeader = true;
  // With the row numbers on, column 1 is "Name".
  grid.setSortColumn(1, 2);
  grid.beginUpdate(false);
  alpha->fCells[0].setImageIndex(0);
  one->fCells[0].setImageIndex(1);
  two->fCells[0].setImageIndex(1);
  beta->fCells[0].setImageIndex(0);
  alpha->fCells[1].value = 1;
  two->fCells[1].value = 0.5f;
  one->fCells[2].value = -1;
  one->fCells[2].setImageIndex(1);
  beta->fMarked = true;
  Ui::Font bold = grid.fFont;
  bold.style = Ui::fsBold;
  alpha->setAttribute(0, &bold, 0xF0F8FF);
  CombiGridItem* sub = one->addChild("one & only");
  // This item gets only two cells although the grid has five fields, so the picture also covers
  // columns for which an item has no cell.
  sub->addField("");
  sub->fCells[1].setKind(CombiGridItem::kCheck);
  grid.endUpdate(7, nullptr, 0);
  grid.expandAll();
  // Column 3 is "Kind" after the shift and row 2 is "one", a list cell, so the picture shows a
  // drop button.
  grid.focusCell(3, 2);

  QWidget* w = grid.widget();
  w->resize(600, 170);
  w->show();
  QImage shot = w->grab().toImage();
  // Without a configured output directory the picture goes to the current one.
  const char* dir =
#ifdef TOLM_TEST_OUTPUT_DIR
      TOLM_TEST_OUTPUT_DIR;
#else
      ".";
#endif
  QString path = QString::fromUtf8(dir) + "/combigrid_sample.png";
  // The picture is not compared with anything; the test fails here only if it cannot be written.
  ASSERT_TRUE(shot.save(path));
  // The header plus Alpha, one, "one & only", two and Beta.
  EXPECT_EQ(grid.rowCount(), 6);
}

}  // namespace
