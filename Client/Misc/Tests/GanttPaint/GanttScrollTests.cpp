// What the chart shows as it scrolls: the row arithmetic, the vertical scroll
// codes and the names grid, and a horizontal scroll that shifts the picture
// and paints the strip it uncovered, which must equal a full paint.
#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "../FakeGanttProvider.h"
#include "CalendarGraph.h"
#include "GanttGeometry.h"
#include "Platform/_localefacts.h"
#include "Ui/Application.h"
#include "Ui/DrawGrid.h"
#include "Ui/RecordingCanvas.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace gantt_scroll_tests {

namespace {

using Vexil::DateTime::GDateTime;
GDateTime gNow(2024, 3, 13, 10, 0, 0, 0);
GDateTime fixedNow() { return gNow; }
GDateTime day(int d, int h = 0) { return GDateTime(2024, 3, d, h, 0, 0, 0); }

class GanttScroll : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Ui::ensureApplication(); }
  void SetUp() override {
    Vexil::DateTime::setNowSource(&fixedNow);
    Vexil::Platforms::setFirstDayOfWeekOverride(0);
    for (int i = 0; i < 30; ++i) {
      auto& l = p.add(day(1 + i % 20, 8), day(3 + i % 20, 16), "Line " + std::to_string(i));
      l.label = l.name;
      l.state = i % 8;
      if (i > 0) l.preds.push_back({i - 1, i % 4, 0xFF0000});
    }
    p.lines[4].task = false;
    p.lines[7].height = 30;
  }
  void TearDown() override {
    Vexil::DateTime::setNowSource(nullptr);
    Vexil::Platforms::setFirstDayOfWeekOverride(-1);
  }
  FakeGanttProvider p;
};

TEST_F(GanttScroll, RowArithmetic) {
  GanttChartState s;
  s.fProvider = &p;
  s.fClient = {500, 30 + 200};
  p.rowHeights(s.fRowHeights, s.fRowTops);
  GanttGeometry g(s);
  EXPECT_EQ(g.totalHeight(), 29 * 19 + 31);
  EXPECT_EQ(g.lineAtY(-1), -1);  // top line 0 - 1
  EXPECT_EQ(g.lineAtY(0), 0);
  EXPECT_EQ(g.lineAtY(18), 0);  // a row owns the grid line below it
  EXPECT_EQ(g.lineAtY(19), 1);
  EXPECT_EQ(g.lineAtY(7 * 19 + 29), 7);
  EXPECT_EQ(g.lineAtY(100000), -1);
  EXPECT_EQ(g.lastVisibleLine(), 9);  // tops 0, 19, ... 133 (line 7, 30 high), 164, 183; 202 is past 200
  s.fTopLine = 10;
  EXPECT_EQ(g.lineAtY(-3), 9);
  EXPECT_EQ(g.lineAtY(0), 10);
  EXPECT_EQ(g.pageUpLine(10), 2);  // lines 2 to 10 take 198 of 200 pixels
  EXPECT_EQ(g.pageUpLine(40), 0);
}

TEST_F(GanttScroll, VerticalScrollCodesAndTheNamesGrid) {
  CalendarGraph chart(nullptr, &p);
  Ui::DrawGrid names;
  names.setClientSize({120, 230});
  names.setColCount(1);
  chart.setGrid(&names);
  EXPECT_EQ(names.rowCount(), 31);
  EXPECT_EQ(names.rowHeight(0), 30);
  EXPECT_EQ(names.defaultRowHeight(), 17);
  chart.setClientSize({500, 230});
  chart.repaint();
  EXPECT_GT(chart.verticalRange(), 0);
  std::vector<int> tops;
  chart.OnTopLineChanged = [&](int top, int) { tops.push_back(top); };
  chart.onVScroll(1, 0);
  EXPECT_EQ(chart.topLine(), 1);
  EXPECT_EQ(names.topRow(), 2);
  chart.onVScroll(3, 0);  // page down: the last line shown becomes the top
  EXPECT_EQ(chart.topLine(), 10);
  chart.onVScroll(0, 0);
  EXPECT_EQ(chart.topLine(), 9);
  chart.onVScroll(5, 1000);  // clamped to the range
  EXPECT_EQ(chart.topLine(), chart.verticalRange());
  chart.onVScroll(6, 3);  // unknown code
  EXPECT_EQ(tops, (std::vector<int>{1, 10, 9, chart.verticalRange()}));
  // setTopLine: no event; the current line changes nothing, not even the grid.
  EXPECT_EQ(chart.setTopLine(3), 3);
  EXPECT_EQ(names.topRow(), 4);
  names.setTopRow(9);
  EXPECT_EQ(chart.setTopLine(3), 3);
  EXPECT_EQ(names.topRow(), 9);
  EXPECT_EQ(chart.setTopLine(-1), 3);
  EXPECT_EQ(chart.setTopLine(30), 3);
  EXPECT_EQ(tops.size(), 4u);
  // The names grid: "Task" over the rows, two spaces before each name.
  Ui::RecordingCanvas c;
  names.paintCells(c);
  std::vector<std::string> texts;
  for (const auto& op : c.opsOf(Ui::RecordedOp::Kind::Text)) texts.push_back(op.text);
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], "Task");
  EXPECT_EQ(texts[1], "  Line 8");
  bool blank = false;
  for (const auto& t : texts) blank |= t == "  ";
  chart.setTopLine(0);
  names.setTopRow(1);
  Ui::RecordingCanvas c2;
  names.paintCells(c2);
  for (const auto& op : c2.opsOf(Ui::RecordedOp::Kind::Text)) blank |= op.text == "  ";
  EXPECT_TRUE(blank) << "line 4 is no task line";
}

TEST_F(GanttScroll, HorizontalScrollShiftsThePictureAsAFullPaintWould) {
  CalendarGraph chart(nullptr, &p);
  chart.setBarStateCount(8);
  chart.fShowLabels = true;
  chart.setClientSize({640, 260});
  chart.repaint();
  chart.timeScale().fKeepOrigin = true;
  chart.timeScale().fOrigin = day(5);
  chart.repaint();
  for (int code : {0, 0, 1, 1, 1}) {
    chart.onHScroll(code, 0);
    QImage shifted = chart.buffer().image().copy();
    chart.repaint();
    EXPECT_EQ(shifted, chart.buffer().image()) << "code " << code;
  }
  // Paging and the thumb repaint.
  GDateTime origin = chart.timeScale().fOrigin;
  chart.onHScroll(3, 0);
  EXPECT_GT(chart.timeScale().fOrigin, origin);
  chart.onHScroll(2, 0);
  EXPECT_EQ(chart.timeScale().fOrigin, origin);
}

}  // namespace

}  // namespace gantt_scroll_tests
