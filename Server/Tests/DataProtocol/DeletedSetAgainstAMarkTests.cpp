// The server's "deleted" set on the real model, against a mark from the
// root. Random puts change what the model's references hold, owning or not:
// folders and their sub-folders, projects filed in them, task trees, work
// assignments, to-dos and their bookings, documents, templates filed in the
// units' template folders, organisation units and groups. Each put goes
// through the guard as the data handler sends it (the named objects first,
// then each stored object, the refusal, the commit), sometimes naming or
// referring to a deleted object, which the guard must refuse.
//
// After every commit the test works out on its own, from the storage, what
// a mark from the system root reaches and which objects have settled
// (the last start kept them from the root, or since they were made a commit
// left them reached and held by one of their holders, or without holders):
//   deleted  = stored, not reached, settled, and not held by a waiting one;
//   waiting  = stored, not reached, and not deleted;
// and every stored object must be told exactly that by the graph. Tasks are
// checked out and in at random: at each start the collection must free
// exactly the deleted and waiting ones but those the server's rule keeps
// (their holder checked out), with all they refer to, which stay waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbProject.h"
#include "DbRoot.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DbTaskLists.h"
#include "DbTemplate.h"
#include "DbTimesheet.h"
#include "DbTodo.h"
#include "LinkFieldTable.h"
#include "MasterDatabase.h"
#include "ProjectViews.h"
#include "ReachableObjects.h"
#include "RemovedObjectGuard.h"
#include "ServerDatabaseRoot.h"
#include "ServerPeopleModel.h"
#include "WaitingForHolder.h"
#include "Tests/Support/TempDir.h"
#include "WorkingTime.h"
#include "_OdbIdManager.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_SyncObjectGroup.h"
#include "_SyncServerMngr.h"

namespace {

using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncGroupId;
using Vexil::Sync::SyncObject;
using Vexil::Sync::SyncServerManager;
using TolmServer::ReachableObjects;
using TolmServer::RemovedObjectGuard;

// Fields a received image sets that the model's commands keep to
// themselves: the test writes them as an arriving image leaves them.
template <class Tag, typename Tag::Type Member>
struct Grant {
  friend typename Tag::Type member(Tag) { return Member; }
};
struct AssignmentList {
  using Type = Vexil::Odb::OdbObjPtr<TaskAssignments, 0> TaskAssignment::*;
};
AssignmentList::Type member(AssignmentList);
template struct Grant<AssignmentList, &TaskAssignment::fAssignments>;
struct TodoTaskList {
  using Type = Vexil::Odb::OdbObjPtr<TaskTodoList, 0> TodoElem::*;
};
TodoTaskList::Type member(TodoTaskList);
template struct Grant<TodoTaskList, &TodoElem::fTaskTodoList>;
struct TodoBooking {
  using Type = Vexil::Odb::OdbObjPtr<TaskTimesheet, 1> TodoElem::*;
};
TodoBooking::Type member(TodoBooking);
template struct Grant<TodoBooking, &TodoElem::fTimesheet>;
struct DocumentTask {
  using Type = Vexil::Odb::OdbObjPtr<TaskTreeNode, 0> TaskDocument::*;
};
DocumentTask::Type member(DocumentTask);
template struct Grant<DocumentTask, &TaskDocument::fTask>;
struct FolderSubFolders {
  using Type = Vexil::Odb::OdbPtrVector<SyncObjectFolder, 0> SyncObjectFolder::*;
};
FolderSubFolders::Type member(FolderSubFolders);
template struct Grant<FolderSubFolders, &SyncObjectFolder::fSubFolders>;
struct FolderParent {
  using Type = Vexil::Odb::OdbObjPtr<SyncObjectFolder, 0> SyncObjectFolder::*;
};
FolderParent::Type member(FolderParent);
template struct Grant<FolderParent, &SyncObjectFolder::fParent>;

struct Tasks : TaskTreeNode {
  static Vexil::Odb::OdbObjPtrVector<TaskTreeNode>& subNodes(TaskTreeNode* t) { return t->*(&Tasks::fSubNodes); }
  static void setParent(TaskTreeNode* t, TaskTreeNode* parent) { t->*(&Tasks::fParent) = parent; }
  static Vexil::Odb::OdbObjPtrVector<InProjCheckoutable>& documents(TaskTreeNode* t) {
    return t->*(&Tasks::fDocuments);
  }
};
struct Units : OrgStructNode {
  static Vexil::Odb::OdbObjPtrVector<OrgStructNode>& subNodes(OrgStructNode* u) { return u->*(&Units::fSubNodes); }
  static void attach(OrgStructNode* parent, OrgStructNode* unit) {
    subNodes(parent).append(unit);
    unit->*(&Units::fParent) = parent;
    (unit->*(&Units::fRoot)).setId((parent->*(&Units::fRoot)).getId());
  }
};

bool isStored(OdbStorage& storage, std::uint32_t id) {
  return id && storage.checkId(id) == OdbStorage::isAllocatedId;
}

std::vector<std::uint32_t> referencesOf(OdbStorage& storage, OdbObject* object) {
  Vexil::Odb::OdbIdSet ids;
  object->collectReferencedIds(ids, false);
  std::vector<std::uint32_t> out;
  for (const auto& ref : ids)
    if (isStored(storage, ref.key)) out.push_back(ref.key);
  return out;
}

struct Counts {
  long sequences = 0, commits = 0, refusedNamed = 0, refusedReferring = 0, starts = 0, removedByCommits = 0,
       freedAtStarts = 0, keptWaiting = 0, comparisons = 0, disagreements = 0;
};

class DeletedSetAgainstAMark : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    installServerModel();
  }
  void TearDown() override { close(); }

  // ---- the storage and its starts ----
  void open() {
    storage = std::make_unique<OdbStorage>(Vexil::String::String(path.c_str()), 0x1400000, false, 20);
    SyncServerManager::instance().init(storage.get());
    ASSERT_TRUE(storage->open());
    SyncServerManager::instance().attachSessionContext();
  }
  void close() {
    if (!storage) return;
    database.reset();
    SyncServerManager::instance().detachSessionContext();
    storage->close();
    SyncServerManager::instance().shutdown();
    storage.reset();
  }
  // As the server starts: the collection, then the database.
  void start() {
    close();
    open();
    reachable = std::make_unique<ReachableObjects>();
    reachable->setWaitingRule(&TolmServer::waitsForCheckedOutHolder);
    reachable->setHolderFields(&TolmServer::holderFieldIds);
    reachable->collect(*storage);
    database = TolmServer::createMasterDatabase();
    database->attach(*storage, 162);
  }

  // ---- the oracle ----
  // What a mark from the system root reaches along every reference.
  std::set<std::uint32_t> markFromRoot() {
    std::set<std::uint32_t> marked;
    std::vector<std::uint32_t> work{storage->imp()->systemRoot()->getId()};
    marked.insert(work.back());
    while (!work.empty()) {
      OdbObject* object = storage->findObject(work.back());
      work.pop_back();
      for (std::uint32_t id : referencesOf(*storage, object))
        if (marked.insert(id).second) work.push_back(id);
    }
    return marked;
  }
  // Whether one of the object's holders refers to it; true without holders.
  bool heldOrFree(std::uint32_t id) {
    OdbObject* object = storage->findObject(id);
    bool anyHolder = false;
    for (const auto& [offset, target] : TolmServer::ownLinks(object)) {
      if (target == id || !isStored(*storage, target)) continue;
      const TolmServer::LinkField* field = TolmServer::linkField(object->getClass()->name, offset);
      if (!field || (field->rule != TolmServer::LinkRule::holder && field->rule != TolmServer::LinkRule::moved &&
                     field->rule != TolmServer::LinkRule::tree))
        continue;
      anyHolder = true;
      for (std::uint32_t back : referencesOf(*storage, storage->findObject(target)))
        if (back == id) return true;
    }
    return !anyHolder;
  }
  // Every object the storage holds, in id order.
  std::set<std::uint32_t> storedIds() {
    std::set<std::uint32_t> ids;
    auto& manager = dynamic_cast<Vexil::Odb::OdbIdManagerMaster&>(storage->imp()->idManager());
    const std::uint32_t last = manager.getLastId();
    for (std::uint32_t id = manager.getFirstId(); id && id <= last; ++id)
      if (isStored(*storage, id)) ids.insert(id);
    return ids;
  }
  // After a commit (or a start): what is stored, what the mark reaches and
  // what settled.
  void observe() {
    storage->beginTransaction();
    stored = storedIds();
    reached = markFromRoot();
    referencesAt.clear();
    holdersAt.clear();
    for (std::uint32_t id : stored) {
      referencesAt[id] = referencesOf(*storage, storage->findObject(id));
      holdersAt[id] = TolmServer::namedHolders(*storage, storage->findObject(id));
    }
    for (std::uint32_t id : stored)
      if (reached.count(id) && !settled.count(id) && heldOrFree(id)) settled.insert(id);
    storage->rollback();
  }
  // Held by a waiting object: one of the holders the object names refers
  // to it and waits itself (never settled, or held by a waiting one). It
  // waits with that holder, whatever it was before.
  bool heldByWaiting(std::uint32_t id, int depth = 0) {
    if (depth > 64) return false;
    for (std::uint32_t holder : holdersAt[id]) {
      if (reached.count(holder) || !isStored(*storage, holder)) continue;
      const auto& back = referencesAt[holder];
      if (std::find(back.begin(), back.end(), id) == back.end()) continue;
      if (!settled.count(holder) || heldByWaiting(holder, depth + 1)) return true;
    }
    return false;
  }
  bool oracleDeleted(std::uint32_t id) {
    return isStored(*storage, id) && !reached.count(id) && settled.count(id) && !heldByWaiting(id);
  }
  bool oracleWaiting(std::uint32_t id) { return isStored(*storage, id) && !reached.count(id) && !oracleDeleted(id); }
  void compare(const char* when) {
    for (std::uint32_t id : stored) {
      ++counts.comparisons;
      const bool removed = reachable->removed(id), waiting = reachable->waiting(id);
      if (removed == oracleDeleted(id) && waiting == oracleWaiting(id)) continue;
      if (++counts.disagreements <= 10) {
        storage->beginTransaction();
        const char* className = storage->findObject(id)->getClass()->name;
        storage->rollback();
        std::printf("seed %u, %s %ld: %s %X told removed %d waiting %d, the mark says deleted %d waiting %d\n", seed,
                    when, counts.commits, className, unsigned(id), int(removed), int(waiting),
                    int(oracleDeleted(id)), int(oracleWaiting(id)));
        if (std::getenv("DELETED_SET_DEBUG"))
          for (std::uint32_t h : holdersAt[id]) {
            const auto& back = referencesAt[h];
            std::printf("  holder %X reached %d settled %d refers %d graph removed %d waiting %d\n", unsigned(h),
                        int(reached.count(h)), int(settled.count(h)),
                        int(std::find(back.begin(), back.end(), id) != back.end()), int(reachable->removed(h)),
                        int(reachable->waiting(h)));
          }
      }
    }
  }
  // A start: what it frees is exactly what was deleted or waiting.
  // What the start keeps of what the mark leaves out: the objects whose
  // holder is checked out (the server's rule), with all they refer to.
  std::set<std::uint32_t> keptWaiting() {
    std::set<std::uint32_t> kept;
    std::vector<std::uint32_t> work;
    storage->beginTransaction();
    const auto isReached = [&](std::uint32_t id) { return reached.count(id) != 0; };
    for (std::uint32_t id : stored)
      if (!reached.count(id) && TolmServer::waitsForCheckedOutHolder(*storage, storage->findObject(id), isReached))
        work.push_back(id);
    storage->rollback();
    kept.insert(work.begin(), work.end());
    while (!work.empty()) {
      const std::uint32_t id = work.back();
      work.pop_back();
      for (std::uint32_t ref : referencesAt[id])
        if (!reached.count(ref) && kept.insert(ref).second) work.push_back(ref);
    }
    return kept;
  }

  void restart() {
    const std::set<std::uint32_t> before = stored;
    const std::set<std::uint32_t> waitingKept = keptWaiting();
    std::set<std::uint32_t> out;
    for (std::uint32_t id : before)
      if ((oracleDeleted(id) || oracleWaiting(id)) && !waitingKept.count(id)) out.insert(id);
    counts.keptWaiting += long(waitingKept.size());
    if (std::getenv("DELETED_SET_DEBUG"))
      for (std::uint32_t id : waitingKept) std::printf("start after commit %ld keeps %X waiting\n", counts.commits, id);
    start();
    ++counts.starts;
    for (std::uint32_t id : before) {
      const bool kept = isStored(*storage, id);
      if (kept == bool(out.count(id)) && ++counts.disagreements <= 10)
        std::printf("seed %u, start after commit %ld: object %X %s\n", seed, counts.commits, unsigned(id),
                    kept ? "was kept, though the mark left it out" : "was freed, though the mark reached it");
    }
    counts.freedAtStarts += long(out.size());
    storage->beginTransaction();
    settled = storedIds();  // the start kept them: settled, but what waits
    storage->rollback();
    for (std::uint32_t id : waitingKept) settled.erase(id);
    observe();
    compare("start after commit");
  }

  // ---- one put ----
  struct Put {
    std::vector<std::uint32_t> named;  // stored objects it sends, in order
    std::set<std::uint32_t> sent;
  };
  template <class T>
  T* edit(Put& put, T* object) {
    const std::uint32_t id = object->getId();
    storage->getWriteableObject(id);
    if (put.sent.insert(id).second) put.named.push_back(id);
    return object;
  }
  template <class T>
  T* made(Put& put, T* object) {
    put.sent.insert(object->getId());
    return object;
  }

  // A stored object of the class: mostly a live one, sometimes a deleted
  // one (the put must be refused then).
  template <class T>
  T* pick(bool liveOnly = false) {
    std::vector<T*> all, live;
    for (std::uint32_t id : stored) {
      if (T* object = dynamic_cast<T*>(storage->findObject(id))) {
        all.push_back(object);
        if (!oracleDeleted(id)) live.push_back(object);
      }
    }
    std::vector<T*>& from = (!liveOnly && chance(8)) || live.empty() ? all : live;
    return from.empty() ? nullptr : from[random() % from.size()];
  }
  bool chance(int oneIn) { return random() % unsigned(oneIn) == 0; }

  TaskTreeNode* newTask(Put& put, TaskTreeNode* parent) {
    auto* task = made(put, new (storage.get()) TaskTreeNode());
    Tasks::subNodes(edit(put, parent)).append(task);
    Tasks::setParent(task, parent);
    task->fixRootAndLevel();
    task->setGroupIdDeep(parent->groupId());
    return task;
  }
  static bool within(TaskTreeNode* task, TaskTreeNode* top) {
    for (int depth = 0; task && depth < 1000; ++depth, task = task->parent())
      if (task == top) return true;
    return false;
  }
  // Every task of the sub-tree, with its lists (a move sends them all).
  void editSubTree(Put& put, TaskTreeNode* top) {
    edit(put, top);
    if (top->assignments()) edit(put, top->assignments());
    if (top->todoList()) edit(put, top->todoList());
    for (int i = 0; i < top->subNodeCount(); ++i)
      if (TaskTreeNode* sub = top->subNode(i); sub && !within(top, sub)) editSubTree(put, sub);
  }
  SyncObjectFolder* subFolderOf(SyncObjectFolder* folder, int& index) {
    if (!folder || folder->getSubFolderCount() == 0) return nullptr;
    index = int(random() % folder->getSubFolderCount());
    return folder->getSubFolder(index);
  }

  // One random change of the model's references; false when it found
  // nothing to change.
  bool change(Put& put) {
    const unsigned which = random() % 25;
    switch (which) {
      case 0: {  // a new sub-folder
        auto* parent = pick<SyncObjectFolder>();
        if (!parent) return false;
        auto* folder = made(put, new (storage.get()) SyncObjectFolder(parent->groupId()));
        edit(put, parent)->addSubFolder(folder);
        return true;
      }
      case 1: {  // a sub-folder dropped from its parent's list (it still names the parent)
        int index = 0;
        auto* parent = pick<SyncObjectFolder>();
        if (!subFolderOf(parent, index)) return false;
        edit(put, parent)->removeSubFolder(index);
        return true;
      }
      case 2: {  // a sub-folder moved to another folder
        int index = 0;
        auto* from = pick<SyncObjectFolder>();
        SyncObjectFolder* folder = subFolderOf(from, index);
        auto* to = pick<SyncObjectFolder>();
        if (!folder || !to || to == folder) return false;
        edit(put, from)->removeSubFolder(index);
        edit(put, folder);
        edit(put, to)->addSubFolder(folder);
        return true;
      }
      case 3: {  // a new folder not filed yet: it names its parent-to-be and lists an existing folder
        auto* parent = pick<SyncObjectFolder>();
        auto* listed = pick<SyncObjectFolder>();
        if (!parent || !listed) return false;
        auto* folder = made(put, new (storage.get()) SyncObjectFolder(parent->groupId()));
        folder->*member(FolderParent{}) = parent;
        (folder->*member(FolderSubFolders{})).append(listed);
        return true;
      }
      case 4: {  // a folder its parent lists again, or for the first time (the folder unchanged)
        auto* folder = pick<SyncObjectFolder>();
        SyncObjectFolder* parent = folder ? folder->getParent() : nullptr;
        if (!parent) return false;
        (edit(put, parent)->*member(FolderSubFolders{})).append(folder);
        return true;
      }
      case 5: {  // a new project filed in a folder, with tasks
        auto* folder = pick<SyncObjectFolder>();
        if (!folder) return false;
        auto* project = made(put, new (storage.get()) Project(folder->groupId()));
        edit(put, folder)->append(project, true);
        project->setFolder(folder);
        TaskTreeNode* top = newTask(put, project->taskTreeRoot());
        newTask(put, top);
        return true;
      }
      case 6: {  // a project taken out of its folder, or moved to another
        auto* project = pick<Project>();
        auto* from = project ? dynamic_cast<SyncObjectFolder*>(project->folder()) : nullptr;
        if (!from) return false;
        edit(put, from)->remove(project, false);
        edit(put, project);
        SyncObjectFolder* to = chance(2) ? pick<SyncObjectFolder>() : nullptr;
        if (to) edit(put, to)->append(project, false);
        project->setFolder(to);
        return true;
      }
      case 7:
      case 8: {  // a new task, sometimes with a sub-task
        auto* parent = pick<TaskTreeNode>();
        if (!parent) return false;
        TaskTreeNode* task = newTask(put, parent);
        if (chance(3)) newTask(put, task);
        return true;
      }
      case 9: {  // a sub-tree taken from its parent
        auto* parent = pick<TaskTreeNode>();
        if (!parent || parent->subNodeCount() == 0) return false;
        Tasks::subNodes(edit(put, parent)).remove(std::uint32_t(random() % std::uint32_t(parent->subNodeCount())),
                                                 false);
        return true;
      }
      case 10: {  // a sub-tree moved under another task, of the same tree or not
        auto* from = pick<TaskTreeNode>();
        auto* to = pick<TaskTreeNode>();
        if (!from || !to || from->subNodeCount() == 0) return false;
        const std::uint32_t index = std::uint32_t(random() % std::uint32_t(from->subNodeCount()));
        TaskTreeNode* task = from->subNode(int(index));
        if (!task || within(to, task)) return false;
        Tasks::subNodes(edit(put, from)).remove(index, false);
        editSubTree(put, task);
        Tasks::subNodes(edit(put, to)).append(task);
        Tasks::setParent(task, to);
        task->fixRootAndLevel();
        task->setGroupIdDeep(to->groupId());
        return true;
      }
      case 11: {  // a new task its parent does not list yet, named by an existing to-do
        auto* parent = pick<TaskTreeNode>();
        if (!parent) return false;
        auto* task = made(put, new (storage.get()) TaskTreeNode());
        Tasks::setParent(task, parent);
        task->fixRootAndLevel();
        task->setGroupIdDeep(parent->groupId());
        auto* todo = pick<TodoElem>();
        if (TaskTodoList* from = todo ? (todo->*member(TodoTaskList{})).get() : nullptr) {
          (edit(put, todo)->*member(TodoTaskList{})).setId(task->todoList()->getId());
          // Moved whole, or still listed where it was (the rest not sent yet).
          if (chance(2)) {
            edit(put, from)->leave(todo);
            task->todoList()->enter(todo);
          }
        }
        return true;
      }
      case 12: {  // a task its parent lists again (the task unchanged)
        auto* task = pick<TaskTreeNode>();
        TaskTreeNode* parent = task ? task->parent() : nullptr;
        if (!parent || Tasks::subNodes(parent).indexOf(task) != 0xFFFFFFFFu) return false;
        Tasks::subNodes(edit(put, parent)).append(task);
        return true;
      }
      case 13: {  // a work assignment made, dropped or moved
        auto* task = pick<TaskTreeNode>();
        if (!task || !task->assignments()) return false;
        if (chance(2)) {
          edit(put, task->assignments());
          made(put, new (storage.get()) TaskAssignment(task, admin(), 0, nullptr));
          return true;
        }
        auto* assignment = pick<TaskAssignment>();
        TaskAssignments* from = assignment ? (assignment->*member(AssignmentList{})).get() : nullptr;
        if (!from) return false;
        edit(put, from)->leave(assignment);
        if (chance(2)) {
          edit(put, assignment)->*member(AssignmentList{}) = task->assignments();
          edit(put, task->assignments())->enter(assignment);
        }
        return true;
      }
      case 14:
      case 15: {  // a to-do made (sometimes booked), dropped or moved to another task
        auto* task = pick<TaskTreeNode>();
        if (!task || !task->todoList()) return false;
        if (chance(2)) {
          edit(put, task->todoList());
          auto* todo = made(put, new (storage.get()) TodoElem(admin(), task, 0, nullptr));
          if (chance(2)) (todo->*member(TodoBooking{})).setId((new (storage.get()) TaskTimesheet(todo->groupId()))->getId());
          return true;
        }
        auto* todo = pick<TodoElem>();
        TaskTodoList* from = todo ? (todo->*member(TodoTaskList{})).get() : nullptr;
        if (!from) return false;
        edit(put, from)->leave(todo);
        if (chance(2)) {
          edit(put, todo)->*member(TodoTaskList{}) = task->todoList();
          edit(put, task->todoList())->enter(todo);
        }
        return true;
      }
      case 16: {  // a booking given to a to-do, or taken away
        auto* todo = pick<TodoElem>();
        if (!todo) return false;
        (edit(put, todo)->*member(TodoBooking{}))
            .setId(todo->timesheet() ? 0 : (new (storage.get()) TaskTimesheet(todo->groupId()))->getId());
        return true;
      }
      case 17: {  // a document attached, dropped or moved to another task
        auto* task = pick<TaskTreeNode>();
        if (!task) return false;
        if (chance(2)) {
          auto* document = made(put, new (storage.get()) TaskDocument(task, "Plan", "Text", "plan.txt", 1));
          Tasks::documents(edit(put, task)).append(document);
          return true;
        }
        auto* document = pick<TaskDocument>();
        TaskTreeNode* from = document ? document->task() : nullptr;
        if (!from) return false;
        const std::uint32_t index = Tasks::documents(from).indexOf(document);
        if (index != 0xFFFFFFFFu) Tasks::documents(edit(put, from)).remove(index, false);
        if (chance(2)) {
          edit(put, document)->*member(DocumentTask{}) = task;
          Tasks::documents(edit(put, task)).append(document);
        }
        return true;
      }
      case 18: {  // a task template filed in one of a unit's template folders
        auto* unit = pick<OrgStructNode>();
        SyncObjectFolder* folder = unit ? (chance(2) ? unit->getTaskTemplatesFolder() : unit->getProjectTemplatesFolder())
                                        : nullptr;
        if (!folder) return false;
        auto* top = made(put, new (storage.get()) TaskTreeNode());
        edit(put, folder)->append(top, true);
        newTask(put, top);
        return true;
      }
      case 19: {  // what a folder holds moved into a new sub-folder of it
        auto* folder = pick<SyncObjectFolder>();
        if (!folder || folder->size() == 0) return false;
        SyncObject* object = folder->at(std::uint32_t(random() % folder->size()));
        if (!object) return false;
        auto* sub = made(put, new (storage.get()) SyncObjectFolder(folder->groupId()));
        edit(put, folder)->addSubFolder(sub);
        folder->remove(object, false);
        edit(put, object);
        sub->append(object, true);
        if (auto* project = dynamic_cast<Project*>(object)) project->setFolder(sub);
        return true;
      }
      case 20: {  // a new organisation unit (its four folders with it)
        auto* parent = pick<OrgStructNode>();
        if (!parent) return false;
        auto* unit = made(put, new (storage.get()) OrgStructNode());
        Units::attach(edit(put, parent), unit);
        unit->setGroupId(parent->groupId());
        return true;
      }
      case 21: {  // an organisation unit removed from its parent
        auto* parent = pick<OrgStructNode>();
        if (!parent || parent->getSubNodeCount() == 0) return false;
        Units::subNodes(edit(put, parent))
            .remove(std::uint32_t(random() % std::uint32_t(parent->getSubNodeCount())), false);
        return true;
      }
      case 22: {  // the account joins a unit: a reference that holds nothing
        auto* unit = pick<OrgStructNode>();
        if (!unit) return false;
        if (auto* old = dynamic_cast<OrgStructNode*>(admin()->orgStruct())) edit(put, old);
        edit(put, admin());
        setAccountOrgStruct(admin(), edit(put, unit));
        return true;
      }
      case 23: {  // a task checked out, or checked in: what waits for it outlives a start while it is out
        auto* task = pick<TaskTreeNode>(true);
        if (!task) return false;
        if (task->isCheckedOut())
          edit(put, task)->checkin(false);
        else
          edit(put, task)->checkout(admin()->getId(), 0);
        return true;
      }
      default: {  // an object into a new group, or another one: the old may lose its last member
        SyncObject* object = chance(2) ? static_cast<SyncObject*>(pick<SyncObjectFolder>())
                                       : static_cast<SyncObject*>(pick<TaskTreeNode>());
        if (!object) return false;
        auto* group = chance(2) ? made(put, new (storage.get()) SyncGroupId()) : pick<SyncGroupId>(true);
        if (!group) return false;
        edit(put, object)->setGroupId(group->getId());
        return true;
      }
    }
  }

  Account* admin() { return dynamic_cast<Accounts*>(database->root()->accounts())->findAccountByLogin("Admin"); }

  // One commit through the guard as the handler makes it; the guard's
  // answers must be those the mark gives.
  void commitOnePut() {
    RemovedObjectGuard guard(reachable.get(), *storage);
    storage->beginTransaction();
    Put put;
    for (int changes = 1 + int(random() % 3), tries = 0; changes > 0 && tries < 20; ++tries)
      if (change(put)) --changes;
    // What the put made; a new synchronised object lives in a group.
    std::uint32_t someGroup = 0;
    for (std::uint32_t id : put.named)
      if (auto* object = dynamic_cast<SyncObject*>(storage->findObject(id)); object && !someGroup)
        someGroup = object->groupId();
    for (std::uint32_t id : storedIds())
      if (!stored.count(id)) {
        put.sent.insert(id);
        if (auto* object = dynamic_cast<SyncObject*>(storage->findObject(id)); object && !object->groupId())
          object->setGroupId(someGroup);
      }
    // It sends every stored object whose references it changed (a move
    // into another group changes a whole sub-tree's).
    for (std::uint32_t id : stored)
      if (isStored(*storage, id) && !put.sent.count(id) &&
          referencesOf(*storage, storage->findObject(id)) != referencesAt[id]) {
        put.sent.insert(id);
        put.named.push_back(id);
      }
    // Phase 1: the objects it names; the first deleted one is answered.
    std::uint32_t wantGone = 0;
    for (std::uint32_t id : put.named)
      if (oracleDeleted(id)) {
        wantGone = id;
        break;
      }
    const std::uint32_t gone = guard.firstGone(put.named);
    ++counts.comparisons;
    if (gone != wantGone && ++counts.disagreements <= 10)
      std::printf("seed %u, commit %ld: the put's first deleted object is %X, the guard answered %X\n", seed,
                  counts.commits, unsigned(wantGone), unsigned(gone));
    if (gone) {
      ++counts.refusedNamed;
      storage->rollback();
      return;
    }
    // Phase 2: each object as stored; refused when one refers to a deleted one.
    bool wantRefused = false;
    for (std::uint32_t id : put.sent) {
      auto* object = dynamic_cast<SyncObject*>(storage->findObject(id));
      if (!object) continue;
      guard.received(object);
      for (std::uint32_t target : referencesOf(*storage, object)) wantRefused |= oracleDeleted(target);
    }
    std::uint32_t refusedId = 0, removedId = 0;
    const bool refused = guard.refusal(refusedId) != nullptr;
    ++counts.comparisons;
    if (refused != wantRefused && ++counts.disagreements <= 10)
      std::printf("seed %u, commit %ld: a put referring to a deleted object: refused %d, the guard %d\n", seed,
                  counts.commits, int(wantRefused), int(refused));
    if (refused) {
      ++counts.refusedReferring;
      storage->rollback();
      return;
    }
    ASSERT_TRUE(guard.beforeCommit(removedId)) << std::hex << removedId;
    ASSERT_EQ(storage->commit(), 1);
    guard.afterCommit(true);
    ++counts.commits;
    counts.removedByCommits += long(guard.removedByLastCommit());
    observe();
    compare("commit");
  }

  // The model a sequence starts from: two units below the structure's
  // root, one below another, each with a project (tasks, an assignment, a
  // booked to-do, a document) filed in its project folder or a sub-folder,
  // and a task template.
  void buildStart() {
    ASSERT_TRUE(storage->beginTransaction());
    const std::set<std::uint32_t> before = storedIds();
    Put put;
    auto* top = dynamic_cast<OrgStructNode*>(database->root()->getOrgStructRoot());
    ASSERT_NE(top, nullptr);
    std::vector<OrgStructNode*> units{top};
    for (OrgStructNode* parent : {top, top, static_cast<OrgStructNode*>(nullptr)}) {
      auto* unit = new (storage.get()) OrgStructNode();
      Units::attach(parent ? parent : units[1], unit);
      unit->setGroupId(top->groupId());
      units.push_back(unit);
    }
    for (OrgStructNode* unit : units) {
      SyncObjectFolder* folder = unit->getProjectFolder();
      if (unit != top) {
        auto* sub = new (storage.get()) SyncObjectFolder(folder->groupId());
        folder->addSubFolder(sub);
        folder = sub;
      }
      auto* project = new (storage.get()) Project(folder->groupId());
      folder->append(project, true);
      project->setFolder(folder);
      TaskTreeNode* a = newTask(put, project->taskTreeRoot());
      TaskTreeNode* a1 = newTask(put, a);
      TaskTreeNode* b = newTask(put, project->taskTreeRoot());
      new (storage.get()) TaskAssignment(a, admin(), 0, nullptr);
      auto* todo = new (storage.get()) TodoElem(admin(), a1, 0, nullptr);
      (todo->*member(TodoBooking{})).setId((new (storage.get()) TaskTimesheet(todo->groupId()))->getId());
      Tasks::documents(b).append(new (storage.get()) TaskDocument(b, "Plan", "Text", "plan.txt", 1));
      auto* templateTop = new (storage.get()) TaskTreeNode();
      unit->getTaskTemplatesFolder()->append(templateTop, true);
      newTask(put, templateTop);
    }
    for (std::uint32_t id : storedIds())
      if (auto* object = dynamic_cast<SyncObject*>(storage->findObject(id)); object && !before.count(id) && !object->groupId())
        object->setGroupId(top->groupId());
    ASSERT_EQ(storage->commit(), 1);
  }

  // One sequence on a storage of its own (a folder of its own: storages
  // in one folder share their blob files): the starting model, a start,
  // then the commits.
  void runSequence(std::uint32_t sequenceSeed, int commits) {
    seed = sequenceSeed;
    random.seed(seed);
    const std::string folder = dir.path("sequence-" + std::to_string(seed));
    std::filesystem::create_directories(folder);
    path = folder + "/master";
    stored.clear();
    reached.clear();
    settled.clear();
    open();
    database = TolmServer::createMasterDatabase();
    database->attach(*storage, 162);
    buildStart();
    observe();  // committed outside the guard: only the start is checked
    restart();
    ++counts.sequences;
    for (int step = 1; step <= commits && !HasFatalFailure(); ++step) {
      commitOnePut();
      if (step % 25 == 0) restart();
    }
    if (!HasFatalFailure()) restart();
    close();
    std::filesystem::remove_all(folder);
  }

  Vexil::Testing::TempDir dir{"deletedset"};
  std::string path;
  std::unique_ptr<OdbStorage> storage;
  std::unique_ptr<TolmServer::MasterDatabase> database;
  std::unique_ptr<ReachableObjects> reachable;
  std::mt19937 random;
  std::uint32_t seed = 0;
  std::set<std::uint32_t> stored, reached, settled;
  std::map<std::uint32_t, std::vector<std::uint32_t>> referencesAt;  // as the last commit left them
  std::map<std::uint32_t, std::vector<std::uint32_t>> holdersAt;     // the holders each names
  Counts counts;
};

TEST_F(DeletedSetAgainstAMark, TheServerCallsDeletedExactlyWhatTheMarkLeavesOutAndTheStartFreesThatAndNoMore) {
  // DELETED_SET_SEED reruns one sequence (DELETED_SET_SEQUENCES more).
  const char* only = std::getenv("DELETED_SET_SEED");
  const std::uint32_t first = only ? std::uint32_t(std::stoul(only)) : 1000;
  const char* more = std::getenv("DELETED_SET_SEQUENCES");
  const int sequences = more ? std::atoi(more) : only ? 1 : 40;
  for (int s = 0; s < sequences && !HasFatalFailure(); ++s) {
    const long before = counts.disagreements;
    runSequence(first + std::uint32_t(s), 75);
    if (counts.disagreements != before)
      ADD_FAILURE() << "sequence seed " << first + s << " disagrees (DELETED_SET_SEED=" << first + s
                    << " reruns it)";
  }
  std::printf("%ld sequences, %ld commits, %ld puts refused (%ld naming a deleted object, %ld referring to one), "
              "%ld starts, %ld objects removed by commits, %ld freed at starts, %ld kept waiting at starts, "
              "%ld comparisons, %ld disagreements\n",
              counts.sequences, counts.commits, counts.refusedNamed + counts.refusedReferring, counts.refusedNamed,
              counts.refusedReferring, counts.starts, counts.removedByCommits, counts.freedAtStarts,
              counts.keptWaiting, counts.comparisons, counts.disagreements);
  EXPECT_EQ(counts.disagreements, 0);
  EXPECT_GT(counts.removedByCommits, 0);
  EXPECT_GT(counts.freedAtStarts, 0);
  EXPECT_GT(counts.keptWaiting, 0);
  EXPECT_GT(counts.refusedNamed + counts.refusedReferring, 0);
}

}  // namespace
