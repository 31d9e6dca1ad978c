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
};

// The project's words and working lengths; the defaults without a project or
// its options.
DurationTextUnits durationUnitsOf(const Project* project);

// A number and a unit word ("2.5h", "2.5 h", "90m"); a word that is none of
// the project's words, or none at all, takes `defaultUnit`. A text that does
// not start with a number is a zero duration in `defaultUnit`.
DurationValue parseDurationString(std::string_view text, const DurationTextUnits& units, std::uint8_t defaultUnit);
// A duration the user typed, read as parseDurationString reads it; none for
// a text that does not start with a number, a negative amount, or one
// beyond what a duration holds (the caller says "Invalid duration.").
std::optional<DurationValue> parseTypedDuration(std::string_view text, const DurationTextUnits& units,
                                                std::uint8_t defaultUnit);
// Two decimals at most, trailing zeros dropped, then the unit word: "2.5h",
// "3d". With a zero working day (or week) length, days (weeks) show in hours.
Vexil::String::String formatDurationString(const DurationValue& value, const DurationTextUnits& units);

// A lag: working time unless the word is "e" followed by a unit word (or
// just "e"), which is elapsed time: "3d" three working days, "3ed" three
// calendar days. Unknown words mean days.
LinkLag parseLagString(std::string_view text, const DurationTextUnits& units);
Vexil::String::String formatLagString(const LinkLag& lag, const DurationTextUnits& units);

// The point moved by the lag: working time through the calendar, elapsed
// time on the clock.
Vexil::DateTime::GDateTime addLag(const LinkLag& lag, const Vexil::DateTime::GDateTime& point,
                                  const WorkingCalendar& calendar);
Vexil::DateTime::GDateTime subtractLag(const LinkLag& lag, const Vexil::DateTime::GDateTime& point,
                                       const WorkingCalendar& calendar);
