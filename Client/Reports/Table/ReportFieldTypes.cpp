/*
 * Turns a field kind into its built-in name, tells which kinds hold durations and tests an object
 * against an optional selection, with no state between calls.
 */
#include "ReportFieldTypes.h"

#include <array>

namespace ReportAttrib {

namespace {
// The position is the kind's number, so the order must follow the ReportAttrib constants: ETC is
// 11 and finds its name at position 11.
constexpr std::array<std::string_view, kBuiltInCount> kNames = {
    "Name",          "PBS",           "Reference",      "Status",           "User",
    "Planned Start", "Planned End",   "Planned Duration", "Actual Start",   "Actual End",
    "Actual Duration", "ETC",         "Planned Effort", "Actual Effort",    "Estimated Effort",
    "EDC",           "Assignments",   "Managers",       "Booked Effort",    "Assigned By",
    "Document Type", "Version",       "Timesheet Value", "Full Name",       "Email"};
}  // namespace

std::string_view builtInName(IterRepAttrib kind) { return kind < kBuiltInCount ? kNames[kind] : std::string_view(); }

bool isDurationKind(IterRepAttrib kind) {
  switch (kind) {
    case PlannedDuration:
    case ActualDuration:
    case ETC:
    case PlannedEffort:
    case ActualEffort:
    case EstimatedEffort:
    case BookedEffort:
      return true;
    default:
      return false;
  }
}

}  // namespace ReportAttrib

bool passesSelection(const ReportSelection* selection, const Vexil::Odb::OdbObject* object) {
  // A null object is looked up like another pointer, so a non-empty selection without a null entry
  // rejects it.
  return !selection || selection->empty() || selection->count(object) != 0;
}
