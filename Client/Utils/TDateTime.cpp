/*
 * Holds only the double and leaves the calendar arithmetic to GDateTime, converting there and back
 * for each call.
 */
#include "TDateTime.h"

using Vexil::DateTime::GDateTime;

TDateTime TDateTime::encodeDate(int year, int month, int day) {
  return fromGDateTime(GDateTime(year, month, day));
}

TDateTime TDateTime::encodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
  return fromGDateTime(GDateTime(year, month, day, hour, minute, second, ms));
}

TDateTime TDateTime::fromGDateTime(const GDateTime& value) { return TDateTime(value.toTDateTime()); }

TDateTime TDateTime::today() { return fromGDateTime(GDateTime::now()).datePart(); }

GDateTime TDateTime::toGDateTime() const { return GDateTime(fValue); }

void TDateTime::decodeDate(int& year, int& month, int& day) const { toGDateTime().decodeDate(year, month, day); }

int TDateTime::msOfDay() const { return toGDateTime().msOfDay(); }

int TDateTime::dayOfWeek() const {
  // Day 0 of the library's calendar, 1 January of year 1, was a Monday.
  const int sinceMonday = ((toGDateTime().dayNumber() % 7) + 7) % 7;
  // Turns Monday 0 ... Sunday 6 into Sunday 1 ... Saturday 7: Saturday 5 gives 6 % 7 + 1 = 7,
  // Sunday 6 gives 7 % 7 + 1 = 1.
  return (sinceMonday + 1) % 7 + 1;
}

TDateTime TDateTime::datePart() const {
  return fromGDateTime(GDateTime::fromParts(toGDateTime().dayNumber(), 0));
}
