// Durations and lags as text, and lags applied to dates. The unit words and
// the working day and week lengths are a project's options; the working-time
// arithmetic of lags is the project's calendar.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "DurationValue.h"
#include "_datetime.h"
#include "_string.h"

class Project;
class WorkingCalendar;

// The words and lengths a project gives duration texts.
struct DurationTextUnits {
  Vexil::String::String minuteWord{"m"};
  Vexil::String::String hourWord{"h"};
  Vexil::String::String dayWord{"d"};
  Vexil::String::String weekWord{"w"};
  Vexil::DateTime::GTimeDuration workingDay = Vexil::DateTime::GTimeDuration::hours(8);
  Vexil::DateTime::GTimeDuration workingWeek = Vexil::DateTime::GTimeDuration::hours(40);
  // The user's decimal separator; a point is read as well, since the
  // system writes its own duration texts with one.
  char decimalSeparator = '.';
};

// The project's words and working lengths, the user's decimal separator;
// the defaults without a project or its options.
DurationTextUnits durationUnitsOf(const Project* project);

// What a duration field takes beyond a plain amount.
struct DurationTextRules {
  bool negative = false;  // lags: an amount below zero
  bool elapsed = false;   // task durations and lags: "e" before the unit word
};

// A typed duration as every duration field reads it: an amount, then
// nothing (the field's unit), one of the project's unit words, or, where
// the field allows it, "e" and a unit word for elapsed time ("2ed"). The
// amount is a decimal number ("6.5", or "6,5" with a comma separator) or
// hours and minutes ("6:30", with nothing or the hour word after it).
// Anything else after the amount, a negative zero, a negative amount where
// the field takes none, and one beyond what a duration holds, is refused
// (the caller says "Invalid duration."). `duration` counts days and weeks
// in the project's working lengths; hours and minutes count exactly.
struct TypedDurationText {
  double number = 0;  // in `unit`; h:mm gives hours
  std::uint8_t unit = duDays;
  bool working = true;
  Vexil::DateTime::GTimeDuration duration;
};
std::optional<TypedDurationText> readDurationText(std::string_view text, const DurationTextUnits& units,
                                                  std::uint8_t defaultUnit, DurationTextRules rules = {});

// A text as readDurationText reads it (negative amounts too); past that,
// leniently: a number and a word that is none of the project's words takes
// `defaultUnit`, and a text that does not start with a number is a zero
// duration in `defaultUnit`. For texts the system wrote, not typed ones.
DurationValue parseDurationString(std::string_view text, const DurationTextUnits& units, std::uint8_t defaultUnit);
// An effort or day value the user typed (readDurationText without negative
// amounts or elapsed time); none when refused.
std::optional<DurationValue> parseTypedDuration(std::string_view text, const DurationTextUnits& units,
                                                std::uint8_t defaultUnit);
// Two decimals at most, trailing zeros dropped, then the unit word: "2.5h",
// "3d". With a zero working day (or week) length, days (weeks) show in hours.
Vexil::String::String formatDurationString(const DurationValue& value, const DurationTextUnits& units);

// A lag: working time unless the word is "e" followed by a unit word (or
// just "e"), which is elapsed time: "3d" three working days, "3ed" three
// calendar days. Unknown words mean days.
// A lag typed by the user, as readDurationText reads it with negative amounts
// and elapsed time; none when refused. Days default. parseLagString gives a
// zero working lag in days for a refused text.
std::optional<LinkLag> parseTypedLag(std::string_view text, const DurationTextUnits& units);
LinkLag parseLagString(std::string_view text, const DurationTextUnits& units);
Vexil::String::String formatLagString(const LinkLag& lag, const DurationTextUnits& units);

// The point moved by the lag: working time through the calendar, elapsed
// time on the clock.
Vexil::DateTime::GDateTime addLag(const LinkLag& lag, const Vexil::DateTime::GDateTime& point,
                                  const WorkingCalendar& calendar);
Vexil::DateTime::GDateTime subtractLag(const LinkLag& lag, const Vexil::DateTime::GDateTime& point,
                                       const WorkingCalendar& calendar);
