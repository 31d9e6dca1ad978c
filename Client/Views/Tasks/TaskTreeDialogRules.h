// The small task-tree dialogs' rules apart from their widgets: what the
// repeat-tasks dialog checks when OK is pressed, in its order, and the
// answer it hands its caller.
#pragma once

#include <string>

#include "_datetime.h"

namespace Views {
struct RepeatTasksAnswer;
}

namespace TaskDialogs {

// The repeat-tasks dialog's controls as typed.
struct RepeatTasksEntry {
  std::string name;      // NameEdit
  Vexil::DateTime::GDateTime start;  // StartDateDTP
  std::string duration;  // DurEdit
  std::string count;     // NumberEdit
  int intervalKind = 0;  // IntervalRG: 0 hours, 1 days, 2 weeks
  std::string hours, days, weeks;  // HourEdit, DayEdit, WeekEdit
};

struct RepeatTasksCheck {
  bool accepted = false;
  // The error shown when refused.
  std::string error;
  // Written back to the dialog whatever the outcome.
  std::string name;
  Vexil::DateTime::GDateTime start;
};

// In order: the name trimmed (message 209 when empty); the start moved to
// midnight of its day; the week, count, hour and day edits read as integers
// (the conversion error of the first that is none); message 210 for a
// negative one, for a count below 1 and for an interval below 1 of the
// chosen unit (a series of none, or all at one time, is not a series); the
// duration read with the answer's project (message 222). Accepted, the
// answer holds every value.
RepeatTasksCheck checkRepeatTasks(const RepeatTasksEntry& entry, Views::RepeatTasksAnswer& answer);

// The class library's integer reading: blanks before an optional sign and
// digits; false for anything else, or a value beyond 32 bits.
bool readInteger(const std::string& text, std::int32_t& value);
// "'abc' is not a valid integer value".
std::string conversionErrorText(const std::string& text);

}  // namespace TaskDialogs
