// The rules of the to-do list view and its element dialog that need no
// window: which to-dos a filter item selects, who may change a task's status
// and to what, and which cells of a row take an edit.
#pragma once

#include <cstdint>

#include "_datetime.h"

namespace TodoViews {

// The items of the view's task filter, in box order.
enum TodoFilterItem : int {
  tfAll = 0,
  tfCurrent = 1,
  tfThisWeek = 2,
  tfNextWeek = 3,
  tfThisMonth = 4,
  tfNextMonth = 5,
  tfArchive = 6,
};
inline constexpr int kTodoFilterItemCount = 7;

// How the rows are chosen: kind 0 all, 1 current, 2 archive, 3 period; the
// to-do list iterator's mode (1 visible active, 4 archived, 5 both) and,
// for a period, its bounds. Only the end bounds the selection: to-dos
// planned before the period stay listed.
struct TodoFilterSelection {
  int kind = 1;
  int iteratorMode = 1;
  Vexil::DateTime::GDateTime periodStart;
  Vexil::DateTime::GDateTime periodEnd;
};
// A period ends at the end of its last day, so what is listed does not
// depend on the time of day of the change. firstDay: 0 Monday .. 6 Sunday.
TodoFilterSelection todoFilterSelection(int filterIndex, const Vexil::DateTime::GDateTime& now, int firstDay);

// Who changes a task's status: 0 administrator, 1 manager, 2 owner, 3 other.
enum StatusRole : int { srAdministrator = 0, srManager = 1, srOwner = 2, srOther = 3 };
struct StatusRoleFacts {
  bool approverMode = false;
  bool ownList = false;          // the logged-in account is the list's account
  bool administrator = false;
  bool writeAccess = false;      // write right (2) on the task
  bool managesProjects = false;  // the project manager right
};
StatusRole statusRole(const StatusRoleFacts& facts);

// The settings of one task state that the rule reads.
struct StatusStateFacts {
  int group = 0;  // 0 planning, 1 inactive, 2 active, 3 closed
  int changeBy = 0;  // 0 none, 1 admin, 2 manager, 3 user
  bool selectByManager = false;
  bool selectByUser = false;
};
enum StatusVerdict : int {
  svAllowed = 0,
  svRefused = 171,          // "Cannot Mark Task-"
  svWorkOutstanding = 199,  // somebody still has work on the task
};
// newIndex and shownIndex are state positions in the task's model; only
// an administrator may go back to an earlier state.
StatusVerdict statusChangeVerdict(StatusRole role, const StatusStateFacts& current, const StatusStateFacts& next,
                                  int newIndex, int shownIndex, bool workOutstanding);

// The columns of the view (ids).
enum TodoListColumn : int {
  tcProject = 0, tcPbs = 1, tcTask = 2, tcStart = 3, tcEnd = 4, tcStatusImage = 5, tcUser = 6,
  tcAssignedTo = 7, tcStatus = 8, tcPlanned = 9, tcToDate = 10, tcBooked = 11, tcEtc = 12, tcEdc = 13,
  tcActualStart = 14, tcActualEnd = 15, tcAssignedBy = 16,
};
inline constexpr int kTodoListColumnCount = 17;

// What a cell takes: nothing, typed text, a choice of the list, or a date.
enum CellEditKind : int { ceReadOnly = 0, ceText = 1, ceList = 2, ceDate = 3 };
// ownList: the shown account is the logged-in one; editable: also the
// task is active or inactive.
CellEditKind elementCellEditKind(int column, bool ownList, bool editable);
CellEditKind documentCellEditKind(int column, bool ownList);

}  // namespace TodoViews
