/*
 * Converts between calendar dates, day numbers, millisecond totals and TDateTime values.
 * Construction validates its input and throws GDateTimeException, then encodeDay turns the date
 * into a day number; decodeDate reverses this by splitting the day number into calendar cycles.
 * Arithmetic on dates and spans goes through one signed 64-bit millisecond total, which is split
 * again so that the milliseconds stay in 0..86399999 and the day carries the sign. The current
 * time comes from a replaceable source held in an atomic pointer, or from the system clock when
 * none is set.
 */
#include "_datetime.h"

#include <time.h>

#include <atomic>
#include <cmath>

#include "_assert.h"

namespace Vexil::DateTime {

namespace {

const char kInvalidDate[] = "GDateTime: Invalid Date to encode";
const char kInvalidTime[] = "GDateTime: Invalid Time to encode";

// Row 0 is a common year and row 1 a leap year, here and in kDaysBeforeMonth; columns are month -
// 1.
constexpr int kMonthLength[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};
constexpr int kDaysBeforeMonth[2][12] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};

constexpr int64_t kDaysPer400Years = 146097;
// A century counted from its first year has 24 leap days, as its last year is normally common; the
// fourth century of a cycle is one day longer, which splitCycle has to allow for.
constexpr int64_t kDaysPer100Years = 36524;
constexpr int64_t kDaysPer4Years = 1461;

std::atomic<NowSource> gNowSource{nullptr};

// Day number of a date already known to be valid.
int32_t encodeDay(int y, int m, int d) {
  const int leap = GDateTime::isLeapYear(y) ? 1 : 0;
  const int before = kDaysBeforeMonth[leap][m - 1];
  // Whole years before y contribute 365 days each plus their leap days. 1 March of year 4 gives a
  // = 3 and c = 60, so 1095 + 60 = day 1155.
  if (y >= 1) {
    const int64_t c = d - 1 + before;
    const int64_t a = y - 1;
    return int32_t(365 * a + a / 4 - a / 100 + a / 400 + c);
  }
  // Year -1 is a leap year of 366 days, so 1 January gives 1 + 0 - 367 = -366 and 31 December
  // gives 31 + 335 - 367 = -1, right before day 0.
  if (y == -1) return d + before - 367;
  // Years before -1 count back from 31 December of year -2; the quotients
  // truncate towards zero on purpose.
  int64_t c = d + before - 367 + (leap ? 0 : 1);
  const int64_t a = y + 2;
  return int32_t(365 * a + a / 4 - a / 100 + a / 400 + c - 366);
}

// Splits a day count into whole 400-year cycles' remainder parts: centuries,
// four-year groups and years, each clamped so that the last day of a longer
// group stays in its final (leap) year.
struct CycleParts {
  int64_t k, q, f, rest;
};
// Expects r in 0..146096. The last day of a cycle, 146096, divides to century 4; clamped to 3 it
// leaves 36524, then group 24 with 1460 left, then year 4 clamped to 3 with rest 365. That is 31
// December of year 400, not a day in year 401.
CycleParts splitCycle(int64_t r) {
  CycleParts p{};
  p.k = r / kDaysPer100Years;
  if (p.k == 4) p.k = 3;
  r -= kDaysPer100Years * p.k;
  p.q = r / kDaysPer4Years;
  if (p.q == 25) p.q = 24;
  r -= kDaysPer4Years * p.q;
  p.f = r / 365;
  if (p.f == 4) p.f = 3;
  r -= 365 * p.f;
  p.rest = r;
  return p;
}

int32_t timeOfDay(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999)
    throw GDateTimeException(kInvalidTime);
  return hour * 3600000 + minute * 60000 + second * 1000 + millisecond;
}

// Rounds down for a positive b, where plain division rounds towards zero: -1 / 86400000 is 0 with
// remainder -1, so the result becomes -1.
int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if (a % b < 0) --q;
  return q;
}

// GDateTime::fromParts stores the milliseconds unchecked, so they must be normalised here. A total
// of -1 becomes day -1 with 86399999 ms.
GDateTime fromTotalMilliseconds(int64_t total) {
  const int64_t day = floorDiv(total, kMsPerDay);
  return GDateTime::fromParts(int32_t(day), int32_t(total - day * kMsPerDay));
}

GDateTime systemNow() {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return GDateTime();
  tm local{};
  if (!localtime_r(&ts.tv_sec, &local)) return GDateTime();
  // The constructor throws on a date outside the supported years; catching it keeps the same day 0
  // fallback as a failed clock call.
  try {
    // A leap second shows as second 60; fold it into the one before.
    return GDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec > 59 ? 59 : local.tm_sec, int(ts.tv_nsec / 1000000));
  } catch (const GDateTimeException&) {
    return GDateTime();
  }
}

}  // namespace

// ---- GTimeDuration ----------------------------------------------------------

GTimeDuration GTimeDuration::fromParts(int32_t days, int32_t ms) {
  return milliseconds(int64_t(days) * kMsPerDay + ms);
}

namespace {
// days = n / perDay and the remainder scaled to milliseconds, with a negative
// remainder borrowed from the days.
GTimeDuration fromCount(int64_t n, int64_t perDay, int64_t msPerUnit) {
  int64_t days = n / perDay;
  int64_t ms = (n % perDay) * msPerUnit;
  if (ms < 0) {
    days -= 1;
    ms += kMsPerDay;
  }
  return GTimeDuration::fromParts(int32_t(days), int32_t(ms));
}
}  // namespace

GTimeDuration GTimeDuration::milliseconds(int64_t n) {
  GTimeDuration d;
  int64_t days = n / kMsPerDay;
  int64_t ms = n % kMsPerDay;
  if (ms < 0) {
    days -= 1;
    ms += kMsPerDay;
  }
  d.fDays = int32_t(days);
  d.fMs = int32_t(ms);
  return d;
}

GTimeDuration GTimeDuration::seconds(int64_t n) { return fromCount(n, 86400, 1000); }
GTimeDuration GTimeDuration::minutes(int64_t n) { return fromCount(n, 1440, 60000); }
GTimeDuration GTimeDuration::hours(int64_t n) { return fromCount(n, 24, 3600000); }

GTimeDuration GTimeDuration::days(int n) {
  GTimeDuration d;
  d.fDays = n;
  return d;
}

GTimeDuration GTimeDuration::weeks(int n) { return days(7 * n); }

GTimeDuration GTimeDuration::operator*(int factor) const { return milliseconds(toMilliseconds() * factor); }

// The total is truncated towards zero before it is normalised: -3 ms / 2 gives -1 ms, stored as
// day -1 with 86399999 ms.
GTimeDuration GTimeDuration::operator/(int divisor) const {
  VEXIL_ASSERT(divisor != 0, "Duration divided by zero");
  return milliseconds(toMilliseconds() / divisor);
}

namespace {
GTimeDuration fromScaled(long double total) {
  // Truncation to a 64-bit count is only defined for finite values in range.
  VEXIL_ASSERT(std::isfinite(total) && total > -9223372036854775808.0L && total < 9223372036854775808.0L,
               "Duration scaled out of range");
  return GTimeDuration::milliseconds(int64_t(total));
}
}  // namespace

GTimeDuration GTimeDuration::operator*(double factor) const {
  return fromScaled((long double)toMilliseconds() * factor);
}

// A zero divisor yields infinity or NaN here, which the finite test in fromScaled is there to
// catch.
GTimeDuration GTimeDuration::operator/(double divisor) const {
  return fromScaled((long double)toMilliseconds() / divisor);
}

GTimeDuration GTimeDuration::operator+(const GTimeDuration& other) const {
  return milliseconds(toMilliseconds() + other.toMilliseconds());
}

GTimeDuration GTimeDuration::operator-(const GTimeDuration& other) const {
  return milliseconds(toMilliseconds() - other.toMilliseconds());
}

GTimeDuration GTimeDuration::operator-() const { return milliseconds(-toMilliseconds()); }

// ---- GDateTime --------------------------------------------------------------

bool GDateTime::isLeapYear(int year) {
  // Before year 1 the rule applies to the following year number, because
  // there is no year 0: -1, -5 and -401 are leap years.
  const int64_t y = year < 0 ? int64_t(year) + 1 : year;
  return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

// An impossible month yields 0 instead of an exception, so no day can be valid in it.
int GDateTime::daysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  return kMonthLength[isLeapYear(year) ? 1 : 0][month - 1];
}

bool GDateTime::isValidDate(int year, int month, int day) {
  // Year 0 needs its own test because isLeapYear and daysInMonth would accept it like a normal
  // leap year.
  if (year < kMinYear || year > kMaxYear || year == 0) return false;
  if (month < 1 || month > 12) return false;
  return day >= 1 && day <= daysInMonth(year, month);
}

GDateTime::GDateTime(int year, int month, int day) {
  if (!isValidDate(year, month, day)) throw GDateTimeException(kInvalidDate);
  fDay = encodeDay(year, month, day);
}

// The date stays at day 0, so this holds a bare time of day.
GDateTime::GDateTime(int hour, int minute, int second, int millisecond) {
  fMs = timeOfDay(hour, minute, second, millisecond);
}

// The date is checked first, so when both parts are wrong the exception reports the date.
GDateTime::GDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
    : GDateTime(year, month, day) {
  fMs = timeOfDay(hour, minute, second, millisecond);
}

GDateTime::GDateTime(const TDateTime& value) {
  // Floor-based, so that values before 30 December 1899 map monotonically and
  // come back unchanged: -0.25 is 29 December 1899, 18:00.
  static const int64_t firstDay = encodeDay(kMinYear, 1, 1);
  static const int64_t lastDay = encodeDay(kMaxYear, 12, 31);
  // NaN must be stopped here: both range comparisons below are false for it, and converting it to
  // an integer is undefined.
  if (!std::isfinite(value)) throw GDateTimeException(kInvalidDate);
  const double whole = std::floor(value);
  if (whole < double(firstDay - kTDateTimeOriginDay) || whole > double(lastDay - kTDateTimeOriginDay))
    throw GDateTimeException(kInvalidDate);
  int64_t day = int64_t(whole) + kTDateTimeOriginDay;
  // Rounded, not truncated: the fraction of a stored millisecond often comes
  // back a hair below it, and truncation would lose that millisecond.
  int64_t ms = std::llround((value - whole) * double(kMsPerDay));
  // A fraction within half a millisecond of midnight rounds up to 86400000, which has to become 0
  // ms of the next day to keep the range.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    day += 1;
  }
  fDay = int32_t(day);
  fMs = int32_t(ms);
}

GDateTime GDateTime::now() {
  // The pointer is loaded once, so a concurrent reset to null cannot fall between the test and the
  // call.
  if (NowSource source = gNowSource.load(std::memory_order_acquire)) return source();
  return systemNow();
}

void setNowSource(NowSource source) { gNowSource.store(source, std::memory_order_release); }

void GDateTime::decodeDate(int& year, int& month, int& day) const {
  const int64_t n = fDay;
  int64_t rest;  // days into the year (forwards) or back from its end
  int64_t y;
  if (n >= 0) {
    // Day 1155 splits into k = 0, q = 0, f = 3 and rest 60, so the year is 4; taking off 31 and 29
    // days leaves 0, which is 1 March.
    const CycleParts p = splitCycle(n % kDaysPer400Years);
    y = 400 * (n / kDaysPer400Years) + 100 * p.k + 4 * p.q + p.f + 1;
    rest = p.rest;
    const int* lengths = kMonthLength[isLeapYear(int(y)) ? 1 : 0];
    int m = 0;
    while (m < 11 && rest >= lengths[m]) rest -= lengths[m++];
    year = int(y);
    month = m + 1;
    day = int(rest) + 1;
    return;
  }
  rest = -n - 1;  // days back from 31 December of year -1
  // Year -1 is taken out first because the backward cycles start at 31 December of year -2. Each
  // four-year group then ends in its leap year, as splitCycle expects: -2, -3, -4, then -5.
  if (n >= -366) {
    y = -1;
  } else {
    const int64_t back = rest - 366;
    const CycleParts p = splitCycle(back % kDaysPer400Years);
    y = -400 * (back / kDaysPer400Years) - 100 * p.k - 4 * p.q - p.f - 2;
    rest = p.rest;
  }
  const int* lengths = kMonthLength[isLeapYear(int(y)) ? 1 : 0];
  // The walk runs backwards from December. Day -366 has rest 365; removing December to February
  // takes 335 and leaves 30, so the day is 31 - 30 = 1 January.
  int m = 11;
  while (m > 0 && rest >= lengths[m]) rest -= lengths[m--];
  year = int(y);
  month = m + 1;
  day = lengths[m] - int(rest);
}

// Each of these getters repeats the full decoding; call decodeDate directly when several parts are
// needed.
int GDateTime::year() const {
  int y, m, d;
  decodeDate(y, m, d);
  return y;
}

int GDateTime::month() const {
  int y, m, d;
  decodeDate(y, m, d);
  return m;
}

int GDateTime::day() const {
  int y, m, d;
  decodeDate(y, m, d);
  return d;
}

int GDateTime::daysInMonth() const {
  int y, m, d;
  decodeDate(y, m, d);
  return daysInMonth(y, m);
}

int64_t GDateTime::toMilliseconds() const { return int64_t(fDay) * kMsPerDay + fMs; }

TDateTime GDateTime::toTDateTime() const {
  // The day difference is taken in 64 bits because subtracting the origin from a very low day
  // number would overflow 32 bits.
  return double(int64_t(fDay) - kTDateTimeOriginDay) + double(fMs) / double(kMsPerDay);
}

GDateTime GDateTime::operator+(const GTimeDuration& span) const {
  return fromTotalMilliseconds(toMilliseconds() + span.toMilliseconds());
}

GDateTime GDateTime::operator-(const GTimeDuration& span) const {
  return fromTotalMilliseconds(toMilliseconds() - span.toMilliseconds());
}

GTimeDuration GDateTime::operator-(const GDateTime& other) const {
  return GTimeDuration::milliseconds(toMilliseconds() - other.toMilliseconds());
}

}  // namespace Vexil::DateTime
