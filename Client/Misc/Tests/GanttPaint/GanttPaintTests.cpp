// Painting the Gantt chart: bar rows by pixel probes, shapes, link routes and
// shading through the recording canvas, the colour table, freezing, the print
// scale, and a sample picture of the whole chart.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "../FakeGanttProvider.h"
#include "CalendarGraph.h"
#include "GanttGeometry.h"
#include "GanttPainter.h"
#include "Platform/_localefacts.h"
#include "Ui/Application.h"
#include "Ui/Bitmap.h"
#include "Ui/Canvas.h"
#include "Ui/DateFormat.h"
#include "Ui/RecordingCanvas.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace gantt_paint_tests {

namespace {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using Kind = Ui::RecordedOp::Kind;
using namespace Ui::Colors;

GDateTime gNow(2024, 3, 13, 10, 0, 0, 0);
GDateTime fixedNow() { return gNow; }
GDateTime day(int d, int h = 0) { return GDateTime(2024, 3, d, h, 0, 0, 0); }

class GanttPaint : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Ui::ensureApplication(); }
  void SetUp() override {
    Vexil::DateTime::setNowSource(&fixedNow);
    Vexil::Platforms::setFirstDayOfWeekOverride(0);
    TimeScale::readEpochOffset();
    s.fProvider = &p;
    s.fClient = {800, 300};
    auto table = CalendarGraph::stateColorTable();
    s.fStateColors.assign(table.begin(), table.end());
  }
  void TearDown() override {
    Vexil::DateTime::setNowSource(nullptr);
    Vexil::Platforms::setFirstDayOfWeekOverride(-1);
    TimeScale::readEpochOffset();
  }
  // Zoom 4 (52 pixels a day with the recording metrics), origin Monday 4 March.
  void layout() {
    Ui::RecordingCanvas measure;
    s.fScale.fWidth = s.fClient.width;
    s.fScale.setZoom(4, false, &p, measure);
    s.fScale.fKeepOrigin = true;
    s.fScale.fOrigin = day(4);
    p.rowHeights(s.fRowHeights, s.fRowTops);
  }
  Ui::RecordingCanvas record() {
    layout();
    Ui::RecordingCanvas c;
    GanttPainter(s).paint(c, {0, 0, s.fClient.width, s.fClient.height});
    return c;
  }
  Ui::Bitmap picture() {
    layout();
    Ui::Bitmap b(s.fClient.width, s.fClient.height);
    auto c = b.canvas();
    c->setFont(s.fFont);
    GanttPainter(s).paint(*c, {0, 0, s.fClient.width, s.fClient.height});
    return b;
  }
  std::vector<Ui::RecordedOp> polygonsOf(const Ui::RecordingCanvas& c, Ui::Color fill) {
    std::vector<Ui::RecordedOp> r;
    for (const auto& op : c.opsOf(Kind::Polygon))
      if (op.fillColor == fill) r.push_back(op);
    return r;
  }
  // The line segments in one pen colour, joined into a polyline.
  std::vector<Ui::Point> polylineOf(const Ui::RecordingCanvas& c, Ui::Color pen) {
    std::vector<Ui::Point> pts;
    for (const auto& op : c.opsOf(Kind::Line)) {
      if (op.color != pen) continue;
      if (pts.empty()) pts.push_back(op.points[0]);
      pts.push_back(op.points[1]);
    }
    return pts;
  }

  FakeGanttProvider p;
  GanttChartState s;
};

TEST_F(GanttPaint, BarRowsByPixel) {
  p.add(day(5), day(8)).state = 3;  // plain
  auto& active = p.add(day(5), day(8));
  active.state = 3;
  active.progress = 1;
  active.actualStart = day(5);
  active.actualEnd = day(6);
  active.estimate = day(7);
  Ui::Bitmap b = picture();
  GanttGeometry g(s);
  Ui::Color green = Ui::resolveColor(s.fStateColors[3]);
  Ui::Color window = Ui::resolveColor(clWindow);
  int x = g.x(day(5)) + 2;
  int y = g.bandTop(0);
  EXPECT_EQ(b.pixel(x, y + 3), window);
  for (int row = y + 4; row <= y + 14; ++row) EXPECT_EQ(b.pixel(x, row), green) << row - y;
  EXPECT_EQ(b.pixel(x, y + 15), window);
  y = g.bandTop(1);
  EXPECT_EQ(b.pixel(x, y + 6), window);
  for (int row = y + 7; row <= y + 11; ++row) EXPECT_EQ(b.pixel(x, row), green) << row - y;
  EXPECT_EQ(b.pixel(x, y + 12), window);
  // The outline of the planned span, and the hatch between actual end and estimate.
  EXPECT_EQ(b.pixel(x, y + 4), green);
  EXPECT_EQ(b.pixel(x, y + 14), green);
  int hatchGreen = 0, hatchWhite = 0;
  for (int hx = g.x(day(6)) + 2; hx < g.x(day(7)) - 2; ++hx) {
    Ui::Color c = b.pixel(hx, y + 9);
    hatchGreen += c == green;
    hatchWhite += c == Ui::resolveColor(clWhite);
  }
  EXPECT_GT(hatchGreen, 3);
  EXPECT_GT(hatchWhite, 3);
}

TEST_F(GanttPaint, HatchOnlyWhenTheEstimateIsLater) {
  for (int estimate : {7, 5}) {
    p.lines.clear();
    auto& l = p.add(day(5), day(8));
    l.progress = 2;
    l.actualStart = day(5);
    l.actualEnd = day(6);
    l.estimate = day(estimate);
    Ui::RecordingCanvas c = record();
    int hatches = 0;
    for (const auto& op : c.opsOf(Kind::Rectangle)) hatches += op.brushStyle == Ui::BrushStyle::BDiagonal;
    EXPECT_EQ(hatches, estimate == 7 ? 1 : 0) << estimate;
  }
}

TEST_F(GanttPaint, DiamondsAndSummaryShape) {
  auto& m = p.add(day(5), day(7));
  m.milestone = 1;
  auto& sum = p.add(day(5), day(8));
  sum.summary = 1;
  auto& other = p.add(day(5), day(8));
  other.summary = 2;  // no body
  Ui::RecordingCanvas c = record();
  GanttGeometry g(s);
  int xs = g.x(day(5)), xe = g.x(day(7)), y = g.bandTop(0);
  auto diamonds = polygonsOf(c, clWhite);
  ASSERT_EQ(diamonds.size(), 2u);
  EXPECT_EQ(diamonds[0].points, (std::vector<Ui::Point>{{xs - 6, y + 9}, {xs, y + 3}, {xs + 6, y + 9}, {xs, y + 15}}));
  EXPECT_EQ(diamonds[1].points, (std::vector<Ui::Point>{{xe - 6, y + 9}, {xe, y + 3}, {xe + 6, y + 9}, {xe, y + 15}}));
  // The summary takes state colour 7 and its six points.
  auto summaries = polygonsOf(c, s.fStateColors[7]);
  ASSERT_EQ(summaries.size(), 1u);
  y = g.bandTop(1);
  int se = g.x(day(8));
  EXPECT_EQ(summaries[0].points, (std::vector<Ui::Point>{{xs, y + 3}, {se, y + 3}, {se, y + 15}, {se - 6, y + 10},
                                                         {xs + 6, y + 10}, {xs, y + 15}}));
  // Nothing drawn for the third line's body.
  int bodies = 0;
  for (const auto& op : c.opsOf(Kind::FillRect)) bodies += op.rect.top >= g.rowTop(2) && op.rect.bottom <= g.rowTop(2) + 18;
  EXPECT_EQ(bodies, 0);
}

TEST_F(GanttPaint, LinkRoutesForEveryType) {
  EXPECT_EQ(GanttGeometry::linkStub(18), 9);
  EXPECT_EQ(GanttGeometry::arrowSize(18), 4);
  // Predecessor on line 0; successors on lines 1 to 4, one link type each,
  // each in its own colour.
  p.add(day(5), day(7));
  const Ui::Color colours[4] = {0x0000C0, 0x00C000, 0xC00000, 0xC000C0};
  for (int t = 0; t < 4; ++t) {
    auto& l = p.add(day(8), day(11));
    l.preds.push_back({0, t, colours[t]});
  }
  Ui::RecordingCanvas c = record();
  GanttGeometry g(s);
  int xsj = g.x(day(5)), xej = g.x(day(7)), xsi = g.x(day(8)), xei = g.x(day(11));
  int yj = g.rowTop(0) + 9;
  for (int t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    int yi = g.rowTop(t + 1) + 9;
    int yd = yi - 9 + 1;  // above: the predecessor lies higher
    std::vector<Ui::Point> expected;
    Ui::Point tip;
    int d = -1;
    switch (t) {
      case 0:
        expected = {{xsi - 1, yi}, {std::min(xsi - 1, xsj) - 9, yi}, {std::min(xsi - 1, xsj) - 9, yj}, {xsj, yj}};
        tip = {xsi - 1, yi};
        break;
      case 1:  // start-to-finish back to a start that lies left: the detour
        expected = {{xei, yi}, {xei + 9, yi}, {xei + 9, yd}, {xsj - 9, yd}, {xsj - 9, yj}, {xsj, yj}};
        tip = {xei, yi};
        d = 1;
        break;
      case 2:  // finish-to-start with room between the bars: straight down
        expected = {{xsi - 1, yi}, {xsi - 10, yi}, {xsi - 10, yj}, {xej, yj}};
        tip = {xsi - 1, yi};
        break;
      default:
        expected = {{xei, yi}, {std::max(xei, xej) + 9, yi}, {std::max(xei, xej) + 9, yj}, {xej, yj}};
        tip = {xei, yi};
        d = 1;
        break;
    }
    EXPECT_EQ(polylineOf(c, colours[t]), expected);
    auto arrows = polygonsOf(c, colours[t]);
    ASSERT_EQ(arrows.size(), 1u);
    EXPECT_EQ(arrows[0].points, (std::vector<Ui::Point>{tip, {tip.x + 4 * d, tip.y - 4}, {tip.x + 4 * d, tip.y + 4}}));
  }
  // Finish-to-start into a bar that starts before the predecessor ends: the detour.
  p.lines[3].start = day(6);
  c = record();
  int xs3 = g.x(day(6)), y3 = g.rowTop(3) + 9;
  EXPECT_EQ(polylineOf(c, colours[2]), (std::vector<Ui::Point>{{xs3 - 1, y3}, {xs3 - 10, y3}, {xs3 - 10, y3 - 8},
                                                               {xej + 9, y3 - 8}, {xej + 9, yj}, {xej, yj}}));
}

TEST_F(GanttPaint, LinksSkippedOrDrawnByWhereTheirEndsAre) {
  for (int i = 0; i < 12; ++i) p.add(day(5), day(6));
  p.lines[1].preds.push_back({0, 2, 0x0000C1});   // both ends above the top line
  p.lines[8].preds.push_back({0, 2, 0x0000C2});   // predecessor far above
  p.lines[9].preds.push_back({-1, 2, 0x0000C3});  // predecessor not shown
  p.lines[10].preds.push_back({9, 2, 0x0000C4});  // both visible
  s.fTopLine = 6;
  Ui::RecordingCanvas c = record();
  EXPECT_TRUE(polylineOf(c, 0x0000C1).empty());
  EXPECT_FALSE(polylineOf(c, 0x0000C2).empty());
  EXPECT_TRUE(polylineOf(c, 0x0000C3).empty());
  EXPECT_FALSE(polylineOf(c, 0x0000C4).empty());
}

TEST_F(GanttPaint, WeekendShadingRunsFromFridaysEndToMondaysStart) {
  p.add(day(5), day(6));
  p.add(day(5), day(6));
  Ui::RecordingCanvas c = record();
  GanttGeometry g(s);
  std::vector<Ui::Rect> shades;
  for (const auto& op : c.opsOf(Kind::FillRect))
    if (op.color == s.fShadeColor) shades.push_back(op.rect);
  ASSERT_GE(shades.size(), 3u);
  // The weekend before the origin began off screen: its left edge is 1.
  EXPECT_EQ(shades[0], (Ui::Rect{1, 31, g.x(day(4, 8)), 300}));
  EXPECT_EQ(shades[1], (Ui::Rect{g.x(day(8, 16)), 31, g.x(day(11, 8)), 300}));
  EXPECT_EQ(shades[2], (Ui::Rect{g.x(day(15, 16)), 31, g.x(day(18, 8)), 300}));
  // The pixels agree: Saturday is shaded, Friday noon is not.
  Ui::Bitmap b = picture();
  EXPECT_EQ(b.pixel(g.x(day(9, 12)), 200), Ui::resolveColor(cl3DLight));
  EXPECT_EQ(b.pixel(g.x(day(8, 12)), 200), Ui::resolveColor(clWindow));
}

TEST_F(GanttPaint, CalendarWithoutWorkingTimePaintsUnshaded) {
  p.add(day(5), day(6)).state = 2;
  p.add(day(5), day(6));
  p.noWorkingTime = true;
  Ui::RecordingCanvas c;
  ASSERT_NO_THROW(c = record());
  int shades = 0, bars = 0;
  for (const auto& op : c.opsOf(Kind::FillRect)) {
    shades += op.color == s.fShadeColor;
    bars += op.color == s.fStateColors[2];
  }
  EXPECT_EQ(shades, 0);
  EXPECT_EQ(bars, 1);
  EXPECT_TRUE(s.fShadingFailed);
  ASSERT_NO_THROW(record());  // and again, logged only once
}

TEST_F(GanttPaint, GridAndTodayLinesAreDotted) {
  p.add(day(5), day(6));
  p.add(day(5), day(6));
  Ui::Bitmap b = picture();
  GanttGeometry g(s);
  int grid = g.x(day(11));  // a Monday: week tick
  EXPECT_EQ(b.pixel(grid, 40), Ui::resolveColor(clGray));
  EXPECT_NE(b.pixel(grid, 41), Ui::resolveColor(clGray));
  EXPECT_EQ(b.pixel(grid, 42), Ui::resolveColor(clGray));
  int today = g.x(gNow);
  std::string dots;
  for (int y = 30; y < 36; ++y) dots += b.pixel(today, y) == clBlack ? '#' : '.';
  EXPECT_EQ(dots, "##.##.");
}

class GanttWidget : public GanttPaint {
protected:
  void SetUp() override {
    GanttPaint::SetUp();
    CalendarGraph::setStateColorSource(nullptr);
  }
  void TearDown() override {
    CalendarGraph::setStateColorSource(nullptr);
    GanttPaint::TearDown();
  }
};

TEST_F(GanttWidget, StateBrushes) {
  p.add(day(5), day(6)).state = 9;
  p.add(day(5), day(6)).state = 1;
  CalendarGraph chart(nullptr, &p);
  EXPECT_EQ(p.graph, &chart);
  EXPECT_EQ(chart.barStateCount(), 1);
  chart.setBarStateCount(8);
  auto table = CalendarGraph::stateColorTable();
  EXPECT_EQ(chart.state().fStateColors, std::vector<Ui::Color>(table.begin(), table.end()));
  chart.setBarStateCount(10);
  EXPECT_EQ(chart.state().stateColor(8), 0xFEBE54u);
  EXPECT_EQ(chart.state().stateColor(9), 0xFEBE54u);
  // New display colours: the eight table entries change, the rest keep the default.
  CalendarGraph::setStateColorSource([] {
    CalendarGraph::StateColorTable t;
    for (size_t i = 0; i < t.size(); ++i) t[i] = 0x101010 * static_cast<Ui::Color>(i + 1);
    return t;
  });
  chart.setClientSize({600, 200});
  chart.refreshColors();
  EXPECT_EQ(chart.state().stateColor(7), 0x808080u);
  EXPECT_EQ(chart.state().stateColor(8), 0xFEBE54u);
  EXPECT_EQ(chart.state().stateColor(9), 0xFEBE54u);
  EXPECT_EQ(chart.state().stateColor(10), 0xFEBE54u);
}

// The colour each bar is painted in, read back from the chart's picture:
// states 0 to 7 take their table entry, a state outside the table the
// default bar colour, a summary entry 7 whatever its state; a provider that
// keeps the default state paints every bar in entry 0; new display colours
// repaint every bar in the new entries.
TEST_F(GanttWidget, EachBarIsPaintedInItsStatesColour) {
  const std::vector<int> states = {0, 1, 2, 3, 4, 5, 6, 7, 9, 2};
  for (int state : states) p.add(day(5), day(8)).state = state;
  const int summary = static_cast<int>(states.size()) - 1;
  p.lines[static_cast<size_t>(summary)].summary = 1;
  CalendarGraph chart(nullptr, &p);
  chart.setBarStateCount(8);
  chart.setClientSize({600, 260});
  chart.repaint();
  chart.state().fScale.fKeepOrigin = true;
  chart.state().fScale.fOrigin = day(4);

  // Inside every bar's body: the plain fill and the summary's upper band.
  auto painted = [&](int line) {
    chart.repaint();
    GanttGeometry g(chart.state());
    return chart.buffer().pixel((g.x(day(5)) + g.x(day(8))) / 2, g.bandTop(line) + 6);
  };
  using Table = CalendarGraph::StateColorTable;
  auto expected = [&](const Table& table, int line, bool defaultState) -> Ui::Color {
    if (line == summary) return table[7];
    const int state = defaultState ? 0 : states[static_cast<size_t>(line)];
    return state < 8 ? table[static_cast<size_t>(state)] : 0xFEBE54u;
  };
  Table mine;
  for (size_t i = 0; i < mine.size(); ++i) mine[i] = 0x102030 + 0x0A0A0A * static_cast<Ui::Color>(i);
  struct Case {
    const char* what;
    bool defaultState;
    bool newColours;
  };
  for (const Case& c : {Case{"states", false, false}, Case{"default state", true, false},
                        Case{"new colours", false, true}}) {
    SCOPED_TRACE(c.what);
    p.defaultState = c.defaultState;
    if (c.newColours) {
      CalendarGraph::setStateColorSource([mine] { return mine; });
      chart.refreshColors();
    }
    const Table table = c.newColours ? mine : CalendarGraph::stateColorTable();
    for (int line = 0; line < static_cast<int>(states.size()); ++line)
      EXPECT_EQ(painted(line), Ui::resolveColor(expected(table, line, c.defaultState))) << "line " << line;
  }
}

TEST_F(GanttWidget, FrozenChartShowsItsOldPictureUntilUnfrozen) {
  p.add(day(5), day(6));
  p.add(day(5), day(6));
  CalendarGraph chart(nullptr, &p);
  chart.setClientSize({600, 200});
  chart.repaint();
  chart.state().fScale.fKeepOrigin = true;
  chart.state().fScale.fOrigin = day(4);
  chart.repaint();
  QImage before = chart.buffer().image().copy();
  chart.freeze();
  p.lines[0].end = day(9);
  chart.repaint();
  EXPECT_EQ(chart.buffer().image(), before);
  chart.unfreeze();
  EXPECT_NE(chart.buffer().image(), before);
}

TEST_F(GanttPaint, PreparePrintScales) {
  p.add(day(5), day(6));
  p.add(day(5), day(6)).height = 25;
  layout();
  GanttPainter painter(s);
  GanttChartState copy = s;
  painter.preparePrint(2.0, 2.0, 96);
  EXPECT_EQ(s.fHeaderHeight, 60);
  EXPECT_EQ(s.fRowHeights[0], 37);
  EXPECT_EQ(s.fRowHeights[1], 51);
  EXPECT_EQ(s.fRowTops[0], 0);
  EXPECT_EQ(s.fRowTops[1], 37);
  EXPECT_EQ(s.fLineHeight, 35);
  EXPECT_EQ(s.fPenWidth, 2);  // a screen pixel at twice its size
  EXPECT_EQ(s.fFont.height, copy.fFont.height * 2);
  EXPECT_TRUE(s.fPrinting);
  GanttChartState fine = copy;
  GanttPainter(copy).preparePrint(10.0, 1.5, 96);
  EXPECT_EQ(copy.fPenWidth, 10);
  EXPECT_EQ(copy.fHeaderHeight, 45);
  EXPECT_EQ(copy.fLineHeight, 26);
  // Laid out again it keeps its width; a screen of fine pixels prints no line
  // under 0.15 mm.
  GanttPainter(copy).preparePrint(10.0, 1.5, 96);
  EXPECT_EQ(copy.fPenWidth, 10);
  GanttPainter(fine).preparePrint(1.0, 1.0, 600);
  EXPECT_EQ(fine.fPenWidth, 3);
}

// A picture of the chart with every kind of element, for a person to look at.
TEST_F(GanttWidget, WritesASamplePicture) {
  struct Row {
    int s, e, state, progress, as, ae, est, summary, milestone;
    const char* name;
  };
  const Row rows[] = {
      {4, 15, 0, 1, 4, 9, 12, 1, 0, "Release 2.1"},
      {4, 7, 0, 2, 4, 7, 7, 0, 0, "Requirements"},
      {7, 12, 2, 1, 7, 9, 11, 0, 0, "Build"},
      {11, 14, 3, 0, 0, 0, 0, 0, 0, "Test"},
      {14, 14, 0, 0, 0, 0, 0, 0, 1, "Ship"},
      {5, 8, 4, 0, 0, 0, 0, 0, 0, "Documents"},
      {12, 19, 5, 0, 0, 0, 0, 0, 3, "Roll-out"},
      {8, 13, 6, 1, 8, 10, 9, 0, 0, "Review"},
  };
  for (const Row& r : rows) {
    auto& l = p.add(day(r.s, 8), day(r.e, r.e == r.s ? 8 : 16), r.name);
    l.state = r.state;
    l.progress = r.progress;
    if (r.progress) {
      l.actualStart = day(r.as, 8);
      l.actualEnd = day(r.ae, 12);
      l.estimate = day(r.est, 16);
    }
    l.summary = r.summary;
    l.milestone = r.milestone;
    l.label = r.name;
  }
  p.lines[2].preds.push_back({1, 2, 0xFF0000});
  p.lines[3].preds.push_back({2, 2, 0x0000FF});
  p.lines[4].preds.push_back({3, 3, 0x55AAFF});
  p.lines[6].preds.push_back({5, 0, 0xFF0000});
  p.lines[7].preds.push_back({5, 1, 0xFF0000});
  CalendarGraph chart(nullptr, &p);
  chart.setBarStateCount(8);
  chart.fShowLabels = true;
  chart.setClientSize({900, 240});
  chart.repaint();
  chart.state().fScale.fKeepOrigin = true;
  chart.state().fScale.fOrigin = day(2);
  chart.repaint();
  std::string path = std::string(TOLM_TEST_OUTPUT_DIR) + "/gantt_sample.png";
  ASSERT_TRUE(chart.buffer().image().save(QString::fromStdString(path)));

  // The same chart as a window shows it, with its scroll bars.
  QWidget host;
  CalendarGraph shown(&host, &p);
  shown.setBarStateCount(8);
  shown.fShowLabels = true;
  shown.widget()->resize(900, 260);
  shown.repaint();
  shown.timeScale().fKeepOrigin = true;
  shown.timeScale().fOrigin = day(2);
  shown.repaint();
  path = std::string(TOLM_TEST_OUTPUT_DIR) + "/gantt_sample_window.png";
  ASSERT_TRUE(shown.widget()->grab().save(QString::fromStdString(path)));
}

}  // namespace

}  // namespace gantt_paint_tests
