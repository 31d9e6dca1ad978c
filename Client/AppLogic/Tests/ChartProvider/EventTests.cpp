// The chart follows the project's changes: a changed task widens the period
// so scrolling reaches it, and a shown one is repainted; other projects'
// events change nothing.
#include <gtest/gtest.h>

#include "CalendarGraph.h"
#include "ChartFixture.h"

namespace AppLogicTest {
namespace {

// Counts the chart's paints: every paint asks for the row heights first.
class CountingProvider : public TaskCalendarDataProvider {
public:
  using TaskCalendarDataProvider::TaskCalendarDataProvider;
  void rowHeights(IntVector& heights, IntVector& tops) override {
    ++paints;
    TaskCalendarDataProvider::rowHeights(heights, tops);
  }
  int paints = 0;
};

class ChartEvents : public ChartProviderTest {
protected:
  void SetUp() override {
    ChartProviderTest::SetUp();
    counting = std::make_unique<CountingProvider>(grid.get(), p);
    // The copied services still read this fixture's `now` and `access`, so a test's later changes
    // reach this provider too.
    counting->services() = chart->services();
    graph = std::make_unique<CalendarGraph>(nullptr, counting.get());
    graph->setClientSize({400, 200});
    graph->updatePeriod();
    graph->repaint();
    // Without a working paint here, the tests that expect no repaint would pass for nothing.
    ASSERT_GT(counting->paints, 0);
    paintsBefore = counting->paints;
  }
  void TearDown() override {
    // The graph holds a pointer to the provider, and the provider one to the grid the base class
    // frees, so they go in that order.
    graph.reset();
    counting.reset();
    ChartProviderTest::TearDown();
  }
  TimeScale& scale() { return graph->timeScale(); }

  std::unique_ptr<CountingProvider> counting;
  std::unique_ptr<CalendarGraph> graph;
  int paintsBefore = 0;
};

TEST_F(ChartEvents, TheChartIsTheProvidersGraph) { EXPECT_EQ(counting->graph(), graph.get()); }

TEST_F(ChartEvents, AHiddenTaskWidensThePeriodWithoutARepaint) {
  grid->collapse(line(b) + 1);
  ASSERT_LT(line(b1), 0);
  const GDateTime far = GDateTime(2024, 11, 29, 17, 0, 0, 0);
  ASSERT_LT(scale().fPeriodEnd, far);
  // Taken again after the collapse, so a paint it caused is not blamed on the change to b1.
  paintsBefore = counting->paints;
  inBlock([&] { b1->setPlannedDates(b1->plannedStart(), far); b1->markModified(); });
  EXPECT_GE(scale().fPeriodEnd, far);
  EXPECT_EQ(counting->paints, paintsBefore);
}

TEST_F(ChartEvents, AShownTaskIsRepaintedAndItsActualSpanCounts) {
  const GDateTime early = GDateTime(2023, 12, 4, 8, 0, 0, 0);
  ASSERT_GT(scale().fPeriodStart, early);
  // Set before the state change, because an active task's shown end is read from `now`. The
  // planned dates stay at 11 to 15 March, so only the actual span, 4 Dec 2023 to 1 Oct 2024, can
  // widen the period at both ends.
  now = GDateTime(2024, 10, 1, 12, 0, 0, 0);
  enterGroup(a1, 2, early);
  paintsBefore = counting->paints;
  inBlock([&] { a1->markModified(); });
  EXPECT_GT(counting->paints, paintsBefore);
  EXPECT_LE(scale().fPeriodStart, early);
  EXPECT_GE(scale().fPeriodEnd, now) << "an active task's actual bar ends now";
}

TEST_F(ChartEvents, ARemovedShownTaskRepaints) {
  // The event is handed in directly and a3 stays in place, so the repaint comes from the handler
  // alone.
  EXPECT_EQ(counting->onOdbEvent(p->taskTreeRoot()->getId(), 4097, std::intptr_t(a3->getId()), 0), -1);
  EXPECT_GT(counting->paints, paintsBefore);
}

TEST_F(ChartEvents, OtherProjectsAndOtherCodesChangeNothing) {
  Project* other = nullptr;
  TaskTreeNode* x = nullptr;
  inBlock([&] {
    other = project("Other");
    x = addTask(other->taskTreeRoot(), "X");
  });
  const GDateTime start = scale().fPeriodStart;
  const GDateTime end = scale().fPeriodEnd;
  paintsBefore = counting->paints;
  inBlock([&] {
    // The span passes the period on both sides, so a leak from the other project would move the
    // start or the end.
    x->setPlannedDates(GDateTime(2020, 1, 6, 8, 0, 0, 0), GDateTime(2030, 1, 6, 8, 0, 0, 0));
    x->markModified();
  });
  // Here the project and the shown task are the right ones, so only the code can make the provider
  // ignore the event.
  EXPECT_EQ(counting->onOdbEvent(p->taskTreeRoot()->getId(), 4099, std::intptr_t(a1->getId()), 0), -1);
  EXPECT_EQ(counting->onOdbEvent(p->taskTreeRoot()->getId(), 4096, std::intptr_t(a1->getId()), 0), -1);
  EXPECT_EQ(scale().fPeriodStart, start);
  EXPECT_EQ(scale().fPeriodEnd, end);
  EXPECT_EQ(counting->paints, paintsBefore);
}

// The whole path through the real chart: a paint of every line, links too.
TEST_F(ChartEvents, ThePaintReadsEveryLine) {
  inBlock([&] { TaskLinks::addPredecessor(b1, a1, 2, ""); });
  // An active predecessor makes the link's colour depend on dates, so the paint goes through that
  // comparison as well.
  enterGroup(a1, 2, a1->plannedStart());
  graph->setZoom(2, false);
  graph->repaint();
  EXPECT_GT(counting->paints, paintsBefore);
}

}  // namespace
}  // namespace AppLogicTest
