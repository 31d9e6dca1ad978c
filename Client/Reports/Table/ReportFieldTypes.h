// The field vocabulary of table reports: the field kinds a column can show,
// their built-in names (the bases of formula identifiers) and the field
// descriptor a column hands to a level's iterator.
#pragma once

#include <cstdint>
#include <set>
#include <string_view>

#include "_datetime.h"

namespace Vexil::Odb {
class OdbObject;
}

// Stored in report designs: the numbers must not change.
using IterRepAttrib = std::uint8_t;

namespace ReportAttrib {
inline constexpr IterRepAttrib Name = 0;
inline constexpr IterRepAttrib PBS = 1;
inline constexpr IterRepAttrib Reference = 2;
inline constexpr IterRepAttrib Status = 3;
inline constexpr IterRepAttrib User = 4;
inline constexpr IterRepAttrib PlannedStart = 5;
inline constexpr IterRepAttrib PlannedEnd = 6;
inline constexpr IterRepAttrib PlannedDuration = 7;
inline constexpr IterRepAttrib ActualStart = 8;
inline constexpr IterRepAttrib ActualEnd = 9;
inline constexpr IterRepAttrib ActualDuration = 10;
inline constexpr IterRepAttrib ETC = 11;
inline constexpr IterRepAttrib PlannedEffort = 12;
inline constexpr IterRepAttrib ActualEffort = 13;
inline constexpr IterRepAttrib EstimatedEffort = 14;
inline constexpr IterRepAttrib EDC = 15;
inline constexpr IterRepAttrib Assignments = 16;
inline constexpr IterRepAttrib Managers = 17;
inline constexpr IterRepAttrib BookedEffort = 18;
inline constexpr IterRepAttrib AssignedBy = 19;
inline constexpr IterRepAttrib DocumentType = 20;
inline constexpr IterRepAttrib Version = 21;
inline constexpr IterRepAttrib TimesheetValue = 22;
inline constexpr IterRepAttrib FullName = 23;
inline constexpr IterRepAttrib Email = 24;
inline constexpr IterRepAttrib AccountDetail = 25;
inline constexpr IterRepAttrib ProjectDetail = 26;
inline constexpr IterRepAttrib Calculated = 27;
inline constexpr IterRepAttrib TaskDetail = 28;
// Kinds 0..24 have a built-in name.
inline constexpr int kBuiltInCount = 25;

// The built-in name of kinds 0..24; empty for the others.
std::string_view builtInName(IterRepAttrib kind);
// The kind's value is a duration.
bool isDurationKind(IterRepAttrib kind);
}  // namespace ReportAttrib

// Duration formats of report cells.
namespace ReportDurationFormat {
inline constexpr std::uint8_t HoursMinutes = 0;
inline constexpr std::uint8_t DecimalHours = 1;
inline constexpr std::uint8_t DecimalDays = 2;
}  // namespace ReportDurationFormat

// A selection of the run (accounts, projects or organisation nodes); empty
// means no restriction. Only membership is asked, never the order.
using ReportSelection = std::set<const Vexil::Odb::OdbObject*>;

// The field one column asks a level's iterator for.
struct ReportValueDescr {
  IterRepAttrib fAttrib = 0;
  // Descriptor id for kinds 22, 25, 26 and 28; 0 otherwise.
  std::uint32_t fIndex = 0;
  const ReportSelection* fAccountSelection = nullptr;
  const ReportSelection* fProjectSelection = nullptr;
  const ReportSelection* fOrgNodeSelection = nullptr;
  // The period of a timesheet value: [fStart, fEnd).
  Vexil::DateTime::GDateTime fStart;
  Vexil::DateTime::GDateTime fEnd;
  std::uint8_t fFormat = ReportDurationFormat::HoursMinutes;
};

// True when the selection is absent or empty, or holds the object.
bool passesSelection(const ReportSelection* selection, const Vexil::Odb::OdbObject* object);
