/*
 * Turns date-time values into text and back under one set of locale facts. The facts come from a
 * pinned pointer or else from the environment, read when first needed and then kept. Formatting
 * splits the value into calendar and clock parts, then walks the format one run of letters at a
 * time. Reading takes its field order from the short date format that "ddddd" also writes, so both
 * directions follow the same setting. Calendar conversion and date checks are left to GDateTime.
 */
#include "DateFormat.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cmath>
#include <stdexcept>

#include "_datetime.h"
#include "Platform/_localefacts.h"

namespace Ui {

namespace {

using Vexil::DateTime::GDateTime;

const char* const kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// "%d/%m/%Y" -> "dd/mm/yyyy"; the separator is the first other character.
std::string fromPosixDateFormat(const char* posix, char& separator) {
  std::string out;
  separator = 0;
  for (const char* p = posix; *p; ++p) {
    if (*p == '%' && p[1]) {
      ++p;
      switch (*p) {
        case 'd': case 'e': out += "dd"; break;
        case 'm': out += "mm"; break;
        case 'y': out += "yy"; break;
        case 'Y': out += "yyyy"; break;
        case 'D': out += "mm/dd/yy"; if (!separator) separator = '/'; break;
        case 'F': out += "yyyy-mm-dd"; if (!separator) separator = '-'; break;
        // An unknown conversion gives up the whole format; on the empty result environmentFacts
        // keeps the English format and separator.
        default: return {};
      }
    } else {
      if (!separator) separator = *p;
      out += *p;
    }
  }
  return out;
}

// Starts from the English facts and overwrites what the environment supplies, so a locale that
// cannot be opened leaves usable values. It works on locale objects of its own and leaves the
// process's global locale as it is. The time separator is not read and stays ':'.
LocaleFacts environmentFacts() {
  LocaleFacts f = LocaleFacts::english();
  f.firstDayOfWeek = Vexil::Platforms::firstDayOfWeek();
  if (locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0))) {
    const char* radix = nl_langinfo_l(RADIXCHAR, numeric);
    // A separator of more than one byte is not one the grid's cells take.
    if (radix && radix[0] && !radix[1]) f.decimalSeparator = radix[0];
    freelocale(numeric);
  }
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (!loc) return f;
  char separator = 0;
  std::string format = fromPosixDateFormat(nl_langinfo_l(D_FMT, loc), separator);
  if (!format.empty() && separator) {
    f.shortDateFormat = format;
    f.dateSeparator = separator;
  }
  for (int i = 0; i < 12; ++i) {
    f.longMonthNames[i] = nl_langinfo_l(static_cast<nl_item>(MON_1 + i), loc);
    f.shortMonthNames[i] = nl_langinfo_l(static_cast<nl_item>(ABMON_1 + i), loc);
  }
  for (int i = 0; i < 7; ++i) {
    f.longDayNames[i] = nl_langinfo_l(static_cast<nl_item>(DAY_1 + i), loc);
    f.shortDayNames[i] = nl_langinfo_l(static_cast<nl_item>(ABDAY_1 + i), loc);
  }
  // The names were copied into strings above, because the pointers from nl_langinfo_l may not
  // outlive the locale object.
  freelocale(loc);
  return f;
}

// Not owned: a pinned set has to live until it is replaced. The atomic covers the pointer, not the
// facts behind it.
std::atomic<const LocaleFacts*> gPinned{nullptr};

// digits is a minimum width, so 5 with two digits gives "05" while 12 with one digit stays "12". A
// minus sign goes before the padding.
void appendNumber(std::string& out, int value, int digits) {
  std::string s = std::to_string(value < 0 ? -value : value);
  while (static_cast<int>(s.size()) < digits) s.insert(s.begin(), '0');
  if (value < 0) out += '-';
  out += s;
}

// Splits a value into date parts and time of day (h, n, s).
struct Parts {
  int year, month, day, hour, minute, second, weekday;
};

Parts split(DateTimeValue value) {
  Parts p{};
  decodeDate(value, p.year, p.month, p.day);
  // The fraction counts forward from midnight even below zero: -1.25 is day -1, 29 December 1899,
  // at 06:00.
  double frac = std::fabs(value - std::trunc(value));
  long ms = std::lround(frac * 86400000.0);
  // Rounding can reach a full day: a fraction of 0.999999999 gives 86400000 ms, which would read
  // as hour 24. The cap makes it 23:59:59 of the same day.
  if (ms >= 86400000) ms = 86399999;
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.weekday = dayOfWeek(value);
  return p;
}

size_t runOf(std::string_view s, size_t i) {
  // Setting bit 0x20 folds ASCII letters to lower case, so "Mm" is one run of two.
  char c = static_cast<char>(s[i] | 0x20);
  size_t n = 1;
  while (i + n < s.size() && static_cast<char>(s[i + n] | 0x20) == c) ++n;
  return n;
}

// Stops after maxDigits and leaves i on the next character. With a limit of two, "123" yields 12
// and the caller then trips over the 3 where it wants a separator.
bool readNumber(std::string_view s, size_t& i, int maxDigits, int& value, int& digits) {
  value = 0;
  digits = 0;
  while (i < s.size() && digits < maxDigits && s[i] >= '0' && s[i] <= '9') {
    value = value * 10 + (s[i] - '0');
    ++i;
    ++digits;
  }
  return digits > 0;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

LocaleFacts LocaleFacts::english() {
  LocaleFacts f;
  for (int i = 0; i < 12; ++i) {
    f.shortMonthNames[i] = kShortMonths[i];
    f.longMonthNames[i] = kLongMonths[i];
  }
  for (int i = 0; i < 7; ++i) {
    f.shortDayNames[i] = kShortDays[i];
    f.longDayNames[i] = kLongDays[i];
  }
  return f;
}

const LocaleFacts& localeFacts() {
  if (const LocaleFacts* pinned = gPinned.load()) return *pinned;
  static const LocaleFacts fromEnvironment = environmentFacts();
  return fromEnvironment;
}

void setLocaleFacts(const LocaleFacts* facts) { gPinned.store(facts); }

ScopedLocaleFacts::ScopedLocaleFacts(const LocaleFacts& facts) : fFacts(facts), fPrevious(gPinned.load()) {
  // Pins the member copy, so the caller's facts may go away at once. Nested scopes must end in
  // reverse order, or a pointer to a destroyed copy would be put back.
  setLocaleFacts(&fFacts);
}

ScopedLocaleFacts::~ScopedLocaleFacts() { setLocaleFacts(fPrevious); }

DateTimeValue encodeDate(int year, int month, int day) {
  return GDateTime(year, month, day).toTDateTime();
}

void decodeDate(DateTimeValue value, int& year, int& month, int& day) {
  GDateTime(std::trunc(value)).decodeDate(year, month, day);
}

int dayOfWeek(DateTimeValue value) {
  // Day 0 (30 December 1899) was a Saturday.
  long d = static_cast<long>(std::trunc(value));
  // Day 1 gives (1 + 6) % 7 = 0, a Sunday. In C++ the remainder of a negative number is not
  // positive, hence the second step: day -8 gives -2, then 5, a Friday.
  return static_cast<int>(((d + 6) % 7 + 7) % 7);
}

DateTimeValue today() {
  GDateTime now = GDateTime::now();
  return GDateTime::fromParts(now.dayNumber(), 0).toTDateTime();
}

std::string formatDateTime(std::string_view format, DateTimeValue value) {
  return formatDateTime(format, value, localeFacts());
}

std::string formatDateTime(std::string_view format, DateTimeValue value, const LocaleFacts& facts) {
  Parts p = split(value);
  std::string out;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c == '\'' || c == '"') {
      size_t end = format.find(c, i + 1);
      // An unclosed quote runs to the end of the format, and i then lands past the end and stops
      // the loop.
      if (end == std::string_view::npos) end = format.size();
      out.append(format.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    char lower = static_cast<char>(c | 0x20);
    // n is also how far the loop advances. Branches cut it to their longest form, and the rest of
    // the run starts a new field: at 7 o'clock "hhh" writes "07" and then "7".
    size_t n = (lower >= 'a' && lower <= 'z') ? runOf(format, i) : 1;
    switch (lower) {
      case 'd':
        if (n >= 5) {
          // The short date format must not contain five d's itself, or this recursion would not
          // end.
          out += formatDateTime(facts.shortDateFormat, std::trunc(value), facts);
          n = 5;
        } else if (n == 4) {
          out += facts.longDayNames[static_cast<size_t>(p.weekday)];
        } else if (n == 3) {
          out += facts.shortDayNames[static_cast<size_t>(p.weekday)];
        } else {
          appendNumber(out, p.day, static_cast<int>(n));
        }
        break;
      case 'm':
        if (n >= 4) {
          out += facts.longMonthNames[static_cast<size_t>(p.month - 1)];
          n = 4;
        } else if (n == 3) {
          out += facts.shortMonthNames[static_cast<size_t>(p.month - 1)];
        } else {
          appendNumber(out, p.month, static_cast<int>(n));
        }
        break;
      case 'y':
        if (n >= 3) {
          appendNumber(out, p.year, 4);
          n = n >= 4 ? 4 : n;
        } else {
          appendNumber(out, p.year % 100, 2);
          n = 2;
        }
        break;
      case 'h':
        n = n > 2 ? 2 : n;
        appendNumber(out, p.hour, static_cast<int>(n));
        break;
      case 'n':
        n = n > 2 ? 2 : n;
        appendNumber(out, p.minute, static_cast<int>(n));
        break;
      case 's':
        n = n > 2 ? 2 : n;
        appendNumber(out, p.second, static_cast<int>(n));
        break;
      default:
        if (c == '/') out += facts.dateSeparator;
        else if (c == ':') out += facts.timeSeparator;
        else out.append(format.substr(i, n));
        break;
    }
    i += n;
  }
  return out;
}

bool tryStrToDateTime(std::string_view text, DateTimeValue& value) {
  return tryStrToDateTime(text, value, localeFacts());
}

// Works from left to right: field order, date, century, calendar check, then an optional time. The
// output value is assigned only after all checks pass, so a false result leaves the caller's
// variable unchanged.
bool tryStrToDateTime(std::string_view text, DateTimeValue& value, const LocaleFacts& facts) {
  std::string_view s = trim(text);
  // The order of day, month and year in the short format.
  char order[3];
  int count = 0;
  for (size_t i = 0; i < facts.shortDateFormat.size() && count < 3; ++i) {
    char c = static_cast<char>(facts.shortDateFormat[i] | 0x20);
    if (c != 'd' && c != 'm' && c != 'y') continue;
    // Repeated letters count once, so "yyyy-mm-dd" gives the order y, m, d.
    if (count == 0 || order[count - 1] != c) order[count++] = c;
  }
  if (count != 3) return false;
  int day = 0, month = 0, year = 0, yearDigits = 0;
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (i >= s.size() || s[i] != facts.dateSeparator) return false;
      ++i;
    }
    int v, digits;
    if (!readNumber(s, i, order[k] == 'y' ? 4 : 2, v, digits)) return false;
    if (order[k] == 'd') day = v;
    else if (order[k] == 'm') month = v;
    else { year = v; yearDigits = digits; }
  }
  // The test is on digits typed, not on the value: in 2031 a year "7" becomes 7 + 2000 = 2007,
  // while "0007" stays year 7.
  if (yearDigits <= 2) {
    int y, m, d;
    decodeDate(today(), y, m, d);
    year += y / 100 * 100;
  }
  if (!GDateTime::isValidDate(year, month, day)) return false;
  double time = 0;
  std::string_view rest = trim(s.substr(i));
  if (!rest.empty()) {
    size_t j = 0;
    int parts[3] = {0, 0, 0};
    int n = 0;
    for (; n < 3; ++n) {
      if (n > 0) {
        if (j >= rest.size() || rest[j] != facts.timeSeparator) break;
        ++j;
      }
      int digits;
      if (!readNumber(rest, j, 2, parts[n], digits)) return false;
    }
    // n is the number of parts read. "14:30" ends with n = 2 and passes, a lone "14" fails, and so
    // does text left over after the last part.
    if (n < 2 || j != rest.size()) return false;
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return false;
    time = (parts[0] * 3600 + parts[1] * 60 + parts[2]) / 86400.0;
  }
  value = encodeDate(year, month, day) + time;
  return true;
}

DateTimeValue strToDateTime(std::string_view text) {
  DateTimeValue v = 0;
  if (!tryStrToDateTime(text, v)) throw std::invalid_argument("'" + std::string(text) + "' is not a valid date");
  return v;
}

}  // namespace Ui
