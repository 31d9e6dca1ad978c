/*
 * Works out the decisions of the timesheet and approvals views as plain functions: values go in,
 * and a value, a kind or a refusal comes out. Apart from two constant column tables there is no
 * shared state, so calls may come in any order. For a cell, one function says how it may be edited
 * and another what the edit changes; typed text then goes through the time or number parser.
 * planDayValues applies the same parsers to a whole day and gives either all writes or none.
 */
#include "TimesheetViewRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "DurationValue.h"

namespace TodoViews {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

// ---- weeks ----

GDateTime weekStartOf(const GDateTime& date, int firstDay) {
  // Day 0 is a Monday.
  const std::int32_t day = date.dayNumber();
  // The remainder is taken twice because % keeps the sign in C++, and a day before day 0 would
  // give a negative index. With weeks starting on Sunday (6), day 2, a Wednesday, has index 2 and
  // offset (2 - 6 + 7) % 7 = 3, so its week starts on day -1, a Sunday.
  const int mondayIndex = int(((day % 7) + 7) % 7);
  const int offset = ((mondayIndex - firstDay) % 7 + 7) % 7;
  return GDateTime::fromParts(day - offset, date.msOfDay());
}

WeekItem weekItemFor(const GDateTime& shown, const GDateTime& now, int firstDay) {
  const std::int32_t t = weekStartOf(now, firstDay).dayNumber();
  const std::int32_t d = shown.dayNumber();
  // With this week starting on day 100, days 100 to 106 are current, 93 to 99 last and 107 to 113
  // next.
  if (d >= t && d <= t + 6) return wiCurrent;
  if (d >= t - 7 && d <= t - 1) return wiLast;
  if (d >= t + 7 && d <= t + 13) return wiNext;
  return wiOther;
}

std::string weekRangeText(const std::string& first, const std::string& last) { return first + " - " + last; }

// ---- columns ----

const std::vector<DefaultColumn>& timesheetDefaultColumns() {
  // Each row is id, caption message, width and read-only flag; visible keeps its default of true.
  // The ids follow TimesheetColumn, so a change to the enum has to be made here too.
  static const std::vector<DefaultColumn> columns{
      {0, 125, 150, true},  {1, 126, 48, true},  {2, 78, 120, false}, {3, 77, 80, false},
      {4, 122, 48, true},   {5, 128, 48, true},  {6, 0, 36, false},   {7, 0, 36, false},
      {8, 0, 36, false},    {9, 0, 36, false},   {10, 0, 36, false},  {11, 0, 36, false},
      {12, 0, 36, false},   {13, 182, 48, true}, {14, 124, 48, false}, {15, 135, 65, false},
  };
  return columns;
}

const std::vector<DefaultColumn>& approvalsDefaultColumns() {
  // Here visibility is spelled out: start, end, user, actual start, actual end and assigned by
  // begin hidden. The ids follow ApprovalsColumn.
  static const std::vector<DefaultColumn> columns{
      {0, 125, 150, true, true},  {1, 126, 48, true, true},  {2, 78, 120, true, true},  {3, 82, 60, true, false},
      {4, 83, 60, true, false},   {5, 0, 24, true, true},    {6, 84, 60, true, false},  {7, 127, 60, true, true},
      {8, 77, 60, true, true},    {9, 122, 48, true, true},  {10, 128, 48, true, true}, {11, 129, 48, true, true},
      {12, 0, 36, true, true},    {13, 0, 36, true, true},   {14, 0, 36, true, true},   {15, 0, 36, true, true},
      {16, 0, 36, true, true},    {17, 0, 36, true, true},   {18, 0, 36, true, true},   {19, 182, 36, true, true},
      {20, 124, 48, true, true},  {21, 135, 65, true, true}, {22, 148, 65, true, false}, {23, 149, 65, true, false},
      {24, 235, 65, true, false},
  };
  return columns;
}

// ---- cells ----

bool timesheetCellBlank(int column, int assignType) {
  return assignType != 0 && column >= tsPlanned && column <= tsEdc;
}

bool approvalsCellBlank(int column, int assignType) {
  return assignType != 0 && column >= apPlanned && column <= apAssignedBy;
}

std::string timesheetDayApprovedNotice(const std::string& dayText) {
  return "The value was not taken: the time booked on " + dayText + " is approved and can no longer be changed.";
}

CellEditKind timesheetElementCellEditKind(int column, const TimesheetRowFacts& row, bool dayApproved) {
  // The row holds only a flag, so 1 stands for any assignment action other than 0. This comes
  // first so that ETC and EDC stay closed on a notification even when the row is editable.
  if (row.notification && timesheetCellBlank(column, 1)) return ceReadOnly;
  switch (column) {
    case tsDescription: return row.ownList ? ceText : ceReadOnly;
    case tsStatus: return row.editable ? ceList : ceReadOnly;
    case tsEtc: return row.editable ? ceText : ceReadOnly;
    case tsEdc: return row.editable ? ceDate : ceReadOnly;
    default: break;
  }
  // From here only day columns can take an edit, and the main kind must exist before its type is
  // read below.
  if (column < tsFirstDay || column > tsLastDay || !row.editable || dayApproved || !row.mainKindType) return ceReadOnly;
  // A list or a check box is no typed text: its values go through the dialog.
  const int type = *row.mainKindType;
  return type == vtTime || type == vtNumeric || type == vtCurrency ? ceText : ceReadOnly;
}

CellEditKind timesheetDocumentCellEditKind(int column, bool ownList) {
  if (column == tsDescription) return ownList ? ceText : ceReadOnly;
  if (column == tsStatus) return ceList;
  return ceReadOnly;
}

// Maps the column alone and does not ask whether the row allows the edit; the cell edit kind
// functions decide that.
TimesheetEdit timesheetEditOf(bool documentRow, int column) {
  if (documentRow) {
    if (column == tsDescription) return TimesheetEdit::DocumentName;
    if (column == tsStatus) return TimesheetEdit::DocumentState;
    return TimesheetEdit::None;
  }
  switch (column) {
    case tsDescription: return TimesheetEdit::TaskName;
    case tsStatus: return TimesheetEdit::TaskStatus;
    case tsEtc: return TimesheetEdit::Etc;
    case tsEdc: return TimesheetEdit::Edc;
    default: return column >= tsFirstDay && column <= tsLastDay ? TimesheetEdit::DayValue : TimesheetEdit::None;
  }
}

// ---- day values ----

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::optional<GTimeDuration> dayTimeFromText(const std::string& text, const DurationTextUnits& units) {
  const std::optional<DurationValue> parsed = parseTypedDuration(trimmed(text), units, duHours);
  if (!parsed) return std::nullopt;
  const GTimeDuration time = parsed->getDuration();
  // Both bounds are accepted: 0 and exactly 24 hours pass, anything above is refused.
  if (time.toMilliseconds() < 0 || time > GTimeDuration::hours(24)) return std::nullopt;
  return time;
}

std::optional<float> numberFromText(const std::string& text, char decimalSeparator) {
  std::string t = trimmed(text);
  // from_chars knows only the point, whatever the locale. With a comma as separator "1,5" is read
  // as 1.5, while "1.000,5" becomes "1.000.5", leaves text unread and is refused.
  std::replace(t.begin(), t.end(), decimalSeparator, '.');
  float value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The whole text must be used up, so "8x" is refused. The finite check is needed because
  // from_chars also reads "inf" and "nan".
  if (t.empty() || error != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string numberText(double value, int decimals) {
  // Room for any finite float: 39 digits, sign, point and 17 decimals make 58 characters. A larger
  // double that does not fit gives an empty text.
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, std::clamp(decimals, 0, 17));
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::vector<std::string> popupChoices(const std::string& commaItems) {
  // The empty choice sits at index 0, the value planDayValues takes as nothing chosen, so the
  // first real item has index 1. "a,,b" gives four choices: empty, "a", empty, "b".
  std::vector<std::string> out{std::string()};
  if (commaItems.empty()) return out;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = commaItems.find(',', from);
    out.push_back(commaItems.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  return out;
}

DayValuesPlan planDayValues(const std::vector<DayValueInput>& rows, const DurationTextUnits& units,
                            char decimalSeparator) {
  DayValuesPlan plan;
  for (const DayValueInput& row : rows) {
    // The operation starts as Remove, so a row left blank deletes that kind's value. A typed 0 is
    // different: it is stored as a time or number of zero.
    DayValueWrite write;
    write.kind = row.kind;
    const std::string text = trimmed(row.text);
    switch (row.type) {
      case vtTime:
        if (!text.empty()) {
          const std::optional<GTimeDuration> time = dayTimeFromText(text, units);
          if (!time) {
            // Writes already planned for earlier rows are dropped, so a refusal in the last row
            // leaves nothing to store.
            plan.writes.clear();
            plan.refusedMessage = 222;
            return plan;
          }
          write.op = DayValueWrite::SetTime;
          write.time = *time;
        }
        break;
      case vtNumeric:
      case vtCurrency:
        if (!text.empty()) {
          const std::optional<float> number = numberFromText(text, decimalSeparator);
          if (!number) {
            plan.writes.clear();
            plan.conversionError = "'" + text + "' is not a valid floating point value";
            return plan;
          }
          write.op = DayValueWrite::SetNumber;
          write.number = *number;
        }
        break;
      default:
        // For lists and check boxes 0 means no choice or not checked, and the write stays a
        // Remove.
        if (std::int32_t(row.value) != 0) {
          write.op = DayValueWrite::SetIndex;
          write.index = std::int32_t(row.value);
        }
        break;
    }
    plan.writes.push_back(write);
  }
  return plan;
}

// ---- the export dialog ----

std::string exportUsersText(const std::vector<std::string>& userIds) {
  std::string text = " ";
  for (std::size_t i = 0; i < userIds.size(); ++i) text += (i ? ", " : "") + userIds[i];
  return text;
}

ExportRefusal exportRefusal(const std::string& fileName, std::int32_t fromDay, std::int32_t toDay) {
  if (trimmed(fileName).empty()) return ExportRefusal::EmptyFileName;
  // Equal days pass, which allows the export of a single day.
  if (fromDay > toDay) return ExportRefusal::FromAfterTo;
  return ExportRefusal::None;
}

// ---- value kinds ----

ValueKindRefusal valueKindRefusal(const std::string& description, const std::vector<std::string>& otherNames,
                                  const std::string& decimalsText, int& decimals) {
  const std::string name = trimmed(description);
  // Compared before the check for a missing name, so a blank name reports Duplicate if another
  // kind's name is empty. The other names are compared as given, with case and blanks counting.
  for (const std::string& other : otherNames)
    if (other == name) return ValueKindRefusal::Duplicate;
  if (name.empty()) return ValueKindRefusal::Missing;
  const std::string t = trimmed(decimalsText);
  long value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  // "2.5" fails here because the point is left unread, and so does a number too large for long.
  // 256 is read whole and fails the range check instead. decimals is written only on success.
  if (t.empty() || error != std::errc() || end != t.data() + t.size()) return ValueKindRefusal::NotANumber;
  if (value < 0 || value > 255) return ValueKindRefusal::BadDecimals;
  decimals = int(value);
  return ValueKindRefusal::None;
}

int mainKindAfterRemoval(int count, int removed, int mainIndex) {
  // Indexes count the list as it was before the removal, with count including the removed kind.
  // Removing 0 of 3 while 0 is main gives 1.
  if (mainIndex != removed) return mainIndex;
  for (int i = 0; i < count; ++i)
    if (i != removed) return i;
  return -1;
}

}  // namespace TodoViews
