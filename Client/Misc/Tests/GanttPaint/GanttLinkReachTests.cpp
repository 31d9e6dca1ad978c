// Links on a long chart: a provider that keeps a link revision has only the
// shown lines and the lines whose links reach into the screen read, and the
// picture is the one a line-by-line walk paints, spanning links included.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../FakeGanttProvider.h"
#include "CalendarGraph.h"
#include "GanttGeometry.h"
#include "GanttPainter.h"
#include "Platform/_localefacts.h"
#include "Ui/Application.h"
#include "Ui/RecordingCanvas.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace gantt_link_reach_tests {

namespace {

using Vexil::DateTime::GDateTime;
using Kind = Ui::RecordedOp::Kind;

GDateTime gNow(2024, 3, 13, 10, 0, 0, 0);
GDateTime fixedNow() { return gNow; }
GDateTime day(int d, int h = 0) { return GDateTime(2024, 3, d, h, 0, 0, 0); }

// 60 lines, 10 on a screen of 30 + 190 pixels. Each link has its own colour,
// so a drawn link is found by its pen.
class GanttLinkReach : public ::testing::Test {
protected:
  static constexpr Ui::Color kSpanDown = 0x0000A1;     // 40 from 2: both ends off-screen
  static constexpr Ui::Color kSpanUp = 0x0000A2;       // 3 from 45: both ends off-screen
  static constexpr Ui::Color kAbove = 0x0000A3;        // 5 from 1: above a screen from 20
  static constexpr Ui::Color kBelow = 0x0000A4;        // 50 from 55: below it
  static constexpr Ui::Color kIntoScreen = 0x0000A5;   // 24 from 0
  static constexpr Ui::Color kOutOfScreen = 0x0000A6;  // 58 from 22
  static constexpr Ui::Color kHidden = 0x0000A7;       // 21 from a line not shown

  static void SetUpTestSuite() { Ui::ensureApplication(); }
  void SetUp() override {
    Vexil::DateTime::setNowSource(&fixedNow);
    Vexil::Platforms::setFirstDayOfWeekOverride(0);
    TimeScale::readEpochOffset();
    for (int i = 0; i < 60; ++i) p.add(day(4 + i % 10, 8), day(6 + i % 10, 16), "Line " + std::to_string(i));
    p.lines[40].preds.push_back({2, 2, kSpanDown});
    p.lines[3].preds.push_back({45, 3, kSpanUp});
    p.lines[5].preds.push_back({1, 0, kAbove});
    p.lines[50].preds.push_back({55, 1, kBelow});
    p.lines[24].preds.push_back({0, 2, kIntoScreen});
    p.lines[58].preds.push_back({22, 2, kOutOfScreen});
    p.lines[21].preds.push_back({-1, 2, kHidden});
    p.lines[33].task = false;  // a line that is no task: its links are not drawn
    p.lines[33].preds.push_back({25, 2, 0x0000A8});
    s.fProvider = &p;
    s.fClient = {700, 30 + 190};
    auto table = CalendarGraph::stateColorTable();
    s.fStateColors.assign(table.begin(), table.end());
  }
  void TearDown() override {
    Vexil::DateTime::setNowSource(nullptr);
    Vexil::Platforms::setFirstDayOfWeekOverride(-1);
    TimeScale::readEpochOffset();
  }
  // The time axis (its period reads every line) at zoom 4 from Monday 4 March.
  void layout() {
    Ui::RecordingCanvas measure;
    s.fScale.fWidth = s.fClient.width;
    s.fScale.setZoom(4, false, &p, measure);
    s.fScale.fKeepOrigin = true;
    s.fScale.fOrigin = day(4);
  }
  Ui::RecordingCanvas record(int top) {
    layout();
    return paintOnly(top);
  }
  Ui::RecordingCanvas paintOnly(int top) {
    s.fTopLine = top;
    Ui::RecordingCanvas c;
    GanttPainter(s).paint(c, {0, 0, s.fClient.width, s.fClient.height});
    return c;
  }
  // The routes the link walk gives, as (line, k).
  std::vector<std::pair<int, int>> routes() {
    std::vector<std::pair<int, int>> r;
    GanttGeometry(s).walkLinks([&](const GanttGeometry::LinkRoute& route) {
      r.emplace_back(route.line, route.k);
      return true;
    });
    return r;
  }
  static std::set<Ui::Color> linkPens(const Ui::RecordingCanvas& c) {
    std::set<Ui::Color> pens;
    for (const auto& op : c.opsOf(Kind::Line))
      if ((op.color & 0xFFFF00) == 0 && op.color >= 0xA1 && op.color <= 0xA8) pens.insert(op.color);
    return pens;
  }
  static std::vector<std::string> described(const Ui::RecordingCanvas& c) {
    std::vector<std::string> ops;
    for (const auto& op : c.ops()) ops.push_back(op.describe());
    return ops;
  }

  FakeGanttProvider p;
  GanttChartState s;
};

// Whatever the top line, the walk over the kept reach paints what the walk
// line by line paints, op for op, and visits the same routes in the same order.
TEST_F(GanttLinkReach, KeptReachPaintsWhatALineByLineWalkPaints) {
  for (int top : {0, 1, 3, 6, 20, 23, 36, 41, 45, 50}) {
    SCOPED_TRACE(top);
    p.revision = 0;
    Ui::RecordingCanvas lineByLine = record(top);
    auto lineByLineRoutes = routes();
    p.revision = 7;
    Ui::RecordingCanvas kept = record(top);
    EXPECT_EQ(routes(), lineByLineRoutes);
    EXPECT_EQ(described(kept), described(lineByLine));
    EXPECT_EQ(s.fLinkReach.revision, 7u);
  }
}

// A screen from line 20 to 29: the two links whose ends both lie off it on
// either side are drawn; those wholly above or below are not, nor the one
// whose predecessor is not shown nor the links of a line that is no task.
TEST_F(GanttLinkReach, SpanningLinksAreDrawnAndOffScreenOnesAreNot) {
  p.revision = 1;
  Ui::RecordingCanvas c = record(20);
  EXPECT_EQ(GanttGeometry(s).lastVisibleLine(), 29);
  EXPECT_EQ(linkPens(c), (std::set<Ui::Color>{kSpanDown, kSpanUp, kIntoScreen, kOutOfScreen}));
  EXPECT_EQ(routes(), (std::vector<std::pair<int, int>>{{3, 0}, {24, 0}, {40, 0}, {58, 0}}));
}

// Once the reach is kept, a paint reads the shown lines 20 to 29, the lines
// whose links reach into them (3, 40 and 58) and the far ends of the links
// it draws (45, 2 and 0), and no other line: not 1, 5, 50 or 55, whose
// links lie wholly off the screen, nor 33.
TEST_F(GanttLinkReach, APaintReadsOnlyTheShownLinesAndThoseReachingThem) {
  p.revision = 1;
  layout();
  p.linesRead.clear();
  paintOnly(20);  // keeps the reach: every line is read once
  EXPECT_EQ(std::set<int>(p.linesRead.begin(), p.linesRead.end()).size(), 60u);
  p.linesRead.clear();
  paintOnly(20);
  std::set<int> expected{0, 2, 3, 40, 45, 58};
  for (int line = 20; line <= 29; ++line) expected.insert(line);
  EXPECT_EQ(std::set<int>(p.linesRead.begin(), p.linesRead.end()), expected);
  // Without a revision every line is read at every paint, as before.
  p.revision = 0;
  p.linesRead.clear();
  paintOnly(20);
  EXPECT_EQ(std::set<int>(p.linesRead.begin(), p.linesRead.end()).size(), 60u);
}

// A link added off-screen shows once the provider moves its revision, or
// when the chart is refreshed or unfrozen (a dialog may have added it).
TEST_F(GanttLinkReach, ANewSpanningLinkShowsAfterARevisionOrARefresh) {
  p.revision = 1;
  record(20);
  p.lines[55].preds.push_back({10, 2, 0x0000A9});
  p.revision = 2;
  Ui::RecordingCanvas c = record(20);
  bool drawn = false;
  for (const auto& op : c.opsOf(Kind::Line)) drawn = drawn || op.color == 0x0000A9;
  EXPECT_TRUE(drawn);

  CalendarGraph chart(nullptr, &p);
  chart.setClientSize({700, 230});
  chart.setTopLine(20);
  chart.repaint();
  EXPECT_EQ(chart.state().fLinkReach.revision, 2u);
  // A reach gone stale behind the provider's back is dropped and read again.
  chart.freeze();
  chart.state().fLinkReach.lines.clear();
  chart.unfreeze();
  EXPECT_FALSE(chart.state().fLinkReach.lines.empty());
  chart.state().fLinkReach.lines.clear();
  chart.refresh();
  EXPECT_FALSE(chart.state().fLinkReach.lines.empty());
}

}  // namespace

}  // namespace gantt_link_reach_tests
