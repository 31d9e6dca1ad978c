// Week starts in three locales, month, quarter and year bounds, the message
// for a reversed range, and the millisecond rule of dateTimePart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DateUtils.h"
#include "Messages.h"
#include "Platform/_localefacts.h"

namespace {

using DateUtils::periodBounds;
using Vexil::DateTime::GDateTime;

TDateTime day(int y, int m, int d) { return TDateTime::encodeDate(y, m, d); }

// Takes the first-day override back after each test, so that the next one does not inherit it.
class LocaleWeek : public ::testing::Test {
protected:
  void TearDown() override { Vexil::Platforms::setFirstDayOfWeekOverride(-1); }
};

struct WeekCase {
  int firstDay;  // 0 Monday ... 6 Sunday
  TDateTime date;
  TDateTime start;
};

// The days to go back are the weekday minus the first day, modulo 7, with Monday as 0. Sunday is
// 6: with Saturday (5) first that is 1 day, to 9 March. Monday with Tuesday (1) first gives -1,
// that is 6 days, from 11 to 5 March.
TEST_F(LocaleWeek, WeekStartFollowsTheLocalesFirstDay) {
  // 2024-03-10 is a Sunday, 2024-03-13 a Wednesday.
  const std::vector<WeekCase> cases = {
      {0, day(2024, 3, 10), day(2024, 3, 4)},   // Monday first: the Monday six days earlier
      {6, day(2024, 3, 10), day(2024, 3, 10)},  // Sunday first: that Sunday itself
      {5, day(2024, 3, 10), day(2024, 3, 9)},   // Saturday first: the Saturday before
      {0, day(2024, 3, 13), day(2024, 3, 11)},
      {6, day(2024, 3, 13), day(2024, 3, 10)},
      {5, day(2024, 3, 13), day(2024, 3, 9)},
      {5, day(2024, 3, 9), day(2024, 3, 9)},
      {1, day(2024, 3, 11), day(2024, 3, 5)},   // Tuesday first, on a Monday
  };
  for (const WeekCase& c : cases) {
    Vexil::Platforms::setFirstDayOfWeekOverride(c.firstDay);
    EXPECT_EQ(DateUtils::weekStart(c.date), c.start) << "first day " << c.firstDay << ", date " << c.date.value();
  }
  // The time of day stays.
  Vexil::Platforms::setFirstDayOfWeekOverride(0);
  const TDateTime evening = TDateTime::encodeDateTime(2024, 3, 10, 18, 30, 0, 0);
  EXPECT_EQ(DateUtils::weekStart(evening), TDateTime::encodeDateTime(2024, 3, 4, 18, 30, 0, 0));
}

TEST(DateValue, MatchesTheWindowLibrarysNumbers) {
  EXPECT_EQ(day(1899, 12, 30).value(), 0.0);
  // 31 December 1899 is day 1, so New Year is day 2.
  EXPECT_EQ(day(1900, 1, 1).value(), 2.0);
  // Six of 24 hours make a quarter of a day.
  EXPECT_EQ(TDateTime::encodeDateTime(1899, 12, 30, 6, 0, 0, 0).value(), 0.25);
  EXPECT_EQ(day(1899, 12, 30).dayOfWeek(), 7);  // a Saturday
  EXPECT_EQ(day(2024, 3, 10).dayOfWeek(), 1);   // a Sunday
  EXPECT_EQ(day(2024, 3, 11).dayOfWeek(), 2);
  // The value is negative here, and the weekday must still come out between 1 and 7.
  EXPECT_EQ(day(1850, 6, 2).dayOfWeek(), 1);    // before the origin too
  const GDateTime g(2023, 7, 14, 13, 5, 9, 250);
  // The milliseconds must survive the way through the double and back.
  EXPECT_EQ(TDateTime::fromGDateTime(g).toGDateTime(), g);
}

struct PeriodCase {
  const char* name;
  int kind;
  TDateTime from, to;
  TDateTime wantFrom, wantTo;
};

TEST_F(LocaleWeek, PeriodsWidenToWholePeriods) {
  Vexil::Platforms::setFirstDayOfWeekOverride(0);
  // Half a day is added to show which periods drop the time of day and which keep it.
  const TDateTime noon = TDateTime(day(2024, 2, 15).value() + 0.5);
  // With Monday first, the week case runs from Thursday 15 February back to Monday 12 and from
  // Wednesday 21 on to Sunday 25. November belongs to the quarter that starts in month (11 - 1) /
  // 3 * 3 + 1 = 10. Kinds 0 and 1 leave even the noon time alone.
  const std::vector<PeriodCase> cases = {
      {"quarter of 15 November", 4, day(2023, 11, 15), day(2023, 11, 15), day(2023, 10, 1), day(2023, 12, 31)},
      {"quarters February to November", 4, day(2023, 2, 15), day(2023, 11, 15), day(2023, 1, 1), day(2023, 12, 31)},
      {"quarter ending in March", 4, day(2024, 3, 31), day(2024, 3, 31), day(2024, 1, 1), day(2024, 3, 31)},
      {"quarter ending in June", 4, day(2024, 5, 1), day(2024, 5, 1), day(2024, 4, 1), day(2024, 6, 30)},
      {"leap February month", 3, noon, noon, day(2024, 2, 1), day(2024, 2, 29)},
      {"plain February month", 3, day(2023, 2, 10), day(2023, 2, 10), day(2023, 2, 1), day(2023, 2, 28)},
      {"months across a year", 3, day(2023, 12, 5), day(2024, 1, 5), day(2023, 12, 1), day(2024, 1, 31)},
      {"week", 2, noon, day(2024, 2, 21), day(2024, 2, 12), day(2024, 2, 25)},
      {"year", 5, day(2023, 5, 5), day(2024, 2, 29), day(2023, 1, 1), day(2024, 12, 31)},
      {"day unchanged", 1, noon, day(2024, 2, 20), noon, day(2024, 2, 20)},
      {"none unchanged", 0, noon, noon, noon, noon},
  };
  for (const PeriodCase& c : cases) {
    // Worked on as copies, because periodBounds changes its arguments in place.
    TDateTime from = c.from, to = c.to;
    EXPECT_TRUE(periodBounds(c.kind, from, to)) << c.name;
    EXPECT_EQ(from, c.wantFrom) << c.name;
    EXPECT_EQ(to, c.wantTo) << c.name;
  }
}

TEST(Periods, ReversedRangeShowsMessage101AndChangesNothing) {
  std::vector<std::string> shown;
  Texts::setPlainMessageSink([&](std::string_view text) { shown.emplace_back(text); });
  const TDateTime at = TDateTime::encodeDateTime(2024, 2, 15, 10, 0, 0, 0);
  const TDateTime secondLater = TDateTime::encodeDateTime(2024, 2, 15, 10, 0, 1, 0);
  // Equal ends are not reversed: the call succeeds without a message.
  TDateTime from = at, to = at;
  EXPECT_TRUE(periodBounds(3, from, to));
  EXPECT_TRUE(shown.empty());

  // Set again, as the successful call above widened both to the month. One second is enough to
  // count as later.
  from = secondLater, to = at;
  EXPECT_FALSE(periodBounds(3, from, to));
  EXPECT_EQ(from, secondLater);
  EXPECT_EQ(to, at);
  // Taken back before `shown` goes out of scope, since the sink holds a reference to it.
  Texts::setPlainMessageSink(nullptr);
  EXPECT_EQ(shown, std::vector<std::string>{" Start time could not be later then End time. "});
}

// The clock source is passed as a plain function, which cannot capture anything, so the time it
// answers is kept in a global.
GDateTime gFixedNow;
GDateTime fixedNow() { return gFixedNow; }

TEST(MonthBounds, FollowTodayFromTheClock) {
  Vexil::DateTime::setNowSource(&fixedNow);
  // 2024 is a leap year, so February ends on the 29th.
  gFixedNow = GDateTime(2024, 2, 10, 15, 0, 0, 0);
  EXPECT_EQ(DateUtils::currentMonthBound("last"), day(2024, 2, 29));
  EXPECT_EQ(DateUtils::currentMonthBound("frst"), day(2024, 2, 1));
  EXPECT_EQ(DateUtils::nextMonthBound("last"), day(2024, 3, 31));
  // One minute before the year ends: the next month must be January of the following year, not
  // month 13.
  gFixedNow = GDateTime(2023, 12, 31, 23, 59, 0, 0);
  EXPECT_EQ(DateUtils::nextMonthBound("frst"), day(2024, 1, 1));
  // Any word but "frst" asks for the last day.
  EXPECT_EQ(DateUtils::currentMonthBound("anything"), day(2023, 12, 31));
  // Puts the clock back, so that later tests do not see the fixed time.
  Vexil::DateTime::setNowSource(nullptr);
}

TEST(DateTimePart, AddsAMillisecondButNeverPast999) {
  struct Case {
    int ms;
    int want;
  };
  // 998 still gains its millisecond, 999 stays. At 23:59:59.999 one more would reach midnight, a
  // full day with the value 1.0, which the first check rules out.
  for (const Case c : {Case{0, 1}, Case{500, 501}, Case{998, 999}, Case{999, 999}}) {
    const TDateTime value = TDateTime::encodeDateTime(2024, 2, 15, 23, 59, 59, c.ms);
    const TDateTime time = DateUtils::dateTimePart(value, true);
    EXPECT_LT(time.value(), 1.0);
    // 23:59:59 is 86399 seconds, so the largest result is 86399999 milliseconds.
    EXPECT_EQ(time.msOfDay(), ((23 * 60 + 59) * 60 + 59) * 1000 + c.want) << c.ms;
  }
  const TDateTime value = TDateTime::encodeDateTime(2024, 2, 15, 12, 0, 0, 999);
  // Without the time part the result is plain midnight, and no millisecond is added.
  EXPECT_EQ(DateUtils::dateTimePart(value, false), day(2024, 2, 15));
}

}  // namespace
