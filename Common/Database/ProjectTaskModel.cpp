/*
 * Answers TaskModel questions about to-dos, tasks and projects for callers that hold them only as
 * SyncObject pointers. Each override casts the pointer back to its concrete class and forwards the
 * call, so the adapter has no state of its own. To-do questions often go on to the to-do's task
 * and from there to its project. Holders of access rights are tested at run time instead, because
 * two different classes arrive through the same parameter.
 */
#include "ProjectModel.h"
#include "ProjectTaskModel.h"

#include "DbProject.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "TaskModelSeam.h"

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;
using Vexil::Sync::SyncObject;

namespace {

// The cast is unchecked, so the caller must already know that it holds a to-do; the same goes for
// taskOf and tasks.
const TodoElem* todoOf(const SyncObject* o) { return static_cast<const TodoElem*>(o); }
const TaskTreeNode* taskOf(const SyncObject* o) { return static_cast<const TaskTreeNode*>(o); }

class ProjectTaskModel final : public TaskModel {
public:
  GDateTime todoKey(const SyncObject* todo) const override { return todoOf(todo)->getTaskPlannedStart(); }
  // Uses the task without a test, as the other overrides that go through getTask() do, so the
  // to-do must have one.
  const TaskStateDescr* todoTaskState(const SyncObject* todo) const override {
    return todoOf(todo)->getTask()->getStateDescr();
  }
  GDateTime todoTaskActualEnd(const SyncObject* todo) const override { return todoOf(todo)->getTask()->actualEnd(); }
  SyncObject* todoProject(const SyncObject* todo) const override { return todoOf(todo)->getTask()->getProject(); }
  PolyVar todoTimesheetValue(const SyncObject* todo, const TimesheetValueQuery& query,
                             std::uint16_t valueId) const override {
    return todoOf(todo)->getTimesheetValue(query, valueId);
  }
  void setTodoClosed(SyncObject* todo, bool closed) override { static_cast<TodoElem*>(todo)->setClosed(closed); }
  bool todoNeedsApproval(const SyncObject* todo) const override { return todoOf(todo)->needsApproval(); }
  // Returns a std::string built from the characters, so the result does not depend on the lifetime
  // of the task's own string.
  std::string todoTaskName(const SyncObject* todo) const override { return todoOf(todo)->getTask()->name().c_str(); }
  std::string todoTaskPbs(const SyncObject* todo) const override { return todoOf(todo)->getTask()->pbs().c_str(); }
  SyncObject* todoAccount(const SyncObject* todo) const override { return todoOf(todo)->account(); }

  std::string projectName(const SyncObject* project) const override {
    return static_cast<const Project*>(project)->name().c_str();
  }
  SyncObject* projectTaskRoot(const SyncObject* project) const override {
    return static_cast<const Project*>(project)->taskTreeRoot();
  }
  // A task without a to-do list counts as 0. A loop up to this count therefore never reaches
  // taskTodoAt, which uses the list without testing it.
  std::uint32_t taskTodoCount(const SyncObject* task) const override {
    TaskTodoList* list = taskOf(task)->todoList();
    return list ? list->size() : 0;
  }
  SyncObject* taskTodoAt(const SyncObject* task, std::uint32_t index) const override {
    return taskOf(task)->todoList()->at(index);
  }
  std::uint32_t taskChildCount(const SyncObject* task) const override {
    return std::uint32_t(taskOf(task)->subNodeCount());
  }
  SyncObject* taskChildAt(const SyncObject* task, std::uint32_t index) const override {
    return taskOf(task)->subNode(int(index));
  }

  // A null holder gives hkOther too, since dynamic_cast of null is null.
  HolderKind holderKind(const SyncObject* holder) const override {
    if (dynamic_cast<const ProjectOptions*>(holder)) return hkProjectOptions;
    if (dynamic_cast<const TaskTreeNodeExtra*>(holder)) return hkTaskExtra;
    return hkOther;
  }
  // An extra that has no task yields null, the same answer as for a holder of another class.
  SyncObject* holderProject(const SyncObject* holder) const override {
    if (auto* o = dynamic_cast<const ProjectOptions*>(holder)) return o->project();
    if (auto* e = dynamic_cast<const TaskTreeNodeExtra*>(holder)) return e->task() ? e->task()->getProject() : nullptr;
    return nullptr;
  }
  // A holder that is neither project options nor a task extra is left alone without any report;
  // callers that need to know can ask holderKind first.
  void setHolderAccessRight(SyncObject* holder, std::uint32_t accountId, std::uint32_t right) override {
    if (auto* o = dynamic_cast<ProjectOptions*>(holder))
      o->setAccessRight(accountId, right);
    else if (auto* e = dynamic_cast<TaskTreeNodeExtra*>(holder))
      e->setAccessRight(accountId, right);
  }
};

}  // namespace

// The instance is built on the first call, so installing it does not depend on the order in which
// static objects of other sources are initialised.
TaskModel& projectTaskModel() {
  static ProjectTaskModel model;
  return model;
}

void installProjectTaskModel() { TaskModel::install(&projectTaskModel()); }
