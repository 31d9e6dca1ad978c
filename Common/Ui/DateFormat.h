// Dates as the window library writes and reads them: date-time values
// (days since 30 December 1899, the fraction the time of day), a subset of
// its format letters and a reader of the user's short date. The locale facts
// (names, short date format, separators, first day of the week) come from
// one place that tests and options pin.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace Ui {

using DateTimeValue = double;

struct LocaleFacts {
  // Letters d, m and y in the user's order with one separator, e.g. "dd/mm/yyyy".
  std::string shortDateFormat = "dd/mm/yyyy";
  char dateSeparator = '/';
  char timeSeparator = ':';
  std::array<std::string, 12> shortMonthNames;
  std::array<std::string, 12> longMonthNames;
  std::array<std::string, 7> shortDayNames;  // Sunday first
  std::array<std::string, 7> longDayNames;   // Sunday first
  int firstDayOfWeek = 0;                     // 0 = Monday ... 6 = Sunday
  char decimalSeparator = '.';                // as the user types numbers

  // English names, "dd/mm/yyyy", Monday first.
  static LocaleFacts english();
};

// The facts in force: a pinned set, else the user's environment (read once).
const LocaleFacts& localeFacts();
// Pins the facts (nullptr: back to the environment); the caller keeps ownership.
void setLocaleFacts(const LocaleFacts* facts);

class ScopedLocaleFacts {
public:
  explicit ScopedLocaleFacts(const LocaleFacts& facts);
  ~ScopedLocaleFacts();
  ScopedLocaleFacts(const ScopedLocaleFacts&) = delete;
  ScopedLocaleFacts& operator=(const ScopedLocaleFacts&) = delete;

private:
  LocaleFacts fFacts;
  const LocaleFacts* fPrevious;
};

// Format letters: d dd ddd dddd ddddd (short date), m mm mmm mmmm, yy yyyy,
// h hh, n nn (minutes), s ss; text in single or double quotes is copied as
// it stands, the '/' and ':' become the locale's separators, anything else
// is copied.
std::string formatDateTime(std::string_view format, DateTimeValue value);
std::string formatDateTime(std::string_view format, DateTimeValue value, const LocaleFacts& facts);

// Reads a date in the short date format, optionally followed by a time
// "h:n" or "h:n:s". Blanks around the text are allowed; a year of one or two
// digits falls in the current century. False for anything else.
bool tryStrToDateTime(std::string_view text, DateTimeValue& value);
bool tryStrToDateTime(std::string_view text, DateTimeValue& value, const LocaleFacts& facts);
// As tryStrToDateTime, throwing std::invalid_argument on a text that is no date.
DateTimeValue strToDateTime(std::string_view text);

// Calendar arithmetic on date-time values.
DateTimeValue encodeDate(int year, int month, int day);
void decodeDate(DateTimeValue value, int& year, int& month, int& day);
// 0 = Sunday ... 6 = Saturday.
int dayOfWeek(DateTimeValue value);
// Today at midnight, local time.
DateTimeValue today();

}  // namespace Ui
