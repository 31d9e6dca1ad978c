// What the chart reads for a line: the bar's state and actual span by
// progress state and "now", the lines that are tasks, and each link's
// routing and colour from its predecessor's progress.
#include <gtest/gtest.h>

#include "ChartFixture.h"
#include "Tests/Support/CapturingTracer.h"

namespace AppLogicTest {
namespace {

// Two fixtures drive the provider over the sample project: one reads bars, labels and row
// geometry, the other links b1 to a1 and reads that link back. A test changes tasks inside a block
// or moves the fixture's `now`, then asks the chart, which must answer from the present model and
// grid with no refresh call between. Lines come from the grid's lookup, and calls on the grid
// itself take the line plus one.
class ChartLines : public ChartProviderTest {};

// Only closed cases store an actual end, so the others prove that the shown end is `now`. The
// boundaries are strict: an inactive task is in state 1 at 11 Mar 8:00 exactly and in 2 a
// millisecond later. A closed task ignores `now` and compares its stored end with the planned one:
// 15 Mar 17:00 gives 5, a day later gives 6.
TEST_F(ChartLines, BarStateProgressAndActualEndByStateAndNow) {
  // a1 is planned from 11 Mar 8:00 to 15 Mar 17:00.
  const GDateTime start = a1->plannedStart();
  const GDateTime end = a1->plannedEnd();
  const GDateTime ms = GDateTime::fromParts(0, 1);
  const GTimeDuration oneMs = ms - GDateTime();
  struct Case {
    const char* what;
    std::uint8_t group;
    GDateTime actualEnd;  // stored
    GDateTime now;
    int barState;
    int progress;
    GDateTime shownEnd;  // actualEnd(line)
  };
  const std::vector<Case> cases = {
      {"planning", 0, {}, plusDays(end, 9), 0, 0, plusDays(end, 9)},
      {"inactive, now at the planned start", 1, {}, start, 1, 0, start},
      {"inactive, now just after the planned start", 1, {}, start + oneMs, 2, 0, start + oneMs},
      {"active, now at the planned end", 2, {}, end, 3, 1, end},
      {"active, now a day after the planned end", 2, {}, plusDays(end, 1), 4, 1, plusDays(end, 1)},
      {"closed, actual end = planned end", 3, end, plusDays(end, 30), 5, 2, end},
      {"closed, actual end a day later", 3, plusDays(end, 1), plusDays(end, 30), 6, 2, plusDays(end, 1)},
      {"closed early, now before it", 3, plusDays(end, -2), start, 5, 2, plusDays(end, -2)},
  };
  const int l = line(a1);
  ASSERT_GE(l, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    enterGroup(a1, c.group, start, c.actualEnd);
    now = c.now;
    EXPECT_EQ(chart->barState(l), c.barState);
    EXPECT_EQ(chart->progress(l), c.progress);
    EXPECT_EQ(chart->actualEnd(l), c.shownEnd);
    EXPECT_EQ(chart->actualStart(l), start);
  }
}

TEST_F(ChartLines, TaskLinesShapesAndLabels) {
  inBlock([&] {
    a3->setStartMilestone(true);
    a3->setEndMilestone(true);
    a1->setStartMilestone(true);
    b1->setSummary(true);
  });
  // Rows: Apollo (the tree's root), A, A1, A2, A3, Brief, B, B1, Plan.
  ASSERT_EQ(chart->lineCount(), 9);
  EXPECT_FALSE(chart->isTaskLine(line(p->taskTreeRoot())));
  EXPECT_FALSE(chart->isTaskLine(line(brief))) << "a document row gets no bar";
  // Lines run from 0 to 8, so 9 is one past the last and must be refused.
  EXPECT_FALSE(chart->isTaskLine(chart->lineCount()));
  EXPECT_TRUE(chart->isTaskLine(line(a1)));
  EXPECT_EQ(chart->lineObject(line(brief)), brief);

  EXPECT_EQ(chart->isSummary(line(a)), 1) << "has sub-tasks";
  EXPECT_EQ(chart->isSummary(line(b1)), 1) << "summary flag";
  EXPECT_EQ(chart->isSummary(line(a2)), 0);
  EXPECT_EQ(chart->milestoneKind(line(a3)), 1);
  EXPECT_EQ(chart->milestoneKind(line(a1)), 2);
  EXPECT_EQ(chart->milestoneKind(line(a2)), 3);
  EXPECT_EQ(chart->milestoneKind(line(b)), 0);

  EXPECT_EQ(std::string(chart->labelText(line(a), true).c_str()), "A");
  // Both label parts are off until setLabelOptions; passing true gives the name even so.
  EXPECT_EQ(std::string(chart->labelText(line(a), false).c_str()), "");
  chart->setLabelOptions(true, true);
  EXPECT_EQ(std::string(chart->labelText(line(a), false).c_str()), "A\r\nbob");
  EXPECT_EQ(std::string(chart->labelText(line(b), false).c_str()), "B") << "no users, no line break";
  chart->setLabelOptions(false, true);
  EXPECT_EQ(std::string(chart->labelText(line(a), false).c_str()), "bob");

  TaskCalendarDataProvider copy(grid.get(), p);
  copy.assignFrom(chart.get());
  // Each starts as the opposite of the expected answer, so a value left unwritten would fail.
  bool name = true, users = false;
  copy.labelOptions(name, users);
  EXPECT_FALSE(name);
  EXPECT_TRUE(users);

  EXPECT_EQ(chart->projectStart(), GDateTime(2024, 1, 1));
  EXPECT_EQ(chart->projectEnd(), GDateTime(2024, 12, 31));
}

// Chart line i is grid row i + 1, and each top adds one to the height above: rows 20 high would
// start at 0, 21 and 42.
TEST_F(ChartLines, RowHeightsFollowTheGridRows) {
  Vexil::Containers::VectorT<int> heights, tops;
  chart->rowHeights(heights, tops);
  ASSERT_EQ(int(heights.size()), chart->lineCount());
  ASSERT_EQ(int(tops.size()), chart->lineCount());
  int top = 0;
  for (int i = 0; i < chart->lineCount(); ++i) {
    EXPECT_EQ(heights[unsigned(i)], grid->rowHeight(i + 1));
    EXPECT_EQ(tops[unsigned(i)], top);
    top += grid->rowHeight(i + 1) + 1;
  }
}

class ChartLinks : public ChartProviderTest {
protected:
  // b1 follows a1 by a link of `type`; the successor's dates are set after,
  // so each case starts from the same plan.
  void link(std::uint8_t type) {
    // Left alone, b1 would keep the fixture's 8 to 12 April, later than every date in the colour
    // cases, and no link would turn red or orange.
    inBlock([&] {
      TaskLinks::addPredecessor(b1, a1, type, "");
      b1->setPlannedDates(successorStart, successorEnd);
    });
    ASSERT_EQ(b1->predecessorCount(), 1u);
  }
  const GDateTime successorStart = day(18, 8);
  const GDateTime successorEnd = day(22, 17);
};

// The type picks the dates compared: 0 and 1 take the predecessor's start, 2 and 3 its end,
// against the successor's start (0, 2) or end (1, 3). Before the active state the link is blue.
// For an active predecessor's end, `now` past the limit gives red, otherwise a late estimate gives
// orange; with type 2 the limit is 18 Mar 8:00. Start types ignore the estimate, so 30 Mar does
// not matter there. Equality is still in time.
TEST_F(ChartLinks, ColourByPredecessorProgressAndDates) {
  struct Case {
    const char* what;
    std::uint8_t type;
    std::uint8_t group;  // of the predecessor
    GDateTime actualStart, actualEnd, estimate, now;
    Ui::Color colour;
  };
  const Ui::Color blue = TaskCalendarDataProvider::kLinkBlue;
  const Ui::Color orange = TaskCalendarDataProvider::kLinkOrange;
  const Ui::Color red = TaskCalendarDataProvider::kLinkRed;
  const GDateTime late = day(25, 12);
  const std::vector<Case> cases = {
      {"not started, whatever its dates", 2, 1, late, late, late, late, blue},
      {"planning, whatever its dates", 0, 0, late, late, late, late, blue},
      {"active, estimate after the successor's start, now before it", 2, 2, day(11, 8), {}, day(19, 17),
       day(14, 12), orange},
      {"active finish-to-finish, estimate after the successor's end", 3, 2, day(11, 8), {}, day(23, 17),
       day(14, 12), orange},
      {"active, estimate in time, now after the successor's start", 2, 2, day(11, 8), {}, day(17, 17),
       day(19, 12), red},
      {"active, estimate and now in time", 2, 2, day(11, 8), {}, day(17, 17), day(14, 12), blue},
      {"active start-to-start, started after the successor", 0, 2, day(18, 9), {}, day(30, 17), day(19, 12), red},
      {"active start-to-finish, started before the successor's end", 1, 2, day(18, 9), {}, day(30, 17),
       day(19, 12), blue},
      {"closed after the successor's start", 2, 3, day(11, 8), day(18, 9), {}, day(25, 12), red},
      {"closed at the successor's start", 2, 3, day(11, 8), successorStart, {}, day(25, 12), blue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Index 0 is destroyed until none is left because the list shrinks each time; a leftover link
    // would fail the count check in link().
    inBlock([&] {
      while (b1->predecessorCount() > 0) TaskLinks::destroyPredecessor(b1, 0u);
    });
    link(c.type);
    enterGroup(a1, c.group, c.actualStart, c.actualEnd);
    setEstimate(a1, c.estimate);
    now = c.now;
    const int l = line(b1);
    ASSERT_EQ(chart->predecessorCount(l), 1);
    EXPECT_EQ(chart->predecessorLine(l, 0), line(a1));
    EXPECT_EQ(chart->linkType(l, 0), c.type);
    EXPECT_EQ(chart->linkColor(l, 0), c.colour);
  }
  // Each destroyed link must also leave a1's side, or the ten cases would add up to 10 here.
  EXPECT_EQ(chart->successorCount(line(a1)), 1);
}

// The answers follow the grid as it changes between paints.
TEST_F(ChartLinks, APredecessorNotShownIsNoLine) {
  link(2);
  ASSERT_EQ(chart->predecessorLine(line(b1), 0), line(a1));
  const int a1Line = line(a1);
  grid->collapse(line(a) + 1);
  EXPECT_EQ(chart->predecessorLine(line(b1), 0), -1);
  EXPECT_EQ(chart->lineObject(a1Line), b) << "A's rows are gone: B moved up into A1's line";
  EXPECT_EQ(chart->plannedStart(a1Line), b->plannedStart());
  grid->expand(line(a) + 1);
  EXPECT_EQ(chart->predecessorLine(line(b1), 0), a1Line);
}

// A stored type outside the four link types is not drawn, and said once in
// the log, not at every paint.
TEST_F(ChartLinks, ALinkOfUnknownTypeIsSkippedAndLogged) {
  link(2);
  TaskLink* stored = TaskLinks::predecessorLink(b1, 0);
  inBlock([&] { reinterpret_cast<std::uint8_t*>(stored)[TaskLinkLayout::type] = 7; });
  // Proves that the byte written is the one linkType() reads, so the checks below really meet an
  // unknown type.
  ASSERT_EQ(stored->linkType(), 7);
  Vexil::Testing::CapturingTracer log;
  const int l = line(b1);
  // The link still counts, so the indexes of a task's links do not shift; only its line is
  // refused.
  EXPECT_EQ(chart->predecessorCount(l), 1);
  EXPECT_EQ(chart->predecessorLine(l, 0), -1);
  EXPECT_EQ(chart->predecessorLine(l, 0), -1);
  EXPECT_EQ(chart->linkColor(l, 0), TaskCalendarDataProvider::kLinkBlue);
  ASSERT_EQ(log.lines.size(), 1u) << log.text();
  EXPECT_NE(log.lines[0].find(std::to_string(stored->getId())), std::string::npos) << log.text();
}

}  // namespace
}  // namespace AppLogicTest
