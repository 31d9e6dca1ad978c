// The task date dialogs' rules apart from their widgets: the start and end
// a start-and-end pick stands for, and the actual date an actual-date pick
// gives over the project's calendar.
#pragma once

#include "_datetime.h"

class TaskTreeNode;

namespace TaskDialogs {

using Vexil::DateTime::GDateTime;

// A picked day with an optional exact time of day (ms since midnight).
struct DayPick {
  int day = 0;
  bool exact = false;
  int timeMs = 0;
};

// A picked day as a date-time: midnight, or with an exact time the time of
// day plus 1 ms.
GDateTime pickedDateTime(const DayPick& pick);

// The actual start (isStart) or end of `task` for a pick: the planned date
// with `usePlanned`; with an exact time the picked moment; otherwise the
// first working time at or after the picked day (start) or the last working
// time before that day's end (end), over the project's calendar.
GDateTime actualDateOf(const TaskTreeNode* task, bool isStart, const DayPick& pick, bool usePlanned);

// A start and end picked together; refused (message 101) unless the start
// is earlier than the end.
struct StartEndResult {
  bool refused = false;
  GDateTime start, end;
};
StartEndResult startEndOf(const TaskTreeNode* task, const DayPick& start, const DayPick& end, bool usePlanned);

}  // namespace TaskDialogs
