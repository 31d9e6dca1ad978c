#include "ProjectWriteRules.h"

#include <cstring>
#include <string>

#include "DbAccessRight.h"
#include "DbAccounts.h"
#include "DbNotify.h"
#include "DbOrgStruct.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DbTaskLink.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "ProjectModel.h"
#include "ProjectRights.h"
#include "WritePolicy.h"
#include "WriteRuleTable.h"
#include "_OdbStorage.h"
#include "_SyncObject.h"

namespace TolmServer {

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncObject;

namespace {

std::uint32_t idOf(const void* object) { return object ? static_cast<const OdbObject*>(object)->getId() : 0; }

const char* className(SyncObject* object) { return object->getClass()->name; }

const char* refusal(SyncObject* object, const char* why) { return classRefusal(className(object), why); }

bool isChangeLog(SyncObject* object) {
  const ClassRule* rule = classRule(className(object));
  return rule && rule->need == WriteNeed::projectMember;
}

std::set<std::uint32_t> projectsIn(const ProjectFolder* folder) {
  std::set<std::uint32_t> ids;
  for (std::uint32_t i = 0; i < folder->size(); ++i)
    if (auto* project = dynamic_cast<Project*>(folder->at(i))) ids.insert(project->getId());
  return ids;
}

std::vector<std::uint32_t> subFoldersOf(const SyncObjectFolder* folder) {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t i = 0; i < folder->getSubFolderCount(); ++i) ids.push_back(idOf(folder->getSubFolder(int(i))));
  return ids;
}

}  // namespace

void ProjectWriteRules::beginPut() {
  fRights.clear();
  fSubjects.reset();
  fReceived.clear();
  fTodos.clear();
  fExtras.clear();
  fGroups.clear();
  fTodoLists.clear();
  fNotesBefore.clear();
  fSubFolders.clear();
  fNewProjects.clear();
  fFiledBefore.clear();
  fLogRefusedId = 0;
  fLogRefusal = nullptr;
}

WriteSubjects& ProjectWriteRules::subjects(const WriteSession& session) {
  if (!fSubjects) {
    fSubjects.emplace(*session.storage);
    fSubjects->reset(session.account);
  }
  return *fSubjects;
}

std::uint32_t ProjectWriteRules::projectRight(const WriteSession& session, Project* project) const {
  if (project && fNewProjects.count(project->getId())) return ProjectRights::oarWrite;
  return fRights.projectRight(*session.storage, project, session.account->getId());
}

bool ProjectWriteRules::writesTask(const WriteSession& session, TaskTreeNode* task) {
  if (!session.account) return false;
  if (session.administrator) return true;
  if (!task) return false;
  if (Project* project = task->getProject(); project && fNewProjects.count(project->getId())) return true;
  return fRights.taskRight(*session.storage, task, session.account->getId()) == ProjectRights::oarWrite;
}

const char* ProjectWriteRules::mayReplace(const WriteSession& session, SyncObject* stored) {
  if (!session.account || session.administrator) return nullptr;
  fRights.note(stored);
  // The chain removal that follows clears the stored group.
  fGroups.emplace(stored->getId(), stored->groupId());
  subjects(session).learn(stored);
  const char* refused = judge(session, stored, false, false);
  if (refused && isChangeLog(stored)) {
    if (!fLogRefusal) {
      fLogRefusedId = stored->getId();
      fLogRefusal = refused;
    }
    return nullptr;
  }
  return refused;
}

const char* ProjectWriteRules::mayReplaceLog(std::uint32_t& objectId) const {
  if (fLogRefusal) objectId = fLogRefusedId;
  return fLogRefusal;
}

void ProjectWriteRules::noteBefore(OdbObject* stored) {
  if (auto* folder = dynamic_cast<SyncObjectFolder*>(stored)) {
    if (auto* projects = dynamic_cast<ProjectFolder*>(folder))
      for (std::uint32_t id : projectsIn(projects)) fFiledBefore.insert(id);
    fSubFolders.emplace(folder->getId(), subFoldersOf(folder));
    return;
  }
  if (auto* extra = dynamic_cast<TaskTreeNodeExtra*>(stored)) {
    ExtraBefore& before = fExtras[extra->getId()];
    before.state = extra->stateIndex();
    before.start = extra->actualStart().toMilliseconds();
    before.end = extra->actualEnd().toMilliseconds();
    before.task = idOf(extra->task());
    before.rights = idOf(extra->accessRights());
    return;
  }
  if (auto* notes = dynamic_cast<AccountNotifications*>(stored)) {
    auto& entries = fNotesBefore[notes->getId()];
    for (std::uint32_t i = 0; i < notes->size(); ++i) entries.insert(idOf(notes->at(i)));
    return;
  }
  if (auto* list = dynamic_cast<TaskTodoList*>(stored)) {
    auto& entries = fTodoLists[list->getId()];
    for (std::uint32_t i = 0; i < list->size(); ++i) entries.push_back(idOf(list->at(i)));
    return;
  }
  auto* todo = dynamic_cast<TodoElem*>(stored);
  if (!todo) return;
  TodoBefore& before = fTodos[todo->getId()];
  before.account = idOf(todo->account());
  before.list = idOf(todo->taskTodoList());
  before.assignedBy = idOf(todo->assignedBy());
  before.type = todo->getAssignType();
  before.planned = todo->plannedEffort();
}

void ProjectWriteRules::noteReceived(SyncObject* received, bool isNew) {
  fReceived[received->getId()] = isNew;
  if (isNew) fRights.noteNew(received->getId());
  if (isNew && dynamic_cast<Project*>(received)) fNewProjects.insert(received->getId());
}

const char* ProjectWriteRules::mayFinish(const WriteSession& session, std::uint32_t& objectId) {
  if (!session.account || session.administrator) return nullptr;
  // A project that leaves its folder without entering another is removed:
  // the Remove Project command is an administrator's.
  if (!fFiledBefore.empty()) {
    std::set<std::uint32_t> filedAfter;
    for (auto [id, isNew] : fReceived)
      if (auto* folder = dynamic_cast<ProjectFolder*>(session.storage->findObject(id)))
        for (std::uint32_t projectId : projectsIn(folder)) filedAfter.insert(projectId);
    for (std::uint32_t id : fFiledBefore)
      if (!filedAfter.count(id)) {
        objectId = id;
        return "ProjectFolder: remove project: only an administrator";
      }
  }
  WriteSubjects& holders = subjects(session);
  holders.learn(session.account);
  for (auto [id, isNew] : fReceived)
    if (auto* object = dynamic_cast<SyncObject*>(session.storage->findObject(id))) holders.learn(object);
  // Change-log entries last: a refused change is named by what it changes,
  // not by the log entry that records it.
  for (const bool logPass : {false, true})
    for (auto [id, isNew] : fReceived) {
      auto* object = dynamic_cast<SyncObject*>(session.storage->findObject(id));
      if (!object) continue;
      if (isChangeLog(object) != logPass) continue;
      if (const char* refused = judge(session, object, isNew, true)) {
        objectId = id;
        return refused;
      }
    }
  return nullptr;
}

bool ProjectWriteRules::mayEditListOf(const WriteSession& session, SyncObject* holder) {
  if (!session.account) return false;
  if (session.administrator || !holder || fRights.isNew(holder->getId())) return true;
  if (auto* options = dynamic_cast<ProjectOptions*>(holder)) {
    // A task's managers get 3 on the project from a task writer too.
    const std::uint32_t right = projectRight(session, options->project());
    return right == ProjectRights::oarWrite || right == ProjectRights::oarSomeTasks;
  }
  if (auto* extra = dynamic_cast<TaskTreeNodeExtra*>(holder)) return writesTask(session, extra->task());
  return false;
}

const char* ProjectWriteRules::judge(const WriteSession& session, SyncObject* object, bool isNew, bool received) {
  const ClassRule* rule = classRule(className(object));
  if (!rule) return refusal(object, "no write rule for this class");
  Account* account = session.account;
  const auto subject = [&] { return subjects(session).of(object); };
  const auto writesProject = [&](Project* project) {
    return project && projectRight(session, project) == ProjectRights::oarWrite;
  };
  switch (rule->need) {
    case WriteNeed::administrator:
      return refusal(object, needName(rule->need));
    case WriteNeed::manageProjects:
      return account->canManageProjects() ? nullptr : refusal(object, needName(rule->need));
    case WriteNeed::projectOrAdministrator:
    case WriteNeed::projectOrManager: {
      if (Project* project = subject().project) return writesProject(project) ? nullptr : refusal(object, needName(rule->need));
      if (rule->need == WriteNeed::projectOrManager && account->canManageProjects()) return nullptr;
      return refusal(object, needName(rule->need));
    }
    case WriteNeed::projectFiling:
      return received ? judgeFolder(session, object) : nullptr;
    case WriteNeed::projectWrite: {
      if (auto* project = dynamic_cast<Project*>(object); project && isNew)
        return account->canCreateProjects() ? nullptr : "new project: the account may not create projects";
      Project* project = subject().project;
      if (!project) return received ? refusal(object, "its project is not found") : nullptr;
      if (!writesProject(project)) return refusal(object, "project write: no write right on the project");
      // Project options need the manage-projects setting as well.
      if (dynamic_cast<ProjectOptions*>(object) && !account->canManageProjects() && !fNewProjects.count(project->getId()))
        return "project options: only a manager of the project";
      return nullptr;
    }
    case WriteNeed::projectMember: {
      Project* project = subject().project;
      // A log entry of a change the put makes: the project of that change.
      for (auto it = fReceived.begin(); !project && received && it != fReceived.end(); ++it)
        if (auto* other = dynamic_cast<SyncObject*>(session.storage->findObject(it->first));
            other && other != object && classRule(className(other)) &&
            classRule(className(other))->need != WriteNeed::projectMember)
          project = subjects(session).of(other).project;
      if (!project) return received ? refusal(object, "its project is not found") : nullptr;
      const std::uint32_t right = projectRight(session, project);
      return right == ProjectRights::oarWrite || right == ProjectRights::oarSomeTasks
                 ? nullptr
                 : refusal(object, needName(rule->need));
    }
    case WriteNeed::taskWrite: {
      const WriteSubject s = subject();
      TaskTreeNode* task = s.task;
      // A template's tasks and records: the templates' rule.
      if (!s.project && task && subjects(session).isTemplate(task))
        return account->canManageProjects() ? nullptr : refusal(object, "templates: only a project manager");
      if (!task) {
        if (s.project) return writesProject(s.project) ? nullptr : refusal(object, "no write right on the project");
        return received ? refusal(object, "its task is not found") : nullptr;
      }
      // A new task is placed under a task the account writes.
      if (isNew && task == object && task->parent()) task = task->parent();
      if (writesTask(session, task)) return nullptr;
      // A member's booking may move the start and the list's totals:
      // judged once its image is in.
      if (!isNew && dynamic_cast<TaskTreeNodeExtra*>(object) && (!received || isOwnBookingStart(session, object)))
        return nullptr;
      if (!isNew && dynamic_cast<TaskTodoList*>(object) && (!received || isOwnBookingTotals(session, object)))
        return nullptr;
      return refusal(object, "task write: no write right on the task");
    }
    case WriteNeed::todo: {
      const WriteSubject s = subject();
      if (auto* todo = dynamic_cast<TodoElem*>(object)) {
        if (!isNew && idOf(todo->account()) == account->getId()) {
          if (!received) return nullptr;  // judged once its new image is in
          if (ownTodoUnchanged(session, todo)) return nullptr;
        }
        if (s.task && writesTask(session, s.task)) return nullptr;
        return received || s.task ? refusal(object, "to-do: no write right on its task") : nullptr;
      }
      // A to-do's booking records: its own account's, or its task writer's.
      if (s.todo && idOf(s.todo->account()) == account->getId()) return nullptr;
      if (!s.found() && isNew &&
          (std::strcmp(className(object), "SyncBlob") == 0 || std::strcmp(className(object), "TaskTimesheet") == 0))
        for (auto [id, fresh] : fReceived) {
          auto* record = dynamic_cast<SyncObject*>(session.storage->findObject(id));
          auto* todo = dynamic_cast<TodoElem*>(record);
          if ((todo && idOf(todo->account()) == account->getId()) ||
              (record == static_cast<SyncObject*>(account->todoList())))
            return nullptr;
        }
      if (!s.todo && s.account == account) return nullptr;
      if (s.task && writesTask(session, s.task)) return nullptr;
      return received ? refusal(object, needName(rule->need)) : nullptr;
    }
    case WriteNeed::accessList:
      return received ? judgeList(session, object, isNew) : nullptr;
    case WriteNeed::account:
      return nullptr;  // OtherAccountChanges
    case WriteNeed::accountRecord: {
      if (auto* note = dynamic_cast<TodoNotification*>(object)) {
        // A to-do's change tells the accounts registered for it.
        auto* todo = dynamic_cast<TodoElem*>(static_cast<OdbObject*>(note->todo()));
        if (isNew && todo && (idOf(todo->account()) == account->getId() ||
                              writesTask(session, todo->taskTodoList() ? todo->taskTodoList()->task() : nullptr)))
          return nullptr;
        return received ? refusal(object, "a notification about a to-do the account may not change") : nullptr;
      }
      if (auto* notes = dynamic_cast<AccountNotifications*>(object)) {
        // Made with its account, by an administrator.
        if (isNew) return refusal(object, "only an administrator creates an account's notifications");
        if (idOf(notes->account()) == account->getId()) return nullptr;
        if (!received) return nullptr;
        // Another account's: notifications added, none taken away.
        auto before = fNotesBefore.find(notes->getId());
        std::set<std::uint32_t> now;
        for (std::uint32_t i = 0; i < notes->size(); ++i) now.insert(idOf(notes->at(i)));
        if (before != fNotesBefore.end())
          for (std::uint32_t id : before->second)
            if (!now.count(id)) return refusal(object, "another account's notifications: only added");
        for (std::uint32_t id : now)
          if ((before == fNotesBefore.end() || !before->second.count(id)) &&
              !dynamic_cast<TodoNotification*>(session.storage->findObject(id)))
            return refusal(object, "another account's notifications: only a to-do's");
        return nullptr;
      }
      const WriteSubject s = subject();
      if (s.account == account) return nullptr;
      if (!received) return nullptr;
      // Adding or removing a to-do of a task the sender writes changes its
      // account's to-do list.
      return s.account && carriesTodoOf(session, s.account) ? nullptr : refusal(object, needName(rule->need));
    }
    case WriteNeed::syncGroup:
      return nullptr;
  }
  return nullptr;
}

bool ProjectWriteRules::carriesTodoOf(const WriteSession& session, Account* account) {
  for (auto [id, isNew] : fReceived) {
    auto* todo = dynamic_cast<TodoElem*>(session.storage->findObject(id));
    if (!todo || idOf(todo->account()) != account->getId()) continue;
    TaskTreeNode* task = todo->taskTodoList() ? todo->taskTodoList()->task() : nullptr;
    if (writesTask(session, task)) return true;
  }
  // A to-do removed in the put: its list entry goes with it.
  for (const auto& [id, before] : fTodos)
    if (before.account == account->getId() && session.storage->checkId(id) != Vexil::Odb::OdbStorage::isAllocatedId)
      return true;
  return false;
}

bool ProjectWriteRules::ownTodoUnchanged(const WriteSession& session, TodoElem* todo) const {
  auto before = fTodos.find(todo->getId());
  return before != fTodos.end() && before->second.list == idOf(todo->taskTodoList()) &&
         before->second.account == session.account->getId() &&
         before->second.assignedBy == idOf(todo->assignedBy()) &&
         before->second.type == todo->getAssignType() && before->second.planned == todo->plannedEffort();
}

// The holder of a list is the options or extra that names it; it changes
// by whoever may edit that holder's list, judged by the rights before.
const char* ProjectWriteRules::judgeList(const WriteSession& session, SyncObject* list, bool isNew) {
  SyncObject* holder = nullptr;
  for (auto [id, fresh] : fReceived) {
    SyncObject* candidate = dynamic_cast<SyncObject*>(session.storage->findObject(id));
    if (auto* options = dynamic_cast<ProjectOptions*>(candidate); options && options->accessRights() == list)
      holder = options;
    if (auto* extra = dynamic_cast<TaskTreeNodeExtra*>(candidate); extra && extra->accessRights() == list)
      holder = extra;
  }
  // Not in the put: the accounts the list names know their holders.
  auto* rights = dynamic_cast<AccessRightList*>(list);
  for (std::uint32_t i = 0; !holder && rights && i < rights->getCount(); ++i) {
    std::uint32_t accountId = 0, right = 0;
    rights->getAt(i, accountId, right);
    auto* named = dynamic_cast<Account*>(session.storage->findObject(accountId));
    for (std::uint32_t k = 0; named && !holder && k < named->explicitRightsCount(); ++k) {
      SyncObject* candidate = named->explicitRightsAt(k);
      if (auto* options = dynamic_cast<ProjectOptions*>(candidate); options && options->accessRights() == list)
        holder = options;
      if (auto* extra = dynamic_cast<TaskTreeNodeExtra*>(candidate); extra && extra->accessRights() == list)
        holder = extra;
    }
  }
  // A new list comes with the options or extra that take it.
  if (!holder) return isNew ? "AccessRightList: a new list without its holder" : "AccessRightList: its holder is not found";
  if (!mayEditListOf(session, holder)) return "AccessRightList: no write right on the list's holder";
  // A task writer changes only the project-level 3 entries of its managers.
  if (auto* options = dynamic_cast<ProjectOptions*>(holder);
      options && projectRight(session, options->project()) != ProjectRights::oarWrite) {
    std::map<std::uint32_t, std::uint32_t> before, after;
    for (auto [accountId, right] : fRights.entries(list)) before[accountId] = right;
    for (std::uint32_t i = 0; rights && i < rights->getCount(); ++i) {
      std::uint32_t accountId = 0, right = 0;
      rights->getAt(i, accountId, right);
      after[accountId] = right;
    }
    for (const auto& [accountId, right] : after)
      if (before.count(accountId) ? before[accountId] != right : right != ProjectRights::oarSomeTasks)
        return "AccessRightList: a task's manager changes only the project entries of 3";
    for (const auto& [accountId, right] : before)
      if (!after.count(accountId) && right != ProjectRights::oarSomeTasks)
        return "AccessRightList: a task's manager changes only the project entries of 3";
  }
  return nullptr;
}

// Sub-folders are the administrator's; a project enters a folder when its
// creator files it or a writer moves it.
const char* ProjectWriteRules::judgeFolder(const WriteSession& session, SyncObject* object) {
  auto* folder = dynamic_cast<SyncObjectFolder*>(object);
  if (!folder) return refusal(object, "only an administrator");
  auto before = fSubFolders.find(folder->getId());
  const bool isNew = fRights.isNew(folder->getId());
  if (isNew || before == fSubFolders.end() || before->second != subFoldersOf(folder))
    return refusal(object, "sub-folders: only an administrator");
  auto* projects = dynamic_cast<ProjectFolder*>(folder);
  if (!projects) return refusal(object, "only an administrator");
  for (std::uint32_t id : projectsIn(projects)) {
    if (fFiledBefore.count(id) || fNewProjects.count(id)) continue;
    auto* project = dynamic_cast<Project*>(session.storage->findObject(id));
    if (!project || projectRight(session, project) != ProjectRights::oarWrite)
      return refusal(object, "a project filed without a write right on it");
  }
  return nullptr;
}

std::uint32_t ProjectWriteRules::groupBefore(SyncObject* object) const {
  auto found = fGroups.find(object->getId());
  return found != fGroups.end() ? found->second : 0;
}

bool ProjectWriteRules::isOwnBookingTotals(const WriteSession& session, SyncObject* object) const {
  auto* list = dynamic_cast<TaskTodoList*>(object);
  auto before = list ? fTodoLists.find(list->getId()) : fTodoLists.end();
  if (before == fTodoLists.end() || fRights.isNew(list->getId())) return false;
  std::vector<std::uint32_t> now;
  for (std::uint32_t i = 0; i < list->size(); ++i) now.push_back(idOf(list->at(i)));
  if (now != before->second) return false;
  // The totals of a to-do's list add up into the lists of its task's
  // ancestors.
  for (auto [id, isNew] : fReceived) {
    auto* todo = isNew ? nullptr : dynamic_cast<TodoElem*>(session.storage->findObject(id));
    if (!todo || !todo->taskTodoList() || idOf(todo->account()) != session.account->getId()) continue;
    if (todo->taskTodoList() == list) return true;
    for (TaskTreeNode* task = todo->taskTodoList()->task(); task; task = task->parent())
      if (task->todoList() == list) return true;
  }
  return false;
}

bool ProjectWriteRules::isOwnBookingStart(const WriteSession& session, SyncObject* object) const {
  auto* extra = dynamic_cast<TaskTreeNodeExtra*>(object);
  auto before = extra ? fExtras.find(extra->getId()) : fExtras.end();
  if (before == fExtras.end() || !extra->task() || !extra->isActive()) return false;
  const ExtraBefore& b = before->second;
  if (b.state != extra->stateIndex() || b.end != extra->actualEnd().toMilliseconds() ||
      b.task != idOf(extra->task()) || b.rights != idOf(extra->accessRights()) ||
      groupBefore(extra) != extra->groupId() || extra->actualStart().toMilliseconds() >= b.start)
    return false;
  // The same put books time on the sender's own to-do of this task, on
  // the new start day.
  for (auto [id, isNew] : fReceived) {
    if (isNew) continue;
    auto* todo = dynamic_cast<TodoElem*>(session.storage->findObject(id));
    if (todo && todo->taskTodoList() && todo->taskTodoList()->task() == extra->task() &&
        idOf(todo->account()) == session.account->getId() &&
        todo->isTimesheetDayPending(extra->actualStart().dayNumber()))
      return true;
  }
  return false;
}

}  // namespace TolmServer

