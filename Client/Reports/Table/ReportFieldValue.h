// The value of one report cell: a typed value and, for dates and durations,
// the text to show, which the setters derive from the locale's short date and
// the column's duration format.
#pragma once

#include <cstdint>
#include <string>

#include "_datetime.h"
#include "_polyvar.h"

class Project;

struct PrintableValue {
  Vexil::Containers::PolyVar fValue;
  // A custom detail of the "Simple Text" type (the cell word-wraps).
  std::uint8_t fSimpleText = 0;
  std::uint8_t fHasText = 0;
  std::string fText;

  // fText when set, else the value as text (empty for an empty value).
  std::string text() const;
  void setText(std::string text);
  // A duration gets its text in the format (0 h:mm, 1 "0.00h", 2 "0.00d").
  void setDuration(const Vexil::Containers::PolyVar& value, std::uint8_t format);
  // As setDuration; a date-time gets its short date.
  void setDurationOrDate(const Vexil::Containers::PolyVar& value, std::uint8_t format);
  // As setDuration; with format 2 a duration counts the project's working
  // days (a zero working day leaves it in calendar days).
  void setProjectDuration(const Vexil::Containers::PolyVar& value, const Project* project, std::uint8_t format);
  void setDate(const Vexil::DateTime::GDateTime& date);
};

// The locale's short date ("ddddd") of a date-time.
std::string reportDateText(const Vexil::DateTime::GDateTime& date);
// A duration in one of the three report formats.
std::string reportDurationText(const Vexil::DateTime::GTimeDuration& duration, std::uint8_t format);
// The duration in working days of the project, as a calendar-day duration
// (one working day becomes one day); unchanged for a zero working day.
Vexil::DateTime::GTimeDuration toWorkingDays(const Vexil::DateTime::GTimeDuration& duration,
                                             const Project* project);
