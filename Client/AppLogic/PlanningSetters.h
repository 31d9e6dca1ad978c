// The plan edits of the project window, the Gantt chart and the task and
// working-time dialogs: planned start, end and duration text of a task, a
// project's working-time calendar, and a new local project. Callers have
// checked that the account may write the task.
#pragma once

#include <cstdint>
#include <string_view>

#include "_datetime.h"

class Project;
class TaskTreeNode;
class TaskTreeRoot;
class WorkingTime;
namespace Vexil::Sync {
class SyncObject;
}

namespace AppLogic {

// The move flag is the model's keep-duration flag.
void safeSetStartTime(TaskTreeNode* node, const Vexil::DateTime::GDateTime& start, std::uint8_t move);
void safeSetEndTime(TaskTreeNode* node, const Vexil::DateTime::GDateTime& end, std::uint8_t move);
// An empty text changes nothing; a text without a number is message 222
// before anything changes.
void safeSetPlannedDurationString(TaskTreeNode* node, std::string_view text);
// A working-time duration moves a start outside working time to the next
// working interval first.
void setStartAndDuration(TaskTreeNode* node, const Vexil::DateTime::GDateTime& start, std::string_view text);
// Where a new task under `parent` starts: a top-level task at the first
// working time from today, a sub-task where its parent starts.
Vexil::DateTime::GDateTime newTaskStart(TaskTreeNode* parent);
// Every task's stored span again from its start over the project's current
// calendar, one busy step per node (the root too). Inside the caller's
// transaction.
void resetDurations(TaskTreeRoot* root);
void resetDurations(TaskTreeNode* node);

// Outside every transaction block. False after the change was given up:
// the project is as before and the automatic check-outs of the operation
// are undone. A failure of another exception family is undone the same way
// and then passed on.
bool changeProjectWorkingTime(Project* project, WorkingTime* workingTime);

// How an automatic check-out is undone (SynchroLogic::undoCheckout unless
// replaced; null restores it). Tests without a server replace it.
using UndoCheckoutFunction = void (*)(Vexil::Sync::SyncObject* object);
void setUndoCheckoutFunction(UndoCheckoutFunction f);

// A new empty local project in the profile database, in a group of its own,
// appended to the profile's local project list.
Project* createNewProject();

}  // namespace AppLogic
