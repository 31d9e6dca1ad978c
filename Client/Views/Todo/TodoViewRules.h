// The rules of the to-do, timesheet and approvals views that need no
// window: row kinds and images, the task status code, the day-name order,
// the header sort toggle and the stored grid flags.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "_datetime.h"

namespace TodoViews {

// What a grid row shows (CombiGridItem::fTag).
enum RowKind : int { rkElement = 0, rkTaskDocument = 1, rkAttachedDocument = 2 };

// 2 without children; else 4 collapsed, 6 expanded; +1 when nobody holds
// the task.
int elementImageIndex(bool hasChildren, bool collapsed, bool taskCheckedOut);
// 16 while open in its application; 0/1 for a document of the task's list
// (checked out or not), 14/15 for an attached one.
int documentImageIndex(bool watched, bool inTaskList, bool checkedOut);

// The task facts behind the status code; group 0 planning, 1 inactive,
// 2 active, 3 closed.
struct TaskStatusFacts {
  int group = 0;
  Vexil::DateTime::GDateTime plannedStart;
  Vexil::DateTime::GDateTime plannedEnd;
  Vexil::DateTime::GDateTime actualEnd;
};
// 0 to 6; the views show image 17 + code.
int taskStatusCode(const TaskStatusFacts& task, const Vexil::DateTime::GDateTime& now);

// Entry j is the Monday-first name (j + firstDay) mod 7; firstDay 0 is Monday.
std::array<std::string, 7> viewDayNames(const std::array<std::string, 7>& mondayFirst, int firstDay);
// The same from the window layer's Sunday-first list.
std::array<std::string, 7> viewDayNamesFromSundayFirst(const std::array<std::string, 7>& sundayFirst,
                                                        int firstDay);

// The grid's sort marks.
enum SortMark : std::uint32_t { smNone = 0, smDescending = 1, smAscending = 2 };
// A header click: none or descending becomes ascending, ascending descending.
std::uint32_t headerClickSortMark(std::uint32_t current);

// The grid switches kept with the view's options.
struct GridFlags {
  bool sortAscending = false;
  bool treeLines = false;
  bool lineNumbers = false;
  bool images = false;
  bool boldHeader = false;
  friend bool operator==(const GridFlags&, const GridFlags&) = default;
};
// Bit 0 ascending, 2 tree lines, 3 line numbers, 4 images, 5 bold header;
// bits 1, 6 and 7 stay 0.
std::uint8_t packGridFlags(const GridFlags& flags);
GridFlags unpackGridFlags(std::uint8_t bits);

// A sort key that orders as texts do as the numbers order (dates as their
// day count, durations in milliseconds).
std::string numberSortKey(double value);
// The positions of the keys in sorted order: case-insensitive, stable (equal
// keys keep their order in both directions).
std::vector<std::size_t> sortedOrder(const std::vector<std::string>& keys, bool ascending);

// ---- the timesheet approvals of the shared actions ----

// One day of one element to approve.
struct DayApproval {
  std::uint32_t elementId = 0;
  std::int32_t day = 0;
  friend bool operator==(const DayApproval&, const DayApproval&) = default;
};
// Every day of the week from weekStartDay for every row, day by day and
// within a day in row order; rows whose task the user may not write are
// skipped (each row's right is checked, not only the selected one's).
std::vector<DayApproval> weekApprovals(const std::vector<std::uint32_t>& rows, std::int32_t weekStartDay,
                                       const std::function<bool(std::uint32_t)>& mayApprove);
// One day for every row the user may approve, in row order.
std::vector<DayApproval> dayApprovals(const std::vector<std::uint32_t>& rows, std::int32_t day,
                                      const std::function<bool(std::uint32_t)>& mayApprove);
// The day a column stands for: the day columns run from firstDayColumn
// for the seven days from weekStartDay; none for any other column.
std::optional<std::int32_t> dayOfColumn(int columnId, int firstDayColumn, std::int32_t weekStartDay);
// Approve Week and Approve Task: an element row whose task the user may
// write. Approve Day and Approve Entry: also the current column is a day.
bool approveWeekEnabled(bool elementRow, bool writeRight);
bool approveDayEnabled(bool elementRow, bool writeRight, int columnId, int firstDayColumn);

// The caption of the day column showing `day`: that date's own short day
// name (names Sunday first), whatever the column's place in the week.
std::string dayColumnCaption(const std::array<std::string, 7>& sundayFirst, std::int32_t day);
// Told after a typed value was dropped because the client works off-line.
inline constexpr const char* kTypedValueNotStored =
    "The value you typed was not stored: the client works off-line. Type it again once it is connected.";
inline constexpr const char* kTypedValueNotStoredAfterRestore =
    "The value you typed was not stored: the server was restored from a backup meanwhile, and the window closes "
    "with the data it showed. Type it again once the window is open again.";
// The approvals view's line about rows whose To Date counts approved time
// twice; empty when there are none.
std::string countedTwiceHint(int rows);

}  // namespace TodoViews
