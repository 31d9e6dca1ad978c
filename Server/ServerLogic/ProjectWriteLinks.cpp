// The links a put's images carry, against those stored: a record stays with
// its holder (an extra or a to-do list with its task, options with their
// project, a list with its options or extra), a to-do keeps its account,
// assigner, kind, timesheet and register; what the client's commands do
// move (a to-do, a link, a document) is judged by both ends. And the access
// lists: by the holder that stored them, each account named once.
#include <map>
#include <string>

#include "DbAccessRight.h"
#include "DbAccounts.h"
#include "DbProject.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DbTaskLink.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "LinkFieldTable.h"
#include "ListKindTable.h"
#include "ProjectModel.h"
#include "ProjectRights.h"
#include "ProjectWriteRules.h"
#include "StoredIds.h"
#include "WriteRuleTable.h"
#include "_OdbStorage.h"
#include "_SyncObject.h"

namespace TolmServer {

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncObject;

void ProjectWriteRules::noteLinks(SyncObject* stored) {
  LinksBefore links;
  if (auto* extra = dynamic_cast<TaskTreeNodeExtra*>(stored)) {
    links.holder = storedIdOf(extra->task());
  } else if (auto* options = dynamic_cast<ProjectOptions*>(stored)) {
    links.holder = storedIdOf(options->project());
  } else if (auto* list = dynamic_cast<TaskTodoList*>(stored)) {
    links.holder = storedIdOf(list->task());
  } else if (auto* list = dynamic_cast<TaskAssignments*>(stored)) {
    links.holder = storedIdOf(list->task());
  } else if (auto* assignment = dynamic_cast<TaskAssignment*>(stored)) {
    links.holder = assignment->listId();
  } else if (auto* link = dynamic_cast<TaskLink*>(stored)) {
    links.holder = storedIdOf(link->fromTask());
    links.other = storedIdOf(link->toTask());
  } else if (auto* document = dynamic_cast<TaskDocument*>(stored)) {
    links.holder = storedIdOf(document->task());
  } else if (auto* revision = dynamic_cast<DocRevision*>(stored)) {
    links.holder = storedIdOf(revision->document());
  } else if (auto* todo = dynamic_cast<TodoElem*>(stored)) {
    links.holder = storedIdOf(todo->taskTodoList());
    links.other = storedIdOf(todo->account());
    links.assigner = storedIdOf(todo->assignedBy());
    links.kind = todo->getAssignType();
    links.timesheet = storedIdOf(todo->timesheet());
    links.notify = storedIdOf(todo->notifyRegister());
  } else {
    return;
  }
  fLinks.emplace(stored->getId(), links);
}

void ProjectWriteRules::noteNewListHolder(SyncObject* received) {
  std::uint32_t list = 0;
  if (auto* extra = dynamic_cast<TaskTreeNodeExtra*>(received)) list = storedIdOf(extra->accessRights());
  if (auto* options = dynamic_cast<ProjectOptions*>(received)) list = storedIdOf(options->accessRights());
  if (list && isNewId(list)) fListHolders.emplace(list, received);
}

SyncObject* ProjectWriteRules::taskOfHolderBefore(SyncObject* holder) {
  if (!holder) return nullptr;
  if (auto noted = fLinks.find(holder->getId()); noted != fLinks.end() && fSession)
    return liveObject<SyncObject>(*fSession->storage, noted->second.holder);
  if (auto* extra = dynamic_cast<TaskTreeNodeExtra*>(holder)) return extra->task();
  if (auto* options = dynamic_cast<ProjectOptions*>(holder)) return options->project();
  return nullptr;
}

// A record's link to its holder does not change: no client command moves
// an extra, a to-do list or options to another task or project.
const char* ProjectWriteRules::judgeLinks(const WriteSession& session, SyncObject* object, bool isNew) {
  Vexil::Odb::OdbStorage& storage = *session.storage;
  const auto noted = fLinks.find(object->getId());
  const LinksBefore* before = isNew || noted == fLinks.end() ? nullptr : &noted->second;
  const auto moved = [&](std::uint32_t now) { return before && before->holder != now; };
  if (auto* list = dynamic_cast<AccessRightList*>(object)) {
    std::set<std::uint32_t> named;
    for (std::uint32_t i = 0; i < list->getCount(); ++i) {
      std::uint32_t account = 0, right = 0;
      list->getAt(i, account, right);
      if (!named.insert(account).second) return "AccessRightList: an account named twice";
    }
    return nullptr;
  }
  if (auto* extra = dynamic_cast<TaskTreeNodeExtra*>(object)) {
    if (moved(storedIdOf(extra->task()))) return "TaskTreeNodeExtra: moved to another task";
    return judgeListHolder(session, extra, isNew ? 0 : fRights.listBefore(extra), storedIdOf(extra->accessRights()),
                           isNew, "TaskTreeNodeExtra");
  }
  if (auto* options = dynamic_cast<ProjectOptions*>(object)) {
    if (moved(storedIdOf(options->project()))) return "ProjectOptions: moved to another project";
    return judgeListHolder(session, options, isNew ? 0 : fRights.listBefore(options),
                           storedIdOf(options->accessRights()), isNew, "ProjectOptions");
  }
  if (auto* list = dynamic_cast<TaskTodoList*>(object))
    return moved(storedIdOf(list->task())) ? "TaskTodoList: moved to another task" : nullptr;
  if (auto* list = dynamic_cast<TaskAssignments*>(object))
    return moved(storedIdOf(list->task())) ? "TaskAssignments: moved to another task" : nullptr;
  if (auto* assignment = dynamic_cast<TaskAssignment*>(object))
    return moved(assignment->listId()) ? "TaskAssignment: moved to another task" : nullptr;
  if (auto* revision = dynamic_cast<DocRevision*>(object))
    return moved(storedIdOf(revision->document())) ? "DocRevision: moved to another document" : nullptr;
  // A link and a document move with the client's commands: both ends are
  // the sender's.
  if (auto* link = dynamic_cast<TaskLink*>(object)) {
    if (!before) return nullptr;
    if (before->holder != storedIdOf(link->fromTask())) {
      if (!writesTask(session, liveObject<TaskTreeNode>(storage, before->holder)))
        return "TaskLink: moved from a task without write right";
      if (!writesTask(session, link->fromTask())) return "TaskLink: moved to a task without write right";
    }
    if (before->other != storedIdOf(link->toTask())) {
      if (!writesTask(session, liveObject<TaskTreeNode>(storage, before->other)))
        return "TaskLink: its later end moved from a task without write right";
      if (!writesTask(session, link->toTask())) return "TaskLink: its later end moved to a task without write right";
    }
    return nullptr;
  }
  if (auto* document = dynamic_cast<TaskDocument*>(object)) {
    if (!moved(storedIdOf(document->task()))) return nullptr;
    if (!writesTask(session, liveObject<TaskTreeNode>(storage, before->holder)))
      return "TaskDocument: moved from a task without write right";
    return writesTask(session, document->task()) ? nullptr : "TaskDocument: moved to a task without write right";
  }
  auto* todo = dynamic_cast<TodoElem*>(object);
  if (!todo) return nullptr;
  // Records of its own, made with it or once (the first booking makes its
  // timesheet), or none; a new to-do may name those of a to-do whose task
  // the sender writes.
  const auto ownRecord = [&](std::uint32_t was, std::uint32_t now) {
    if (!now || now == was || (!was && isNewId(now))) return true;
    return !before && mayChangeRecordsOf(session, todo, now);
  };
  if (!ownRecord(before ? before->timesheet : 0, storedIdOf(todo->timesheet()))) return "TodoElem: its timesheet is another's";
  if (!ownRecord(before ? before->notify : 0, storedIdOf(todo->notifyRegister())))
    return "TodoElem: its notification register is another's";
  if (!before) return nullptr;
  if (before->other != storedIdOf(todo->account()) || before->assigner != storedIdOf(todo->assignedBy()) ||
      before->kind != todo->getAssignType())
    return "TodoElem: its account, assigner and kind never change";
  if (!moved(storedIdOf(todo->taskTodoList()))) return nullptr;
  // Off one task's list onto another's: the sender writes both tasks.
  auto* from = liveObject<TaskTodoList>(storage, before->holder);
  if (from && !writesTask(session, from->task())) return "TodoElem: moved from a task without write right";
  TaskTodoList* to = todo->taskTodoList();
  if (to && !writesTask(session, to->task())) return "TodoElem: moved to a task without write right";
  return nullptr;
}

// Every own link field by its rule: a record's holder stays, a record held
// is kept, dropped or one made in the put (never another holder's); the
// moves, a to-do's records, access lists and the tree are judged apart.
const char* ProjectWriteRules::judgeLinkFields(SyncObject* object, bool isNew) {
  const char* name = object->getClass()->name;
  const auto noted = fOwnLinksBefore.find(object->getId());
  const auto* before = isNew || noted == fOwnLinksBefore.end() ? nullptr : &noted->second;
  for (const auto& [offset, id] : ownLinks(object)) {
    const LinkField* field = linkField(name, offset);
    if (!field) return classRefusal(name, ("a link without a rule, at " + std::to_string(offset)).c_str());
    std::uint32_t was = 0;
    for (std::size_t i = 0; before && i < before->size(); ++i)
      if ((*before)[i].first == offset) was = (*before)[i].second;
    if (id == was) continue;
    if (field->rule == LinkRule::holder && before)
      return classRefusal(name, (std::string("moved to another ") + field->name).c_str());
    if (field->rule == LinkRule::record && id && !isNewId(id) && (!fSubjects || fSubjects->heldElsewhere(id, object)))
      return classRefusal(name, (std::string("its ") + field->name + " is another's").c_str());
  }
  return judgeListEntries(object, isNew);
}

// An entry a list of records takes (a template assignment, a log's chunk or
// entry) is new in the put, or one the list had; a stored record another
// object holds is never listed by a second holder.
const char* ProjectWriteRules::judgeListEntries(SyncObject* object, bool isNew) {
  const char* name = object->getClass()->name;
  if (!hasRecordLists(name)) return nullptr;
  const auto noted = fListLinksBefore.find(object->getId());
  const auto* before = isNew || noted == fListLinksBefore.end() ? nullptr : &noted->second;
  for (const auto& entry : listLinks(object)) {
    const auto& [offset, id] = entry;
    if (!id || isNewId(id) || (before && before->count(entry))) continue;
    const ListKind* kind = listKind(name, offset);
    if (kind && kind->rule == EntryRule::records && (!fSubjects || fSubjects->heldElsewhere(id, object)))
      return classRefusal(name, (std::string("its ") + kind->name + " lists another's record").c_str());
  }
  return nullptr;
}

// A task lists as its sub-tasks only tasks whose parent it is, so no list
// makes a cycle or a second parent that the parents do not show (a task's
// parents end at its root: ReceivedReferences). A parent's list may come
// in a later put than its new sub-task (a checked-out parent is sent at its
// check-in). A changed parent is a move: the sender writes both parents.
const char* ProjectWriteRules::judgeTree(const WriteSession& session, TaskTreeNode* task, bool isNew) {
  if (!isNew) {
    TaskTreeNode* was = fRights.parentBefore(*session.storage, task);
    if (was != task->parent()) {
      if (!writesTask(session, was)) return "TaskTreeNode: moved from a task without write right";
      if (!writesTask(session, task->parent())) return "TaskTreeNode: moved to a task without write right";
    }
  }
  for (int i = 0; i < task->subNodeCount(); ++i)
    if (TaskTreeNode* sub = task->subNode(i); sub && sub->parent() != task)
      return "TaskTreeNode: a sub-task whose parent is another task";
  return nullptr;
}

// The stored records a new to-do names: those of a to-do of its account
// whose task the sender writes. Her own to-do's of a task she does not
// write are not taken: its days would read as those of a to-do she
// approves.
bool ProjectWriteRules::mayChangeRecordsOf(const WriteSession& session, TodoElem* todo, std::uint32_t record) {
  auto* account = dynamic_cast<Account*>(static_cast<OdbObject*>(todo->account()));
  AccountTodoList* todos = account ? account->todoList() : nullptr;
  for (std::uint32_t i = 0; todos && i < todos->count(); ++i) {
    auto* holder = dynamic_cast<TodoElem*>(todos->at(i));
    if (!holder || holder == todo || isNewId(holder->getId())) continue;
    auto links = fLinks.find(holder->getId());
    const std::uint32_t timesheet = links != fLinks.end() ? links->second.timesheet : storedIdOf(holder->timesheet());
    const std::uint32_t notify = links != fLinks.end() ? links->second.notify : storedIdOf(holder->notifyRegister());
    if (record != timesheet && record != notify) continue;
    return writesTask(session, taskBefore(holder));
  }
  return false;
}

// A holder's list is made with its first entry and goes with its last: a
// stored holder never takes another holder's list; a new one takes a new
// list, or one whose stored holder's list the sender may edit. Each list
// has one holder.
const char* ProjectWriteRules::judgeListHolder(const WriteSession& session, SyncObject* holder, std::uint32_t before,
                                               std::uint32_t after, bool isNew, const char* className) {
  if (!after || after == before) return nullptr;
  if (!isNewId(after)) {
    if (!isNew) return classRefusal(className, "its access list is another holder's");
    auto* list = liveObject<AccessRightList>(*session.storage, after);
    SyncObject* stored = list ? storedListHolder(session, list) : nullptr;
    return stored && mayEditListOf(session, stored) ? nullptr
                                                    : classRefusal(className, "a new holder takes a new access list");
  }
  const auto [held, first] = fListHolders.emplace(after, holder);
  if (!first && held->second != holder) return "AccessRightList: held by two holders";
  return nullptr;
}

// A stored list's holder is found as stored: among the options and extras
// the put names, else through the accounts the list names (each keeps the
// holders naming it).
SyncObject* ProjectWriteRules::storedListHolder(const WriteSession& session, AccessRightList* list) {
  if (auto known = fListHolders.find(list->getId()); known != fListHolders.end()) return known->second;
  for (std::uint32_t i = 0; i < list->getCount(); ++i) {
    std::uint32_t accountId = 0, right = 0;
    list->getAt(i, accountId, right);
    auto* named = liveObject<Account>(*session.storage, accountId);
    for (std::uint32_t k = 0; named && k < named->explicitRightsCount(); ++k) {
      SyncObject* candidate = named->explicitRightsAt(k);
      if ((dynamic_cast<ProjectOptions*>(candidate) || dynamic_cast<TaskTreeNodeExtra*>(candidate)) &&
          fRights.listBefore(candidate) == list->getId())
        return candidate;
    }
  }
  return nullptr;
}

// A list changes by whoever may edit its holder's list, judged by the
// rights before the put; a task writer changes only the project-level 3
// entries of its managers.
const char* ProjectWriteRules::judgeList(const WriteSession& session, SyncObject* object, bool isNew) {
  auto* list = dynamic_cast<AccessRightList*>(object);
  if (!list) return "AccessRightList: not an access list";
  auto held = fListHolders.find(list->getId());
  SyncObject* holder = held != fListHolders.end() ? held->second : nullptr;
  // A new list comes with the options or extra that take it.
  if (!holder) return isNew ? "AccessRightList: a new list without its holder" : "AccessRightList: its holder is not found";
  if (!mayEditListOf(session, holder)) return "AccessRightList: no write right on the list's holder";
  auto* options = dynamic_cast<ProjectOptions*>(holder);
  if (!options || projectRight(session, dynamic_cast<Project*>(taskOfHolderBefore(options))) == ProjectRights::oarWrite)
    return nullptr;
  std::map<std::uint32_t, std::uint32_t> before, after;
  for (auto [accountId, right] : fRights.entries(list)) before[accountId] = right;
  for (std::uint32_t i = 0; i < list->getCount(); ++i) {
    std::uint32_t accountId = 0, right = 0;
    list->getAt(i, accountId, right);
    after[accountId] = right;
  }
  for (const auto& [accountId, right] : after)
    if (before.count(accountId) ? before[accountId] != right : right != ProjectRights::oarSomeTasks)
      return "AccessRightList: a task's manager changes only the project entries of 3";
  for (const auto& [accountId, right] : before)
    if (!after.count(accountId) && right != ProjectRights::oarSomeTasks)
      return "AccessRightList: a task's manager changes only the project entries of 3";
  return nullptr;
}

}  // namespace TolmServer
