// Where the Gantt chart's first paint puts the view, with the clock set by
// the test: centred on now while now lies in the plan's period, on the
// period's end when now is later, on its start when now is earlier; a plan
// that fits the view shows whole from the day before its start. A
// position saved from one chart brings another chart, of another width,
// to exactly the same first day, as often as it is restored.
#include <gtest/gtest.h>

#include "../FakeGanttProvider.h"
#include "CalendarGraph.h"
#include "Platform/_localefacts.h"
#include "Ui/Application.h"

namespace {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

GDateTime gNow;
GDateTime fixedNow() { return gNow; }

class ChartFirstPosition : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Ui::ensureApplication(); }
  void SetUp() override {
    Vexil::DateTime::setNowSource(&fixedNow);
    Vexil::Platforms::setFirstDayOfWeekOverride(0);
    TimeScale::readEpochOffset();
    // Two weeks of March 2024.
    p.add(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 8, 17, 0, 0, 0));
    p.add(GDateTime(2024, 3, 11, 8, 0, 0, 0), GDateTime(2024, 3, 15, 17, 0, 0, 0));
  }
  void TearDown() override {
    Vexil::DateTime::setNowSource(nullptr);
    Vexil::Platforms::setFirstDayOfWeekOverride(-1);
    TimeScale::readEpochOffset();
  }
  // The date in the middle of the chart's view.
  static GDateTime middleOf(CalendarGraph& chart) {
    const TimeScale& scale = chart.timeScale();
    return scale.xToDate(scale.originX() + scale.fWidth / 2);
  }
  static GTimeDuration hours(int h) { return GTimeDuration::milliseconds(std::int64_t(h) * 3600000); }

  FakeGanttProvider p;
};

TEST_F(ChartFirstPosition, TheFirstPaintCentresOnNowMovedIntoThePeriod) {
  struct Case {
    const char* what;
    GDateTime now;
    GDateTime centre;
  };
  const Case cases[] = {
      {"now later than the plan: its end", GDateTime(2026, 12, 14, 9, 0, 0, 0), GDateTime(2024, 3, 15, 17, 0, 0, 0)},
      {"now earlier than the plan: its start", GDateTime(2023, 6, 1, 9, 0, 0, 0), GDateTime(2024, 3, 4, 8, 0, 0, 0)},
      {"now within the plan: now", GDateTime(2024, 3, 12, 13, 0, 0, 0), GDateTime(2024, 3, 12, 13, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gNow = c.now;
    // Narrower than the plan: the view can scroll.
    CalendarGraph chart(nullptr, &p);
    chart.setClientSize({400, 200});
    chart.repaint();
    ASSERT_EQ(chart.zoomLevel(), 4);
    ASSERT_GT(chart.timeScale().horizontalRange(), 0);
    // The view starts on a day's tick, so the middle lies within a day.
    const GDateTime middle = middleOf(chart);
    EXPECT_LE(middle, c.centre + hours(24)) << middle.dayNumber();
    EXPECT_GE(middle, c.centre - hours(24)) << middle.dayNumber();
    EXPECT_EQ(chart.timeScale().fOrigin.msOfDay(), 0);

    // Wider than the plan: no range, the whole plan in view from the day
    // before its start, wherever now is.
    CalendarGraph wide(nullptr, &p);
    wide.setClientSize({900, 200});
    wide.repaint();
    EXPECT_EQ(wide.timeScale().horizontalRange(), 0);
    EXPECT_EQ(wide.timeScale().fOrigin, GDateTime(2024, 3, 3));
  }
}

TEST_F(ChartFirstPosition, ASavedPositionComesBackExactlyAtAnyWidth) {
  // A longer plan, so the view can be scrolled.
  p.add(GDateTime(2024, 3, 18, 8, 0, 0, 0), GDateTime(2024, 5, 31, 17, 0, 0, 0));
  gNow = GDateTime(2026, 12, 14, 9, 0, 0, 0);
  CalendarGraph first(nullptr, &p);
  first.setClientSize({700, 200});
  first.repaint();
  first.scrollToPosition(first.horizontalPosition() - 20);
  const int saved = first.horizontalPosition();
  const GDateTime origin = first.timeScale().fOrigin;
  ASSERT_GT(saved, 1);
  ASSERT_LT(saved, first.timeScale().horizontalRange());
  // Restored three times, as the desktop restore does: the zoom, then the
  // position; a resize afterwards keeps it.
  for (int width : {700, 1000, 500}) {
    SCOPED_TRACE(width);
    gNow = gNow + hours(30);  // another day, another start
    CalendarGraph again(nullptr, &p);
    again.setClientSize({width, 200});
    again.setZoom(4, false);
    again.scrollToPosition(saved);
    again.repaint();
    again.setClientSize({width + 37, 200});
    again.refresh();
    EXPECT_EQ(again.timeScale().fOrigin, origin);
    EXPECT_EQ(again.horizontalPosition(), saved);
  }
}

}  // namespace
