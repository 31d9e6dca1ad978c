// The weekly timesheets of a list of accounts written to a comma-separated
// file for payroll: one line per account, week and to-do, each exported week
// marked in the to-do's timesheet so that the next export skips it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "_datetime.h"

namespace Vexil::Sync {
class SyncObject;
}

namespace AppLogic {

// The system's short date ("ddddd"): the frame passes its date formatter in.
using ShortDateFormat = std::function<std::string(const Vexil::DateTime::GDateTime&)>;

// The Monday on or before the date, same time of day (day 0 is a Monday).
Vexil::DateTime::GDateTime timesheetWeekStart(const Vexil::DateTime::GDateTime& date);
// Five characters of a base-64 alphabet, the lowest six bits first.
std::string encodeShortId(std::uint32_t id);

// Every Monday week from the one holding `from` to the one holding `to`,
// whatever day the user's weeks start on: an export of a shown week that
// starts on another day writes each Monday week holding one of its days,
// whole, and marks it exported, so every hour is written exactly once.
// Every to-do of a week gets its line, also one with nothing booked in it
// (a week partly outside the range is written whole); only a week with
// time booked is marked, so time booked into the others later goes out
// with the next export. WEEKEND is the week's Sunday; APPROVE whether the
// Monday is approved.
// Appending writes no header. Throws a user error naming the file when it
// cannot be opened or written; a failed export leaves the file as long as it
// was before its lines (the rolled-back transaction took the exported marks
// back too). Answers the Mondays of the weeks of which a to-do was left out
// because that week had been exported before, in order, each once.
std::vector<Vexil::DateTime::GDateTime> exportTimesheetsToCsv(const std::vector<Vexil::Sync::SyncObject*>& accounts,
                           const Vexil::DateTime::GDateTime& from, const Vexil::DateTime::GDateTime& to,
                           const std::string& fileName, bool append, bool ignoreExported,
                           const ShortDateFormat& shortDate);

// What the user is told after an export: where the file went and, when
// weeks were left out as exported before, which ones and how to write them
// again; when it began off-line (nothing fetched), that the figures are
// those of the last refresh and how to write the server's.
std::string timesheetExportMessage(const std::string& fileName,
                                   const std::vector<Vexil::DateTime::GDateTime>& skippedWeeks,
                                   const ShortDateFormat& shortDate, bool offline = false);

// What the user is told when the export's fetch ended in working off-line:
// nothing was written (the weeks written are marked on the server).
std::string timesheetNotExportedOfflineMessage(const std::string& fileName);

}  // namespace AppLogic
