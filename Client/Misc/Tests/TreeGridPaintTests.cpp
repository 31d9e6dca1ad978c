// Tree grid drawing: exact calls on the recording canvas, pixel probes of an
// offscreen render, the print scaling arithmetic, and a sample picture
// written to treegrid_sample.png in the build tree.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>
#include <cmath>

#include "FakeTreeProvider.h"
#include "Ui/Application.h"
#include "Ui/Bitmap.h"
#include "Ui/ImageList.h"
#include "Ui/RecordingCanvas.h"

using Ui::RecordedOp;
using Kind = Ui::RecordedOp::Kind;
using namespace Ui::Colors;

namespace tree_grid_paint_tests {

constexpr Ui::Color kParentColour = 0xFAF2EB;  // light blue
constexpr Ui::Color kLeafColour = 0xFFFFFF;

class TreeGridPaint : public ::testing::Test {
protected:
  void SetUp() override {
    grid.setClientSize({500, 200});
    grid.setColumnCount(4);
    grid.setColumnCaption(1, "Dur");
    grid.fParentColor = kParentColour;
    grid.fLeafColor = kLeafColour;
    // Unlike the parent font's -11, so a recorded text shows which of the two fonts was used.
    grid.fLeafFont.height = -13;
    grid.setImages(&images);
  }
  // Clears earlier calls first, so the result holds one cell's drawing. Coordinates start at the
  // cell's own corner (0, 0), not at its place in the grid.
  std::vector<RecordedOp> paint(int col, int row, int w = 64, int h = 17) {
    canvas.clearOps();
    grid.paintCell(canvas, col, row, w, h);
    return canvas.ops();
  }
  // Returns a pointer into the passed vector, or null when there is no such call. The vector must
  // outlive it, and assigning a new paint result to it makes the pointer invalid.
  static const RecordedOp* first(const std::vector<RecordedOp>& ops, Kind kind) {
    for (const RecordedOp& op : ops)
      if (op.kind == kind) return &op;
    return nullptr;
  }
  // Returns copies in drawing order, so a test can index them: in the tree column fills[0] is the
  // cell background, fills[1] the strip.
  static std::vector<RecordedOp> all(const std::vector<RecordedOp>& ops, Kind kind) {
    std::vector<RecordedOp> out;
    for (const RecordedOp& op : ops)
      if (op.kind == kind) out.push_back(op);
    return out;
  }

  FakeTreeProvider provider;
  TreeGrid grid{nullptr, &provider};
  Ui::ImageList images{16, 16};
  Ui::RecordingCanvas canvas;
};

}  // namespace tree_grid_paint_tests
using namespace tree_grid_paint_tests;

TEST_F(TreeGridPaint, MarkedRowsAreNavyUnlessHighlightingIsOff) {
  grid.fMarks[0] = TreeGrid::kMarked;
  auto ops = paint(1, 1);
  ASSERT_NE(first(ops, Kind::FillRect), nullptr);
  EXPECT_EQ(first(ops, Kind::FillRect)->rect, (Ui::Rect{0, 0, 64, 17}));
  EXPECT_EQ(first(ops, Kind::FillRect)->color, clNavy);
  EXPECT_EQ(first(ops, Kind::Text)->color, clWindow);
  EXPECT_EQ(provider.lastParam, 0u);

  // The mark stays set; just its colour goes, and the row falls back to the parent or leaf colour.
  grid.fHighlightMarks = false;
  ops = paint(1, 1);
  EXPECT_EQ(first(ops, Kind::FillRect)->color, kParentColour);
  ops = paint(1, 3);  // a leaf
  EXPECT_EQ(first(ops, Kind::FillRect)->color, kLeafColour);
  EXPECT_EQ(first(ops, Kind::Text)->points[0], (Ui::Point{2, 2}));
}

TEST_F(TreeGridPaint, TheProviderColourAndFontWin) {
  provider.colours[10] = clYellow;
  grid.fShownColumns.at(1).fParam = 77;
  auto ops = paint(1, 1);
  EXPECT_EQ(first(ops, Kind::FillRect)->color, clYellow);
  EXPECT_EQ(first(ops, Kind::Text)->font.height, grid.fParentFont.height);
  EXPECT_EQ(provider.lastParam, 77u);
  EXPECT_TRUE(provider.lastCollapsed) << "drawing a row that is not expanded";
}

TEST_F(TreeGridPaint, TreeColumnWithIndicatorStripIndentAndImage) {
  grid.expand(1);  // row 2 is id 11, level 2, collapsed
  auto ops = paint(0, 2, 180, 17);
  const RecordedOp* image = first(ops, Kind::StretchImage);
  ASSERT_NE(image, nullptr);
  // indent = (2 - 1) * 12 + 26 = 38
  EXPECT_EQ(image->rect, (Ui::Rect{40, 1, 56, 17}));
  EXPECT_EQ(image->imageIndex, 0);
  EXPECT_EQ(image->bitmapSize, (Ui::Size{16, 16}));
  EXPECT_EQ(image->backgroundColor, kParentColour);

  auto fills = all(ops, Kind::FillRect);
  ASSERT_GE(fills.size(), 2u);
  EXPECT_EQ(fills[1].rect, (Ui::Rect{0, 0, 26, 17}));
  EXPECT_EQ(fills[1].color, clBtnFace);
  bool whiteFrame = false, greyFrame = false;
  // A raised frame: white on the left at x = 0, grey on the last pixel column of the strip, 26 - 1
  // = 25. Other lines may be drawn as well, so the loop searches instead of counting.
  for (const RecordedOp& line : all(ops, Kind::Line)) {
    whiteFrame |= line.color == clWhite && line.points[0].x == 0;
    greyFrame |= line.color == clGray && line.points[0].x == 25;
  }
  EXPECT_TRUE(whiteFrame && greyFrame) << canvas.describe();

  auto texts = all(ops, Kind::Text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "2");
  EXPECT_EQ(texts[0].points[0], (Ui::Point{2, 2}));
  EXPECT_EQ(texts[0].font.height, -13) << "row number in the leaf font's height";
  EXPECT_EQ(texts[1].text, "Design");
  // 38 for the indent, 18 for the image with its gap and 2 for the text margin: 58. The clip
  // rectangle starts at the same x.
  EXPECT_EQ(texts[1].points[0], (Ui::Point{58, 2}));
  EXPECT_EQ(texts[1].rect, (Ui::Rect{58, 2, 180, 17}));
  EXPECT_EQ(texts[1].font.height, grid.fParentFont.height);
}

TEST_F(TreeGridPaint, WithoutTheStripTextStartsAtIndentPlusImageArea) {
  grid.setRowIndicator(false, true, true);
  grid.expand(1);
  auto ops = paint(0, 2, 180, 17);
  // Without the strip level 2 has an indent of 12, and the 26 drops out of both the image and the
  // text position.
  EXPECT_EQ(first(ops, Kind::StretchImage)->rect.left, 12 + 2);
  auto texts = all(ops, Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].points[0].x, 12 + 18 + 2);
  EXPECT_EQ(all(ops, Kind::FillRect).size(), 1u);

  // Without a list the 18 pixels for the image go too, and row 1 is at level 1 with no indent, so
  // 2 remains.
  grid.setImages(nullptr);
  ops = paint(0, 1, 180, 17);
  EXPECT_EQ(first(ops, Kind::Text)->points[0].x, 2);
  EXPECT_EQ(first(ops, Kind::StretchImage), nullptr);
}

TEST_F(TreeGridPaint, StripWithoutFrameDrawsADividingLine) {
  grid.setRowIndicator(true, false, false);
  auto ops = paint(0, 1, 180, 17);
  auto fills = all(ops, Kind::FillRect);
  EXPECT_EQ(fills[1].color, kParentColour) << "strip in the row's background";
  auto lines = all(ops, Kind::Line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].points, (std::vector<Ui::Point>{{26, 17}, {26, -1}}));
  EXPECT_EQ(lines[0].color, clBtnFace);
}

TEST_F(TreeGridPaint, CheckImageCells) {
  grid.setColumnType(2, tgcCheckImage);
  grid.expand(1);  // row 2: id 11 -> "3"; row 6: id 30 -> ""
  auto ops = paint(2, 2, 40, 17);
  const RecordedOp* image = first(ops, Kind::StretchImage);
  ASSERT_NE(image, nullptr);
  // The cell text is the image number: "3" draws image 3. The picture takes the full row height of
  // 17, unlike the 16 x 16 image in the tree column.
  EXPECT_EQ(image->imageIndex, 3);
  EXPECT_EQ(image->rect, (Ui::Rect{0, 0, 16, 17}));
  EXPECT_EQ(image->bitmapSize, (Ui::Size{16, 17}));
  EXPECT_EQ(first(ops, Kind::Text), nullptr);

  ops = paint(2, 6, 40, 17);
  EXPECT_EQ(first(ops, Kind::StretchImage), nullptr) << "empty text: an empty text cell";
  ASSERT_NE(first(ops, Kind::Text), nullptr);
  EXPECT_EQ(first(ops, Kind::Text)->text, "");

  // showImages(false) hides the row icons alone; check cells still draw from the list given to
  // setImages. Removing the list itself leaves the number as text.
  grid.showImages(false);
  ops = paint(2, 2, 40, 17);
  ASSERT_NE(first(ops, Kind::StretchImage), nullptr) << "row icons hidden: the box stays a picture";
  EXPECT_EQ(first(ops, Kind::Text), nullptr);

  grid.setImages(nullptr);
  ops = paint(2, 2, 40, 17);
  EXPECT_EQ(first(ops, Kind::Text)->text, "3") << "without images the index is text";
}

TEST_F(TreeGridPaint, CornerMarkIsAGreyTriangleInTheBottomRight) {
  provider.cornerMarks[{10, 1}] = true;
  auto ops = paint(1, 1, 64, 17);
  const RecordedOp* mark = first(ops, Kind::Polygon);
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->points, (std::vector<Ui::Point>{{64, 17}, {58, 17}, {64, 11}}));
  EXPECT_EQ(mark->color, clGray);
  EXPECT_EQ(mark->fillColor, clGray);
  EXPECT_EQ(first(paint(1, 2), Kind::Polygon), nullptr);
}

TEST_F(TreeGridPaint, HeaderCaptionIsCentredWithASortArrow) {
  grid.fSortColumn = 1;
  auto ops = paint(1, 0, 64, 17);
  EXPECT_EQ(first(ops, Kind::FillRect)->color, clBtnFace);
  // The recording canvas measures 7 pixels a character: 21 for "Dur".
  const RecordedOp* caption = first(ops, Kind::Text);
  ASSERT_NE(caption, nullptr);
  // x = 64/2 - 21/2 = 22; y = 17/2 - 8 points + 1 = 1
  EXPECT_EQ(caption->points[0], (Ui::Point{22, 1}));
  EXPECT_EQ(caption->rect, (Ui::Rect{0, 0, 64, 17}));
  // R = 22 + 21 + 14 = 57, m = 8, ascending
  const RecordedOp* arrow = first(ops, Kind::Polygon);
  ASSERT_NE(arrow, nullptr);
  // The right end is R - 1 = 56, the left end m less, 48, and the tip halfway at 52. With half of
  // m as its height the arrow drops from 6 to 10: ascending points down.
  EXPECT_EQ(arrow->points, (std::vector<Ui::Point>{{56, 6}, {48, 6}, {52, 10}}));
  EXPECT_EQ(arrow->fillColor, 0xA4A4A4u);
  EXPECT_EQ(arrow->color, 0x646464u);
  // A copy, because all() returns a temporary vector that is gone after this line.
  const RecordedOp highlight = all(ops, Kind::Line).back();
  EXPECT_EQ(highlight.points, (std::vector<Ui::Point>{{56, 6}, {52, 10}}));
  EXPECT_EQ(highlight.color, clWhite);
  EXPECT_TRUE(all(ops, Kind::Pixel).empty());
}

TEST_F(TreeGridPaint, ACutCaptionPutsTheArrowAtTheEdgeWithThreeDots) {
  grid.setColumnCaption(1, "Very long caption");
  grid.fSortColumn = 1;
  grid.fSortAscending = false;
  auto ops = paint(1, 0, 64, 17);
  // 17 characters need 119 pixels, more than the cell's 64, so the centred start would be negative
  // and x is held at 1. R is then counted from the right edge: 64 - 1.
  EXPECT_EQ(first(ops, Kind::Text)->points[0].x, 1);
  // R = 63, m = 8, d = -1
  EXPECT_EQ(first(ops, Kind::Polygon)->points, (std::vector<Ui::Point>{{62, 10}, {54, 10}, {58, 6}}));
  // Descending turns the arrow over, so the white edge is now its base at y = 10 and not the right
  // slant.
  EXPECT_EQ(all(ops, Kind::Line).back().points, (std::vector<Ui::Point>{{62, 10}, {54, 10}}));
  auto dots = all(ops, Kind::Pixel);
  ASSERT_EQ(dots.size(), 3u);
  // The dots are two pixels apart and end at the arrow's left end, 54.
  EXPECT_EQ(dots[0].points[0], (Ui::Point{50, 12}));
  EXPECT_EQ(dots[1].points[0], (Ui::Point{52, 12}));
  EXPECT_EQ(dots[2].points[0], (Ui::Point{54, 12}));
  EXPECT_EQ(dots[0].color, 0x646464u);
}

TEST_F(TreeGridPaint, FirstHeaderCellLeavesTheStripOut) {
  grid.setColumnCaption(0, "Name");
  auto ops = paint(0, 0, 180, 17);
  // x = (180 - 26)/2 - 28/2 = 63, then + 26
  EXPECT_EQ(first(ops, Kind::Text)->points[0].x, 89);
  EXPECT_EQ(first(ops, Kind::Text)->rect, (Ui::Rect{26, 0, 180, 17}));
  bool divider = false;
  for (const RecordedOp& line : all(ops, Kind::Line))
    divider |= line.color == clBlack && line.points == std::vector<Ui::Point>{{26, 0}, {26, 17}};
  EXPECT_TRUE(divider);

  grid.setRowIndicator(false, true, true);
  ops = paint(0, 0, 180, 17);
  EXPECT_EQ(first(ops, Kind::Text)->points[0].x, 90 - 14) << "centred over the whole cell";
}

TEST_F(TreeGridPaint, AnInactiveGridDrawsOnlyItsHeader) {
  FakeTreeProvider empty(true);
  TreeGrid g(nullptr, &empty);
  g.setColumnCount(2);
  canvas.clearOps();
  g.paintCells(canvas);
  EXPECT_EQ(empty.fieldDataCalls, 0);
  // The header row is 17 high, so any text further down would belong to a data row.
  for (const RecordedOp& op : canvas.opsOf(Kind::Text)) EXPECT_LT(op.points[0].y, 17);
}

TEST_F(TreeGridPaint, RowHeightsFollowTheFonts) {
  grid.expand(1);
  provider.fontHeights[14] = -20;
  // The expected height is the font height plus 6: 11 gives 17, 20 gives 26 and 13 gives 19.
  grid.updateRowHeights();
  EXPECT_EQ(grid.rowHeight(2), 17);  // id 11: parent font -11
  EXPECT_EQ(grid.rowHeight(3), 26);  // id 14: the provider's font -20
  EXPECT_EQ(grid.rowHeight(4), 19);  // id 16, a leaf: leaf font -13
}

TEST_F(TreeGridPaint, ScaleByTwoGivesTwiceThePlusOne) {
  grid.setColumnWidth(1, 50);
  grid.setColumnWidth(2, 33);
  grid.setColumnWidth(3, 10);
  grid.setRowHeight(0, 30);
  // Sizes follow w * s + (s - 1): 64 gives 129, 10 gives 21, and the row height 17 gives 35. The
  // shown records change with the grid's own widths.
  grid.scale(2, 2);
  EXPECT_EQ(grid.colWidth(0), 129);
  EXPECT_EQ(grid.colWidth(1), 101);
  EXPECT_EQ(grid.colWidth(2), 67);
  EXPECT_EQ(grid.colWidth(3), 21);
  EXPECT_EQ(grid.fShownColumns.at(1).fWidth, 101);
  EXPECT_EQ(grid.defaultRowHeight(), 35);
  EXPECT_EQ(grid.rowHeight(0), 61);
  EXPECT_EQ(grid.rowHeight(2), 35);
  EXPECT_EQ(grid.fXScale, 2);
  EXPECT_EQ(grid.fYScale, 2);
  EXPECT_EQ(grid.fParentFont.size(), 16);
  EXPECT_EQ(grid.fHeaderFont.size(), 16);
}

TEST_F(TreeGridPaint, FractionalScaleCarriesTheRoundingError) {
  int widths[] = {64, 51, 33, 17};
  double exact = 0;
  for (int i = 0; i < 4; ++i) {
    grid.setColumnWidth(i, widths[i]);
    // The scaled widths before rounding are 96.5, 77, 50 and 26, together 249.5. Grid widths are
    // whole numbers, so a total of 249 or 250 passes.
    exact += widths[i] * 1.5 + 0.5;
  }
  grid.scale(1.5, 1.5);
  int total = 0;
  for (int i = 0; i < 4; ++i) total += grid.colWidth(i);
  EXPECT_LT(std::fabs(total - exact), 1.0);
  // 96.5 is cut to 96; the lost half is carried to the next column.
  EXPECT_EQ(grid.colWidth(0), 96);
  EXPECT_EQ(grid.colWidth(1), 77) << "76.5 + 0.5 carried from column 0 and 1";
  EXPECT_EQ(grid.defaultRowHeight(), 26);
  // The scale kept for drawing is a whole number, 1 here, while the widths follow 1.5.
  EXPECT_EQ(grid.fXScale, 1);
}

TEST_F(TreeGridPaint, ScaledCellsPaintAtTheScale) {
  grid.scale(2, 2);
  grid.expand(1);
  auto ops = paint(0, 2, 360, 34);
  // indent 38: image at (38*2+2, 2) to (2*(16+38+2), 16*2+2)
  EXPECT_EQ(first(ops, Kind::StretchImage)->rect, (Ui::Rect{78, 2, 112, 34}));
  EXPECT_EQ(all(ops, Kind::FillRect)[1].rect, (Ui::Rect{0, 0, 52, 34}));
  // The text margin is scaled for the text, (38 + 18 + 2) * 2 = 116, but not for the clip
  // rectangle, (38 + 18) * 2 + 2 = 114. At scale 1 both give 58.
  EXPECT_EQ(all(ops, Kind::Text)[1].points[0], (Ui::Point{116, 4}));
  EXPECT_EQ(all(ops, Kind::Text)[1].rect.left, 114);
}

TEST_F(TreeGridPaint, CopyLayoutTakesColumnsRowsAndFonts) {
  grid.expandAll();
  grid.setColumnWidth(1, 99);
  grid.fLeafFont.setSize(12);
  // Set so that the check for kNotMarked below means something: marks are not part of the layout.
  grid.fMarks[2] = TreeGrid::kMarked;
  FakeTreeProvider other;
  TreeGrid copy(nullptr, &other);
  copy.copyLayout(grid);
  EXPECT_EQ(copy.fLeafFont, grid.fLeafFont);
  EXPECT_EQ(copy.colWidth(1), 99);
  EXPECT_EQ(copy.rowCount(), grid.rowCount());
  EXPECT_EQ(shownIds(copy), shownIds(grid));
  EXPECT_EQ(copy.fMarks[2], TreeGrid::kNotMarked);
  EXPECT_EQ(copy.fAllColumns.size(), grid.fAllColumns.size());
  EXPECT_EQ(copy.fImages, &images);
}

// ---- offscreen render ----

namespace tree_grid_paint_tests {

// A drawing must leave pixel (0, 0) alone, because its colour becomes the transparent one.
QImage icon(const std::function<void(QPainter&)>& draw) {
  QImage img(16, 16, QImage::Format_RGB32);
  img.fill(qRgb(255, 0, 255));  // the transparent colour, top-left pixel
  QPainter p(&img);
  draw(p);
  return img;
}

// The order fixes the indices: 0 closed folder, 1 open folder, 2 task sheet, 3 ticked box, 4 empty
// box. Check cells name them in their text, "3" and "4", so a picture added in front would change
// what the cells show.
void fillSampleImages(Ui::ImageList& list) {
  auto folder = [](bool open) {
    return icon([open](QPainter& p) {
      p.setPen(QColor(150, 110, 20));
      p.setBrush(QColor(240, 200, 80));
      p.drawRect(1, 3, 6, 3);
      p.drawRect(1, 5, 13, 9);
      if (open) {
        p.setBrush(QColor(255, 225, 130));
        p.drawPolygon(QPolygon({QPoint(3, 8), QPoint(15, 8), QPoint(13, 14), QPoint(1, 14)}));
      }
    });
  };
  list.addMasked(folder(false));
  list.addMasked(folder(true));
  list.addMasked(icon([](QPainter& p) {  // a task sheet
    p.setPen(QColor(70, 90, 140));
    p.setBrush(Qt::white);
    p.drawRect(3, 1, 10, 14);
    p.drawLine(5, 5, 11, 5);
    p.drawLine(5, 8, 11, 8);
    p.drawLine(5, 11, 9, 11);
  }));
  list.addMasked(icon([](QPainter& p) {  // ticked box
    p.setPen(QColor(80, 80, 80));
    p.setBrush(Qt::white);
    p.drawRect(2, 3, 11, 11);
    p.setPen(QPen(QColor(20, 130, 40), 2));
    p.drawLine(4, 9, 7, 12);
    p.drawLine(7, 12, 12, 5);
  }));
  list.addMasked(icon([](QPainter& p) {  // empty box
    p.setPen(QColor(80, 80, 80));
    p.setBrush(Qt::white);
    p.drawRect(2, 3, 11, 11);
  }));
}

class TreeGridRender : public ::testing::Test {
protected:
  void SetUp() override {
    // Must come first: Qt needs an application object before the widgets and pixmaps below are
    // made.
    Ui::ensureApplication();
    fillSampleImages(images);
    provider.textOf = [](std::uint32_t id, int column) -> std::string {
      static const char* starts[] = {"03/02/2025", "10/02/2025", "17/02/2025", "24/02/2025"};
      static const char* people[] = {"Anna Berg", "Tom Keller", "Mia Lange", "Ben Roth"};
      // The remainder stays within the four entries; id 10 gives 2 and so "17/02/2025".
      if (column == 3) return starts[id % 4];
      if (column == 4) return people[id % 4];
      return {};
    };
    grid = std::make_unique<TreeGrid>(nullptr, &provider);
    grid->setColumnCount(5);
    const char* captions[] = {"Task Name", "Duration", "Done", "Start Date", "Resource"};
    int widths[] = {210, 84, 44, 84, 96};
    for (int i = 0; i < 5; ++i) {
      grid->setColumnCaption(i, captions[i]);
      grid->setColumnWidth(i, widths[i]);
    }
    grid->setColumnType(1, tgcInteger);
    grid->setColumnType(2, tgcCheckImage);
    grid->setImages(&images);
    grid->fParentColor = kParentColour;
    grid->fParentFont.style = Ui::fsBold;
    grid->fSortColumn = 1;
    provider.cornerMarks[{15, 4}] = true;
    grid->expandAll();
    // Must follow expandAll: slot 4 is id 14 when the tree is open, while before that there were
    // just three rows.
    grid->fMarks[4] = TreeGrid::kMarked;  // "Build"
    grid->setRowHeight(0, 22);
  }

  Ui::Bitmap render() {
    Ui::Size s = grid->clientSize();
    Ui::Bitmap picture(s.width, s.height);
    grid->paintCells(*picture.canvas());
    return picture;
  }

  FakeTreeProvider provider;
  Ui::ImageList images{16, 16};
  std::unique_ptr<TreeGrid> grid;
};

}  // namespace tree_grid_paint_tests

TEST_F(TreeGridRender, PixelProbesOfAnOffscreenRender) {
  grid->setClientSize({540, 230});
  Ui::Bitmap picture = render();
  // Row 5 is the one marked in SetUp. The probe points lie close to the cell edges, where
  // background rather than text is expected.
  Ui::Rect marked = grid->cellRect(1, 5);
  EXPECT_EQ(picture.pixel(marked.right - 4, marked.top + 3), Ui::resolveColor(clNavy));
  Ui::Rect parent = grid->cellRect(3, 1);
  EXPECT_EQ(picture.pixel(parent.right - 3, parent.top + 3), kParentColour);
  Ui::Rect leaf = grid->cellRect(3, 3);
  EXPECT_EQ(picture.pixel(leaf.right - 3, leaf.top + 3), kLeafColour);
  Ui::Rect first = grid->cellRect(0, 2);
  EXPECT_EQ(picture.pixel(first.left + 20, first.top + 3), Ui::resolveColor(clBtnFace)) << "indicator strip";
  EXPECT_EQ(picture.pixel(first.left, first.top + 3), clWhite) << "raised frame";
  Ui::Rect corner = grid->cellRect(4, 6);  // id 15
  EXPECT_EQ(picture.pixel(corner.right - 1, corner.bottom - 2), clGray);
  Ui::Rect header = grid->cellRect(2, 0);
  EXPECT_EQ(picture.pixel(header.left + 5, header.top + 5), Ui::resolveColor(clBtnFace));

  const char* dir =
#ifdef TOLM_TEST_OUTPUT_DIR
      TOLM_TEST_OUTPUT_DIR;
#else
      ".";
#endif
  QString path = QString::fromUtf8(dir) + "/treegrid_sample.png";
  // The picture is for looking at; the test checks just that it could be saved.
  EXPECT_TRUE(picture.image().save(path, "PNG")) << path.toStdString();
}

TEST_F(TreeGridRender, TheWindowPaintsTheSameThroughItsPaintEvent) {
  QWidget* w = grid->widget();
  w->resize(520, 250);
  w->show();
  // The shot covers the whole widget, while cellRect counts from the viewport, so the viewport's
  // offset has to be added to the probe point.
  QImage shot = w->grab().toImage();
  QWidget* viewport = w->findChild<QWidget*>("qt_scrollarea_viewport");
  ASSERT_NE(viewport, nullptr);
  QPoint offset = viewport->mapTo(w, QPoint(0, 0));
  Ui::Rect marked = grid->cellRect(1, 5);
  QRgb probe = shot.pixel(offset.x() + marked.right - 4, offset.y() + marked.top + 3);
  EXPECT_EQ(probe & 0xFFFFFF, 0x000080u);
}

TEST_F(TreeGridRender, AnOpenUpdateShowsThePictureTakenAtItsStart) {
  QWidget* w = grid->widget();
  w->resize(520, 250);
  w->show();
  // Taken before beginUpdate, as the reference for the pictures drawn while the update is open.
  Ui::Bitmap before = render();
  grid->beginUpdate(true);
  // The provider changes without a dataChanged call, so the grid's old rows and the tree no longer
  // agree until endUpdate.
  provider.remove(10);
  int calls = provider.fieldDataCalls;
  for (int i = 0; i < 3; ++i) {
    Ui::Bitmap during = render();
    EXPECT_EQ(during.image(), before.image());
  }
  Ui::RecordingCanvas rec;
  grid->paintCells(rec);
  // No text or image call may appear: the grid shows its stored bitmap rather than drawing cells.
  for (const RecordedOp& op : rec.ops())
    EXPECT_TRUE(op.kind == Kind::Bitmap || op.kind == Kind::FillRect || op.kind == Kind::Clip)
        << op.describe();
  EXPECT_EQ(provider.fieldDataCalls, calls) << "nothing is asked while the update is open";
  grid->endUpdate(0);
  // The rebuild drops 10 with its descendants and keeps 20 open.
  EXPECT_EQ(shownIds(*grid), (std::vector<std::uint32_t>{20, 21, 30}));
}
