// The value of a field for each kind of report row: tasks, to-do entries
// (below accounts and below tasks), accounts, projects and their folders,
// organisation nodes, assignments and documents, and the timesheet values
// and totals over a column's period and the run's selections. Each answers
// false for a field the row kind does not have (the cell stays empty); a
// field whose descriptor is gone answers true with an empty value.
#pragma once

#include "ReportFieldTypes.h"
#include "_polyvar.h"

class Account;
class OrgStructNode;
class Project;
class ProjectTodos;
class SyncObjectFolder;
class TaskAssignment;
class TaskDocument;
class TaskTreeNode;
class TodoElem;
struct PrintableValue;
struct TimesheetValueQuery;

namespace ReportValues {

// To-do rows below accounts show their task's fields and give dates as
// texts; rows below a task show their account's.
enum class TodoRow { BelowAccount, BelowTask };

bool taskValue(TaskTreeNode& task, const ReportValueDescr& descr, PrintableValue& value);
bool todoValue(TodoElem& todo, TodoRow row, const ReportValueDescr& descr, PrintableValue& value);
// Every field of an account row but its timesheet total.
bool accountValue(Account& account, const ReportValueDescr& descr, PrintableValue& value);
bool projectValue(Project& project, const ReportValueDescr& descr, PrintableValue& value);
bool folderValue(SyncObjectFolder& folder, const ReportValueDescr& descr, PrintableValue& value);
bool orgNodeValue(OrgStructNode& node, bool accountsBelow, const ReportValueDescr& descr,
                  PrintableValue& value);
bool assignmentValue(TaskAssignment& assignment, const ReportValueDescr& descr, PrintableValue& value);
bool documentValue(TaskDocument& document, const ReportValueDescr& descr, PrintableValue& value);

// Timesheet totals (kind 22) in the column's duration format; a value kind
// that is gone gives an empty value. Tasks, projects, to-do entries and
// organisation nodes answer theirs above; an account's depends on its level.
void accountTimesheetTotal(Account& account, const ReportValueDescr& descr, PrintableValue& value);
// The entries of one account on one project; no entries: an empty value.
void groupTimesheetTotal(Account& account, Project& project, const ReportValueDescr& descr,
                         PrintableValue& value);
// An account's efforts on one project (ETC, planned, actual, booked): the
// sums over its entries there, as a task's are over its own; false for
// any other kind. No entries there: an empty value.
bool groupEffortTotal(Account& account, Project& project, const ReportValueDescr& descr, PrintableValue& value);
// One entry's value over the period: a pop-up list's item for a period of
// at most one day (read through the account's timesheet manager, taken
// and released around the read), nothing for a longer one; any other kind
// its total.
void todoTimesheetValue(const ReportValueDescr& descr, PrintableValue& value, TodoElem& todo);

// The per-project group of an account's entries (null when it has none).
const ProjectTodos* projectGroup(Account& account, Project& project);

// The model's question for the column: its period, format and selections.
TimesheetValueQuery timesheetQuery(const ReportValueDescr& descr);

}  // namespace ReportValues
