// The rules of the weekly timesheet and approvals views and their dialogs
// that need no window: the week shown and which week item is checked, the
// default columns, which cells of a row take an edit and which stay empty,
// what an edit of a cell changes, a day value as a cell and back, the
// export dialog's checks, and the checks of the value-kind editor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DurationText.h"
#include "TodoListRules.h"
#include "_datetime.h"

namespace TodoViews {

// ---- weeks ----

// The first day of the date's week, the time of day kept; firstDay is the
// locale's first day of the week, 0 Monday .. 6 Sunday.
Vexil::DateTime::GDateTime weekStartOf(const Vexil::DateTime::GDateTime& date, int firstDay);

// The radio items of the week menu.
enum WeekItem : int { wiCurrent = 0, wiLast = 1, wiNext = 2, wiOther = 3 };
// The item naming the week of `shown` as seen from `now` (dates only).
WeekItem weekItemFor(const Vexil::DateTime::GDateTime& shown, const Vexil::DateTime::GDateTime& now, int firstDay);
// The week panel's text: first and last day, joined by " - ".
std::string weekRangeText(const std::string& first, const std::string& last);

// ---- columns ----

enum TimesheetColumn : int {
  tsProject = 0, tsPbs = 1, tsDescription = 2, tsStatus = 3, tsPlanned = 4, tsToDate = 5,
  tsFirstDay = 6, tsLastDay = 12, tsWeekTotal = 13, tsEtc = 14, tsEdc = 15,
};
inline constexpr int kTimesheetColumnCount = 16;
// Rows carry one cell more than there are columns.
inline constexpr int kTimesheetCellCount = 17;

enum ApprovalsColumn : int {
  apProject = 0, apPbs = 1, apDescription = 2, apStart = 3, apEnd = 4, apStatusImage = 5, apUser = 6,
  apAssignedTo = 7, apStatus = 8, apPlanned = 9, apToDate = 10, apBooked = 11, apFirstDay = 12, apLastDay = 18,
  apWeekTotal = 19, apEtc = 20, apEdc = 21, apActualStart = 22, apActualEnd = 23, apAssignedBy = 24,
};
inline constexpr int kApprovalsColumnCount = 25;

// A column as a new view makes it: the caption is message `message` (0:
// none) or, for a day column, the view's day name.
struct DefaultColumn {
  int id = 0;
  int message = 0;
  int width = 0;
  bool readOnly = true;
  bool visible = true;
};
const std::vector<DefaultColumn>& timesheetDefaultColumns();
const std::vector<DefaultColumn>& approvalsDefaultColumns();

// ---- cells ----

// Notification to-dos (assignment action other than 0) show no efforts,
// days, totals, ETC or EDC: columns 4-15 of the timesheet, 9-24 of the
// approvals view.
bool timesheetCellBlank(int column, int assignType);
bool approvalsCellBlank(int column, int assignType);

// The main value kind's types that a day cell may take as typed text.
enum ValueType : int { vtTime = 0, vtNumeric = 1, vtCurrency = 2, vtPopupList = 3, vtCheckBox = 4 };

// What a timesheet element row allows.
struct TimesheetRowFacts {
  bool ownList = false;   // the shown account is the logged-in one
  bool editable = false;  // and the task is active or inactive
  bool notification = false;  // assignment action other than 0
  // The main value kind's type; none without a main kind.
  std::optional<int> mainKindType;
};
// dayApproved: the column's day holds approved values.
CellEditKind timesheetElementCellEditKind(int column, const TimesheetRowFacts& row, bool dayApproved);
// Why a value typed over an approved day was not taken (the day as text).
std::string timesheetDayApprovedNotice(const std::string& dayText);
CellEditKind timesheetDocumentCellEditKind(int column, bool ownList);

// What an edited cell changes.
enum class TimesheetEdit { None, DocumentName, DocumentState, TaskName, TaskStatus, DayValue, Etc, Edc };
TimesheetEdit timesheetEditOf(bool documentRow, int column);

// ---- day values ----

// A typed time of a day: hours by default, 0 to 24 hours; none (message
// 222) for a text that is no duration or lies outside.
std::optional<Vexil::DateTime::GTimeDuration> dayTimeFromText(const std::string& text, const DurationTextUnits& units);
// A typed number: digits with a point or the user's decimal separator;
// none when the text is no finite number.
std::optional<float> numberFromText(const std::string& text, char decimalSeparator = '.');
// A number as the value grid shows it: fixed, with the kind's decimals.
std::string numberText(double value, int decimals);
// The choices of a Popup List kind: an empty one, then the comma items.
std::vector<std::string> popupChoices(const std::string& commaItems);

// One row of the day dialog as the user left it.
struct DayValueInput {
  std::uint16_t kind = 0;
  int type = vtTime;
  std::string text;   // text kinds
  float value = 0;    // list index or check state
};
// What saving a day does to one kind.
struct DayValueWrite {
  enum Op { Remove, SetTime, SetNumber, SetIndex } op = Remove;
  std::uint16_t kind = 0;
  Vexil::DateTime::GTimeDuration time;
  float number = 0;
  std::int32_t index = 0;
};
// Every row's write, or the refusal that stores nothing: message 222 for a
// time, conversionError for a number.
struct DayValuesPlan {
  std::vector<DayValueWrite> writes;
  int refusedMessage = 0;
  std::string conversionError;
  bool ok() const { return refusedMessage == 0 && conversionError.empty(); }
};
DayValuesPlan planDayValues(const std::vector<DayValueInput>& rows, const DurationTextUnits& units,
                            char decimalSeparator = '.');

// ---- the export dialog ----

// " " and the user ids joined by ", ".
std::string exportUsersText(const std::vector<std::string>& userIds);
enum class ExportRefusal { None, EmptyFileName, FromAfterTo };
ExportRefusal exportRefusal(const std::string& fileName, std::int32_t fromDay, std::int32_t toDay);

// ---- value kinds ----

enum class ValueKindRefusal { None, Duplicate, Missing, NotANumber, BadDecimals };
// The editor's OK checks in their order; decimals gets the number.
ValueKindRefusal valueKindRefusal(const std::string& description, const std::vector<std::string>& otherNames,
                                  const std::string& decimalsText, int& decimals);
// The main kind after the one at `removed` goes: unchanged unless it was
// the main one, then the first other kind (-1: none left).
int mainKindAfterRemoval(int count, int removed, int mainIndex);
// Leading and trailing blanks off.
std::string trimmed(const std::string& text);

}  // namespace TodoViews
