/*
 * Checks the working-time arithmetic of WorkingCalendar: the search for the interval around a
 * point, the time between two points, and moves by a working duration in either direction. Tables
 * of hand-computed cases run first on the default week, then on a week with special days, and a
 * calendar without working time covers the failures. Points are written as at(day, hour), with the
 * day counted from a fixed Monday. The last part builds random calendars and compares the
 * week-skipping moves both with the plain walk and with two reference loops that read nothing but
 * the days and their slots.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "CalendarTestSupport.h"
#include "Platform/_localefacts.h"

using namespace CalendarTest;

namespace Vexil::DateTime {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of the
// printed type. The signed number in brackets is the offset from monday(), the same count the
// tables pass to at(), so a failure can be matched to its row directly.
void PrintTo(const GDateTime& d, std::ostream* os) {
  const std::int32_t ms = d.msOfDay();
  char buf[64];
  std::snprintf(buf, sizeof buf, "day %d (%+d) %02d:%02d:%02d.%03d", d.dayNumber(), d.dayNumber() - CalendarTest::monday(),
                ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
  *os << buf;
}
// The division is done in floating point, so a difference of less than a minute still shows: 90000
// ms prints as 1.5 min.
void PrintTo(const GTimeDuration& d, std::ostream* os) { *os << d.toMilliseconds() / 60000.0 << " min"; }
}  // namespace Vexil::DateTime

namespace {

// Takes a double so that the tables can hold fractions and negative spans: hours(0.5) is 1800000
// ms. The cast drops any part of a millisecond.
GTimeDuration hours(double h) { return GTimeDuration::milliseconds(std::int64_t(h * kHour)); }

TEST(WorkingCalendar, TestWeekStartsOnMonday) {
  EXPECT_EQ(WorkingCalendar::weekDayIndex(monday()), 1);
  EXPECT_EQ(WorkingCalendar::weekDayIndex(0), 1);  // 1 January of year 1
  EXPECT_EQ(WorkingCalendar::weekDayIndex(-1), 0);
  // Adding 1 gives -700000000, a multiple of 7, so the index is 0. It guards the handling of
  // negative remainders far from day 0.
  EXPECT_EQ(WorkingCalendar::weekDayIndex(-700000001), 0);
  // The expectation is computed in 64 bits because the largest 32-bit day plus one would overflow;
  // 2147483648 % 7 is 2.
  EXPECT_EQ(WorkingCalendar::weekDayIndex(2147483647), (2147483647LL + 1) % 7);
}

TEST(WorkingCalendar, DefaultWeekHoldsFortyHours) {
  const TestCalendar c = TestCalendar::defaultWeek();
  const WorkingCalendar cal = c.view();
  GTimeDuration total;
  for (int i = 0; i < 7; ++i) total = total + cal.weekDayDuration(i);
  EXPECT_EQ(total, GTimeDuration::hours(40));
  EXPECT_EQ(cal.weekDayDuration(0), GTimeDuration());
  EXPECT_EQ(cal.weekDayDuration(6), GTimeDuration());
  const WorkingDay d = WorkingDay::defaultWorkingDay();
  EXPECT_TRUE(d.isWorking());
  EXPECT_FALSE(d.isSpecial());
  EXPECT_EQ(d.slot(0).startMs, 8 * kHour);
  EXPECT_EQ(d.slot(1).endMs, 17 * kHour);
  EXPECT_TRUE(d.slot(2).isEmpty());
}

// One point with the results of both searches. An interval is expected whole even when the point
// lies inside it, and at an edge the two directions differ: Monday 12:00 goes forward to
// 13:00-17:00 but backward to 08:00-12:00, which ends right there.
struct SearchCase {
  const char* what;
  GDateTime point;
  bool working;
  GDateTime forwardStart, forwardEnd, backwardStart, backwardEnd;
};

TEST(WorkingCalendar, SearchesOnTheDefaultWeek) {
  const SearchCase cases[] = {
      {"Monday 10:00", at(0, 10), true, at(0, 8), at(0, 12), at(0, 8), at(0, 12)},
      {"Monday 12:00", at(0, 12), false, at(0, 13), at(0, 17), at(0, 8), at(0, 12)},
      {"Monday 08:00", at(0, 8), true, at(0, 8), at(0, 12), at(-3, 13), at(-3, 17)},
      {"Saturday 10:00", at(5, 10), false, at(7, 8), at(7, 12), at(4, 13), at(4, 17)},
      {"Monday 17:00", at(0, 17), false, at(1, 8), at(1, 12), at(0, 13), at(0, 17)},
      {"Monday 00:00", at(0, 0), false, at(0, 8), at(0, 12), at(-3, 13), at(-3, 17)},
      {"Friday 16:59", at(4, 16, 59), true, at(4, 13), at(4, 17), at(4, 13), at(4, 17)},
  };
  const TestCalendar c = TestCalendar::defaultWeek();
  const WorkingCalendar cal = c.view();
  for (const SearchCase& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(cal.isWorkingTime(k.point), k.working);
    GDateTime s, e;
    cal.findWorkingIntervalForward(k.point, s, e);
    EXPECT_EQ(s, k.forwardStart);
    EXPECT_EQ(e, k.forwardEnd);
    cal.findWorkingIntervalBackward(k.point, s, e);
    EXPECT_EQ(s, k.backwardStart);
    EXPECT_EQ(e, k.backwardEnd);
  }
}

// One start and duration, with the expected result of moving each way. Both the skipping and the
// walking variant must give the same point, so each row is checked four times.
struct MoveCase {
  const char* what;
  GDateTime start;
  GTimeDuration duration;
  GDateTime added;       // addWorkingDuration
  GDateTime subtracted;  // subtractWorkingDuration
};

TEST(WorkingCalendar, AddAndSubtractOnTheDefaultWeek) {
  // The 401 h row exercises the week skip: 400 h are ten weeks of 40 h, and the last hour ends on
  // Monday, day 70, at 09:00. Backwards, ten weeks lead to Monday, day -70, at 08:00, and one more
  // hour to Friday, day -73, at 16:00. A zero duration returns its start even on a Saturday, and a
  // negative one swaps the two directions.
  const MoveCase cases[] = {
      {"1 h at Monday 10:00", at(0, 10), hours(1), at(0, 11), at(0, 9)},
      {"3 h at Monday 10:00", at(0, 10), hours(3), at(0, 14), at(-3, 16)},
      // An exact fit ends at the interval's end, not at the next start.
      {"2 h at Monday 10:00", at(0, 10), hours(2), at(0, 12), at(0, 8)},
      {"2 h at Monday 14:00", at(0, 14), hours(2), at(0, 16), at(0, 11)},
      {"1 h at Monday 13:00", at(0, 13), hours(1), at(0, 14), at(0, 11)},
      {"40 h at Monday 08:00", at(0, 8), hours(40), at(4, 17), at(-7, 8)},
      {"40 h at Friday 17:00", at(4, 17), hours(40), at(11, 17), at(0, 8)},
      {"0.5 h at Saturday 10:00", at(5, 10), hours(0.5), at(7, 8, 30), at(4, 16, 30)},
      {"1 min before lunch", at(0, 11, 59), GTimeDuration::minutes(1), at(0, 12), at(0, 11, 58)},
      {"401 h at Monday 08:00", at(0, 8), hours(401), at(70, 9), at(-73, 16)},
      {"zero", at(5, 10), GTimeDuration(), at(5, 10), at(5, 10)},
      {"-2 h at Monday 14:00", at(0, 14), hours(-2), at(0, 11), at(0, 16)},
  };
  const TestCalendar c = TestCalendar::defaultWeek();
  const WorkingCalendar cal = c.view();
  for (const MoveCase& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(cal.addWorkingDuration(k.start, k.duration), k.added);
    EXPECT_EQ(cal.subtractWorkingDuration(k.start, k.duration), k.subtracted);
    EXPECT_EQ(cal.addWorkingDurationByWalk(k.start, k.duration), k.added);
    EXPECT_EQ(cal.subtractWorkingDurationByWalk(k.start, k.duration), k.subtracted);
  }
}

// Two points and the signed working time between them; the result is negative when `from` is the
// later one.
struct SpanCase {
  const char* what;
  GDateTime from, to;
  GTimeDuration expected;
};

TEST(WorkingCalendar, SpansWithAndWithoutSpecialDays) {
  TestCalendar c = TestCalendar::defaultWeek();
  {
    const WorkingCalendar cal = c.view();
    // The span of ten weeks and a day covers 71 days: 10 * 40 h plus one Monday of 8 h. The 2 h
    // before 10:00 are taken off at the start and added back at the end, which leaves 408 h.
    const SpanCase plain[] = {
        {"Monday to Monday", at(0, 8), at(7, 8), hours(40)},
        {"Friday 16:00 to Monday 09:00", at(4, 16), at(7, 9), hours(2)},
        {"swapped", at(7, 9), at(4, 16), hours(-2)},
        {"same point", at(2, 10), at(2, 10), GTimeDuration()},
        {"ten weeks and a day", at(0, 10), at(71, 10), hours(408)},
        {"inside one morning", at(1, 9), at(1, 11, 30), hours(2.5)},
    };
    for (const SpanCase& k : plain) {
      SCOPED_TRACE(k.what);
      EXPECT_EQ(cal.workingDuration(k.from, k.to), k.expected);
    }
  }
  // Wednesday of the second week off; Saturday of the first week 09:00-11:00.
  c.addSpecial(monday() + 5, true, {{9 * kHour, 11 * kHour}});
  c.addSpecial(monday() + 9, false);
  // A new view is needed after the special days are added, because a WorkingCalendar keeps a
  // pointer and a count as they were when it was made.
  const WorkingCalendar cal = c.view();
  // Two plain weeks give 80 h, the working Saturday adds 2 h and the free Wednesday takes away 8
  // h, hence 74 h.
  const SpanCase special[] = {
      {"two weeks", at(0, 8), at(14, 8), hours(80 + 2 - 8)},
      {"the working Saturday alone", at(5, 0), at(6, 0), hours(2)},
      {"into the Saturday", at(4, 16), at(5, 10), hours(2)},
      {"the free Wednesday alone", at(9, 0), at(10, 0), GTimeDuration()},
      {"from inside the free Wednesday", at(9, 10), at(10, 10), hours(2)},
      {"swapped", at(14, 8), at(0, 8), hours(-74)},
  };
  for (const SpanCase& k : special) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(cal.workingDuration(k.from, k.to), k.expected);
  }
  // Moves across the special days. From Friday 16:00, one hour fits before 17:00 and the second is
  // taken from Saturday 09:00-10:00. From Tuesday 17:00, the free Wednesday is passed over and the
  // hour ends on Thursday at 09:00.
  EXPECT_EQ(cal.addWorkingDuration(at(4, 16), hours(2)), at(5, 10));
  EXPECT_EQ(cal.addWorkingDuration(at(8, 17), hours(1)), at(10, 9));
  // An exact fit backwards stops at the interval's start, 08:00, and does not slip to the end of
  // the previous working day. One hour more crosses the free Wednesday to Tuesday 16:00.
  EXPECT_EQ(cal.subtractWorkingDuration(at(10, 9), hours(1)), at(10, 8));
  EXPECT_EQ(cal.subtractWorkingDuration(at(10, 9), hours(2)), at(8, 16));
  EXPECT_EQ(cal.addWorkingDuration(at(0, 8), hours(74)), at(11, 17));
  EXPECT_TRUE(cal.isWorkingTime(at(5, 10)));
  EXPECT_FALSE(cal.isWorkingTime(at(9, 10)));
  // Only the slot's part before 10:00 counts, so 09:00-11:00 gives one hour. WholeDay ignores the
  // time passed with it, as the next check shows with 0.
  EXPECT_EQ(cal.dayWorkingPart(monday() + 5, 10 * kHour, WorkingCalendar::BeforeTime), hours(1));
  EXPECT_EQ(cal.dayWorkingPart(monday() + 5, 0, WorkingCalendar::WholeDay), hours(2));
}

TEST(WorkingCalendar, NothingWorkingThrowsAfterThreeHundredDays) {
  const TestCalendar none = TestCalendar::nothingWorks();
  const WorkingCalendar cal = none.view();
  GDateTime s, e;
  EXPECT_THROW(cal.findWorkingIntervalForward(at(0, 10), s, e), CantFindAnyWorkingTime);
  EXPECT_THROW(cal.findWorkingIntervalBackward(at(0, 10), s, e), CantFindAnyWorkingTime);
  EXPECT_THROW(cal.addWorkingDuration(at(0, 10), hours(1)), CantFindAnyWorkingTime);
  EXPECT_THROW(cal.subtractWorkingDuration(at(0, 10), hours(1)), CantFindAnyWorkingTime);
  // A zero duration returns before any search, and a span only sums up days. Neither can throw,
  // even here, and the span may be longer than the 300 days a search covers.
  EXPECT_EQ(cal.addWorkingDuration(at(0, 10), GTimeDuration()), at(0, 10));
  EXPECT_EQ(cal.workingDuration(at(0, 10), at(700, 10)), GTimeDuration());
  try {
    cal.findWorkingIntervalForward(at(0, 10), s, e);
  } catch (const CantFindAnyWorkingTime& x) {
    EXPECT_EQ(x.code(), 0);
    EXPECT_STREQ(x.what(), "");
    EXPECT_STREQ(CantFindAnyWorkingTime::className(), "CantFindAnyWorkingTime");
  }

  // The search looks at exactly 300 days: a working day 299 days on is
  // found, one 300 days on is not.
  TestCalendar far = TestCalendar::nothingWorks();
  far.addSpecial(monday() + 299, true, {{8 * kHour, 9 * kHour}});
  far.addSpecial(monday() + 300, true, {{8 * kHour, 9 * kHour}});
  far.addSpecial(monday() + 601, true, {{8 * kHour, 9 * kHour}});
  const WorkingCalendar farCal = far.view();
  farCal.findWorkingIntervalForward(at(0, 10), s, e);
  EXPECT_EQ(s, at(299, 8));
  // From day 301 the search covers days 301 to 600 and just misses 601. Backwards, day 901 reaches
  // down to 602 and misses it too, while day 900 reaches 601 and finds it.
  EXPECT_THROW(farCal.findWorkingIntervalForward(at(301, 10), s, e), CantFindAnyWorkingTime);
  EXPECT_THROW(farCal.findWorkingIntervalBackward(at(901, 10), s, e), CantFindAnyWorkingTime);
  farCal.findWorkingIntervalBackward(at(900, 10), s, e);
  EXPECT_EQ(s, at(601, 8));
}

// Sets the first day of the week for one block and passes -1 on leaving it, so that a later check
// or test does not inherit the setting. The platform counts from 0 = Monday to 6 = Sunday, unlike
// the calendar's week-day index.
class FirstDayScope {
public:
  explicit FirstDayScope(int day) { Vexil::Platforms::setFirstDayOfWeekOverride(day); }
  ~FirstDayScope() { Vexil::Platforms::setFirstDayOfWeekOverride(-1); }
};

TEST(WorkingCalendar, WeekPositionsFollowTheFirstDayOfTheWeek) {
  {
    FirstDayScope mondayFirst(0);
    EXPECT_EQ(Vexil::Platforms::firstDayOfWeek(), 0);
    // With Monday first, position 0 is week-day index 1 and Sunday comes last as index 0. With
    // Sunday first, position and index are the same.
    const int expected[7] = {1, 2, 3, 4, 5, 6, 0};
    for (int p = 0; p < 7; ++p) EXPECT_EQ(WorkingCalendar::weekDayAt(p), expected[p]) << p;
  }
  {
    FirstDayScope sundayFirst(6);
    const int expected[7] = {0, 1, 2, 3, 4, 5, 6};
    for (int p = 0; p < 7; ++p) EXPECT_EQ(WorkingCalendar::weekDayAt(p), expected[p]) << p;
  }
  const int fromLocale = Vexil::Platforms::firstDayOfWeek();
  EXPECT_GE(fromLocale, 0);
  EXPECT_LE(fromLocale, 6);
}

// The skip over whole weeks against an independent day-by-day walk, on random
// weeks with random special days.
struct RandomCalendar {
  TestCalendar calendar;
  std::int32_t firstDay = 0, lastDay = 0;
};

// Builds a day that is working in five of seven draws, with one to three slots on quarter-hour
// marks from 00:00 to 24:00. Sorting the cuts before pairing them keeps the slots ascending and
// free of overlap; two equal cuts give an empty slot, which the code under test must pass over.
WorkingDay randomDay(std::mt19937& rng) {
  WorkingDay d;
  std::uniform_int_distribution<int> quarter(0, 96), slots(1, 3), chance(0, 6);
  d.setWorking(chance(rng) < 5);
  const int n = slots(rng);
  std::vector<int> cuts;
  for (int i = 0; i < 2 * n; ++i) cuts.push_back(quarter(rng) * 15 * kMinute);
  std::sort(cuts.begin(), cuts.end());
  for (int i = 0; i < n; ++i) d.setSlot(i, cuts[2 * i], cuts[2 * i + 1]);
  return d;
}

RandomCalendar randomCalendar(std::mt19937& rng) {
  RandomCalendar r;
  for (int i = 0; i < 7; ++i) r.calendar.week[i] = randomDay(rng);
  // Monday always works for at least a quarter of an hour.
  WorkingDay m;
  m.setWorking(true);
  // The slot ends between 09:15 and 14:00. As one week day is sure to have working time, the
  // week's total is above zero, which the range of random durations and the end of the reference
  // loops rely on.
  m.setSlot(0, 9 * kHour, 9 * kHour + 15 * kMinute + int(rng() % 20) * 15 * kMinute);
  r.calendar.week[1] = m;
  r.firstDay = monday() - 400;
  r.lastDay = monday() + 400;
  std::uniform_int_distribution<int> gap(1, 25);
  // The gap is at least one day, so the special days come out ascending and one per date, as
  // WorkingCalendar requires for its binary search.
  for (std::int32_t day = r.firstDay + gap(rng); day < r.lastDay; day += gap(rng)) {
    WorkingDay d = randomDay(rng);
    d.setSpecial(true);
    d.setDate(GDateTime::fromParts(day, 0));
    r.calendar.special.push_back(d);
  }
  return r;
}

// Earliest point at which `remaining` ms of working time have passed.
std::int64_t referenceAdd(const WorkingCalendar& cal, GDateTime start, std::int64_t remaining) {
  std::int64_t day = start.dayNumber();
  std::int32_t from = start.msOfDay();
  for (int guard = 0; guard < 100000; ++guard, ++day, from = 0) {
    const WorkingDay& d = cal.getDay(std::int32_t(day));
    if (!d.isWorking()) continue;
    for (int i = 0; i < WorkingDay::kSlotCount; ++i) {
      const WorkingInterval s = d.slot(i);
      const std::int64_t a = std::max(s.startMs, from), b = s.endMs;
      if (b <= a) continue;
      if (b - a >= remaining) return day * Vexil::DateTime::kMsPerDay + a + remaining;
      remaining -= b - a;
    }
  }
  return -1;
}

// Latest point from which `remaining` ms of working time pass until `start`.
std::int64_t referenceSubtract(const WorkingCalendar& cal, GDateTime start, std::int64_t remaining) {
  std::int64_t day = start.dayNumber();
  std::int32_t until = start.msOfDay();
  for (int guard = 0; guard < 100000; ++guard, --day, until = 24 * kHour) {
    const WorkingDay& d = cal.getDay(std::int32_t(day));
    if (!d.isWorking()) continue;
    for (int i = WorkingDay::kSlotCount - 1; i >= 0; --i) {
      const WorkingInterval s = d.slot(i);
      const std::int64_t a = s.startMs, b = std::min(s.endMs, until);
      if (b <= a) continue;
      if (b - a >= remaining) return day * Vexil::DateTime::kMsPerDay + b - remaining;
      remaining -= b - a;
    }
  }
  return -1;
}

TEST(WorkingCalendar, WeekSkipEqualsTheDayByDayWalk) {
  std::mt19937 rng(20261213);
  int checked = 0;
  for (int round = 0; round < 60; ++round) {
    const RandomCalendar r = randomCalendar(rng);
    const WorkingCalendar cal = r.calendar.view();
    std::uniform_int_distribution<int> dayIn(-150, 150), minute(0, 24 * 60 - 1);
    GTimeDuration week;
    for (int i = 0; i < 7; ++i) week = week + cal.weekDayDuration(i);
    // Durations run from one minute to the working time of 25 plain weeks, so that short moves
    // within a day and long ones with several weeks to skip both occur.
    std::uniform_int_distribution<std::int64_t> amount(1, 25 * week.toMilliseconds() / kMinute);
    for (int k = 0; k < 40; ++k) {
      const GDateTime start = GDateTime::fromParts(monday() + dayIn(rng), minute(rng) * kMinute);
      const std::int64_t d = amount(rng) * kMinute;
      const GTimeDuration duration = GTimeDuration::milliseconds(d);
      SCOPED_TRACE(::testing::Message() << "round " << round << " case " << k << " duration " << d / kMinute
                                        << " min from day " << start.dayNumber() << " ms " << start.msOfDay());
      const GDateTime added = cal.addWorkingDuration(start, duration);
      EXPECT_EQ(added.toMilliseconds(), referenceAdd(cal, start, d));
      EXPECT_EQ(added, cal.addWorkingDurationByWalk(start, duration));
      // The way back: the time between the start and the result must be the duration itself,
      // whatever special days lie between. For the subtraction below it has the opposite sign, as
      // the second point comes first.
      EXPECT_EQ(cal.workingDuration(start, added), duration);
      const GDateTime subtracted = cal.subtractWorkingDuration(start, duration);
      EXPECT_EQ(subtracted.toMilliseconds(), referenceSubtract(cal, start, d));
      EXPECT_EQ(subtracted, cal.subtractWorkingDurationByWalk(start, duration));
      EXPECT_EQ(cal.workingDuration(start, subtracted), -duration);
      ++checked;
      // Stops at the first failing case, whose trace names the round and the start, instead of
      // repeating one fault through the remaining cases.
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_EQ(checked, 60 * 40);
}

}  // namespace
