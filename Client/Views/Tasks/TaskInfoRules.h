// The task information dialog's rules apart from its widgets: how a picked
// start or finish moves the other date or the duration, the name of a task
// added without the dialog, and the writes of OK.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "_datetime.h"

class Account;
class TaskTreeNode;

namespace TaskDialogs {

// A task's special format as the Format page edits it.
struct TaskFormat {
  std::uint32_t fontColour = 0;
  std::uint32_t backColour = 0;
  std::uint8_t fontStyle = 0;  // bit 0 bold, bit 1 italic, bit 2 underline
  std::int16_t fontSize = 0;
};

using Vexil::DateTime::GDateTime;

// A picked day as a start (midnight) and as an end (the day's last ms).
GDateTime dayStartOf(int dayNumber);
GDateTime dayEndOf(int dayNumber);

// "SubTask " and the number of subtasks of the task's parent (the task
// included).
std::string newSubtaskName(const TaskTreeNode* task);

// The planned dates as edited in the dialog.
struct DateEdit {
  GDateTime workStart;
  GDateTime workEnd;
};

// What the two pickers and the duration show after a pick.
struct DatePickResult {
  bool refused = false;  // message 101: the picker goes back to the stored date
  int startDay = 0;
  int finishDay = 0;
  bool durationChanged = false;
  std::string duration;
};

// A start (isStart) or finish picked on `day`. Without automatic duration
// the duration stays and the other date follows (the stored other date is
// not updated); with it the duration follows the dates, and a start not
// before the end (a finish not after the start) is refused.
DatePickResult pickDate(TaskTreeNode* task, DateEdit& edit, bool isStart, int day, bool autoDuration,
                        const std::string& durationText);

// The fields OK writes into the task, in one client transaction block.
struct TaskValues {
  std::string name, pbs, ref, notes;
  bool endMilestone = false, startMilestone = false, noReschedule = false, summary = false;
  bool datesFromSubtasks = false;
  std::string estimatedEffort;  // days without a unit word
  bool formatChanged = false;
  bool specialFormat = false;
  TaskFormat format;
};
// `details` stores the custom details, last in the block. An estimated
// effort that is no duration (message 222) is refused before any write.
void saveTaskValues(TaskTreeNode* task, const TaskValues& values, const std::function<void()>& details);

// The task's own access list again: others get right 3; managers right 2
// and at least right 3 on the project. A removed manager keeps nothing.
void writeManagers(TaskTreeNode* task, const std::vector<Account*>& managers,
                   const std::vector<Account*>& otherRightHolders);

// The Format page's font size: a whole number, kept within 0 to 200 (the
// spinner's range); none for a text that is no whole number.
std::optional<std::int16_t> fontSizeOf(const std::string& text);

}  // namespace TaskDialogs
