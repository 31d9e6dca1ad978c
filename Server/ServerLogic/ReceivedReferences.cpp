/*
 * Refuses a received object whose references name the wrong thing, so that later code can call
 * through them. goneReference asks the storage whether each referenced id is still allocated.
 * wrongReference first holds fields and list entries against the link tables, then checks by the
 * object's class what its getters return, and walks the structure around a task or folder. The
 * first failure ends a check and its text is returned; null means nothing was found.
 */
#include "ReceivedReferences.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "DatabaseBase.h"
#include "DbAccessRight.h"
#include "DbAccounts.h"
#include "DbCustomDetails.h"
#include "DbLog.h"
#include "DbOrgStruct.h"
#include "DbProject.h"
#include "DbNotify.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DbTaskLink.h"
#include "DbTaskLists.h"
#include "DbTemplate.h"
#include "DbTimesheet.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "LinkFieldTable.h"
#include "ListKindTable.h"
#include "ProjectModel.h"
#include "ProjectViews.h"
#include "WorkingTime.h"
#include "WriteRuleTable.h"
#include "_OdbStorage.h"
#include "_OdbTransferStream.h"

namespace TolmServer {

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncObject;

namespace {

// Deeper than any plan: a longer chain of parents is a cycle.
constexpr int kMaxTaskDepth = 4096;

// The object's real class decides, not the type the getter casts to.
template <class T>
bool holds(const void* target) {
  // Null passes: an unset reference is no wrong one, so these checks judge class and not
  // completeness. The void pointer is read back as an OdbObject, so the address passed in must be
  // that of the object's OdbObject base.
  return !target || dynamic_cast<const T*>(static_cast<const OdbObject*>(target));
}

// For references kept as ids instead of pointers. Id 0 names nothing and passes; a freed id fails
// here, unlike in liveTarget, where it counts as naming nothing.
template <class T>
bool holdsId(Vexil::Odb::OdbStorage& storage, std::uint32_t id) {
  if (id == 0) return true;
  if (storage.checkId(id) != Vexil::Odb::OdbStorage::isAllocatedId) return false;
  return dynamic_cast<T*>(storage.findObject(id)) != nullptr;
}

// The task's own fields come first, because the steps below call through its root, sub-tasks and
// parent. `checked` may be null; each walk then goes all the way up.
const char* taskReferences(TaskTreeNode* task, TasksEndingAtRoot* checked) {
  if (!holds<TaskTreeRoot>(task->root()) || !holds<TaskTreeNode>(task->parent()) ||
      !holds<TaskTreeNodeExtra>(task->getExtra()) || !holds<TaskTodoList>(task->todoList()) ||
      !holds<TaskAssignments>(task->assignments()))
    return "TaskTreeNode: a reference of the wrong class";
  // Each sub-task once: a tree listed twice at each level doubles every
  // walk down it per level.
  std::unordered_set<const void*> listed;
  // Empty slots are passed over and never enter the set, so two of them are not taken for a
  // duplicate.
  for (int i = 0; i < task->subNodeCount(); ++i) {
    if (!holds<TaskTreeNode>(task->subNode(i))) return "TaskTreeNode: a sub-task of the wrong class";
    if (task->subNode(i) && !listed.insert(task->subNode(i)).second) return "TaskTreeNode: a sub-task listed twice";
  }
  // A root ends every chain, so it may have no parent and needs no walk up.
  if (auto* root = dynamic_cast<TaskTreeRoot*>(task)) {
    if (task->parent() || !holds<Project>(root->getProject())) return "TaskTreeRoot: a reference of the wrong class";
    return nullptr;
  }
  // Up the parents to the root (or to a task seen to end there), each
  // checked on the way.
  std::vector<const TaskTreeNode*> passed{task};
  // With C under B under root R, the walk from C passes B and R and stores all three; a later D
  // under B then stops at B after one step.
  const TaskTreeNode* node = task;
  // A cycle through the task itself is found by meeting it again. One further up never returns to
  // the task, so only the depth limit ends it: 4096 parents pass and the next is refused. Each
  // parent's class is checked before the loop condition calls it.
  for (int depth = 0; node->parent(); ++depth) {
    node = node->parent();
    if (node == task || depth >= kMaxTaskDepth) return "TaskTreeNode: the task is its own ancestor";
    if (checked && checked->count(node)) break;
    if (!holds<TaskTreeNode>(node->parent()) || !holds<TaskTreeRoot>(node->root()))
      return "TaskTreeNode: a parent with a reference of the wrong class";
    if (checked) passed.push_back(node);
  }
  // Reached only when the walk ended well; a refusal returns earlier and leaves no task of its
  // chain in the set. Tasks in it are not walked again, so the set must not be kept once parents
  // change.
  if (checked) checked->insert(passed.begin(), passed.end());
  return nullptr;
}

// A folder's sub-folders make a tree, as the client's folder commands keep
// it: none listed twice, each naming the folder as its parent, and none
// leading back to the folder. A walk over folders (the server's, or a
// client's showing them) then meets each folder once.
const char* folderReferences(SyncObjectFolder* folder) {
  // An entry that is no folder comes back as null and is left out of the walks below.
  const auto folderAt = [](const SyncObjectFolder* of, std::uint32_t i) {
    return dynamic_cast<const SyncObjectFolder*>(static_cast<const OdbObject*>(of->getSubFolder(int(i))));
  };
  std::unordered_set<const SyncObjectFolder*> listed;
  for (std::uint32_t i = 0; i < folder->getSubFolderCount(); ++i)
    if (const SyncObjectFolder* sub = folderAt(folder, i); sub && !listed.insert(sub).second)
      return "SyncObjectFolder: a sub-folder listed twice";
  // Down every sub-folder, each once: the folder met again is a cycle.
  std::unordered_set<const SyncObjectFolder*> seen;
  // The walk uses its own stack instead of recursion, so deep nesting cannot exhaust the call
  // stack.
  std::vector<const SyncObjectFolder*> work(listed.begin(), listed.end());
  // If A lists B, B lists C and C lists A, the walk from A takes B, then C, then meets A and
  // refuses. If C lists B instead, B is already seen and the walk just ends: only a way back to
  // `folder` is refused here.
  while (!work.empty()) {
    const SyncObjectFolder* next = work.back();
    work.pop_back();
    if (next == folder) return "SyncObjectFolder: a folder among its own sub-folders";
    if (!seen.insert(next).second) continue;
    for (std::uint32_t i = 0; i < next->getSubFolderCount(); ++i)
      if (const SyncObjectFolder* sub = folderAt(next, i)) work.push_back(sub);
  }
  // Only the direct sub-folders are compared with their parent; those further down are judged when
  // their own folder is checked.
  for (const SyncObjectFolder* sub : listed)
    if (sub->getParent() != folder) return "SyncObjectFolder: a sub-folder whose parent is another folder";
  return nullptr;
}

// What a live id names, null for none or a freed id.
const OdbObject* liveTarget(Vexil::Odb::OdbStorage& storage, std::uint32_t id) {
  // A freed id gives null, so the class check lets it pass; goneReference is the check that
  // refuses it.
  return id && storage.checkId(id) == Vexil::Odb::OdbStorage::isAllocatedId ? storage.findObject(id) : nullptr;
}

// Every field and list entry names an object of the class its table entry
// says it may hold.
const char* wrongClassOfLink(Vexil::Odb::OdbStorage& storage, SyncObject* object) {
  // The tables are keyed by class name and field offset. A field without an entry is skipped,
  // while a list without one is refused, so a new kind of list needs its table entry before
  // objects holding it are accepted.
  const char* name = object->getClass()->name;
  for (const auto& [offset, id] : ownLinks(object)) {
    const LinkField* field = linkField(name, offset);
    const OdbObject* target = field ? liveTarget(storage, id) : nullptr;
    if (target && !isOfHeldClass(target, field->holds))
      return classRefusal(name, (std::string("its ") + field->name + " names no " + field->holds).c_str());
  }
  // Classes without reference lists are done here, before their lists are asked for.
  if (!hasReferenceLists(name)) return nullptr;
  for (const auto& [offset, id] : listLinks(object)) {
    const ListKind* kind = listKind(name, offset);
    if (!kind) return classRefusal(name, ("a list without a rule, at " + std::to_string(offset)).c_str());
    // A kind that names no class to hold accepts whatever its entries name.
    const OdbObject* target = kind->holds ? liveTarget(storage, id) : nullptr;
    if (target && !isOfHeldClass(target, kind->holds))
      return classRefusal(name, (std::string("its ") + kind->name + " lists no " + kind->holds).c_str());
  }
  return nullptr;
}

}  // namespace

const char* goneReference(Vexil::Odb::OdbStorage& storage, SyncObject* object) {
  Vexil::Odb::OdbIdSet refs;
  // Ids are collected, not pointers, so nothing is called on an object that may be gone. An id
  // must be allocated to pass, so new objects of a put have to be known to the storage before this
  // is asked.
  object->collectReferencedIds(refs, false);
  for (const auto& ref : refs)
    if (ref.key && storage.checkId(ref.key) != Vexil::Odb::OdbStorage::isAllocatedId)
      return classRefusal(object->getClass()->name, "a reference to an object deleted from the server");
  return nullptr;
}

const char* wrongReference(Vexil::Odb::OdbStorage& storage, SyncObject* object, TasksEndingAtRoot* checked) {
  // The table check covers every class; the branches below add what the getters return. The first
  // matching branch answers for the object, and a cast also matches derived classes, so a
  // TaskTreeRoot is handled as a TaskTreeNode and told apart in taskReferences.
  if (const char* wrong = wrongClassOfLink(storage, object)) return wrong;
  if (auto* task = dynamic_cast<TaskTreeNode*>(object)) return taskReferences(task, checked);
  if (auto* folder = dynamic_cast<SyncObjectFolder*>(object)) return folderReferences(folder);
  if (auto* extra = dynamic_cast<TaskTreeNodeExtra*>(object))
    return holds<TaskTreeNode>(extra->task()) && holds<AccessRightList>(extra->accessRights())
               ? nullptr
               : "TaskTreeNodeExtra: a reference of the wrong class";
  if (auto* list = dynamic_cast<TaskTodoList*>(object)) {
    if (!holds<TaskTreeNode>(list->task())) return "TaskTodoList: a reference of the wrong class";
    for (std::uint32_t i = 0; i < list->size(); ++i)
      if (!holds<TodoElem>(list->at(i))) return "TaskTodoList: an entry that is no to-do";
    return nullptr;
  }
  if (auto* list = dynamic_cast<TaskAssignments*>(object)) {
    if (!holds<TaskTreeNode>(list->task())) return "TaskAssignments: a reference of the wrong class";
    for (std::uint32_t i = 0; i < list->size(); ++i)
      if (!holds<TaskAssignment>(list->at(i))) return "TaskAssignments: an entry that is no assignment";
    return nullptr;
  }
  if (auto* assignment = dynamic_cast<TaskAssignment*>(object))
    // Work is assigned to an account or to a group of accounts.
    return (holds<Account>(assignment->account()) || holds<AccountGroup>(assignment->account())) &&
                   (holds<Account>(assignment->assignedBy()) || holds<AccountGroup>(assignment->assignedBy()))
               ? nullptr
               : "TaskAssignment: a reference of the wrong class";
  if (auto* todo = dynamic_cast<TodoElem*>(object)) {
    if (!holds<Account>(todo->account()) || !holds<Account>(todo->assignedBy()) ||
        !holds<TaskTodoList>(todo->taskTodoList()) || !holds<TaskTimesheet>(todo->timesheet()) ||
        !holds<TodoNotifyRegisterList>(todo->notifyRegister()))
      return "TodoElem: a reference of the wrong class";
    // One step past the to-do's own references: its task is reached through the list, which may
    // not itself be in the put. The list's class was checked just above, so calling task() on it
    // is possible.
    if (todo->taskTodoList() && !holds<TaskTreeNode>(todo->taskTodoList()->task()))
      return "TodoElem: its task list names no task";
    return nullptr;
  }
  if (auto* note = dynamic_cast<TodoNotification*>(object))
    return holds<TodoElem>(note->todo()) ? nullptr : "TodoNotification: a reference of the wrong class";
  if (auto* notes = dynamic_cast<AccountNotifications*>(object)) {
    if (!holds<Account>(notes->account())) return "AccountNotifications: a reference of the wrong class";
    for (std::uint32_t i = 0; i < notes->size(); ++i)
      if (!holds<Notification>(notes->at(i))) return "AccountNotifications: an entry that is no notification";
    return nullptr;
  }
  if (auto* link = dynamic_cast<TaskLink*>(object))
    return holds<TaskTreeNode>(link->fromTask()) && holds<TaskTreeNode>(link->toTask())
               ? nullptr
               : "TaskLink: a reference of the wrong class";
  if (auto* document = dynamic_cast<TaskDocument*>(object)) {
    if (!holds<TaskTreeNode>(document->task()) || !holds<TaskDocumentExtra>(document->extra()) ||
        !holds<MutableSyncBlob>(document->contentObject()))
      return "TaskDocument: a reference of the wrong class";
    for (std::uint32_t i = 0; i < document->revisionCount(); ++i)
      if (!holds<DocRevision>(document->revision(i))) return "TaskDocument: a revision of the wrong class";
    return nullptr;
  }
  if (auto* revision = dynamic_cast<DocRevision*>(object))
    return holds<TaskDocument>(revision->document()) && holds<MutableSyncBlob>(revision->content())
               ? nullptr
               : "DocRevision: a reference of the wrong class";
  // A project that lacks one of these parts still passes; only a part of the wrong class is
  // refused.
  if (auto* project = dynamic_cast<Project*>(object))
    return holds<ProjectOptions>(project->options()) && holds<TaskTreeRoot>(project->taskTreeRoot()) &&
                   holds<WorkingTime>(project->workingTime()) && holds<TaskAttributes>(project->taskAttributes()) &&
                   holds<TaskStateModel>(project->taskStateModel()) &&
                   holds<DocStateModel>(project->docStateModel()) && holds<SyncRawLog>(project->rawLog()) &&
                   holds<ProjectFolder>(project->folder())
               ? nullptr
               : "Project: a reference of the wrong class";
  if (auto* options = dynamic_cast<ProjectOptions*>(object))
    return holds<Project>(options->project()) && holds<AccessRightList>(options->accessRights()) &&
                   holds<ProjectView>(options->defaultView())
               ? nullptr
               : "ProjectOptions: a reference of the wrong class";
  // The list keeps account ids, so each is looked up in the storage. A deleted account is refused
  // just like an id of another class; the right beside it is read but not judged.
  if (auto* list = dynamic_cast<AccessRightList*>(object)) {
    for (std::uint32_t i = 0; i < list->getCount(); ++i) {
      std::uint32_t accountId = 0, right = 0;
      list->getAt(i, accountId, right);
      if (!holdsId<Account>(storage, accountId)) return "AccessRightList: an entry that names no account";
    }
    return nullptr;
  }
  if (auto* account = dynamic_cast<Account*>(object)) {
    if (!holds<AccountTodoList>(account->todoList()) || !holds<AccountParams>(account->customDetails()) ||
        !holds<AccountNotifications>(account->notifications()))
      return "Account: a reference of the wrong class";
    for (std::uint32_t i = 0; i < account->groupCount(); ++i)
      if (!holds<AccountGroup>(account->groupAt(i))) return "Account: a group of the wrong class";
    for (std::uint32_t i = 0; i < account->todosToApproveCount(); ++i)
      if (!holds<TodoElem>(account->todoToApproveAt(i))) return "Account: a to-do to approve that is no to-do";
    for (std::uint32_t i = 0; i < account->explicitRightsCount(); ++i) {
      // The two classes that carry an access list are both accepted, so the holder is fetched as
      // their common base and tried as each.
      const SyncObject* holder = account->explicitRightsAt(i);
      if (!holds<ProjectOptions>(holder) && !holds<TaskTreeNodeExtra>(holder))
        return "Account: a right holder of the wrong class";
    }
    return nullptr;
  }
  // Classes without a branch are judged by the link tables alone.
  return nullptr;
}

}  // namespace TolmServer
