/*
 * Checks how durations and link lags are read from text and written back, and what working or
 * elapsed time they come to. Tables of cases run through the parser and the formatter, and most
 * results are fed back the other way, so the two must agree on units, words and rounding. The
 * three check functions run once in the current locale and once in a German one. Further tests
 * cover zero-length days and weeks, numbers too large to hold, date arithmetic on a calendar, the
 * byte images of the values and the strict reader for typed input.
 */
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstring>
#include <optional>
#include <string>

#include "DurationText.h"
#include "WorkingCalendar.h"

namespace {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

constexpr std::int64_t kMinute = 60000;
constexpr std::int64_t kHour = 3600000;
// 24 clock hours, the day that elapsed lags count in; a working day in the default units is 8 *
// kHour.
constexpr std::int64_t kDay = 86400000;

std::string text(const Vexil::String::String& s) { return std::string(s.c_str(), s.length()); }

// Runs a check under LC_ALL = name and restores the previous locale.
class LocaleScope {
public:
  explicit LocaleScope(const char* name) {
    // setlocale returns a pointer to storage that a later call may overwrite, so the current name
    // is copied before the switch.
    const char* current = std::setlocale(LC_ALL, nullptr);
    fSaved = current ? current : "C";
    // A locale the system lacks gives null and leaves the current one in force; active() is then
    // false and the caller has to skip.
    fActive = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~LocaleScope() { std::setlocale(LC_ALL, fSaved.c_str()); }
  bool active() const { return fActive; }

private:
  std::string fSaved;
  bool fActive = false;
};

// Changes the words but not the lengths: a day stays 8 working hours and a week 40, so "2week" is
// 80 hours.
DurationTextUnits projectWithWeekWord() {
  DurationTextUnits u;
  u.weekWord = "week";
  u.dayWord = "day";
  return u;
}

struct ParseCase {
  const char* text;
  std::uint8_t defaultUnit;
  std::int64_t ms;
  std::uint8_t unit;
};

// Default lengths are 8 hours a day and 40 a week: "0.5w" is 0.5 * 40 = 20 hours, and "12" with
// days as the default unit is 12 * 8 = 96. An unknown word such as "x" keeps the number and takes
// the default unit. An 'e' with digits after it is an exponent, so "1e1h" is 10 hours.
void checkDurationParsing() {
  const ParseCase cases[] = {
      {"1d", duHours, 8 * kHour, duDays},
      {"90m", duHours, 90 * kMinute, duMinutes},
      {"1.5h", duDays, 90 * kMinute, duHours},
      {"2.5 h", duDays, 150 * kMinute, duHours},
      {"0.5w", duHours, 20 * kHour, duWeeks},
      {"12", duHours, 12 * kHour, duHours},
      {"12", duDays, 96 * kHour, duDays},
      {"12x", duMinutes, 12 * kMinute, duMinutes},
      {"-2h", duDays, -2 * kHour, duHours},
      {"1e1h", duDays, 10 * kHour, duHours},
      {"2ed", duHours, 2 * kHour, duHours},  // "ed" is no unit word
      {"0.0001h", duHours, 360, duHours},    // whole milliseconds, truncated
      {"H", duDays, 0, duDays},              // no number: zero in the default unit
      {"", duMinutes, 0, duMinutes},
      {"h2", duHours, 0, duHours},
      {"2,5h", duHours, 2 * kHour, duHours},  // a comma ends the number in every locale
  };
  const DurationTextUnits units;
  for (const ParseCase& k : cases) {
    SCOPED_TRACE(k.text);
    const DurationValue v = parseDurationString(k.text, units, k.defaultUnit);
    EXPECT_EQ(v.getDuration().toMilliseconds(), k.ms);
    EXPECT_EQ(v.unit(), k.unit);
  }
}

struct FormatCase {
  std::int64_t ms;
  std::uint8_t unit;
  const char* text;
};

// The amount is divided by the unit's length and shown with at most two decimals, trailing zeros
// dropped: 1198800 ms is 0.333 hours and gives "0.33h", 7196400 ms is 1.999 hours and rounds up to
// "2h".
void checkDurationFormatting() {
  const FormatCase cases[] = {
      {8 * kHour, duDays, "1d"},        {90 * kMinute, duMinutes, "90m"}, {90 * kMinute, duHours, "1.5h"},
      {1198800, duHours, "0.33h"},      {7196400, duHours, "2h"},         {20 * kHour, duWeeks, "0.5w"},
      {0, duHours, "0h"},               {-2 * kHour, duHours, "-2h"},     {3 * kDay, duHours, "72h"},
      {12 * kHour, duDays, "1.5d"},     {100 * kHour, duWeeks, "2.5w"},
  };
  const DurationTextUnits units;
  for (const FormatCase& k : cases) {
    SCOPED_TRACE(k.text);
    const DurationValue v(GTimeDuration::milliseconds(k.ms), k.unit);
    EXPECT_EQ(text(formatDurationString(v, units)), k.text);
    // These two lose digits when rounded ("0.33h" reads back as 1188000 ms), so they cannot make
    // the round trip.
    if (k.ms != 1198800 && k.ms != 7196400) {
      const DurationValue back = parseDurationString(k.text, units, duHours);
      EXPECT_EQ(back, v);
    }
  }
  // The project's own words.
  const DurationTextUnits words = projectWithWeekWord();
  EXPECT_EQ(text(formatDurationString(DurationValue(GTimeDuration::hours(80), duWeeks), words)), "2week");
  EXPECT_EQ(parseDurationString("2week", words, duHours), DurationValue(GTimeDuration::hours(80), duWeeks));
}

// The formatted text may differ from the one parsed: "2e" comes back as "2ed", with its unit word
// written out.
struct LagCase {
  const char* text;
  std::int64_t ms;
  bool working;
  std::uint8_t unit;
  const char* formatted;
};

// A lag without a unit word is in days. An 'e' before the unit makes it elapsed, counted in
// 24-hour days and 7-day weeks, so "3ed" is 72 hours where "3d" is 24. Unlike a duration, a lag
// with an unknown word loses its number too: "3x" is a zero lag in working days.
void checkLags() {
  const LagCase defaults[] = {
      {"3ed", 3 * kDay, false, duDays, "3ed"},
      {"3d", 24 * kHour, true, duDays, "3d"},
      {"-2h", -2 * kHour, true, duHours, "-2h"},
      {"2e", 2 * kDay, false, duDays, "2ed"},
      {"2ew", 14 * kDay, false, duWeeks, "2ew"},
      {"1.5w", 60 * kHour, true, duWeeks, "1.5w"},
      {"90em", 90 * kMinute, false, duMinutes, "90em"},
      {"3x", 0, true, duDays, "0d"},  // no unit word: refused, a zero lag
      {"3", 24 * kHour, true, duDays, "3d"},
      {"0.5 ed", 12 * kHour, false, duDays, "0.5ed"},
      {"d", 0, true, duDays, "0d"},
  };
  const DurationTextUnits units;
  for (const LagCase& k : defaults) {
    SCOPED_TRACE(k.text);
    const LinkLag lag = parseLagString(k.text, units);
    EXPECT_EQ(lag.lag().toMilliseconds(), k.ms);
    EXPECT_EQ(lag.isWorking(), k.working);
    EXPECT_EQ(lag.unit(), k.unit);
    EXPECT_EQ(text(formatLagString(lag, units)), k.formatted);
    // Whatever the input was, the formatted text has to read back as the same lag, the zero lags
    // of refused texts included.
    EXPECT_EQ(parseLagString(k.formatted, units), lag);
  }
  // A unit word holding an 'e' is a working unit, not an elapsed lag.
  const DurationTextUnits words = projectWithWeekWord();
  // The elapsed mark is an 'e' in front of a whole unit word, so "2eweek" is 2 * 7 days of 24
  // hours, while the letters inside "week" mark nothing.
  const LagCase worded[] = {
      {"2week", 80 * kHour, true, duWeeks, "2week"},
      {"2eweek", 14 * kDay, false, duWeeks, "2eweek"},
      {"2day", 16 * kHour, true, duDays, "2day"},
      {"2eday", 2 * kDay, false, duDays, "2eday"},
      {"2e", 2 * kDay, false, duDays, "2eday"},
      {"2ed", 0, true, duDays, "0day"},  // "d" is not this project's word
  };
  for (const LagCase& k : worded) {
    SCOPED_TRACE(k.text);
    const LinkLag lag = parseLagString(k.text, words);
    EXPECT_EQ(lag.lag().toMilliseconds(), k.ms);
    EXPECT_EQ(lag.isWorking(), k.working);
    EXPECT_EQ(lag.unit(), k.unit);
    EXPECT_EQ(text(formatLagString(lag, words)), k.formatted);
    EXPECT_EQ(parseLagString(k.formatted, words), lag);
  }
}

TEST(DurationText, ParseAndFormat) {
  checkDurationParsing();
  checkDurationFormatting();
  checkLags();
}

TEST(DurationText, GermanNumericLocaleChangesNoText) {
  LocaleScope german("de_DE.UTF-8");
  if (!german.active()) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
  // Proves that the C library now writes a decimal comma; without that the three checks would
  // merely repeat the test above.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  checkDurationParsing();
  checkDurationFormatting();
  checkLags();
}

// A zero day or week length cannot be divided by, so the formatter falls back to hours: 16 hours
// held in days become "16h" and 90 minutes held in weeks "1.5h".
TEST(DurationText, ZeroDayOrWeekLengthFormatsHours) {
  DurationTextUnits units;
  units.workingDay = GTimeDuration();
  units.workingWeek = GTimeDuration();
  const DurationValue days(GTimeDuration::hours(16), duDays);
  const DurationValue weeks(GTimeDuration::milliseconds(90 * kMinute), duWeeks);
  EXPECT_EQ(text(formatDurationString(days, units)), "16h");
  EXPECT_EQ(text(formatDurationString(weeks, units)), "1.5h");
  EXPECT_EQ(text(formatLagString(LinkLag(GTimeDuration::hours(16), true, duDays), units)), "16h");
  EXPECT_EQ(text(formatLagString(LinkLag(GTimeDuration::hours(-3), true, duWeeks), units)), "-3h");
  // Elapsed lags never divide by the project's lengths.
  EXPECT_EQ(text(formatLagString(LinkLag(GTimeDuration::hours(36), false, duDays), units)), "1.5ed");
  // Reading multiplies instead of dividing, so two days of zero length are simply a zero duration.
  EXPECT_EQ(parseDurationString("2d", units, duHours).getDuration(), GTimeDuration());
}

// Out-of-range amounts are clamped at the same day count on both sides of zero and keep the unit
// that was typed; an exponent too small to represent gives zero.
TEST(DurationText, HugeNumbersStopAtTheLongestDuration) {
  const DurationTextUnits units;
  const DurationValue v = parseDurationString("1e300w", units, duHours);
  EXPECT_EQ(v.unit(), duWeeks);
  EXPECT_EQ(v.getDuration().dayCount(), 2147483647);
  EXPECT_EQ(parseDurationString("-1e999h", units, duHours).getDuration().dayCount(), -2147483647);
  EXPECT_EQ(parseDurationString("1e-999h", units, duHours).getDuration(), GTimeDuration());
}

TEST(DurationText, LagsMoveDatesOnTheDefaultCalendar) {
  std::array<WorkingDay, 7> week;
  for (int i = 0; i < 7; ++i) week[i] = WorkingCalendar::defaultWeekDay(i);
  const WorkingCalendar calendar(week.data(), nullptr, 0);
  const DurationTextUnits units;
  const GDateTime friday = GDateTime(2024, 1, 5, 16, 0, 0, 0);
  // Confirms that 5 January 2024 has weekday index 5, Friday, since the dates below rely on a
  // weekend following it.
  ASSERT_EQ(WorkingCalendar::weekDayIndex(friday.dayNumber()), 5);
  // 24 working hours are three 8-hour days, so Friday 16:00 passes over the weekend to Wednesday
  // 16:00; the elapsed lag below takes 72 clock hours and ends on Monday.
  EXPECT_EQ(addLag(parseLagString("3d", units), friday, calendar), GDateTime(2024, 1, 10, 16, 0, 0, 0));
  EXPECT_EQ(addLag(parseLagString("3ed", units), friday, calendar), GDateTime(2024, 1, 8, 16, 0, 0, 0));
  EXPECT_EQ(subtractLag(parseLagString("3d", units), GDateTime(2024, 1, 10, 16, 0, 0, 0), calendar), friday);
  EXPECT_EQ(subtractLag(parseLagString("3ed", units), GDateTime(2024, 1, 8, 16, 0, 0, 0), calendar), friday);
  const GDateTime mondayTwo = GDateTime(2024, 1, 8, 14, 0, 0, 0);
  // Two working hours back from 14:00 end at 11:00, not 12:00, because one hour in between is not
  // working time. Subtracting the same negative lag moves forward, to 16:00.
  EXPECT_EQ(addLag(parseLagString("-2h", units), mondayTwo, calendar), GDateTime(2024, 1, 8, 11, 0, 0, 0));
  EXPECT_EQ(subtractLag(parseLagString("-2h", units), mondayTwo, calendar), GDateTime(2024, 1, 8, 16, 0, 0, 0));
}

// Fixes the byte offsets of both value types, so a changed member order or size shows up here. The
// fields are copied out with memcpy, which avoids reading the object through a pointer of another
// type.
TEST(DurationText, ImagesArePackedAndZeroReserved) {
  const DurationValue d(GTimeDuration::hours(30), duDays);
  unsigned char bytes[sizeof d];
  std::memcpy(bytes, &d, sizeof d);
  std::int32_t days, ms;
  std::memcpy(&days, bytes, 4);
  std::memcpy(&ms, bytes + 4, 4);
  // 30 hours split into one whole day and a rest of 6 hours in milliseconds.
  EXPECT_EQ(days, 1);
  EXPECT_EQ(ms, 6 * kHour);
  EXPECT_EQ(bytes[8], duDays);
  EXPECT_EQ(bytes[9] | bytes[10] | bytes[11], 0);
  EXPECT_EQ(DurationValue().unit(), duHours);
  EXPECT_EQ(DurationValue().getDuration(), GTimeDuration());
  // A sum or difference keeps the unit of its left operand, whatever the right one uses.
  EXPECT_EQ((DurationValue(GTimeDuration::hours(2), duDays) + GTimeDuration::hours(-3)),
            DurationValue(GTimeDuration::hours(-1), duDays));
  EXPECT_EQ((DurationValue(GTimeDuration::hours(2), duMinutes) - DurationValue(GTimeDuration::hours(1), duDays)),
            DurationValue(GTimeDuration::hours(1), duMinutes));

  const LinkLag lag(GTimeDuration::hours(-2), false, duWeeks);
  unsigned char lagBytes[sizeof lag];
  std::memcpy(lagBytes, &lag, sizeof lag);
  std::memcpy(&days, lagBytes + 4, 4);
  std::memcpy(&ms, lagBytes + 8, 4);
  // The day part is rounded down so that the rest is not negative: -2 hours is -1 day plus 22
  // hours.
  EXPECT_EQ(days, -1);
  EXPECT_EQ(ms, 22 * kHour);
  EXPECT_EQ(lagBytes[12], 0);
  EXPECT_EQ(lagBytes[16], duWeeks);
}

}  // namespace

// What a user types as an effort: a number with an optional unit word; no
// number, a word that is no unit, a negative amount or one beyond a
// duration is refused, where the lenient reading stored 0, a negative, a
// clamped span or a part of the text.
TEST(TypedDuration_built_ahead_faults, RefusesWhatIsNoDurationAndReadsTheRestAsBefore) {
  const DurationTextUnits units;
  // Plain numbers are in days here, so "5" is 5 * 8 = 40 hours. Blanks around the number are
  // accepted, but "3 hours" is refused because the whole word has to be a unit.
  const struct {
    const char* text;
    bool accepted;
    std::int64_t ms;
  } cases[] = {
      {"5", true, 40 * kHour},           {"5h", true, 5 * kHour},
      {" 2.5 d", true, 20 * kHour},      {"0", true, 0},
      {"3 hours", false, 0},             {"", false, 0},
      {"abc", false, 0},                 {"h5", false, 0},
      {"-1d", false, 0},                 {"-99999999999999999999h", false, 0},
      {"99999999999999999999h", false, 0}, {"1e300w", false, 0},
      {"nan", false, 0},                 {"inf", false, 0},
  };
  for (const auto& c : cases) {
    const std::optional<DurationValue> v = parseTypedDuration(c.text, units, duDays);
    EXPECT_EQ(v.has_value(), c.accepted) << '"' << c.text << '"';
    // A wrong verdict has been reported above; going on without a value would dereference an empty
    // optional.
    if (!v || !c.accepted) continue;
    EXPECT_EQ(v->getDuration().toMilliseconds(), c.ms) << c.text;
    // Comparing whole values also checks the unit, which the table does not list.
    EXPECT_EQ(*v, parseDurationString(c.text, units, duDays)) << c.text;
  }
}
