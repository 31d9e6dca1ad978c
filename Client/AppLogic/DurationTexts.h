// Task durations as the user types and reads them: a number and one of the
// project's unit words ("2.5d", "90m", "6:30"), with an "e" before the word
// for elapsed calendar time ("2ed"). Days and weeks are the project's
// working day and week lengths, also for elapsed time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "_datetime.h"

class Project;
class ProjectOptions;
class TaskTreeNode;

namespace AppLogic {

struct ParsedDuration {
  double number = 0;
  bool useWorkingTime = true;
  std::uint8_t unit = 2;  // 0 minutes, 1 hours, 2 days, 3 weeks
  Vexil::DateTime::GTimeDuration duration;
};

// A task duration as every duration field reads it (readDurationText with
// the elapsed marker, days by default, never negative). Throws a user error
// with message 222 ("Invalid duration.") when the text is refused.
ParsedDuration parseDurationText(std::string_view text, const Project* project);
// An empty text is message 222 too.
Vexil::DateTime::GTimeDuration durationFromText(std::string_view text, Project* project, std::uint8_t& unit);
Vexil::DateTime::GTimeDuration nodeDurationFromText(TaskTreeNode* task, std::string_view text);
// The task's own working-time flag decides, not the text's "e".
Vexil::DateTime::GDateTime endFromDurationText(TaskTreeNode* task, const Vexil::DateTime::GDateTime& start,
                                               std::string_view text);
Vexil::DateTime::GDateTime startFromDurationText(TaskTreeNode* task, const Vexil::DateTime::GDateTime& end,
                                                 std::string_view text);

std::string formatDurationText(Project* project, const Vexil::DateTime::GDateTime& start,
                               const Vexil::DateTime::GDateTime& end, std::uint8_t unit, bool useWorkingTime);
std::string getPlannedDurationString(TaskTreeNode* node);
std::string formatTaskDuration(TaskTreeNode* node, const Vexil::DateTime::GDateTime& start,
                               const Vexil::DateTime::GDateTime& end);

// Mode 0 "h:mm" (seconds dropped, "-" for a negative span), 1 hours "0.00h",
// 2 calendar days "0.00d" (modes 1 and 2 with the user's decimal separator).
std::string formatTimeValue(const Vexil::DateTime::GTimeDuration& duration, int mode);

// The user's decimal separator: the environment's numeric locale unless
// pinned (0 drops the pin). Never the process locale, which the window
// layer changes.
char userDecimalSeparator();
void setDecimalSeparatorOverride(char separator);

}  // namespace AppLogic
