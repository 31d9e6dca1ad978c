// The window-free rules of the to-do list: the filter items' periods on a
// fixed clock and week start, the status-change rule over roles and state
// settings, and which cells take an edit.
#include <gtest/gtest.h>

#include "TodoListRules.h"

namespace {

using namespace TodoViews;
using Vexil::DateTime::GDateTime;

// Leaving out the hour and minute gives midnight, which is how the tables below write the first
// day of a period.
GDateTime at(int y, int m, int d, int h = 0, int min = 0) { return GDateTime(y, m, d, h, min, 0, 0); }
// Week days count from Monday as 0, so Sunday is 6.
constexpr int kMonday = 0, kSunday = 6;
// The last millisecond of a day, 86,399,999, counted from midnight.
constexpr std::int32_t kLastMs = 86'400'000 - 1;

// The four period items share kind 3 and differ in their dates alone. They also share iterator
// mode 1 with Current, so they walk the same to-dos and narrow them by period; All and Archive
// each have a mode of their own.
TEST(TodoFilter, ItemsChooseKindAndIteratorMode) {
  const GDateTime now = at(2025, 3, 12, 10);
  const struct {
    int item, kind, mode;
  } cases[] = {{tfAll, 0, 5},      {tfCurrent, 1, 1},   {tfThisWeek, 3, 1}, {tfNextWeek, 3, 1},
               {tfThisMonth, 3, 1}, {tfNextMonth, 3, 1}, {tfArchive, 2, 4}};
  for (const auto& c : cases) {
    const TodoFilterSelection s = todoFilterSelection(c.item, now, kMonday);
    EXPECT_EQ(s.kind, c.kind) << c.item;
    EXPECT_EQ(s.iteratorMode, c.mode) << c.item;
  }
}

// Each row gives a clock reading and the first and last day expected for it. On Wednesday 12 March
// the week starts two days back, on the 10th, when Monday is first, and three days back, on the
// 9th, when Sunday is. The month rows cover a leap February, a plain one and the step from
// December into the next year.
TEST(TodoFilter, PeriodsEndAtTheEndOfTheirLastDayWhateverTheClock) {
  const struct {
    const char* what;
    int item;
    GDateTime now;
    int firstDay;
    GDateTime start, lastDay;
  } cases[] = {
      // Wednesday 12 March 2025 at 10:00.
      {"this week, Monday first", tfThisWeek, at(2025, 3, 12, 10), kMonday, at(2025, 3, 10), at(2025, 3, 16)},
      {"this week, Sunday first", tfThisWeek, at(2025, 3, 12, 10), kSunday, at(2025, 3, 9), at(2025, 3, 15)},
      {"next week", tfNextWeek, at(2025, 3, 12, 10), kMonday, at(2025, 3, 17), at(2025, 3, 23)},
      {"on the first day itself", tfThisWeek, at(2025, 3, 10, 0), kMonday, at(2025, 3, 10), at(2025, 3, 16)},
      {"this month", tfThisMonth, at(2025, 3, 12, 10), kMonday, at(2025, 3, 1), at(2025, 3, 31)},
      {"next month in January, leap year", tfNextMonth, at(2024, 1, 20, 23, 30), kMonday, at(2024, 2, 1),
       at(2024, 2, 29)},
      {"next month in January", tfNextMonth, at(2025, 1, 20), kMonday, at(2025, 2, 1), at(2025, 2, 28)},
      {"next month in December", tfNextMonth, at(2025, 12, 5), kMonday, at(2026, 1, 1), at(2026, 1, 31)},
  };
  for (const auto& c : cases) {
    const TodoFilterSelection s = todoFilterSelection(c.item, c.now, c.firstDay);
    EXPECT_EQ(s.periodStart, c.start) << c.what;
    // The end is built from the last day's number and its last millisecond, so for 16 March it is
    // 23:59:59.999. Comparing with the bare day would accept a period that stops at midnight and
    // loses that whole day.
    EXPECT_EQ(s.periodEnd, GDateTime::fromParts(c.lastDay.dayNumber(), kLastMs)) << c.what;
  }
  // A to-do planned for Sunday 11:00 is in "this week" on Wednesday at 10:00
  // too: the end does not follow the clock.
  const TodoFilterSelection week = todoFilterSelection(tfThisWeek, at(2025, 3, 12, 10), kMonday);
  // The two checks close in on the boundary from both sides: Sunday at 11:00 is inside, and
  // midnight on Monday, one millisecond after the end, is outside.
  EXPECT_LE(at(2025, 3, 16, 11), week.periodEnd);
  EXPECT_GT(at(2025, 3, 17), week.periodEnd);
}

// Outside approver mode, owning the list decides before anything else. In approver mode the
// administrator comes first, then the manager, and ownership counts when neither applies. The
// manager role needs both the write right and the manager right; the administrator row with
// neither of them shows that this role does not depend on them.
TEST(StatusRole, ApproverModeFirstThenOwnListAdminManager) {
  const struct {
    bool approver, own, admin, write, manages;
    StatusRole role;
  } cases[] = {
      {false, true, true, true, true, srOwner},           // a manager in his own list acts as owner
      {true, true, false, true, true, srManager},         // the same from the approvals view
      {true, true, true, true, true, srAdministrator},    // approver mode: administrator first
      {true, true, false, false, true, srOwner},          // approver without write right
      {false, false, true, false, false, srAdministrator},
      {false, false, false, true, true, srManager},
      {false, false, false, true, false, srOther},        // write right without the manager right
      {false, false, false, false, true, srOther},
  };
  for (const auto& c : cases) {
    StatusRoleFacts f;
    f.approverMode = c.approver;
    f.ownList = c.own;
    f.administrator = c.admin;
    f.writeAccess = c.write;
    f.managesProjects = c.manages;
    // The flags are printed as one run of digits in table order, so a failure showing 11011 is the
    // row of the manager in his own list, seen from the approvals view.
    EXPECT_EQ(statusRole(f), c.role) << c.approver << c.own << c.admin << c.write << c.manages;
  }
}

// Change-by is read from the current state and works as a threshold: the owner needs 3, a manager
// at least 2 and an administrator at least 1, while 0 blocks even the administrator. The select
// flags are taken from the next state and bind the owner and the manager. In the going-back rows
// the new index is below the shown one, such as 1 against 2.
TEST(StatusRule, ChangeBySelectFlagsGoingBackAndOutstandingWork) {
  // The arguments follow the order of the table's comments: group, change-by, then the flags for
  // manager and user. The last two are easily swapped, and the select-by rows would then test the
  // opposite role.
  auto state = [](int group, int changeBy, bool byManager, bool byUser) {
    StatusStateFacts s;
    s.group = group;
    s.changeBy = changeBy;
    s.selectByManager = byManager;
    s.selectByUser = byUser;
    return s;
  };
  const StatusStateFacts active = state(2, 3, true, true);
  const StatusStateFacts closedAll = state(3, 3, true, true);
  const struct {
    const char* what;
    StatusRole role;
    StatusStateFacts current, next;
    int newIndex, shown;
    bool outstanding;
    StatusVerdict verdict;
  } cases[] = {
      {"owner forward", srOwner, active, closedAll, 3, 2, false, svAllowed},
      {"owner needs change-by User", srOwner, state(2, 2, true, true), closedAll, 3, 2, false, svRefused},
      {"owner needs select-by-user", srOwner, active, state(3, 3, true, false), 3, 2, false, svRefused},
      {"owner may not go back", srOwner, active, state(1, 3, true, true), 1, 2, false, svRefused},
      {"owner stays on the same state", srOwner, active, active, 2, 2, false, svAllowed},
      {"manager with change-by Manager", srManager, state(2, 2, true, false), closedAll, 3, 2, false, svAllowed},
      {"manager needs select-by-manager", srManager, active, state(3, 3, false, true), 3, 2, false, svRefused},
      {"manager refused by change-by Admin", srManager, state(2, 1, true, true), closedAll, 3, 2, false, svRefused},
      {"manager may not go back", srManager, active, state(1, 3, true, true), 0, 2, false, svRefused},
      {"administrator may go back", srAdministrator, state(2, 1, false, false), state(1, 0, false, false), 0, 2,
       false, svAllowed},
      {"change-by None blocks the administrator", srAdministrator, state(2, 0, true, true), closedAll, 3, 2, false,
       svRefused},
      {"other is never allowed", srOther, active, closedAll, 3, 2, false, svRefused},
      {"closing with work outstanding", srManager, active, closedAll, 3, 2, true, svWorkOutstanding},
      {"outstanding work matters only for Closed", srOwner, active, state(2, 3, true, true), 2, 1, true, svAllowed},
      {"a refusal comes before outstanding work", srOther, active, closedAll, 3, 2, true, svRefused},
  };
  // Outstanding work is weighed after the permission checks. An owner moving from group 2 to a
  // group 3 state gets svAllowed, a manager doing so with work left gets svWorkOutstanding, and
  // the role srOther gets svRefused whether or not work is left.
  for (const auto& c : cases)
    EXPECT_EQ(statusChangeVerdict(c.role, c.current, c.next, c.newIndex, c.shown, c.outstanding), c.verdict)
        << c.what;
}

// The two flags after the column are own list and active task. Losing the first makes the whole
// row read-only; losing the second leaves the name editable and locks the status, booked, ETC and
// EDC cells.
TEST(TodoCells, EditKindsOfElementAndDocumentRows) {
  // Own list, active task: name text, status list, booked/ETC text, EDC date.
  EXPECT_EQ(elementCellEditKind(tcTask, true, true), ceText);
  EXPECT_EQ(elementCellEditKind(tcStatus, true, true), ceList);
  EXPECT_EQ(elementCellEditKind(tcBooked, true, true), ceText);
  EXPECT_EQ(elementCellEditKind(tcEtc, true, true), ceText);
  EXPECT_EQ(elementCellEditKind(tcEdc, true, true), ceDate);
  // Own list, closed task: only the name.
  EXPECT_EQ(elementCellEditKind(tcTask, true, false), ceText);
  for (int c : {tcStatus, tcBooked, tcEtc, tcEdc}) EXPECT_EQ(elementCellEditKind(c, true, false), ceReadOnly) << c;
  // Another account's list: nothing.
  for (int c = 0; c < kTodoListColumnCount; ++c) EXPECT_EQ(elementCellEditKind(c, false, true), ceReadOnly) << c;
  // Document rows: the name in one's own list, the status list always.
  EXPECT_EQ(documentCellEditKind(tcTask, true), ceText);
  // A document's name follows list ownership but its status does not, so in another account's list
  // the status remains the one editable cell among those checked here.
  EXPECT_EQ(documentCellEditKind(tcTask, false), ceReadOnly);
  EXPECT_EQ(documentCellEditKind(tcStatus, false), ceList);
  EXPECT_EQ(documentCellEditKind(tcBooked, true), ceReadOnly);
}

}  // namespace
