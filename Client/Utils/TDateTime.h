// The window library's date-time value: days since 30 December 1899, the
// fraction being the time of day. Converts to and from the library's
// GDateTime (and, in the window layer, Qt's date-time: TDateTimeQt.h).
#pragma once

#include <compare>

#include "_datetime.h"

class TDateTime {
public:
  constexpr TDateTime() = default;
  constexpr explicit TDateTime(double value) : fValue(value) {}
  // Throws Vexil::DateTime::GDateTimeException for a date that does not exist.
  static TDateTime encodeDate(int year, int month, int day);
  static TDateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms);
  static TDateTime fromGDateTime(const Vexil::DateTime::GDateTime& value);
  // Today at midnight, from the library's (injectable) clock.
  static TDateTime today();

  constexpr double value() const { return fValue; }
  Vexil::DateTime::GDateTime toGDateTime() const;

  void decodeDate(int& year, int& month, int& day) const;
  // The milliseconds since midnight.
  int msOfDay() const;
  // The window library's numbering: 1 Sunday ... 7 Saturday.
  int dayOfWeek() const;
  // The same day at midnight.
  TDateTime datePart() const;

  TDateTime addDays(int days) const { return TDateTime(fValue + days); }

  friend constexpr auto operator<=>(const TDateTime&, const TDateTime&) = default;

private:
  double fValue = 0.0;
};
