/*
 * Checks the date and duration types: how calendar dates map to day numbers counted from 1 January
 * of year 1, which input is refused, and how arithmetic and fractional day values behave. Expected
 * numbers come from fixed tables and from a separate calendar formula. Small helpers turn a
 * decoded day or a thrown exception into a value that can be compared. The long walks go from day
 * to date and back, and stop after five failures so that one broken rule does not flood the log.
 * The last test swaps the process-wide source of the current time and has to put the real clock
 * back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

#include "_assert.h"
#include "_datetime.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace date_time_tests {

using namespace Vexil::DateTime;

namespace {

// Independent oracle: days from 1 January of year 1 by the civil-from-days
// method on astronomical years (year -1 is astronomical year 0).
int64_t oracleDay(int64_t y, int64_t m, int64_t d) {
  // Year -1 directly precedes year 1, so negative years move up by one to make the numbering
  // continuous.
  if (y < 0) y += 1;
  // January and February count as months of the previous year, which puts a leap day at the very
  // end of the counted year.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 first to get the floor:
  // year -1 gives era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Months run from March = 0 to February = 11, and (153 * month + 2) / 5 gives the days before
  // each. For 1 January of year 1 the month is 10, so the result is 1532 / 5 = 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t fromEpoch1970 = era * 146097 + doe - 719468;
  // Moves the origin from 1 January 1970 to 1 January of year 1. That first day gives 306 - 719468
  // + 719162 = 0.
  return fromEpoch1970 + 719162;
}

struct Ymd {
  int y, m, d;
  bool operator==(const Ymd&) const = default;
};

Ymd decode(int32_t day) {
  Ymd r{};
  GDateTime::fromParts(day, 0).decodeDate(r.y, r.m, r.d);
  return r;
}

// Successor of a date by calendar rules alone, without day numbers. Month lengths come from the
// class under test, so the leap rule itself needs its own test. After December of year -1 comes
// year 1, since there is no year 0.
Ymd nextDate(Ymd v) {
  if (v.d < GDateTime::daysInMonth(v.y, v.m)) return {v.y, v.m, v.d + 1};
  if (v.m < 12) return {v.y, v.m + 1, 1};
  return {v.y == -1 ? 1 : v.y + 1, 1, 1};
}

template <class F>
std::string messageOf(F f) {
  // Only GDateTimeException is turned into text. An exception of another type escapes and fails
  // the calling test.
  try {
    f();
  } catch (const GDateTimeException& e) {
    return e.what();
  }
  return "<no exception>";
}

const char kBadDate[] = "GDateTime: Invalid Date to encode";
const char kBadTime[] = "GDateTime: Invalid Time to encode";

}  // namespace

// Pins both directions at places where the rules change. Year -1 is a leap year, so its first day
// is -366, and 400 years hold 146097 days, so year 400 ends on day 146096.
TEST(DateTime, FixedPoints) {
  struct Case {
    int y, m, d;
    int32_t day;
  } cases[] = {
      {1, 1, 1, 0},          {1899, 12, 30, 693593}, {1970, 1, 1, 719162},  {-1, 12, 31, -1},
      {-1, 1, 1, -366},      {-2, 12, 31, -367},     {-5, 12, 31, -1462},   {2000, 12, 31, 730484},
      {2001, 1, 1, 730485},  {400, 12, 31, 146096},  {401, 1, 1, 146097},   {-400, 12, 31, -145733},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    EXPECT_EQ(GDateTime(c.y, c.m, c.d).dayNumber(), c.day);
    EXPECT_EQ(decode(c.day), (Ymd{c.y, c.m, c.d}));
  }
  // The last day of a leap 400-year cycle stays in its own year.
  EXPECT_EQ(GDateTime::fromParts(730484, 0).year(), 2000);
}

// The first and last valid dates must agree with the separate formula, which works in 64 bits and
// so cannot overflow on these values.
TEST(DateTime, ExtremesOfTheRange) {
  const GDateTime first(kMinYear, 1, 1), last(kMaxYear, 12, 31);
  EXPECT_EQ(first.dayNumber(), oracleDay(kMinYear, 1, 1));
  EXPECT_EQ(last.dayNumber(), oracleDay(kMaxYear, 12, 31));
  EXPECT_EQ(decode(first.dayNumber()), (Ymd{kMinYear, 1, 1}));
  EXPECT_EQ(decode(last.dayNumber()), (Ymd{kMaxYear, 12, 31}));
  // Decoding never overflows, even for day numbers no date encodes to.
  int y, m, d;
  GDateTime::fromParts(std::numeric_limits<int32_t>::min(), 0).decodeDate(y, m, d);
  EXPECT_EQ(oracleDay(y, m, d), std::numeric_limits<int32_t>::min());
  GDateTime::fromParts(std::numeric_limits<int32_t>::max(), 0).decodeDate(y, m, d);
  EXPECT_EQ(oracleDay(y, m, d), std::numeric_limits<int32_t>::max());
}

TEST(DateTime, SampledDaysRoundTripOverWholeRange) {
  const int32_t first = GDateTime(kMinYear, 1, 1).dayNumber();
  const int32_t last = GDateTime(kMaxYear, 12, 31).dayNumber();
  int failures = 0;
  // The 64-bit counter keeps the last step from overflowing. The step 997 is prime and does not
  // divide 146097, so neighbouring samples fall on different positions of the 400-year cycle.
  for (int64_t day = first; day <= last && failures < 5; day += 997) {
    const Ymd v = decode(int32_t(day));
    if (oracleDay(v.y, v.m, v.d) != day || v.y == 0 || GDateTime(v.y, v.m, v.d).dayNumber() != day) {
      ADD_FAILURE() << "day " << day << " decodes to " << v.y << "-" << v.m << "-" << v.d;
      ++failures;
    }
  }
}

TEST(DateTime, ConsecutiveDaysAroundYearOneAreConsecutiveDates) {
  // Every day from 1201 BC to AD 1201: covers the missing year 0, the
  // negative leap rule and several 400-year cycle ends on both sides.
  const int32_t first = GDateTime(-1201, 1, 1).dayNumber();
  const int32_t last = GDateTime(1201, 12, 31).dayNumber();
  Ymd prev = decode(first);
  int failures = 0;
  // Each decoded day must be the calendar successor of the one before it and must encode back to
  // the same number.
  for (int32_t day = first + 1; day <= last && failures < 5; ++day) {
    const Ymd v = decode(day);
    if (v != nextDate(prev) || GDateTime(v.y, v.m, v.d).dayNumber() != day) {
      ADD_FAILURE() << "day " << day << " decodes to " << v.y << "-" << v.m << "-" << v.d;
      ++failures;
    }
    // The walk continues from the decoded date even after a mismatch, so one wrong day does not
    // make the following ones fail.
    prev = v;
  }
}

TEST(DateTime, LeapYearsBeforeYearOneFollowTheNextYearNumber) {
  // A negative year is a leap year when the year number plus one is: -1 counts as 0, -5 as -4,
  // -401 as -400.
  for (int y : {-1, -5, -401, -801, 4, 2000}) {
    EXPECT_TRUE(GDateTime::isLeapYear(y)) << y;
    EXPECT_NO_THROW(GDateTime(y, 2, 29)) << y;
  }
  // The century rule shifts in the same way: -101 counts as -100, which is divisible by 100 but
  // not by 400.
  for (int y : {-2, -4, -101, -201, -301, 1900, 1}) {
    EXPECT_FALSE(GDateTime::isLeapYear(y)) << y;
    EXPECT_EQ(messageOf([&] { GDateTime(y, 2, 29); }), kBadDate) << y;
  }
}

TEST(DateTime, InvalidDatesAndTimesThrowTheirMessages) {
  struct DateCase {
    int y, m, d;
  } badDates[] = {{1900, 2, 29}, {0, 1, 1},         {0, 6, 15},        {2023, 13, 1}, {2023, 0, 1},
                  {2023, 4, 31}, {2023, 1, 0},      {-1000001, 12, 31}, {1000000, 1, 1}};
  // Covers a leap day in a common year, the missing year 0, months and days outside their range,
  // and years just beyond both limits.
  for (const auto& c : badDates)
    EXPECT_EQ(messageOf([&] { GDateTime(c.y, c.m, c.d); }), kBadDate) << c.y << "-" << c.m << "-" << c.d;

  // Four integers select the time-of-day constructor, three the date and seven both. Each row puts
  // one field just outside its range.
  struct TimeCase {
    int h, mi, s, ms;
  } badTimes[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, 0, 0, -1}};
  for (const auto& c : badTimes)
    EXPECT_EQ(messageOf([&] { GDateTime(c.h, c.mi, c.s, c.ms); }), kBadTime) << c.h << ":" << c.mi;

  // Date checked before time.
  EXPECT_EQ(messageOf([] { GDateTime(1900, 2, 29, 24, 0, 0, 0); }), kBadDate);
  EXPECT_EQ(messageOf([] { GDateTime(1900, 2, 28, 24, 0, 0, 0); }), kBadTime);

  // A time without a date lies on day 0, and its largest value is one less than the 86400000
  // milliseconds of a day.
  const GDateTime t(23, 59, 59, 999);
  EXPECT_EQ(t.dayNumber(), 0);
  EXPECT_EQ(t.msOfDay(), 86399999);
  const GDateTime dt(2024, 2, 29, 13, 14, 15, 16);
  EXPECT_EQ(dt.msOfDay(), 13 * 3600000 + 14 * 60000 + 15 * 1000 + 16);
  EXPECT_EQ(dt.daysInMonth(), 29);
  EXPECT_EQ(dt.toMilliseconds(), int64_t(dt.dayNumber()) * kMsPerDay + dt.msOfDay());

  // Exceptions of this family are internal errors.
  EXPECT_THROW(GDateTime(0, 1, 1), Vexil::Exceptions::VexilLibException);
}

// The day decides first, so the last millisecond of day -1 sorts before the first of day 0.
TEST(DateTime, ComparisonByDayThenMilliseconds) {
  EXPECT_LT(GDateTime::fromParts(-1, 86399999), GDateTime::fromParts(0, 0));
  EXPECT_LT(GDateTime::fromParts(5, 1), GDateTime::fromParts(5, 2));
  EXPECT_GT(GDateTime::fromParts(6, 0), GDateTime::fromParts(5, 86399999));
  EXPECT_EQ(GDateTime(2024, 1, 1), GDateTime::fromParts(GDateTime(2024, 1, 1).dayNumber(), 0));
}

// A duration is held as a floored day count plus 0 to 86399999 milliseconds, so just the day part
// carries the sign. Minus 25 hours becomes -2 days and 23 hours. Scaling by a real truncates the
// total toward zero before it is split: -3 ms * 0.5 is -1.5, then -1, stored as -1 day and
// 86399999 ms.
TEST(DateTime, DurationNormalisation) {
  struct Case {
    const char* what;
    GTimeDuration got;
    int32_t days, ms;
  } cases[] = {
      {"ms(-1)", GTimeDuration::milliseconds(-1), -1, 86399999},
      {"ms(86400000)", GTimeDuration::milliseconds(86400000), 1, 0},
      {"ms(-86400000)", GTimeDuration::milliseconds(-86400000), -1, 0},
      {"s(90000)", GTimeDuration::seconds(90000), 1, 3600000},
      {"s(-1)", GTimeDuration::seconds(-1), -1, 86399000},
      {"min(-1)", GTimeDuration::minutes(-1), -1, 86340000},
      {"min(1441)", GTimeDuration::minutes(1441), 1, 60000},
      {"h(8)", GTimeDuration::hours(8), 0, 8 * 3600000},
      {"h(40)", GTimeDuration::hours(40), 1, 16 * 3600000},
      {"h(-25)", GTimeDuration::hours(-25), -2, 23 * 3600000},
      {"days(-3)", GTimeDuration::days(-3), -3, 0},
      {"weeks(2)", GTimeDuration::weeks(2), 14, 0},
      {"days(1)/2", GTimeDuration::days(1) / 2, 0, 43200000},
      {"days(-1)/2", GTimeDuration::days(-1) / 2, -1, 43200000},
      {"h(16)*3", GTimeDuration::hours(16) * 3, 2, 0},
      {"ms(3)*0.5", GTimeDuration::milliseconds(3) * 0.5, 0, 1},
      {"ms(-3)*0.5 truncates to -1", GTimeDuration::milliseconds(-3) * 0.5, -1, 86399999},
      {"days(1)/4.0", GTimeDuration::days(1) / 4.0, 0, 21600000},
      {"h(8)*1.5", GTimeDuration::hours(8) * 1.5, 0, 12 * 3600000},
      {"fromParts(0,-1)", GTimeDuration::fromParts(0, -1), -1, 86399999},
      {"-h(1)", -GTimeDuration::hours(1), -1, 23 * 3600000},
      {"h(20)+h(5)", GTimeDuration::hours(20) + GTimeDuration::hours(5), 1, 3600000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.dayCount(), c.days) << c.what;
    EXPECT_EQ(c.got.msOfDay(), c.ms) << c.what;
  }
  // Dividing by integer zero and scaling by NaN have no usable result and must raise an assertion
  // failure.
  EXPECT_THROW(GTimeDuration::days(1) / 0, Vexil::Debug::ExAssertFailed);
  EXPECT_THROW(GTimeDuration::days(1) * std::nan(""), Vexil::Debug::ExAssertFailed);
}

TEST(DateTime, DateArithmetic) {
  EXPECT_EQ(GDateTime(2000, 2, 28) + GTimeDuration::hours(24), GDateTime(2000, 2, 29));
  // Borrowing a millisecond from the first day of year 1 leads to year -1, not to year 0.
  EXPECT_EQ(GDateTime(1, 1, 1) - GTimeDuration::milliseconds(1), GDateTime(-1, 12, 31, 23, 59, 59, 999));
  // The span crosses 29 February: 6 hours, then 24, then 6 make 36.
  const GTimeDuration span = GDateTime(2024, 3, 1, 6, 0, 0, 0) - GDateTime(2024, 2, 28, 18, 0, 0, 0);
  EXPECT_EQ(span, GTimeDuration::hours(36));
  EXPECT_EQ(GDateTime(2024, 2, 28) - GDateTime(2024, 3, 1), -GTimeDuration::days(2));
}

TEST(DateTime, TDateTimeConversion) {
  EXPECT_EQ(GDateTime(1899, 12, 30).toTDateTime(), 0.0);
  EXPECT_EQ(GDateTime(1899, 12, 31, 12, 0, 0, 0).toTDateTime(), 1.5);
  EXPECT_EQ(GDateTime(1.5), GDateTime(1899, 12, 31, 12, 0, 0, 0));
  EXPECT_EQ(GDateTime::fromTDateTime(0.25), GDateTime(1899, 12, 30, 6, 0, 0, 0));
  // Before the origin the mapping is floor-based and monotonic.
  EXPECT_EQ(GDateTime(1899, 12, 29, 18, 0, 0, 0).toTDateTime(), -0.25);
  // The value is floored to day -1, and the remaining 0.75 of a day is 18:00.
  EXPECT_EQ(GDateTime(-0.25), GDateTime(1899, 12, 29, 18, 0, 0, 0));
  EXPECT_EQ(GDateTime(-1.0), GDateTime(1899, 12, 29));

  // Every millisecond of sampled days comes back unchanged, across the
  // origin and up to year 9999.
  int failures = 0;
  // Day 3652059 would be 1 January 10000. Values near there are about 2.96 million, where
  // neighbouring doubles lie roughly 0.04 ms apart, so rounding to the nearest millisecond can
  // restore the exact time.
  for (int32_t day = 0; day < 3652059 && failures < 5; day += 7919) {
    for (int32_t ms = 0; ms < kMsPerDay; ms += 999983) {
      // The mirrored value tests times near the end of the day as well; ms = 0 also gives
      // 86399999.
      for (int32_t v : {ms, kMsPerDay - 1 - ms}) {
        const GDateTime d = GDateTime::fromParts(day, v);
        if (GDateTime(d.toTDateTime()) != d) {
          ADD_FAILURE() << day << "/" << v << " -> " << GDateTime(d.toTDateTime()).dayNumber() << "/"
                        << GDateTime(d.toTDateTime()).msOfDay();
          ++failures;
        }
      }
    }
  }

  // The braces matter: with parentheses the statement would declare a variable named bad instead
  // of converting the value.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e12, -1e12})
    EXPECT_EQ(messageOf([&] { GDateTime{bad}; }), kBadDate) << bad;
}

namespace {
GDateTime fixedNow() { return GDateTime(2024, 5, 6, 7, 8, 9, 10); }
}  // namespace

TEST(DateTime, NowReadsLocalClockOrInjectedSource) {
  // Read before now(), so the day of this reading can be equal or earlier but not later, as long
  // as the clock is not set back.
  const time_t before = time(nullptr);
  const GDateTime now = GDateTime::now();
  tm local{};
  localtime_r(&before, &local);
  // The same local day, unless midnight passed in between.
  const GDateTime today(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  EXPECT_GE(now.dayNumber(), today.dayNumber());
  EXPECT_LE(now.dayNumber(), today.dayNumber() + 1);
  EXPECT_GE(now.msOfDay(), 0);
  EXPECT_LT(now.msOfDay(), kMsPerDay);

  setNowSource(&fixedNow);
  EXPECT_EQ(GDateTime::now(), fixedNow());
  // A null source brings back the real clock. Without this, later tests in the same process would
  // still see the fixed time.
  setNowSource(nullptr);
  EXPECT_NE(GDateTime::now(), fixedNow());
}

}  // namespace date_time_tests
