#include "DurationText.h"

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

bool sameWord(const std::string& word, const String& unitWord) {
  return word.size() == unitWord.length() && word.compare(0, word.size(), unitWord.c_str(), unitWord.length()) == 0;
}

// n units of `unitMs` each, truncated toward zero to whole milliseconds;
// amounts beyond what a duration holds stop at its limit.
GTimeDuration scaled(double n, std::int64_t unitMs) {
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
  return {totalHours(d), &u.hourWord};
}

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

// "6:30" is hours and minutes whatever the default unit: whole hours, a
// colon, two digits below 60, then nothing or the hours word. Anything else
// after the colon is no duration, so that no part of it is dropped. The
// amount is counted in minutes, so that 0:20 is exactly twenty of them.
bool readHoursAndMinutes(std::string_view text, std::size_t pos, const DurationTextUnits& units, ReadDuration& r) {
  const auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  const std::string_view hours = text.substr(0, pos);
  if (r.number < 0 || hours.find_first_of(".eE") != std::string_view::npos) return false;
  if (!digit(pos + 1) || !digit(pos + 2) || text[pos + 1] > '5') return false;
  const int minutes = (text[pos + 1] - '0') * 10 + (text[pos + 2] - '0');
  pos += 3;
  const std::string word = NumberText::scanWord(text, pos);
  if (!word.empty() && !sameWord(word, units.hourWord)) return false;
  if (!NumberText::scanWord(text, pos).empty()) return false;
  r.number = r.number * 60 + minutes;
  r.unit = duHours;
  r.unitMs = kMsPerMinute;
  return true;
}

bool readDuration(std::string_view text, const DurationTextUnits& units, std::uint8_t defaultUnit, ReadDuration& r) {
  std::size_t pos = 0;
  r.unit = defaultUnit;
  if (!NumberText::scanNumber(text, pos, r.number)) return false;
  if (pos < text.size() && text[pos] == ':') return readHoursAndMinutes(text, pos, units, r);
  const std::string word = NumberText::scanWord(text, pos);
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
    default: r.unitMs = 0; break;
  }
  return true;
}

}  // namespace

DurationValue parseDurationString(std::string_view text, const DurationTextUnits& units, std::uint8_t defaultUnit) {
  ReadDuration r;
  if (!readDuration(text, units, defaultUnit, r)) return DurationValue(GTimeDuration(), defaultUnit);
  return DurationValue(scaled(r.number, r.unitMs), r.unit);
}

std::optional<DurationValue> parseTypedDuration(std::string_view text, const DurationTextUnits& units,
                                                std::uint8_t defaultUnit) {
  ReadDuration r;
  if (!readDuration(text, units, defaultUnit, r) || !std::isfinite(r.number) || r.number < 0) return std::nullopt;
  const long double total = static_cast<long double>(r.number) * static_cast<long double>(r.unitMs);
  if (total > kMaxMs) return std::nullopt;
  return DurationValue(scaled(r.number, r.unitMs), r.unit);
}

String formatDurationString(const DurationValue& value, const DurationTextUnits& units) {
  const Shown shown = shownIn(value.getDuration(), value.unit(), true, units);
  return joined(NumberText::formatTwoDecimals(shown.number), false, *shown.word);
}

LinkLag parseLagString(std::string_view text, const DurationTextUnits& units) {
  std::size_t pos = 0;
  double n = 0;
  if (!NumberText::scanNumber(text, pos, n)) return LinkLag(GTimeDuration(), true, duDays);
  std::string word = NumberText::scanWord(text, pos);
  // A unit word is read as working time even when it holds an 'e' ("week");
  // only another word starting with 'e' is elapsed time.
  bool working = true;
  const bool unitWord = sameWord(word, units.minuteWord) || sameWord(word, units.hourWord) ||
                        sameWord(word, units.weekWord) || sameWord(word, units.dayWord);
  if (!unitWord && !word.empty() && word[0] == 'e') {
    working = false;
    word.erase(0, 1);
  }
  std::uint8_t unit = duDays;
  if (sameWord(word, units.minuteWord))
    unit = duMinutes;
  else if (sameWord(word, units.hourWord))
    unit = duHours;
  else if (sameWord(word, units.weekWord))
    unit = duWeeks;
  GTimeDuration lag;
  switch (unit) {
    case duMinutes: lag = scaled(n, kMsPerMinute); break;
    case duHours: lag = scaled(n, kMsPerHour); break;
    case duDays: lag = scaled(n, working ? units.workingDay.toMilliseconds() : std::int64_t(kMsPerDay)); break;
    default: lag = scaled(n, working ? units.workingWeek.toMilliseconds() : 7 * std::int64_t(kMsPerDay)); break;
  }
  return LinkLag(lag, working, unit);
}

String formatLagString(const LinkLag& lag, const DurationTextUnits& units) {
  const Shown shown = shownIn(lag.lag(), lag.unit(), lag.isWorking(), units);
  return joined(NumberText::formatTwoDecimals(shown.number), !lag.isWorking(), *shown.word);
}

GDateTime addLag(const LinkLag& lag, const GDateTime& point, const WorkingCalendar& calendar) {
  const GTimeDuration d = GTimeDuration::milliseconds(lag.lag().toMilliseconds());
  return lag.isWorking() ? calendar.addWorkingDuration(point, d) : point + d;
}

GDateTime subtractLag(const LinkLag& lag, const GDateTime& point, const WorkingCalendar& calendar) {
  const GTimeDuration d = GTimeDuration::milliseconds(lag.lag().toMilliseconds());
  return lag.isWorking() ? calendar.subtractWorkingDuration(point, d) : point - d;
}
