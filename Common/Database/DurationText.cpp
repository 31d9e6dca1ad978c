/*
 * Reads typed or stored text into durations and lags, formats them back, and moves dates by a lag.
 * The parse functions go first through the strict readDurationText and differ in the rules they
 * pass and in what they do with a refusal; parseDurationString alone then falls back to the
 * lenient readDuration. Amounts become whole milliseconds in scaled, except h:mm, which is counted
 * in integers. Formatting runs the other way: shownIn picks the number and its word, joined puts
 * them together. Nothing is kept between calls, since the words and working lengths come in with
 * each one.
 */
#include "DurationText.h"

#include <charconv>
#include <cmath>
#include <string>

#include "NumberText.h"
#include "WorkingCalendar.h"

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using Vexil::DateTime::kMsPerDay;
using Vexil::String::String;

namespace {

constexpr std::int64_t kMsPerMinute = 60000;
constexpr std::int64_t kMsPerHour = 3600000;
// The longest span a duration holds: 2^31 - 1 days.
constexpr long double kMaxMs = 2147483647.0L * kMsPerDay;

// Compares byte for byte, so case matters: with the hour word "h", "H" does not match.
bool sameWord(const std::string& word, const String& unitWord) {
  return word.size() == unitWord.length() && word.compare(0, word.size(), unitWord.c_str(), unitWord.length()) == 0;
}

// n units of `unitMs` each, truncated toward zero to whole milliseconds;
// amounts beyond what a duration holds stop at its limit.
GTimeDuration scaled(double n, std::int64_t unitMs) {
  // The clamps must come before the cast, because converting a floating value outside the
  // integer's range is undefined. NaN would pass both comparisons, so it is made zero first. 2.5
  // hours give 2.5 * 3600000 = 9000000.
  long double total = static_cast<long double>(n) * static_cast<long double>(unitMs);
  if (std::isnan(total)) total = 0;
  if (total > kMaxMs) total = kMaxMs;
  if (total < -kMaxMs) total = -kMaxMs;
  return GTimeDuration::milliseconds(static_cast<std::int64_t>(total));
}

double inDays(const GTimeDuration& d) { return static_cast<double>(d.toMilliseconds()) / kMsPerDay; }
double totalMinutes(const GTimeDuration& d) { return d.dayCount() * 1440.0 + double(d.msOfDay()) / kMsPerMinute; }
double totalHours(const GTimeDuration& d) { return d.dayCount() * 24.0 + double(d.msOfDay()) / kMsPerHour; }

// The number a value shows in its unit and the word after it; a zero day or
// week length (the options allow it) shows hours rather than dividing by it.
struct Shown {
  double number;
  const String* word;
};

// Elapsed days have 24 hours, working days the project's length: 12 hours are 0.5 elapsed days
// but, with an 8-hour day, 1.5 working days. The result points at a word inside `u`, so `u` must
// outlive it.
Shown shownIn(const GTimeDuration& d, std::uint8_t unit, bool working, const DurationTextUnits& u) {
  switch (unit) {
    case duMinutes:
      return {totalMinutes(d), &u.minuteWord};
    case duDays:
      if (!working) return {inDays(d), &u.dayWord};
      if (u.workingDay.toMilliseconds() == 0) break;
      return {inDays(d) / inDays(u.workingDay), &u.dayWord};
    case duWeeks:
      if (!working) return {inDays(d) / 7.0, &u.weekWord};
      if (u.workingWeek.toMilliseconds() == 0) break;
      return {inDays(d) / inDays(u.workingWeek), &u.weekWord};
    default:
      break;
  }
  // Hours, unknown units and zero working lengths end here; the hour word goes along so that
  // number and unit still agree.
  return {totalHours(d), &u.hourWord};
}

// The "e" goes between number and word, where readDurationText looks for it: "3", elapsed and "d"
// give "3ed".
String joined(const std::string& number, bool elapsed, const String& word) {
  std::string text = number;
  if (elapsed) text += 'e';
  text.append(word.c_str(), word.length());
  return String(text);
}

}  // namespace

namespace {

// The number and unit word of a duration text; false when no number starts it.
struct ReadDuration {
  double number = 0;
  std::uint8_t unit = duDays;
  std::int64_t unitMs = 0;
};

bool readDuration(std::string_view text, const DurationTextUnits& units, std::uint8_t defaultUnit, ReadDuration& r) {
  std::size_t pos = 0;
  r.unit = defaultUnit;
  if (!NumberText::scanNumber(text, pos, r.number)) return false;
  const std::string word = NumberText::scanWord(text, pos);
  // If a project uses one word for two units, the first match wins. unitOfWord tests in the same
  // order, so both readers agree; a word matching none leaves the default unit in place.
  if (sameWord(word, units.minuteWord))
    r.unit = duMinutes;
  else if (sameWord(word, units.hourWord))
    r.unit = duHours;
  else if (sameWord(word, units.weekWord))
    r.unit = duWeeks;
  else if (sameWord(word, units.dayWord))
    r.unit = duDays;
  switch (r.unit) {
    case duMinutes: r.unitMs = kMsPerMinute; break;
    case duHours: r.unitMs = kMsPerHour; break;
    case duDays: r.unitMs = units.workingDay.toMilliseconds(); break;
    case duWeeks: r.unitMs = units.workingWeek.toMilliseconds(); break;
    // A default unit outside the four gets length zero, and so a zero duration.
    default: r.unitMs = 0; break;
  }
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The unit a whole word names, if any.
std::optional<std::uint8_t> unitOfWord(std::string_view word, const DurationTextUnits& units) {
  const std::string w(word);
  if (sameWord(w, units.minuteWord)) return duMinutes;
  if (sameWord(w, units.hourWord)) return duHours;
  if (sameWord(w, units.weekWord)) return duWeeks;
  if (sameWord(w, units.dayWord)) return duDays;
  return std::nullopt;
}

// Days and weeks have their working length here, even for an elapsed amount; parseTypedLag works
// those out again. A unit outside the four counts as days.
std::int64_t unitLength(std::uint8_t unit, const DurationTextUnits& units) {
  switch (unit) {
    case duMinutes: return kMsPerMinute;
    case duHours: return kMsPerHour;
    case duWeeks: return units.workingWeek.toMilliseconds();
    default: return units.workingDay.toMilliseconds();
  }
}

}  // namespace

std::optional<TypedDurationText> readDurationText(std::string_view text, const DurationTextUnits& units,
                                                  std::uint8_t defaultUnit, DurationTextRules rules) {
  std::size_t pos = 0;
  while (pos < text.size() && isBlank(text[pos])) ++pos;
  std::size_t end = text.size();
  while (end > pos && (isBlank(text[end - 1]) || text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
  // Only the tail is cut, so `pos` stays valid. In an all-blank text both ends meet, and the digit
  // check below refuses it.
  text = text.substr(0, end);
  bool negative = false;
  // A plus sign is skipped. The digits must follow the sign directly: "- 5" finds none and is
  // refused.
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  // Whole part, then a fraction after the user's separator or a point; the
  // digits are read as one number with from_chars, never the C locale.
  std::string digits;
  while (pos < text.size() && isDigit(text[pos])) digits += text[pos++];
  const std::size_t wholeDigits = digits.size();
  bool fraction = false;
  if (pos < text.size() && (text[pos] == '.' || text[pos] == units.decimalSeparator)) {
    fraction = true;
    // Whichever separator was typed, a point is stored, as from_chars expects: "6,5" becomes
    // "6.5". Since only digits and this point are collected, the "e" of "2ed" cannot be taken for
    // an exponent.
    digits += '.';
    ++pos;
    while (pos < text.size() && isDigit(text[pos])) digits += text[pos++];
  }
  if (digits.size() == (fraction ? 1u : 0u)) return std::nullopt;  // no digit at all
  TypedDurationText r;
  std::int64_t exactMs = -1;  // hours and minutes, counted exactly
  if (pos < text.size() && text[pos] == ':') {
    // h:mm: whole hours, two digits of minutes below 60.
    if (fraction || wholeDigits == 0 || pos + 2 >= text.size() || !isDigit(text[pos + 1]) ||
        !isDigit(text[pos + 2]) || text[pos + 1] > '5')
      return std::nullopt;
    // A third minute digit is refused rather than left over: "6:300" is no time.
    if (pos + 3 < text.size() && isDigit(text[pos + 3])) return std::nullopt;
    const int minutes = (text[pos + 1] - '0') * 10 + (text[pos + 2] - '0');
    pos += 3;
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    const std::string_view rest = text.substr(pos);
    if (!rest.empty() && unitOfWord(rest, units) != std::optional<std::uint8_t>(duHours)) return std::nullopt;
    // At most nine digits keep stoll and the multiplication below well within 64 bits.
    if (wholeDigits > 9) return std::nullopt;
    const std::int64_t hours = std::stoll(digits);
    // "6:30" gives (6 * 60 + 30) * 60000 = 23400000. Counting in integers avoids the rounding that
    // a fraction such as 1:20 = 1.333... hours would bring; `number` holds that fraction only for
    // the caller.
    exactMs = (hours * 60 + minutes) * kMsPerMinute;
    r.number = double(hours) + minutes / 60.0;
    r.unit = duHours;
  } else {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    std::string_view rest = text.substr(pos);
    r.unit = defaultUnit;
    if (!rest.empty()) {
      // The project's own words are tried before the "e" marker, so a unit word that itself starts
      // with "e" keeps its meaning.
      if (const std::optional<std::uint8_t> unit = unitOfWord(rest, units)) {
        r.unit = *unit;
      } else if (rules.elapsed && rest[0] == 'e') {
        r.working = false;
        rest.remove_prefix(1);
        while (!rest.empty() && isBlank(rest[0])) rest.remove_prefix(1);
        // A bare "e" keeps the default unit: "2e" in a lag is two elapsed days.
        if (!rest.empty()) {
          const std::optional<std::uint8_t> unit = unitOfWord(rest, units);
          if (!unit) return std::nullopt;
          r.unit = *unit;
        }
      } else {
        return std::nullopt;
      }
    }
    double value = 0;
    const auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An amount too large for a double comes back as an error and is refused too.
    if (error != std::errc() || ptr != digits.data() + digits.size() || !std::isfinite(value)) return std::nullopt;
    r.number = value;
  }
  // This applies even where negative amounts are allowed, and to "-0:00" as well.
  if (negative && r.number == 0) return std::nullopt;  // "-0" is no amount
  if (negative && !rules.negative) return std::nullopt;
  if (negative) r.number = -r.number;
  // -1 means that no h:mm was read; "0:00" gives 0 and still takes this branch.
  if (exactMs >= 0) {
    if (static_cast<long double>(exactMs) > kMaxMs) return std::nullopt;
    r.duration = GTimeDuration::milliseconds(negative ? -exactMs : exactMs);
    return r;
  }
  // Checked before calling scaled, which would silently cut the amount down to the limit instead
  // of refusing it.
  const long double total = static_cast<long double>(r.number) * static_cast<long double>(unitLength(r.unit, units));
  if (total > kMaxMs || total < -kMaxMs) return std::nullopt;
  r.duration = scaled(r.number, unitLength(r.unit, units));
  return r;
}

// Strict reading comes first, with negative amounts but without elapsed time. What it refuses goes
// to readDuration, where an amount beyond the limit is capped by scaled instead of refused.
DurationValue parseDurationString(std::string_view text, const DurationTextUnits& units, std::uint8_t defaultUnit) {
  if (const std::optional<TypedDurationText> typed = readDurationText(text, units, defaultUnit, {true, false}))
    return DurationValue(typed->duration, typed->unit);
  ReadDuration r;
  if (!readDuration(text, units, defaultUnit, r)) return DurationValue(GTimeDuration(), defaultUnit);
  return DurationValue(scaled(r.number, r.unitMs), r.unit);
}

std::optional<DurationValue> parseTypedDuration(std::string_view text, const DurationTextUnits& units,
                                                std::uint8_t defaultUnit) {
  const std::optional<TypedDurationText> r = readDurationText(text, units, defaultUnit);
  if (!r) return std::nullopt;
  return DurationValue(r->duration, r->unit);
}

// The value always counts as working time: 12 hours in days, with an 8-hour day, give "1.5d".
String formatDurationString(const DurationValue& value, const DurationTextUnits& units) {
  const Shown shown = shownIn(value.getDuration(), value.unit(), true, units);
  return joined(NumberText::formatTwoDecimals(shown.number), false, *shown.word);
}

// Elapsed days and weeks are calendar ones; working ones the project's.
std::optional<LinkLag> parseTypedLag(std::string_view text, const DurationTextUnits& units) {
  const std::optional<TypedDurationText> r = readDurationText(text, units, duDays, {true, true});
  if (!r) return std::nullopt;
  // Minutes and hours are equally long in working and elapsed time, so the duration already read
  // stands.
  if (r->working || r->unit == duMinutes || r->unit == duHours) return LinkLag(r->duration, r->working, r->unit);
  const std::int64_t length = r->unit == duWeeks ? 7 * std::int64_t(kMsPerDay) : std::int64_t(kMsPerDay);
  // Starts again from the typed number, because `r->duration` used the working length: "3ed" is 3
  // * 24 = 72 hours, not the 24 that three 8-hour days make.
  return LinkLag(scaled(r->number, length), false, r->unit);
}

LinkLag parseLagString(std::string_view text, const DurationTextUnits& units) {
  return parseTypedLag(text, units).value_or(LinkLag(GTimeDuration(), true, duDays));
}

// Passing isWorking on makes shownIn divide by the same length parseTypedLag multiplied by, so 72
// elapsed hours in days read "3ed" again.
String formatLagString(const LinkLag& lag, const DurationTextUnits& units) {
  const Shown shown = shownIn(lag.lag(), lag.unit(), lag.isWorking(), units);
  return joined(NumberText::formatTwoDecimals(shown.number), !lag.isWorking(), *shown.word);
}

// The lag's unit plays no part here, as its duration is already in milliseconds; a negative lag
// passes its sign on to the calendar or the addition.
GDateTime addLag(const LinkLag& lag, const GDateTime& point, const WorkingCalendar& calendar) {
  const GTimeDuration d = GTimeDuration::milliseconds(lag.lag().toMilliseconds());
  return lag.isWorking() ? calendar.addWorkingDuration(point, d) : point + d;
}

GDateTime subtractLag(const LinkLag& lag, const GDateTime& point, const WorkingCalendar& calendar) {
  const GTimeDuration d = GTimeDuration::milliseconds(lag.lag().toMilliseconds());
  return lag.isWorking() ? calendar.subtractWorkingDuration(point, d) : point - d;
}
