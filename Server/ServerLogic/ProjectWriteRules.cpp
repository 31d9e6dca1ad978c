#include "ProjectWriteRules.h"

#include <cstring>

#include "DbAccessRight.h"
#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DbTaskLink.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "ProjectModel.h"
#include "ProjectRights.h"
#include "WritePolicy.h"
#include "_OdbStorage.h"
#include "_SyncObject.h"

namespace TolmServer {

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncObject;

namespace {

// What a change of an object of the class needs.
enum class Need {
  projectWrite,  // right 2 on the project
  taskWrite,     // right 2 on the owning task (its parent for a new task)
  manageProject, // manage-projects setting and right 2 on the project
  manageLists,   // manage-projects setting (the list names no holder)
  ownTodo,       // one's own to-do: its own fields; else task write
};

struct Rule {
  const char* className;
  Need need;
  const char* name;  // the client rule it mirrors, for the log
};

// Administrators pass every rule, as the client gives them write everywhere.
const Rule kRules[] = {
    // The project dialog and the project commands: write on the project.
    {"Project", Need::projectWrite, "project write"},
    // Project options and the project's access list: a project manager.
    {"ProjectOptions", Need::manageProject, "project options"},
    {"AccessRightList", Need::manageLists, "access list"},
    // The grid, Gantt and task dialogs: write on the task.
    {"TaskTreeRoot", Need::taskWrite, "task write"},
    {"TaskTreeNode", Need::taskWrite, "task write"},
    {"TaskTreeNodeExtra", Need::taskWrite, "task write"},
    {"TaskAssignments", Need::taskWrite, "task assignments"},
    {"TaskAssignment", Need::taskWrite, "task assignments"},
    {"TaskLink", Need::taskWrite, "task links"},
    // Task documents: write on the task that holds them.
    {"TaskDocument", Need::taskWrite, "task documents"},
    // The to-do list: one's own booking and estimate; the rest is the
    // task manager's.
    {"TodoElem", Need::ownTodo, "to-do"},
};

const Rule* ruleOf(const char* className) {
  for (const Rule& rule : kRules)
    if (std::strcmp(rule.className, className) == 0) return &rule;
  return nullptr;
}

TaskTreeNode* owningTask(SyncObject* object) {
  if (auto* node = dynamic_cast<TaskTreeNode*>(object)) return node;
  if (auto* extra = dynamic_cast<TaskTreeNodeExtra*>(object)) return extra->task();
  if (auto* list = dynamic_cast<TaskAssignments*>(object)) return list->task();
  if (auto* assignment = dynamic_cast<TaskAssignment*>(object)) return assignment->task();
  // A link changes both ends' plans: the account must write the source.
  if (auto* link = dynamic_cast<TaskLink*>(object)) return link->fromTask();
  if (auto* document = dynamic_cast<TaskDocument*>(object)) return document->task();
  if (auto* todo = dynamic_cast<TodoElem*>(object)) return todo->getTask();
  return nullptr;
}

Project* owningProject(SyncObject* object) {
  if (auto* project = dynamic_cast<Project*>(object)) return project;
  if (auto* options = dynamic_cast<ProjectOptions*>(object)) return options->project();
  if (auto* document = dynamic_cast<TaskDocument*>(object)) return document->getProject();
  if (TaskTreeNode* task = owningTask(object)) return task->getProject();
  return nullptr;
}

}  // namespace

void ProjectWriteRules::beginPut() {
  fReceived.clear();
  fTodos.clear();
  fExtras.clear();
  fNewProjects.clear();
  fFiledBefore.clear();
}

const char* ProjectWriteRules::mayReplace(const WriteSession& session, SyncObject* stored) {
  return judge(session, stored, false, false);
}

namespace {

std::set<std::uint32_t> projectsIn(const ProjectFolder* folder) {
  std::set<std::uint32_t> ids;
  for (std::uint32_t i = 0; i < folder->size(); ++i)
    if (auto* project = dynamic_cast<Project*>(folder->at(i))) ids.insert(project->getId());
  return ids;
}

}  // namespace

void ProjectWriteRules::noteBefore(OdbObject* stored) {
  if (auto* folder = dynamic_cast<ProjectFolder*>(stored)) {
    for (std::uint32_t id : projectsIn(folder)) fFiledBefore.insert(id);
    return;
  }
  if (auto* extra = dynamic_cast<TaskTreeNodeExtra*>(stored)) {
    ExtraBefore& before = fExtras[extra->getId()];
    before.state = extra->stateIndex();
    before.start = extra->actualStart().toMilliseconds();
    before.end = extra->actualEnd().toMilliseconds();
    before.task = extra->task() ? extra->task()->getId() : 0;
    before.rights = extra->accessRights() ? extra->accessRights()->getId() : 0;
    return;
  }
  auto* todo = dynamic_cast<TodoElem*>(stored);
  if (!todo) return;
  TodoBefore& before = fTodos[todo->getId()];
  before.account = todo->account() ? todo->account()->getId() : 0;
  before.task = todo->getTask() ? todo->getTask()->getId() : 0;
  before.assignedBy = todo->assignedBy() ? todo->assignedBy()->getId() : 0;
  before.type = todo->getAssignType();
  before.planned = todo->plannedEffort();
}

void ProjectWriteRules::noteReceived(SyncObject* received, bool isNew) {
  fReceived[received->getId()] = isNew;
  if (isNew && dynamic_cast<Project*>(received)) fNewProjects.insert(received->getId());
}

const char* ProjectWriteRules::mayFinish(const WriteSession& session, std::uint32_t& objectId) {
  // A project that leaves its folder without entering another is removed:
  // the Remove Project command is an administrator's.
  if (session.account && !session.administrator && !fFiledBefore.empty()) {
    std::set<std::uint32_t> filedAfter;
    for (auto [id, isNew] : fReceived)
      if (auto* folder = dynamic_cast<ProjectFolder*>(session.storage->findObject(id)))
        for (std::uint32_t projectId : projectsIn(folder)) filedAfter.insert(projectId);
    for (std::uint32_t id : fFiledBefore)
      if (!filedAfter.count(id)) {
        objectId = id;
        return "remove project: only an administrator";
      }
  }
  for (auto [id, isNew] : fReceived) {
    auto* object = dynamic_cast<SyncObject*>(session.storage->findObject(id));
    if (!object) continue;
    if (const char* refusal = judge(session, object, isNew, true)) {
      objectId = id;
      return refusal;
    }
  }
  return nullptr;
}

const char* ProjectWriteRules::judge(const WriteSession& session, SyncObject* object, bool isNew, bool received) {
  if (!session.account || session.administrator) return nullptr;
  Account* account = session.account;
  const Rule* rule = ruleOf(object->getClass()->name);
  if (!rule) return nullptr;
  // The list names no holder: a project manager's, or part of a new project.
  if (rule->need == Need::manageLists)
    return account->canManageProjects() || (isNew && !fNewProjects.empty()) ? nullptr
                                                                            : "access list: only a project manager";
  // A new project needs the create-projects setting; what comes with it in
  // the same put belongs to its creator.
  if (auto* project = dynamic_cast<Project*>(object); project && isNew)
    return account->canCreateProjects() ? nullptr : "new project: the account may not create projects";
  Project* project = owningProject(object);
  if (!project) return nullptr;
  if (received && fNewProjects.count(project->getId())) return nullptr;

  const auto projectWrite = [&] { return ProjectRights::projectRight(project, account) == ProjectRights::oarWrite; };
  switch (rule->need) {
    case Need::projectWrite:
      return projectWrite() ? nullptr : "project write: no write right on the project";
    case Need::manageProject:
    case Need::manageLists:  // answered above
      return account->canManageProjects() && projectWrite() ? nullptr
                                                            : "project options: only a manager of the project";
    case Need::ownTodo: {
      auto* todo = static_cast<TodoElem*>(object);
      const bool own = todo->account() && todo->account()->getId() == account->getId();
      if (own && !isNew) {
        if (!received) return nullptr;  // judged once its new image is in
        auto before = fTodos.find(todo->getId());
        if (before != fTodos.end() && before->second.task == (todo->getTask() ? todo->getTask()->getId() : 0) &&
            before->second.account == account->getId() &&
            before->second.assignedBy == (todo->assignedBy() ? todo->assignedBy()->getId() : 0) &&
            before->second.type == todo->getAssignType() && before->second.planned == todo->plannedEffort())
          return nullptr;
      }
      [[fallthrough]];
    }
    case Need::taskWrite: {
      TaskTreeNode* task = owningTask(object);
      if (!task) return projectWrite() ? nullptr : "task write: no write right on the project";
      // A new task is placed under a task the account writes.
      if (isNew && task == object && task->parent()) task = task->parent();
      if (ProjectRights::nodeRight(task, account->getId()) == ProjectRights::oarWrite) return nullptr;
      // A member's booking may move the start: judged once its image is in.
      if (!isNew && dynamic_cast<TaskTreeNodeExtra*>(object) &&
          (!received || isOwnBookingStart(session, object)))
        return nullptr;
      return "task write: no write right on the task";
    }
  }
  return nullptr;
}

bool ProjectWriteRules::isOwnBookingStart(const WriteSession& session, SyncObject* object) const {
  auto* extra = dynamic_cast<TaskTreeNodeExtra*>(object);
  auto before = extra ? fExtras.find(extra->getId()) : fExtras.end();
  if (before == fExtras.end() || !extra->task() || !extra->isActive()) return false;
  const ExtraBefore& b = before->second;
  if (b.state != extra->stateIndex() || b.end != extra->actualEnd().toMilliseconds() ||
      b.task != extra->task()->getId() || b.rights != (extra->accessRights() ? extra->accessRights()->getId() : 0) ||
      extra->actualStart().toMilliseconds() >= b.start)
    return false;
  // The same put books time on the sender's own to-do of this task.
  for (auto [id, isNew] : fReceived) {
    if (isNew) continue;
    auto* todo = dynamic_cast<TodoElem*>(session.storage->findObject(id));
    if (todo && todo->getTask() == extra->task() && todo->account() &&
        todo->account()->getId() == session.account->getId() && todo->isTimesheetDayPending(
            extra->actualStart().dayNumber()))
      return true;
  }
  return false;
}

}  // namespace TolmServer
