/*
 * Finds whose right decides over an object of a put. An object that names its owner is resolved by
 * direct; a record that does not goes through the map of holders, then the stored referrers, then
 * the groups of the filed projects. The maps are shared and filled in order: reset clears holders
 * and fixed answers, learn and learnNew enter holders, and fix keeps a stored object's subject
 * before an image of the put can change what it names. From then on of returns that kept answer.
 */
#include "WriteSubjects.h"

#include <vector>

#include "DatabaseBase.h"
#include "DbAccounts.h"
#include "DbLog.h"
#include "DbOrgStruct.h"
#include "DbProject.h"
#include "DbRoot.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DbTaskLink.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "LinkFieldTable.h"
#include "ProjectModel.h"
#include "ReachableObjects.h"
#include "_OdbStorage.h"

namespace TolmServer {

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncObject;

namespace {

// Ends the walks down the units and folders even if a structure loops back on itself. The two
// depths count apart: the folders of a unit at depth 200 start again at 0. An entry at depth 256
// is still looked at, its children are not.
constexpr int kMaxFolderDepth = 256;
// Deeper than any task tree the client builds; cycles are refused before.
constexpr int kMaxTemplateDepth = 4096;

// The void pointer has lost its class, so the cast holds only for the address of the OdbObject
// itself. Null gives 0, which hold skips.
std::uint32_t heldIdOf(const void* object) { return object ? static_cast<const OdbObject*>(object)->getId() : 0; }

}  // namespace

void WriteSubjects::reset(Account* own) {
  fHolders.clear();
  fFixed.clear();
  fGroups.clear();
  if (!own) return;
  learn(own);
  // A put may carry only the timesheet of one's own to-do (marks of an
  // export): its holder is found among the account's to-dos.
  if (AccountTodoList* list = own->todoList())
    for (std::uint32_t i = 0; i < list->count(); ++i)
      if (auto* todo = dynamic_cast<TodoElem*>(list->at(i))) {
        // Held by the to-do rather than the account, so the timesheet's subject carries the to-do
        // and its task as well.
        hold(todo->timesheet(), todo);
        hold(todo->notifyRegister(), todo);
      }
}

// The first holder learnt wins, as emplace leaves an existing entry alone. While learnNew runs, a
// record that is not new in the put is skipped, so an image cannot become the holder of a stored
// record by naming it.
void WriteSubjects::hold(const void* record, SyncObject* holder) {
  const std::uint32_t id = heldIdOf(record);
  if (id && (!fOnlyNew || (*fOnlyNew)(id))) fHolders.emplace(id, holder);
}

void WriteSubjects::learnNew(SyncObject* object, const std::function<bool(std::uint32_t)>& isNew) {
  // Points at the caller's function, so it must be null again before the return; left set, a later
  // learn would still filter by it.
  fOnlyNew = &isNew;
  learn(object);
  fOnlyNew = nullptr;
}

// Both maps keep their first entry: a second fix of the object returns the first answer, and the
// first member of a group with a subject speaks for the group. An empty subject is kept for the
// object, but not for its group.
WriteSubject WriteSubjects::fix(SyncObject* object) {
  const WriteSubject s = of(object);
  fFixed.emplace(object->getId(), s);
  if (s.found()) fGroups.emplace(object->groupId(), s);
  return s;
}

WriteSubject WriteSubjects::ofGroup(std::uint32_t group) const {
  auto known = fGroups.find(group);
  return known != fGroups.end() ? known->second : WriteSubject();
}

bool WriteSubjects::heldElsewhere(std::uint32_t record, const SyncObject* holder) const {
  if (!fReferrers) return true;
  // Naming the record is not enough: the link must sit in a field whose rule is record. Ids that
  // are not allocated are passed over before findObject is called.
  for (std::uint32_t id : fReferrers->referrers(record)) {
    if (!id || id == holder->getId() || fStorage.checkId(id) != Vexil::Odb::OdbStorage::isAllocatedId) continue;
    auto* referrer = dynamic_cast<SyncObject*>(fStorage.findObject(id));
    if (!referrer) continue;
    for (const auto& [offset, target] : ownLinks(referrer))
      if (target == record)
        if (const LinkField* field = linkField(referrer->getClass()->name, offset); field && field->rule == LinkRule::record)
          return true;
  }
  return false;
}

SyncObject* WriteSubjects::storedHolder(SyncObject* record) const {
  if (!fReferrers) return nullptr;
  for (std::uint32_t id : fReferrers->referrers(record->getId())) {
    if (!id || fStorage.checkId(id) != Vexil::Odb::OdbStorage::isAllocatedId) continue;
    auto* referrer = dynamic_cast<SyncObject*>(fStorage.findObject(id));
    if (!referrer) continue;
    for (const auto& [offset, target] : ownLinks(referrer)) {
      if (target != record->getId()) continue;
      const LinkField* field = linkField(referrer->getClass()->name, offset);
      if (field && field->rule == LinkRule::record) return referrer;
    }
  }
  return nullptr;
}

// Longer ways are put together from several calls: learning a project makes it the holder of its
// log, and learning the log makes that the holder of its chunks, so of can go from chunk to log to
// project.
void WriteSubjects::learn(SyncObject* object) {
  if (auto* project = dynamic_cast<Project*>(object)) {
    hold(project->options(), project);
    hold(project->workingTime(), project);
    hold(project->taskAttributes(), project);
    hold(project->rawLog(), project);
  } else if (auto* options = dynamic_cast<ProjectOptions*>(object)) {
    hold(options->defaultView(), options);
    hold(options->accountParams(), options);
    hold(options->accessRights(), options);
  } else if (auto* extra = dynamic_cast<TaskTreeNodeExtra*>(object)) {
    hold(extra->accessRights(), extra);
  } else if (auto* document = dynamic_cast<TaskDocument*>(object)) {
    hold(document->contentObject(), document);
    hold(document->extra(), document);
  } else if (auto* revision = dynamic_cast<DocRevision*>(object)) {
    hold(revision->content(), revision);
  } else if (auto* todo = dynamic_cast<TodoElem*>(object)) {
    hold(todo->timesheet(), todo);
    hold(todo->notifyRegister(), todo);
    if (auto* account = dynamic_cast<Account*>(static_cast<OdbObject*>(todo->account()))) learn(account);
  } else if (auto* log = dynamic_cast<SyncRawLog*>(object)) {
    for (std::uint32_t i = 0; i < log->chunkCount(); ++i) hold(log->chunkAt(i), log);
    for (std::uint32_t i = 0; i < log->activeCount(); ++i) hold(log->activeAt(i), log);
  } else if (auto* list = dynamic_cast<AccountTodoList*>(object)) {
    hold(list->timesheetBlob(), list);
  } else if (auto* todos = dynamic_cast<TaskTodoList*>(object)) {
    hold(todos->templateAssignments(), todos);
  } else if (auto* templates = dynamic_cast<TemplateAssignmentList*>(object)) {
    for (std::uint32_t i = 0; i < templates->size(); ++i) hold(templates->at(i), templates);
  } else if (auto* account = dynamic_cast<Account*>(object)) {
    hold(account->todoList(), account);
    hold(account->customDetails(), account);
    hold(account->notifications(), account);
    // With the account as holder, of gets there in one step. If the list was learnt before, it
    // stays the holder and the account is one step further up.
    if (AccountTodoList* list = account->todoList()) hold(list->timesheetBlob(), account);
  }
}

// Uses none of the maps, so the answer follows the references the object has now. A class not
// listed gives an empty subject, which sends of on to the holders.
WriteSubject WriteSubjects::direct(SyncObject* object) const {
  WriteSubject s;
  if (auto* project = dynamic_cast<Project*>(object)) {
    s.project = project;
  } else if (auto* options = dynamic_cast<ProjectOptions*>(object)) {
    s.project = options->project();
  } else if (auto* task = dynamic_cast<TaskTreeNode*>(object)) {
    s.task = task;
  } else if (auto* extra = dynamic_cast<TaskTreeNodeExtra*>(object)) {
    s.task = extra->task();
  } else if (auto* list = dynamic_cast<TaskTodoList*>(object)) {
    s.task = list->task();
  } else if (auto* list = dynamic_cast<TaskAssignments*>(object)) {
    s.task = list->task();
  } else if (auto* assignment = dynamic_cast<TaskAssignment*>(object)) {
    // The assignment names its list by id, so the id and the class are checked before use; if
    // either fails, the task stays null.
    const std::uint32_t listId = assignment->listId();
    auto* list = listId && fStorage.checkId(listId) == Vexil::Odb::OdbStorage::isAllocatedId
                     ? dynamic_cast<TaskAssignments*>(fStorage.findObject(listId))
                     : nullptr;
    s.task = list ? list->task() : nullptr;
  } else if (auto* link = dynamic_cast<TaskLink*>(object)) {
    // A link changes both ends' plans: the account must write the source.
    s.task = link->fromTask();
  } else if (auto* document = dynamic_cast<TaskDocument*>(object)) {
    s.task = document->task();
  } else if (auto* revision = dynamic_cast<DocRevision*>(object)) {
    s.task = revision->document() ? revision->document()->task() : nullptr;
  } else if (auto* todo = dynamic_cast<TodoElem*>(object)) {
    s.todo = todo;
    s.task = todo->taskTodoList() ? todo->taskTodoList()->task() : nullptr;
    s.account = dynamic_cast<Account*>(static_cast<OdbObject*>(todo->account()));
  } else if (auto* account = dynamic_cast<Account*>(object)) {
    s.account = account;
  }
  if (s.task && !s.project) s.project = s.task->getProject();
  return s;
}

WriteSubject WriteSubjects::of(SyncObject* object) {
  // Comes first because the object's image may have changed since fix. An empty kept answer is
  // returned too, without trying the holders.
  if (auto fixed = fFixed.find(object->getId()); fixed != fFixed.end()) return fixed->second;
  WriteSubject s = direct(object);
  if (s.found()) return s;
  // A record: its holder's subject, up a bounded chain of holders.
  std::vector<SyncObject*> chain{object};
  // At most four steps, so holders that name each other cannot keep it going. For a chunk of a
  // project's log the first step gives the log, whose own subject is empty, and the second the
  // project, which ends the search. A holder's kept subject goes before its present references,
  // unless it is empty.
  for (int depth = 0; depth < 4; ++depth) {
    auto holder = fHolders.find(chain.back()->getId());
    if (holder == fHolders.end()) break;
    chain.push_back(holder->second);
    if (auto fixed = fFixed.find(chain.back()->getId()); fixed != fFixed.end() && fixed->second.found())
      return fixed->second;
    s = direct(chain.back());
    if (s.found()) return s;
  }
  // Else the stored holder that names it, found through its referrers.
  if (SyncObject* holder = storedHolder(chain.back())) {
    if (auto fixed = fFixed.find(holder->getId()); fixed != fFixed.end() && fixed->second.found())
      return fixed->second;
    s = direct(holder);
    if (s.found()) return s;
    chain.push_back(holder);
  }
  // Else the project whose groups hold one of them.
  for (SyncObject* record : chain)
    if ((s.project = projectOfGroup(record->groupId()))) break;
  return s;
}

bool WriteSubjects::isTemplate(TaskTreeNode* task) const {
  TaskTreeNode* top = task;
  // The folders are searched for the top task, so a subtask at any depth up to the limit gets its
  // template's answer. If the limit ends the climb, top still has a parent and the answer is
  // false, as it is for a top task that has a project.
  for (int depth = 0; top && top->parent() && depth < kMaxTemplateDepth; ++depth) top = top->parent();
  if (!top || top->parent() || top->getProject()) return false;
  CommonRoot* common = DatabaseRoot::commonOf(&fStorage);
  auto* root = common ? dynamic_cast<OrgStructNode*>(common->orgStructRoot()) : nullptr;
  const auto live = [&](std::uint32_t id) {
    return id && fStorage.checkId(id) == Vexil::Odb::OdbStorage::isAllocatedId ? fStorage.findObject(id) : nullptr;
  };
  std::vector<std::pair<OrgStructNode*, int>> nodes;
  if (root) nodes.emplace_back(root, 0);
  std::vector<std::pair<SyncObjectFolder*, int>> folders;
  while (!nodes.empty()) {
    auto [node, depth] = nodes.back();
    nodes.pop_back();
    for (std::uint32_t folderId : {node->projectTemplatesFolderId(), node->taskTemplatesFolderId()})
      if (auto* folder = dynamic_cast<SyncObjectFolder*>(live(folderId))) folders.emplace_back(folder, 0);
    if (depth < kMaxFolderDepth)
      for (int i = 0; i < node->getSubNodeCount(); ++i)
        if (auto* sub = dynamic_cast<OrgStructNode*>(static_cast<OdbObject*>(node->getSubNode(i))))
          nodes.emplace_back(sub, depth + 1);
  }
  while (!folders.empty()) {
    auto [folder, depth] = folders.back();
    folders.pop_back();
    for (std::uint32_t i = 0; i < folder->size(); ++i)
      if (folder->at(i) == top) return true;
    if (depth < kMaxFolderDepth)
      for (std::uint32_t i = 0; i < folder->getSubFolderCount(); ++i)
        if (auto* sub = dynamic_cast<SyncObjectFolder*>(static_cast<OdbObject*>(folder->getSubFolder(int(i)))))
          folders.emplace_back(sub, depth + 1);
  }
  return false;
}

// The projects filed in the organisation structure, by the groups of the
// project and of its task tree.
Project* WriteSubjects::projectOfGroup(std::uint32_t group) {
  // Set before the walk, so a structure without a root or projects is not walked again at the next
  // call.
  if (!fProjectGroupsRead) {
    fProjectGroupsRead = true;
    CommonRoot* common = DatabaseRoot::commonOf(&fStorage);
    auto* root = common ? dynamic_cast<OrgStructNode*>(common->orgStructRoot()) : nullptr;
    std::vector<std::pair<OrgStructNode*, int>> nodes;
    if (root) nodes.emplace_back(root, 0);
    std::vector<std::pair<SyncObjectFolder*, int>> folders;
    while (!nodes.empty()) {
      auto [node, depth] = nodes.back();
      nodes.pop_back();
      const std::uint32_t folderId = node->projectFolderId();
      if (folderId && fStorage.checkId(folderId) == Vexil::Odb::OdbStorage::isAllocatedId)
        if (auto* folder = dynamic_cast<SyncObjectFolder*>(fStorage.findObject(folderId))) folders.emplace_back(folder, 0);
      if (depth < kMaxFolderDepth)
        for (int i = 0; i < node->getSubNodeCount(); ++i)
          if (auto* sub = dynamic_cast<OrgStructNode*>(static_cast<OdbObject*>(node->getSubNode(i))))
            nodes.emplace_back(sub, depth + 1);
    }
    while (!folders.empty()) {
      auto [folder, depth] = folders.back();
      folders.pop_back();
      for (std::uint32_t i = 0; i < folder->size(); ++i)
        if (auto* project = dynamic_cast<Project*>(folder->at(i))) {
          // Objects may share a group; emplace keeps the project met first. Of the task tree only
          // the root's group is entered.
          fProjectGroups.emplace(project->groupId(), project);
          for (const void* record : {static_cast<const void*>(project->options()),
                                     static_cast<const void*>(project->workingTime()),
                                     static_cast<const void*>(project->rawLog()),
                                     static_cast<const void*>(project->taskAttributes())})
            if (record) fProjectGroups.emplace(static_cast<const SyncObject*>(static_cast<const OdbObject*>(record))->groupId(), project);
          if (auto* tree = dynamic_cast<TaskTreeRoot*>(static_cast<OdbObject*>(project->taskTreeRoot())))
            fProjectGroups.emplace(tree->groupId(), project);
        }
      if (depth < kMaxFolderDepth)
        for (std::uint32_t i = 0; i < folder->getSubFolderCount(); ++i)
          if (auto* sub = dynamic_cast<SyncObjectFolder*>(static_cast<OdbObject*>(folder->getSubFolder(int(i)))))
            folders.emplace_back(sub, depth + 1);
    }
  }
  auto found = fProjectGroups.find(group);
  return found != fProjectGroups.end() ? found->second : nullptr;
}

}  // namespace TolmServer
