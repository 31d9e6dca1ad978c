// The names of the user-defined fields a report can show (timesheet values,
// account, project and task details) and the formula identifiers of every
// field: a field's shown name with '_' for each blank. Calculated columns and
// filters name fields by identifier; stored formulas by "#[kind,index]".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ReportFieldTypes.h"

namespace Vexil::Odb {
class OdbStorage;
}

struct ReportFieldDescriptor {
  std::uint32_t id = 0;
  std::string name;
  // The timesheet value's type (0 "Time", 3 pop-up list, ...) or the
  // detail's type (1 "Simple Text", ...).
  std::uint32_t type = 0;
};

struct ReportFieldNames {
  std::vector<ReportFieldDescriptor> timesheetValues;
  std::vector<ReportFieldDescriptor> accountDetails;
  std::vector<ReportFieldDescriptor> projectDetails;
  std::vector<ReportFieldDescriptor> taskDetails;

  // The descriptor of kind 22, 25, 26 or 28 with the id; null when gone.
  const ReportFieldDescriptor* find(IterRepAttrib kind, std::uint32_t id) const;
};

// The descriptors of the storage's common root (deleted ones left out).
ReportFieldNames reportFieldNamesOf(Vexil::Odb::OdbStorage* storage);

// The field's shown name with blanks as '_'; empty for a descriptor that is gone.
std::string fieldIdentifier(const ReportFieldNames& names, const ReportValueDescr& descr);
// A calculated column's identifier: its caption trimmed, blanks as '_';
// empty when a field already has that name (the field keeps it).
std::string calculatedColumnIdentifier(const ReportFieldNames& names, std::string_view caption);
// '_' as blanks, letter case ignored; timesheet values first, then account
// details, project details and the built-in names (task details are never
// found). A built-in leaves fIndex unchanged.
bool findFieldByIdentifier(const ReportFieldNames& names, std::string_view identifier, ReportValueDescr& descr);

// Display form (identifiers) to stored form ("#[C,0]"); throws a user error
// "Unknown field name: X" for an identifier that names no field.
std::string storeFormula(const ReportFieldNames& names, std::string_view text, bool& usesTimesheet,
                         bool& needsFormat);
// Stored form back to display form. Field codes inside string literals and
// codes that are not well formed are copied as they stand, so a formula never
// fails to show; a code whose descriptor is gone stays a code.
std::string displayFormula(const ReportFieldNames& names, std::string_view text);
