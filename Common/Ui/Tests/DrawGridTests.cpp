/*
 * Exercises the geometry, scrolling, selection, painting and mouse handling of DrawGrid. ProbeGrid
 * overrides the grid's hooks to count or record their calls, and the tests compare those records
 * and the grid's own answers with worked-out positions. The geometry tests share a fixture of
 * fixed sizes and show no window, while the DrawGridWindow tests start the application and show
 * the widget first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "Ui/Application.h"
#include "Ui/Bitmap.h"
#include "Ui/Canvas.h"
#include "Ui/DrawGrid.h"
#include "Ui/QtCanvas.h"
#include "Ui/RecordingCanvas.h"

using namespace Ui;

namespace draw_grid_tests {

class ProbeGrid : public DrawGrid {
public:
  using DrawGrid::DrawGrid;
  int vetoRow = -1;
  int clicks = 0;
  int topLeftChanges = 0;
  int widthChanges = 0;
  std::vector<std::pair<int, int>> moves;

protected:
  // The veto is checked before the base class is asked. The default of -1 matches no row, so then
  // the base class alone decides.
  bool selectCell(int col, int row) override { return row != vetoRow && DrawGrid::selectCell(col, row); }
  void click() override { ++clicks; }
  void topLeftChanged() override { ++topLeftChanges; }
  void colWidthsChanged() override { ++widthChanges; }
  void columnMoved(int from, int to) override { moves.emplace_back(from, to); }
};

// 4 columns of 50, 10 rows of 20, one fixed row and column, 1-pixel lines.
class DrawGridGeometry : public ::testing::Test {
protected:
  void SetUp() override {
    grid.setColCount(4);
    grid.setRowCount(10);
    grid.setDefaultColWidth(50);
    grid.setDefaultRowHeight(20);
    // With their lines the four columns take 4 * 51 = 204 pixels, so the last is cut off at 200.
    // Below the fixed row's 21 pixels there is room for three whole rows and part of a fourth.
    grid.setClientSize({200, 100});
  }
  ProbeGrid grid;
};

}  // namespace draw_grid_tests
using namespace draw_grid_tests;

TEST_F(DrawGridGeometry, CellRectsStepByWidthPlusGridLine) {
  EXPECT_EQ(grid.cellRect(0, 0), (Rect{0, 0, 50, 20}));
  // Left is 2 * (50 + 1) = 102 and top is 1 * (20 + 1) = 21. Right and bottom leave out the grid
  // line, hence 152 and 41.
  EXPECT_EQ(grid.cellRect(2, 1), (Rect{102, 21, 152, 41}));
  grid.setTopRow(3);
  // Row 3 now comes directly below the fixed row and takes the place row 1 had.
  EXPECT_EQ(grid.cellRect(2, 3), (Rect{102, 21, 152, 41}));
  EXPECT_TRUE(grid.cellRect(2, 1).isEmpty()) << "scrolled away";
  EXPECT_EQ(grid.cellRect(2, 0), (Rect{102, 0, 152, 20})) << "fixed row stays";
  // With row 3 on top, row 9 would start at 21 + 6 * 21 = 147, past the client height of 100.
  EXPECT_TRUE(grid.cellRect(1, 9).isEmpty()) << "below the client area";
}

TEST_F(DrawGridGeometry, MouseToCellAndVisibleCounts) {
  int c, r;
  // Column 0 covers x 0 to 49 and its line is at 50, so 51 is the first pixel of column 1.
  ASSERT_TRUE(grid.mouseToCell(51, 22, c, r));
  EXPECT_EQ(c, 1);
  EXPECT_EQ(r, 1);
  grid.setTopRow(5);
  // y = 42 is where the second scrolling row starts, so with row 5 on top it belongs to row 6.
  // Scrolling does not matter to x = 0, which is in the fixed column.
  ASSERT_TRUE(grid.mouseToCell(0, 42, c, r));
  EXPECT_EQ(r, 6);
  EXPECT_FALSE(grid.mouseToCell(500, 5, c, r));
  EXPECT_EQ(c, -1);
  EXPECT_EQ(grid.visibleRowCount(), 3);  // (100 - 21) / 21
  // (200 - 51) / 51 rounds down to 2, so the cut-off column is not counted.
  EXPECT_EQ(grid.visibleColCount(), 2);
}

TEST_F(DrawGridGeometry, CurrentCellMovesOnlyWhenSelectCellAllows) {
  grid.vetoRow = 4;
  grid.setRow(3);
  EXPECT_EQ(grid.row(), 3);
  EXPECT_EQ(grid.clicks, 1);
  // A refused move must leave both the row and the click count as they were.
  grid.setRow(4);
  EXPECT_EQ(grid.row(), 3);
  EXPECT_EQ(grid.clicks, 1);
  grid.setRow(8);
  EXPECT_EQ(grid.row(), 8);
  // With three visible rows the top row has to be at least 6 for row 8 to show.
  EXPECT_GE(grid.topRow() + grid.visibleRowCount() - 1, 8) << "scrolled into view";
  EXPECT_GT(grid.topLeftChanges, 0);
}

TEST_F(DrawGridGeometry, TopRowIsClampedAndRowCountShrinkKeepsPositionsValid) {
  grid.setTopRow(50);
  // The top row stays between the first row that is not fixed, 1, and the last row, 9.
  EXPECT_EQ(grid.topRow(), 9);
  grid.setTopRow(-3);
  EXPECT_EQ(grid.topRow(), 1);
  grid.setRow(9);
  grid.setRowCount(4);
  // Row 9 no longer exists among four rows, so the current row falls back to the last one, index
  // 3.
  EXPECT_EQ(grid.row(), 3);
  EXPECT_LE(grid.topRow(), 3);
}

TEST_F(DrawGridGeometry, WidthChangesAreReportedOnlyWhenTheyChange) {
  int before = grid.widthChanges;
  grid.setColWidth(1, 50);
  EXPECT_EQ(grid.widthChanges, before);
  grid.setColWidth(1, 70);
  EXPECT_EQ(grid.widthChanges, before + 1);
  // Column 0 takes 50 + 1 pixels and the widened column 1 takes 70 + 1.
  EXPECT_EQ(grid.cellRect(2, 0).left, 51 + 71);
}

TEST_F(DrawGridGeometry, DefaultDrawingHighlightsTheCurrentCellAndFillsTheRest) {
  // Wider than the columns' 204 pixels, so that an empty strip from 204 to 300 remains to be
  // filled.
  grid.setClientSize({300, 100});
  grid.setRow(2);
  grid.setCol(1);
  RecordingCanvas canvas;
  grid.paintCells(canvas);
  bool highlighted = false;
  for (const RecordedOp& op : canvas.opsOf(RecordedOp::Kind::FillRect))
    if (op.rect == grid.cellRect(1, 2) && op.color == Colors::clHighlight) highlighted = true;
  EXPECT_TRUE(highlighted);
  bool rightFilled = false;
  for (const RecordedOp& op : canvas.opsOf(RecordedOp::Kind::FillRect))
    if (op.rect.left == 204 && op.rect.right == 300) rightFilled = true;
  EXPECT_TRUE(rightFilled) << "the area after the last column is filled";
}

TEST(DrawGridWindow, PaintsCellsOffscreenWithGridLines) {
  ensureApplication();
  ProbeGrid grid;
  grid.setColCount(3);
  grid.setRowCount(3);
  grid.setDefaultColWidth(30);
  grid.setDefaultRowHeight(10);
  grid.setGridLineColor(Colors::clBlue);
  grid.setClientSize({120, 60});
  grid.OnDrawCell = [](Canvas& c, int, int row, const Rect& r, GridDrawState) {
    c.setBrush({row == 0 ? Colors::clSilver : Colors::clYellow});
    c.fillRect(r);
  };
  // Leaves the cells to OnDrawCell alone, so the colours below are the handler's.
  grid.setDefaultDrawing(false);
  grid.setFixedCols(0);
  QWidget* w = grid.widget();
  w->show();
  grid.setClientSize({120, 60});
  Size s = grid.clientSize();
  EXPECT_EQ(s.width, 120);
  Bitmap picture(s.width, s.height);
  grid.paintCells(*picture.canvas());
  EXPECT_EQ(picture.pixel(35, 15), Colors::clYellow);
  // Column 0 covers x 0 to 29, its line is at 30 and column 1 starts at 31. Likewise row 1 covers
  // y 11 to 20 and its line is at 21.
  EXPECT_EQ(picture.pixel(30, 15), Colors::clBlue) << "vertical line after the cell";
  EXPECT_EQ(picture.pixel(35, 21), Colors::clBlue) << "horizontal line after the row";
  // Three columns with lines end at 3 * 31 = 93, so x = 110 lies outside every cell.
  EXPECT_EQ(picture.pixel(110, 15), resolveColor(Colors::clWindow)) << "beyond the last column";
}

TEST(DrawGridWindow, ColumnSizingAndMovingWithTheMouse) {
  ensureApplication();
  ProbeGrid grid;
  grid.setOptions(grid.options() | goColSizing | goColMoving);
  grid.setColCount(4);
  grid.setFixedCols(0);
  grid.setDefaultColWidth(50);
  grid.setDefaultRowHeight(20);
  QWidget* w = grid.widget();
  w->resize(300, 150);
  w->show();
  // Mouse events of a scroll area arrive at its viewport, which Qt gives this object name.
  QWidget* viewport = w->findChild<QWidget*>("qt_scrollarea_viewport");
  ASSERT_NE(viewport, nullptr);
  auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
    QMouseEvent e(type, p, viewport->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
  };
  // Drag the border after column 0 (x = 50) 20 pixels right.
  send(QEvent::MouseButtonPress, {50, 5}, Qt::LeftButton);
  send(QEvent::MouseMove, {70, 5}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {70, 5}, Qt::NoButton);
  EXPECT_EQ(grid.colWidth(0), 70);
  // Drag the header of column 1 onto column 3.
  send(QEvent::MouseButtonPress, {95, 5}, Qt::LeftButton);
  // Column 0 is 70 wide by now, so column 1 covers 71 to 120 and the press at 95 is well away from
  // a border, where it would start sizing. Column 3 covers 173 to 222, so the drop at 200 is on
  // it.
  send(QEvent::MouseMove, {200, 5}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {200, 5}, Qt::NoButton);
  ASSERT_EQ(grid.moves.size(), 1u);
  EXPECT_EQ(grid.moves[0], std::make_pair(1, 3));
}
