/*
 * Fills a report cell with a typed value and, for dates and durations, a finished text that text()
 * prefers to the value's own conversion. The duration setters build on one another:
 * setProjectDuration may rescale the value, then setDuration stores and formats it.
 */
#include "ReportFieldValue.h"

#include "Ui/DateFormat.h"
#include "ProjectModel.h"
#include "DurationTexts.h"

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
namespace PolyVarType = Vexil::Containers::PolyVarType;

std::string PrintableValue::text() const {
  if (fHasText) return fText;
  if (fValue.getType() == PolyVarType::Empty) return {};
  return fValue.toString().c_str();
}

void PrintableValue::setText(std::string text) {
  fHasText = 1;
  fText = std::move(text);
}

void PrintableValue::setDuration(const PolyVar& value, std::uint8_t format) {
  fValue = value;
  // Another type gets no text here, so text() converts the stored value unless a text was set
  // before.
  if (value.getType() == PolyVarType::Duration) setText(reportDurationText(value.toGTimeDuration(), format));
}

void PrintableValue::setDurationOrDate(const PolyVar& value, std::uint8_t format) {
  setDuration(value, format);
  if (value.getType() == PolyVarType::DateTime) setText(reportDateText(value.toGDateTime()));
}

void PrintableValue::setProjectDuration(const PolyVar& value, const Project* project, std::uint8_t format) {
  // Only format 2 depends on the length of a working day. The scaled duration is stored in fValue
  // too, not just shown.
  if (value.getType() == PolyVarType::Duration && format == 2)
    setDuration(PolyVar(toWorkingDays(value.toGTimeDuration(), project)), format);
  else
    setDuration(value, format);
}

void PrintableValue::setDate(const GDateTime& date) {
  fValue = PolyVar(date);
  setText(reportDateText(date));
}

std::string reportDateText(const GDateTime& date) { return Ui::formatDateTime("ddddd", date.toTDateTime()); }

std::string reportDurationText(const GTimeDuration& duration, std::uint8_t format) {
  return AppLogic::formatTimeValue(duration, format);
}

GTimeDuration toWorkingDays(const GTimeDuration& duration, const Project* project) {
  const ProjectOptions* options = project ? project->options() : nullptr;
  if (!options) return duration;
  const std::int64_t day = options->workingDayDuration().toMilliseconds();
  // A zero working day would divide by zero: keep calendar days.
  if (day <= 0) return duration;
  // With an 8-hour working day the factor is 24 / 8 = 3, so 16 hours become 48, which is two
  // calendar days.
  return duration * (double(Vexil::DateTime::kMsPerDay) / double(day));
}
