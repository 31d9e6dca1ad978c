// What the people-and-records half of the model asks of the projects-and-
// tasks half (to-do elements, task nodes, projects and their options). That
// half implements TaskModel and installs it at start; until it exists the
// people classes hold those objects as synchronised objects and ask through
// this interface. Tests install a stand-in.
#pragma once

#include <cstdint>
#include <string>

#include "_datetime.h"
#include "_polyvar.h"

namespace Vexil::Sync {
class SyncObject;
}

class TaskStateDescr;
struct TimesheetValueQuery;

class TaskModel {
public:
  using SyncObject = Vexil::Sync::SyncObject;
  enum HolderKind { hkOther = 0, hkProjectOptions = 1, hkTaskExtra = 2 };

  virtual ~TaskModel() = default;

  // ---- to-dos (TodoElem) ----
  // The planned start of the to-do's task: the to-do's key in its lists.
  virtual Vexil::DateTime::GDateTime todoKey(const SyncObject* todo) const = 0;
  // The current state of the to-do's task in its project's model.
  virtual const TaskStateDescr* todoTaskState(const SyncObject* todo) const = 0;
  virtual Vexil::DateTime::GDateTime todoTaskActualEnd(const SyncObject* todo) const = 0;
  // The project of the to-do's task.
  virtual SyncObject* todoProject(const SyncObject* todo) const = 0;
  // The to-do's total of one value kind in the query's period.
  virtual Vexil::Containers::PolyVar todoTimesheetValue(const SyncObject* todo, const TimesheetValueQuery& query,
                                                        std::uint16_t valueId) const = 0;
  // The closed bit: begin-modify, the bit, the synchronised object's own
  // mark-modified (no to-do change event).
  virtual void setTodoClosed(SyncObject* todo, bool closed) = 0;
  virtual bool todoNeedsApproval(const SyncObject* todo) const = 0;
  virtual std::string todoTaskName(const SyncObject* todo) const = 0;
  // The task's own PBS/WBS number text.
  virtual std::string todoTaskPbs(const SyncObject* todo) const = 0;
  // The account the to-do is assigned to, null when none.
  virtual SyncObject* todoAccount(const SyncObject* todo) const = 0;

  // ---- projects and task nodes ----
  virtual std::string projectName(const SyncObject* project) const = 0;
  virtual SyncObject* projectTaskRoot(const SyncObject* project) const = 0;
  virtual std::uint32_t taskTodoCount(const SyncObject* task) const = 0;
  virtual SyncObject* taskTodoAt(const SyncObject* task, std::uint32_t index) const = 0;
  virtual std::uint32_t taskChildCount(const SyncObject* task) const = 0;
  virtual SyncObject* taskChildAt(const SyncObject* task, std::uint32_t index) const = 0;

  // ---- access-right holders (ProjectOptions, TaskTreeNodeExtra) ----
  virtual HolderKind holderKind(const SyncObject* holder) const = 0;
  // The holder's project (a task extra: its task's project).
  virtual SyncObject* holderProject(const SyncObject* holder) const = 0;
  // setProjectAccessRight / setTaskAccessRight of the client logic: the
  // holder's begin-modify, AccessRightList::setRightIn, its mark-modified.
  virtual void setHolderAccessRight(SyncObject* holder, std::uint32_t accountId, std::uint32_t right) = 0;

  // The installed model; an assertion when none is.
  static TaskModel& current();
  static bool installed();
  static void install(TaskModel* model);
};
