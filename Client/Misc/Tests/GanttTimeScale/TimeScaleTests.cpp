// The Gantt chart's time axis: date and pixel mapping, tick arithmetic, zoom
// formats and scale, the period, the scroll range and the date header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../FakeGanttProvider.h"
#include "GanttPainter.h"
#include "Platform/_localefacts.h"
#include "TimeScale.h"
#include "Ui/DateFormat.h"
#include "Ui/RecordingCanvas.h"

namespace {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

// Tuesday 5 March 2024, 14:07. Day and month differ and the minute has one digit, so the expected
// texts can tell "05/03" from "03/05" and show that "h:n" gives "14:7" without padding.
GDateTime gNow(2024, 3, 5, 14, 7, 0, 0);
GDateTime fixedNow() { return gNow; }

class GanttTimeScale : public ::testing::Test {
protected:
  // The override must come before readEpochOffset, which takes the week's first day into the
  // scale's epoch; changing the override alone leaves the old offset in force. Here 0 stands for
  // Monday and 6 for Sunday.
  void SetUp() override {
    Vexil::DateTime::setNowSource(&fixedNow);
    Vexil::Platforms::setFirstDayOfWeekOverride(0);
    TimeScale::readEpochOffset();
  }
  // Clock, first day and epoch offset are shared by the whole process, so each is put back. The
  // offset is read again last, after the override is gone, or the next test would start from this
  // one's week.
  void TearDown() override {
    Vexil::DateTime::setNowSource(nullptr);
    Vexil::Platforms::setFirstDayOfWeekOverride(-1);
    TimeScale::readEpochOffset();
  }
  // Fixes month names and date order for the formatted texts. As a member it is in force before
  // SetUp runs and is released only after TearDown.
  Ui::ScopedLocaleFacts fLocale{Ui::LocaleFacts::english()};
};

// Takes kind and count first, while the struct itself begins with pixels. Tick arithmetic works on
// dates alone, so most callers leave the width at 0.
TimeScaleUnit unit(int kind, int count, int pixels = 0) { return {pixels, kind, count}; }

TEST_F(GanttTimeScale, DateToXAndBackAtEveryZoom) {
  // Tick widths that divide each level's minor unit, so the mapping is exact.
  const int pixels[TimeScale::kZoomLevels] = {40, 45, 40, 42, 48, 45, 15};
  for (int firstDay : {0, 6}) {
    Vexil::Platforms::setFirstDayOfWeekOverride(firstDay);
    TimeScale::readEpochOffset();
    // 1 January 1500 is a Monday, so adding 0 or 6 days gives the first Monday or the first
    // Sunday. That date is pixel 0, which makes seven-day ticks counted from it fall on the
    // locale's first day.
    GDateTime epoch = GDateTime(1500, 1, 1) + GTimeDuration::days(firstDay);
    for (int level = 0; level < TimeScale::kZoomLevels; ++level) {
      SCOPED_TRACE("level " + std::to_string(level) + " first day " + std::to_string(firstDay));
      TimeScale ts;
      ts.fMinorUnit = TimeScale::zoom(level).minor;
      ts.fMinorUnit.pixels = pixels[level];
      // The ratio doesn't follow the tick width by itself and has to be worked out again once the
      // width is replaced. With day ticks of 48 pixels it is 1440 / 48 = 30 minutes a pixel, a
      // whole number that leaves nothing to round.
      ts.fMinutesPerPixel = TimeScale::minutesPerPixel(ts.fMinorUnit);
      EXPECT_EQ(ts.dateToX(epoch), 0);
      EXPECT_EQ(ts.xToDate(0), epoch);
      // The round trip begins from a pixel because several dates share one column, so only this
      // direction can be exact. The -7 covers dates before the epoch, where rounding towards zero
      // would be off by one.
      for (int x : {-7, 0, 1, 999, 123456, 4000000}) EXPECT_EQ(ts.dateToX(ts.xToDate(x)), x);
      // Day, hour and minute ticks sit on whole columns; years and months
      // are calendar dates against a nominal 360-day year.
      GDateTime tick = TimeScale::floorToTick(ts.fMinorUnit, GDateTime(2023, 7, 19, 13, 41, 0, 0));
      // Relies on the order of the kinds: day, hour and minute compare at or above tskDay, year
      // and month below it.
      if (ts.fMinorUnit.kind >= tskDay) { EXPECT_EQ(ts.xToDate(ts.dateToX(tick)), tick); }
    }
  }
  // The minor tick of a week starts on the locale's first day.
  Vexil::Platforms::setFirstDayOfWeekOverride(6);
  TimeScale::readEpochOffset();
  // 6 March 2024 is a Wednesday, so the same date floors three days back to Sunday the 3rd or,
  // after the switch below, two days back to Monday the 4th.
  GDateTime week = TimeScale::floorToTick(unit(tskDay, 7), GDateTime(2024, 3, 6));
  EXPECT_EQ(week, GDateTime(2024, 3, 3));  // a Sunday
  Vexil::Platforms::setFirstDayOfWeekOverride(0);
  TimeScale::readEpochOffset();
  EXPECT_EQ(TimeScale::floorToTick(unit(tskDay, 7), GDateTime(2024, 3, 6)), GDateTime(2024, 3, 4));
}

// Month steps keep the day of the month where they can and otherwise take the month's last day: 30
// November 2023 plus three months is 29 February 2024. Year ticks count from year 1, so with
// five-year ticks 2024 floors to 2024 - 2023 % 5 = 2021. Stepping back from January of year 1
// stays in year 1 and so lands on a later date than it started from.
TEST_F(GanttTimeScale, TickArithmetic) {
  struct Case {
    const char* name;
    GDateTime result, expected;
  };
  const Case cases[] = {
      {"month from 31 Jan 2023", TimeScale::nextTick(unit(tskMonth, 1), GDateTime(2023, 1, 31)), GDateTime(2023, 2, 28)},
      {"month from 31 Jan 2024", TimeScale::nextTick(unit(tskMonth, 1), GDateTime(2024, 1, 31)), GDateTime(2024, 2, 29)},
      {"month carries a year", TimeScale::nextTick(unit(tskMonth, 3), GDateTime(2023, 11, 30)), GDateTime(2024, 2, 29)},
      {"month borrows a year", TimeScale::previousTick(unit(tskMonth, 1), GDateTime(2024, 1, 15)), GDateTime(2023, 12, 15)},
      {"quarter borrows a year", TimeScale::previousTick(unit(tskMonth, 3), GDateTime(2024, 2, 1)), GDateTime(2023, 11, 1)},
      {"twelve months back", TimeScale::previousTick(unit(tskMonth, 12), GDateTime(2024, 1, 1)), GDateTime(2023, 1, 1)},
      {"borrow into year 0 is year 1", TimeScale::previousTick(unit(tskMonth, 1), GDateTime(1, 1, 15)), GDateTime(1, 12, 15)},
      {"year tick", TimeScale::nextTick(unit(tskYear, 5), GDateTime(2021, 1, 1)), GDateTime(2026, 1, 1)},
      {"day tick keeps the time", TimeScale::nextTick(unit(tskDay, 7), GDateTime(2024, 3, 4, 6, 0, 0, 0)), GDateTime(2024, 3, 11, 6, 0, 0, 0)},
      {"hours", TimeScale::previousTick(unit(tskHour, 3), GDateTime(2024, 3, 5, 1, 0, 0, 0)), GDateTime(2024, 3, 4, 22, 0, 0, 0)},
      {"floor to five years", TimeScale::floorToTick(unit(tskYear, 5), GDateTime(2024, 7, 4)), GDateTime(2021, 1, 1)},
      {"floor to a quarter", TimeScale::floorToTick(unit(tskMonth, 3), GDateTime(2024, 8, 31)), GDateTime(2024, 7, 1)},
      {"floor to 15 minutes", TimeScale::floorToTick(unit(tskMinute, 15), GDateTime(2024, 3, 5, 14, 7, 0, 0)), GDateTime(2024, 3, 5, 14, 0, 0, 0)},
      {"floor to 3 hours", TimeScale::floorToTick(unit(tskHour, 3), GDateTime(2024, 3, 5, 14, 7, 0, 0)), GDateTime(2024, 3, 5, 12, 0, 0, 0)},
      {"floor of the zero date", TimeScale::floorToTick(unit(tskDay, 1), GDateTime()), GDateTime()},
      {"ceil is next of floor", TimeScale::ceilTick(unit(tskMonth, 1), GDateTime(2024, 3, 5)), GDateTime(2024, 4, 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

// Years and months are counted by calendar number, not by time elapsed: 31 December 2020 to 1
// January 2024 is 4 years. Larger ticks divide that count and drop the rest, so 2021 to 2033 in
// fives is 12 / 5 = 2, and 14 hours in threes is 4. A second date before the first gives a
// negative count.
TEST_F(GanttTimeScale, UnitsBetween) {
  struct Case {
    TimeScaleUnit u;
    GDateTime a, b;
    int expected;
  };
  const Case cases[] = {
      {unit(tskYear, 1), GDateTime(2020, 12, 31), GDateTime(2024, 1, 1), 4},
      {unit(tskYear, 5), GDateTime(2021, 1, 1), GDateTime(2033, 1, 1), 2},
      {unit(tskMonth, 1), GDateTime(2023, 11, 30), GDateTime(2024, 2, 1), 3},
      {unit(tskMonth, 3), GDateTime(2024, 1, 1), GDateTime(2024, 12, 1), 3},
      {unit(tskDay, 1), GDateTime(2024, 3, 1), GDateTime(2024, 3, 5, 23, 0, 0, 0), 4},
      {unit(tskDay, 7), GDateTime(2024, 3, 4), GDateTime(2024, 3, 25), 3},
      {unit(tskDay, 1), GDateTime(2024, 3, 5), GDateTime(2024, 3, 1), -4},
      {unit(tskHour, 3), GDateTime(2024, 3, 5), GDateTime(2024, 3, 5, 14, 0, 0, 0), 4},
      {unit(tskMinute, 15), GDateTime(2024, 3, 5), GDateTime(2024, 3, 5, 1, 0, 0, 0), 4},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeScale::unitsBetween(c.u, c.a, c.b), c.expected);
}

// The format strings are checked as well as their output, since two different formats could give
// the same text on this one date. The quoted comma is literal, and a space before it in the format
// is kept: "05 Mar , 14" at level 6 against "05 Mar, 14" at level 5.
TEST_F(GanttTimeScale, ZoomFormatsOnAFixedDate) {
  struct Case {
    const char* major;
    const char* minor;
    const char* majorText;
    const char* minorText;
  };
  const Case expected[TimeScale::kZoomLevels] = {
      {"yyyy", "yyyy", "2024", "2024"},
      {"yyyy", "mmm", "2024", "Mar"},
      {"mmm yyyy", "mm/yy", "Mar 2024", "03/24"},
      {"mmm yyyy", "dd/mm", "Mar 2024", "05/03"},
      {"dd mmm yyyy", "dd/mm", "05 Mar 2024", "05/03"},
      {"dd mmm yyyy", "dd mmm',' h", "05 Mar 2024", "05 Mar, 14"},
      {"dd mmm ',' hh", "h:n", "05 Mar , 14", "14:7"},
  };
  double date = gNow.toTDateTime();
  for (int level = 0; level < TimeScale::kZoomLevels; ++level) {
    const TimeScaleZoom& z = TimeScale::zoom(level);
    EXPECT_STREQ(z.majorFormat, expected[level].major) << level;
    EXPECT_STREQ(z.minorFormat, expected[level].minor) << level;
    EXPECT_EQ(Ui::formatDateTime(z.majorFormat, date), expected[level].majorText) << level;
    EXPECT_EQ(Ui::formatDateTime(z.minorFormat, date), expected[level].minorText) << level;
  }
}

TEST_F(GanttTimeScale, ComputeScaleFromTextWidths) {
  Ui::RecordingCanvas canvas;  // 7 pixels a character
  struct Case {
    int level;
    int pixels;
  };
  // Level 4: "05/03" 35 wide, "05 Mar 2024" 77 / 7 = 11, so 1.5 x 35.
  // Level 6: "14:7" 28, "05 Mar , 14" 77 / 4 = 19, so 1.5 x 28.
  // Level 0: "2024" 28 and 28 / 5 = 5, so 1.5 x 28.
  for (Case c : {Case{4, 52}, Case{6, 42}, Case{0, 42}, Case{2, 52}}) {
    TimeScale ts;
    const TimeScaleZoom& z = TimeScale::zoom(c.level);
    ts.fMajorUnit = z.major;
    ts.fMinorUnit = z.minor;
    ts.fMajorFormat = z.majorFormat;
    ts.fMinorFormat = z.minorFormat;
    // Reads the units and formats set just above. The wider of the minor text and the major text's
    // share per minor tick is taken one and a half times and cut to whole pixels: 1.5 x 35 = 52.5
    // gives 52.
    ts.computeScale(canvas);
    EXPECT_EQ(ts.fMinorUnit.pixels, c.pixels) << c.level;
    // The major unit carries the minor tick's width, not its own: at level 4 it also says 52,
    // although a week covers 7 x 52 = 364 pixels.
    EXPECT_EQ(ts.fMajorUnit.pixels, c.pixels) << c.level;
    EXPECT_DOUBLE_EQ(ts.fMinutesPerPixel, double(TimeScale::unitMinutes(z.minor)) / c.pixels) << c.level;
  }
  // Printing measures at screen size and scales the pixels.
  TimeScale ts;
  ts.fPrinting = true;
  ts.fPrintXScale = 3.0;
  ts.fPrintFontScale = 1.0;
  const TimeScaleZoom& z = TimeScale::zoom(4);
  ts.fMajorUnit = z.major, ts.fMinorUnit = z.minor, ts.fMajorFormat = z.majorFormat, ts.fMinorFormat = z.minorFormat;
  ts.computeScale(canvas);
  // The screen width is cut to whole pixels first and scaled afterwards: 52 x 3 = 156, where
  // scaling 52.5 would have given 157.
  EXPECT_EQ(ts.fMinorUnit.pixels, 156);
}

class GanttPeriod : public GanttTimeScale {
protected:
  // The base goes first, so that the clock and epoch are fixed before any scale is used. Two lines
  // are the least that make the period come from the lines, and the width must be known before a
  // range can be computed.
  void SetUp() override {
    GanttTimeScale::SetUp();
    p.add(GDateTime(2024, 3, 6, 9, 0, 0, 0), GDateTime(2024, 3, 8));
    p.add(GDateTime(2024, 3, 11), GDateTime(2024, 3, 14));
    ts.fWidth = 800;
  }
  FakeGanttProvider p;
  Ui::RecordingCanvas canvas;
  TimeScale ts;
};

TEST_F(GanttPeriod, ShortPeriodStartsOneTickBeforeAndThumbOneOnItsTick) {
  ts.setZoom(4, false, &p, canvas);
  EXPECT_EQ(ts.fPeriodStart, GDateTime(2024, 3, 6, 9, 0, 0, 0));
  EXPECT_EQ(ts.fPeriodEnd, GDateTime(2024, 3, 14));
  // 8 days against an 800-pixel view of 15 days: no range.
  EXPECT_EQ(ts.horizontalRange(), 0);
  EXPECT_FALSE(ts.fHasHorizontalRange);
  // The period's start, 6 March 09:00, floors to the day tick of 6 March, and one tick before that
  // is the 5th.
  EXPECT_EQ(ts.fOrigin, GDateTime(2024, 3, 5));

  ts.fKeepOrigin = true;
  ts.fOrigin = GDateTime(2024, 1, 1);
  ts.updateHorizontalRange();
  EXPECT_EQ(ts.fOrigin, GDateTime(2024, 1, 1)) << "kept";

  // A long period has a range; thumb position 1 is the tick at or before its start.
  p.lines[1].end = GDateTime(2024, 6, 1);
  ts.fKeepOrigin = false;
  // The changed line end has no effect until the period is read again. 6 March to 1 June is 87
  // days against about 15 in view, which leaves something to scroll.
  ts.updatePeriod(&p);
  ASSERT_GT(ts.horizontalRange(), 0);
  ts.scrollToPosition(1);
  EXPECT_EQ(ts.fOrigin, GDateTime(2024, 3, 6));
  EXPECT_EQ(ts.horizontalPosition(), 1);
  // Each position is one minor tick and counting starts at 1, so position 5 is four days after 6
  // March.
  ts.scrollToPosition(5);
  EXPECT_EQ(ts.fOrigin, GDateTime(2024, 3, 10));
  EXPECT_EQ(ts.horizontalPosition(), 5);
  // Code 0 steps one tick back in time. The picture then moves right by that tick's width, hence a
  // positive dx of 52.
  TimeScale::ScrollEffect e = ts.onHScroll(0, 0);
  EXPECT_EQ(e.kind, TimeScale::ScrollEffect::Shift);
  EXPECT_EQ(e.dx, 52);
  EXPECT_EQ(ts.fOrigin, GDateTime(2024, 3, 9));
  EXPECT_EQ(ts.onHScroll(6, 0).kind, TimeScale::ScrollEffect::None);
}

TEST_F(GanttPeriod, ZoomStopsAtBothEnds) {
  ts.setZoom(6, false, &p, canvas);
  // Taken after setZoom, which may move the origin itself. A refused zoom must leave level, origin
  // and ratio exactly as they are here.
  GDateTime origin = ts.fOrigin;
  double mpp = ts.fMinutesPerPixel;
  EXPECT_FALSE(ts.zoomIn(&p, canvas));
  EXPECT_EQ(ts.fZoomLevel, 6);
  EXPECT_EQ(ts.fOrigin, origin);
  EXPECT_EQ(ts.fMinutesPerPixel, mpp);
  ts.setZoom(0, false, &p, canvas);
  origin = ts.fOrigin;
  mpp = ts.fMinutesPerPixel;
  EXPECT_FALSE(ts.zoomOut(&p, canvas));
  EXPECT_EQ(ts.fZoomLevel, 0);
  EXPECT_EQ(ts.fOrigin, origin);
  EXPECT_EQ(ts.fMinutesPerPixel, mpp);
  EXPECT_EQ(ts.setZoom(7, false, &p, canvas), 0);
  EXPECT_EQ(ts.fZoomLevel, 0);
  EXPECT_TRUE(ts.zoomIn(&p, canvas));
  EXPECT_EQ(ts.fZoomLevel, 1);
}

// Each end is judged by itself: a zero start is ignored while the end passed with it is taken.
// Dates outside the accepted range are refused even though they would widen the period, and valid
// ones can only widen it, so 1 March doesn't pull the end back from 1 May.
TEST_F(GanttPeriod, ExtendPeriodTakesOnlyValidDates) {
  ts.updatePeriod(&p);
  GDateTime start = ts.fPeriodStart;
  ts.extendPeriod(GDateTime(), GDateTime(2024, 5, 1));
  EXPECT_EQ(ts.fPeriodStart, start);
  EXPECT_EQ(ts.fPeriodEnd, GDateTime(2024, 5, 1));
  ts.extendPeriod(GDateTime(1500, 6, 1), GDateTime(10000, 1, 1));
  EXPECT_EQ(ts.fPeriodStart, start);
  EXPECT_EQ(ts.fPeriodEnd, GDateTime(2024, 5, 1));
  ts.extendPeriod(GDateTime(2024, 2, 1), GDateTime(2024, 3, 1));
  EXPECT_EQ(ts.fPeriodStart, GDateTime(2024, 2, 1));
  EXPECT_EQ(ts.fPeriodEnd, GDateTime(2024, 5, 1));
}

TEST_F(GanttPeriod, FewerThanTwoLinesTakeTheProjectDates) {
  // The line that is left has dates of its own, yet the project dates win.
  p.lines.resize(1);
  p.projStart = GDateTime(2024, 1, 2);
  p.projEnd = GDateTime(2024, 2, 3);
  ts.updatePeriod(&p);
  EXPECT_EQ(ts.fPeriodStart, p.projStart);
  EXPECT_EQ(ts.fPeriodEnd, p.projEnd);
  // Actual dates count for lines in progress.
  p.add(GDateTime(2024, 3, 1), GDateTime(2024, 3, 2));
  p.lines[0].progress = 1;
  p.lines[0].actualStart = GDateTime(2023, 12, 1);
  p.lines[0].actualEnd = GDateTime(2024, 4, 1);
  ts.updatePeriod(&p);
  EXPECT_EQ(ts.fPeriodStart, GDateTime(2023, 12, 1));
  EXPECT_EQ(ts.fPeriodEnd, GDateTime(2024, 4, 1));
}

// A new project: no tasks and no project dates. The chart stays where it
// was (today), not at day zero, and its first task's dates start the period
// and move the chart there.
TEST_F(GanttPeriod, AnUndatedPeriodKeepsTheOriginUntilItsFirstDates) {
  p.lines.resize(1);
  ts.initialise(&p, canvas);
  EXPECT_GT(ts.fOrigin, GDateTime(2000, 1, 1)) << "a new chart opens at today";
  EXPECT_EQ(ts.horizontalRange(), 0);
  ts.onHScroll(4, 3);
  EXPECT_GT(ts.fOrigin, GDateTime(2000, 1, 1)) << "no position to scroll to";
  ts.setZoom(4, false, &p, canvas);
  ts.fOrigin = GDateTime(2026, 12, 13);
  ts.updatePeriod(&p);
  EXPECT_EQ(ts.fOrigin, GDateTime(2026, 12, 13));
  // The first real dates replace the empty ones. Widening as usual would keep the zero date as the
  // start, since it is earlier than any real one.
  ts.extendPeriod(GDateTime(2026, 12, 14, 8, 0, 0, 0), GDateTime(2026, 12, 14, 17, 0, 0, 0));
  EXPECT_EQ(ts.fPeriodStart, GDateTime(2026, 12, 14, 8, 0, 0, 0));
  EXPECT_EQ(ts.fPeriodEnd, GDateTime(2026, 12, 14, 17, 0, 0, 0));
  EXPECT_EQ(ts.fOrigin, GDateTime(2026, 12, 13)) << "one tick before the first date";
}

// The header at zoom 4: one "dd/mm" a day below, one "dd mmm yyyy" a week
// above, the week starting on the locale's first day.
std::vector<std::string> headerTexts(int firstDay, int row) {
  // Leaves the override and the epoch offset changed; the fixture's TearDown restores them.
  Vexil::Platforms::setFirstDayOfWeekOverride(firstDay);
  TimeScale::readEpochOffset();
  FakeGanttProvider p;
  p.add(GDateTime(2024, 3, 1), GDateTime(2024, 6, 1));
  p.add(GDateTime(2024, 3, 1), GDateTime(2024, 6, 1));
  GanttChartState s;
  s.fProvider = &p;
  s.fClient = {800, 200};
  s.fScale.fWidth = 800;
  Ui::RecordingCanvas canvas;
  s.fScale.setZoom(4, false, &p, canvas);
  // Set after setZoom, which would otherwise place the origin itself. A time in the middle of a
  // day and of a week puts the first tick of both rows left of the view.
  s.fScale.fOrigin = GDateTime(2024, 3, 6, 5, 0, 0, 0);
  GanttPainter(s).paintHeader(canvas);
  std::vector<std::string> texts;
  // Row 0 is the lower half of the header with the minor ticks, row 1 the upper half with the
  // major ones.
  for (const auto& op : canvas.opsOf(Ui::RecordedOp::Kind::Text))
    if ((op.rect.top > s.fHeaderHeight / 2) == (row == 0)) texts.push_back(op.text);
  return texts;
}

TEST_F(GanttTimeScale, HeaderAtZoomFourShowsDaysAndWeeks) {
  std::vector<std::string> days = headerTexts(0, 0);
  ASSERT_GE(days.size(), 15u);  // 800 pixels of 52-pixel days
  EXPECT_EQ(days[0], "06/03");
  for (size_t i = 0; i < days.size(); ++i) {
    int day = 6 + static_cast<int>(i);
    GDateTime d = GDateTime(2024, 3, 1) + GTimeDuration::days(day - 1);
    EXPECT_EQ(days[i], Ui::formatDateTime("dd/mm", d.toTDateTime())) << i;
  }
  std::vector<std::string> weeks = headerTexts(0, 1);
  // The view runs from 6 March 05:00 for 800 / 52, about 15.4 days, to 21 March. The week already
  // under way is labelled by its start on the 4th, and the one starting on the 25th is out of
  // view.
  EXPECT_EQ(weeks, (std::vector<std::string>{"04 Mar 2024", "11 Mar 2024", "18 Mar 2024"}));
  weeks = headerTexts(6, 1);
  EXPECT_EQ(weeks, (std::vector<std::string>{"03 Mar 2024", "10 Mar 2024", "17 Mar 2024"}));
}

}  // namespace
