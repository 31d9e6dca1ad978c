/*
 * Pure functions that turn plain facts about tasks, documents, rows and columns into what the
 * views show or do: image numbers, status codes, day names, sort orders and lists of approvals.
 * They keep no state between calls. Day arithmetic reduces with ((x % 7) + 7) % 7, so that
 * negative values still give an index from 0 to 6. Sorting takes two steps: numbers become
 * fixed-width text, then the texts are compared and positions are returned while the caller's keys
 * stay as they are.
 */
#include "TodoViewRules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <numeric>

namespace TodoViews {

using Vexil::DateTime::GDateTime;

int elementImageIndex(bool hasChildren, bool collapsed, bool taskCheckedOut) {
  // A row without children ignores collapsed. An expanded parent that nobody holds gives 6 + 1 =
  // 7.
  const int base = !hasChildren ? 2 : collapsed ? 4 : 6;
  return base + (taskCheckedOut ? 0 : 1);
}

int documentImageIndex(bool watched, bool inTaskList, bool checkedOut) {
  // Tested first, so an open document shows 16 whatever the other two flags say.
  if (watched) return 16;
  if (inTaskList) return checkedOut ? 0 : 1;
  return checkedOut ? 14 : 15;
}

int taskStatusCode(const TaskStatusFacts& task, const GDateTime& now) {
  // GDateTime orders by day, then by milliseconds.
  switch (task.group) {
    case 0: return 0;
    // The limits belong to the earlier state: a start equal to now is still 1, and an active task
    // whose end equals now is still 3.
    case 1: return task.plannedStart >= now ? 1 : 2;
    case 2: return now <= task.plannedEnd ? 3 : 4;
    // Takes group 3 and also any value outside 0 to 2.
    default: return task.actualEnd <= task.plannedEnd ? 5 : 6;
  }
}

std::array<std::string, 7> viewDayNames(const std::array<std::string, 7>& mondayFirst, int firstDay) {
  // A C++ remainder has the sign of the dividend: -1 % 7 is -1, and adding 7 and reducing again
  // gives 6.
  const int f = ((firstDay % 7) + 7) % 7;
  std::array<std::string, 7> out;
  for (int j = 0; j < 7; ++j) out[std::size_t(j)] = mondayFirst[std::size_t((j + f) % 7)];
  return out;
}

std::array<std::string, 7> viewDayNamesFromSundayFirst(const std::array<std::string, 7>& sundayFirst,
                                                        int firstDay) {
  std::array<std::string, 7> mondayFirst;
  // Moves Sunday from the front to the end: entry 0 takes index 1, entry 6 takes (6 + 1) % 7 = 0.
  for (int i = 0; i < 7; ++i) mondayFirst[std::size_t(i)] = sundayFirst[std::size_t((i + 1) % 7)];
  return viewDayNames(mondayFirst, firstDay);
}

std::uint32_t headerClickSortMark(std::uint32_t current) {
  return current == smAscending ? smDescending : smAscending;
}

std::uint8_t packGridFlags(const GridFlags& f) {
  return std::uint8_t((f.sortAscending ? 0x01 : 0) | (f.treeLines ? 0x04 : 0) | (f.lineNumbers ? 0x08 : 0) |
                      (f.images ? 0x10 : 0) | (f.boldHeader ? 0x20 : 0));
}

GridFlags unpackGridFlags(std::uint8_t bits) {
  GridFlags f;
  // Bits 1, 6 and 7 are ignored here, so packing the result again clears them.
  f.sortAscending = bits & 0x01;
  f.treeLines = bits & 0x04;
  f.lineNumbers = bits & 0x08;
  f.images = bits & 0x10;
  f.boldHeader = bits & 0x20;
  return f;
}

// The offset keeps negative values free of a minus sign, which would break the text order: -5
// becomes 999999999995 and 5 becomes 1000000000005, both padded with zeros to 25 characters. This
// needs v to be no less than -1e12.
std::string numberSortKey(double v) {
  char buffer[40];
  // Offset and fixed width, so that the text order is the number order.
  std::snprintf(buffer, sizeof buffer, "%025.6f", v + 1e12);
  return buffer;
}

std::vector<std::size_t> sortedOrder(const std::vector<std::string>& keys, bool ascending) {
  std::vector<std::string> lower(keys);
  for (std::string& k : lower)
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    // Descending swaps the operands and does not negate the result, because equal keys must
    // compare false both ways for stable_sort.
    return ascending ? lower[a] < lower[b] : lower[b] < lower[a];
  });
  return order;
}

std::vector<DayApproval> weekApprovals(const std::vector<std::uint32_t>& rows, std::int32_t weekStartDay,
                                       const std::function<bool(std::uint32_t)>& mayApprove) {
  // The right is asked once per row, before the loop over the days. An empty mayApprove allows no
  // row.
  std::vector<std::uint32_t> allowed;
  for (std::uint32_t id : rows)
    if (mayApprove && mayApprove(id)) allowed.push_back(id);
  std::vector<DayApproval> out;
  // Rows 5 and 9 from day 100 give (5, 100), (9, 100), (5, 101) and so on, 14 entries.
  for (int d = 0; d < 7; ++d)
    for (std::uint32_t id : allowed) out.push_back({id, weekStartDay + d});
  return out;
}

std::vector<DayApproval> dayApprovals(const std::vector<std::uint32_t>& rows, std::int32_t day,
                                      const std::function<bool(std::uint32_t)>& mayApprove) {
  std::vector<DayApproval> out;
  for (std::uint32_t id : rows)
    if (mayApprove && mayApprove(id)) out.push_back({id, day});
  return out;
}

std::optional<std::int32_t> dayOfColumn(int columnId, int firstDayColumn, std::int32_t weekStartDay) {
  // With firstDayColumn 3 and weekStartDay 700, column 5 gives day 702, while columns 2 and 10
  // give none.
  if (columnId < firstDayColumn || columnId > firstDayColumn + 6) return std::nullopt;
  return weekStartDay + (columnId - firstDayColumn);
}

bool approveWeekEnabled(bool elementRow, bool writeRight) { return elementRow && writeRight; }

bool approveDayEnabled(bool elementRow, bool writeRight, int columnId, int firstDayColumn) {
  // The same column range as in dayOfColumn, so an enabled column has a day there; change both
  // together.
  return approveWeekEnabled(elementRow, writeRight) && columnId >= firstDayColumn && columnId <= firstDayColumn + 6;
}

std::string dayColumnCaption(const std::array<std::string, 7>& sundayFirst, std::int32_t day) {
  // Day 0 is a Monday.
  const int fromMonday = int(((day % 7) + 7) % 7);
  // Day -1 is a Sunday: fromMonday is 6 and wraps to index 0.
  return sundayFirst[std::size_t((fromMonday + 1) % 7)];
}

std::string countedTwiceHint(int rows) {
  if (rows <= 0) return {};
  return "To Date counts approved time twice on " + std::to_string(rows) + (rows == 1 ? " row" : " rows") +
         " (To Date on yellow): Approve Task on such a row approves its waiting days and takes that time out of "
         "To Date.";
}

}  // namespace TodoViews
