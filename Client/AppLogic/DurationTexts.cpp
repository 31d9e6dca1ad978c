/*
 * Turns typed durations into time spans and dates, and spans back into text. The typed side goes
 * through parseDurationText, which raises message 222 for a refused text; the task variants then
 * use the project's units and the task's working-time flag to find an end or a start. The other
 * direction measures the span between two dates, divides it by the length of the chosen unit and
 * appends the project's unit word. formatTimeValue stands apart: it needs no project and counts
 * 24-hour days.
 */
#include "DurationTexts.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "AppMessages.h"
#include "DurationText.h"
#include "ProjectModel.h"
#include "NumberText.h"
#include "Platform/_localefacts.h"
#include "WorkingTime.h"
#include "_assert.h"
#include "_exceptions.h"

namespace AppLogic {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

namespace {

constexpr long double kMsPerDay = 86400000.0L;

[[noreturn]] void invalidDuration() { throw Vexil::Exceptions::UserExceptionT<int>(appMessage(222)); }

Project* projectOf(TaskTreeNode* task) {
  // A task outside a project has no unit words or working lengths to use, so both lookups are
  // asserted before the result is dereferenced.
  VEXIL_ASSERT(task != nullptr, "node!=0");
  Project* project = task->getProject();
  VEXIL_ASSERT(project != nullptr, "project!=0");
  return project;
}

// A span of 1 day and 43200000 ms gives 1 + 0.5 = 1.5. The long double constant keeps the division
// from being an integer one.
long double inDays(const GTimeDuration& d) { return d.dayCount() + d.msOfDay() / kMsPerDay; }

std::string unitWordOf(const ProjectOptions& options, std::uint8_t unit) {
  switch (unit) {
    case 0: return options.minuteUnit().c_str();
    case 1: return options.hourUnit().c_str();
    case 2: return options.dayUnit().c_str();
    case 3: return options.weekUnit().c_str();
    default: return {};
  }
}

// "0.00" of the window library: two decimals, the user's separator.
std::string twoDecimals(long double value) {
  // Fixed notation of the largest double needs 309 digits, plus a sign, the point and two
  // decimals, so 400 characters hold any finite value.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::fixed, 2);
  std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
  const char separator = userDecimalSeparator();
  // to_chars writes a point whatever the locale, so the user's separator is put in afterwards.
  for (char& c : text)
    if (c == '.') c = separator;
  return text;
}

}  // namespace

ParsedDuration parseDurationText(std::string_view text, const Project* project) {
  const DurationTextUnits units = durationUnitsOf(project);
  const std::optional<TypedDurationText> read = readDurationText(text, units, duDays, {false, true});
  if (!read) invalidDuration();
  ParsedDuration parsed;
  parsed.number = read->number;
  parsed.useWorkingTime = read->working;
  parsed.unit = read->unit;
  parsed.duration = read->duration;
  return parsed;
}

GTimeDuration durationFromText(std::string_view text, Project* project, std::uint8_t& unit) {
  VEXIL_ASSERT(project != nullptr, "project!=0");
  if (text.empty()) invalidDuration();
  const ParsedDuration parsed = parseDurationText(text, project);
  // Set after parsing has succeeded; when the text is refused, the caller's unit keeps its old
  // value.
  unit = parsed.unit;
  return parsed.duration;
}

GTimeDuration nodeDurationFromText(TaskTreeNode* task, std::string_view text) {
  return parseDurationText(text, projectOf(task)).duration;
}

GDateTime endFromDurationText(TaskTreeNode* task, const GDateTime& start, std::string_view text) {
  const GTimeDuration duration = nodeDurationFromText(task, text);
  // The typed text gives the length, and the task's flag picks the arithmetic: the project's
  // working time or plain calendar addition.
  if (task->useWorkingTime()) return projectOf(task)->workingTime()->addWorkingDuration(start, duration);
  return start + duration;
}

GDateTime startFromDurationText(TaskTreeNode* task, const GDateTime& end, std::string_view text) {
  const GTimeDuration duration = nodeDurationFromText(task, text);
  if (task->useWorkingTime()) return projectOf(task)->workingTime()->subtractWorkingDuration(end, duration);
  return end - duration;
}

std::string formatDurationText(Project* project, const GDateTime& start, const GDateTime& end, std::uint8_t unit,
                               bool useWorkingTime) {
  VEXIL_ASSERT(project != nullptr, "project!=0");
  const ProjectOptions& options = *project->options();
  // Working spans come from the project's calendar, elapsed ones from simple subtraction.
  const GTimeDuration d = useWorkingTime ? project->workingDuration(start, end) : end - start;
  long double number = 0;
  switch (unit) {
    // Whole days are converted separately from the rest: 1 day and 2 hours is 1440 + 120 = 1560
    // minutes, or 24 + 2 = 26 hours in the next case.
    case 0: number = d.dayCount() * 1440.0L + d.msOfDay() / 60000.0L; break;
    case 1: number = d.dayCount() * 24.0L + d.msOfDay() / 3600000.0L; break;
    case 2:
    case 3: {
      // A zero-length day or week shows 0 rather than dividing by it.
      const long double length = inDays(unit == 2 ? options.workingDayDuration() : options.workingWeekDuration());
      // With an 8-hour working day, 20 hours give 2.5 days. Elapsed time uses the same divisor, so
      // 24 calendar hours show as 3 days with the "e" marker.
      number = length != 0 ? inDays(d) / length : 0;
      break;
    }
    // An unknown unit leaves the number at 0, and unitWordOf adds no word for it.
    default: break;
  }
  std::string text = NumberText::formatTwoDecimals(double(number));
  if (!useWorkingTime) text += 'e';
  text += unitWordOf(options, unit);
  return text;
}

std::string getPlannedDurationString(TaskTreeNode* node) {
  VEXIL_ASSERT(node != nullptr, "node!=0");
  return formatDurationText(projectOf(node), node->plannedStart(), node->plannedEnd(), node->durationUnit(),
                            node->useWorkingTime());
}

std::string formatTaskDuration(TaskTreeNode* node, const GDateTime& start, const GDateTime& end) {
  VEXIL_ASSERT(node != nullptr, "node!=0");
  return formatDurationText(projectOf(node), start, end, node->durationUnit(), node->useWorkingTime());
}

std::string formatTimeValue(const GTimeDuration& duration, int mode) {
  switch (mode) {
    case 0: {
      const bool negative = duration.toMilliseconds() < 0;
      // The sign is taken off first, so hours and minutes are cut from the magnitude: minus 90
      // minutes becomes 1 and 30, written "-1:30".
      const GTimeDuration d = negative ? -duration : duration;
      const int hours = int(d.dayCount() * 24 + d.msOfDay() / 3600000);
      const int minutes = (d.msOfDay() % 3600000) / 60000;
      // Reports format this for every cell: no printf.
      char buffer[32];
      char* end = buffer;
      if (negative) *end++ = '-';
      // The last 3 characters are held back for the colon and the two minute digits.
      end = std::to_chars(end, buffer + sizeof buffer - 3, hours).ptr;
      *end++ = ':';
      *end++ = char('0' + minutes / 10);
      *end++ = char('0' + minutes % 10);
      return std::string(buffer, end);
    }
    case 1: return twoDecimals(duration.dayCount() * 24.0L + duration.msOfDay() / 3600000.0L) + "h";
    // Divides by a 24-hour day, not the project's working day: 36 hours read 1.50 here.
    case 2: return twoDecimals(inDays(duration)) + "d";
    // Any other mode is a caller's mistake and fails an assertion.
    default: ::Vexil::Debug::failAssertion(__FILE__, __LINE__, "0", "Internal error. Contact developer.");
  }
}

char userDecimalSeparator() { return Vexil::Platforms::decimalSeparator(); }

void setDecimalSeparatorOverride(char separator) { Vexil::Platforms::setDecimalSeparatorOverride(separator); }

}  // namespace AppLogic
