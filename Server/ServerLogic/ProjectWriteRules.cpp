/*
 * Judges whether an account may make the changes of one put, object by object, by the write rule
 * of each object's class. Before anything is replaced, noteStored collects the stored objects and
 * mayReplaceAll judges them as they stand, while noteBefore copies the old values that later
 * checks compare with. noteReceived then lists what came in, and mayFinish judges the result found
 * in the storage. mayChangeStored is the separate path for locking a single object. These paths
 * meet in judge, which picks a case by rule and hands the harder ones to the other judge methods.
 * A null result means allowed, a text is the refusal, and beginPut has to clear the shared notes
 * between puts.
 */
#include "ProjectWriteRules.h"
#include "LinkFieldTable.h"
#include "ListKindTable.h"
#include "StoredIds.h"
#include "StoredImages.h"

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
#include "DbTimesheet.h"
#include "DbTimesheetDescr.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "ProjectModel.h"
#include "ProjectRights.h"
#include "WriteRuleTable.h"
#include "_OdbStorage.h"
#include "_SyncBlob.h"
#include "_SyncObject.h"

namespace TolmServer {

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncObject;

namespace {

// The name of the object's runtime class is the key under which classRule finds its write rule.
const char* className(SyncObject* object) { return object->getClass()->name; }

const char* refusal(SyncObject* object, const char* why) { return classRefusal(className(object), why); }

// A change log is recognised by its rule's need, projectMember, and not by its class. Giving
// another class that need also moves it into the later log pass. A class without a rule counts as
// no log.
bool isChangeLog(SyncObject* object) {
  const ClassRule* rule = classRule(className(object));
  return rule && rule->need == WriteNeed::projectMember;
}

// Takes only the projects directly in the folder. Entries of other classes are skipped, and a
// project listed twice counts once.
std::set<std::uint32_t> projectsIn(const ProjectFolder* folder) {
  std::set<std::uint32_t> ids;
  for (std::uint32_t i = 0; i < folder->size(); ++i)
    if (auto* project = dynamic_cast<Project*>(folder->at(i))) ids.insert(project->getId());
  return ids;
}

// Keeps the folder's own order, because judgeFolder compares the two vectors with !=. Sub-folders
// [2, 5] turned into [5, 2] therefore count as changed, just like an added or removed one.
std::vector<std::uint32_t> subFoldersOf(const SyncObjectFolder* folder) {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t i = 0; i < folder->getSubFolderCount(); ++i) ids.push_back(storedIdOf(folder->getSubFolder(int(i))));
  return ids;
}

}  // namespace

// Has to run before the first note of a put. Several notes are made with emplace or insert, which
// keep an entry already there, so a leftover from the put before would win over the new value.
// Clearing fSession matters too: noteStored takes a session only while none is held. A new member
// that holds per-put state needs its line here.
void ProjectWriteRules::beginPut() {
  fSession.reset();
  fRights.clear();
  fSubjects.reset();
  fStored.clear();
  fReceived.clear();
  fLinks.clear();
  fOwnLinksBefore.clear();
  fListLinksBefore.clear();
  fTodos.clear();
  fTimesheets.clear();
  fRecordsNoted = false;
  fChainHeads.clear();
  fChainsBefore.reset();
  fExtras.clear();
  fKinds.clear();
  fGroups.clear();
  fTodoLists.clear();
  fAccountLists.clear();
  fNotesBefore.clear();
  fSubFolders.clear();
  fListHolders.clear();
  fImages.clear();
  fNewProjects.clear();
  fFiledBefore.clear();
  fBelowTask.clear();
  fInList.clear();
  fOwnTodosByTask.clear();
  fCarriesOwnTodo = false;
  fBookedKinds.clear();
  fPutProject = nullptr;
}

// Reads one of the account's two settings and, when fRead is set, records which one was read and
// the answer it gave. Any field other than managesProjects is answered with the create-projects
// setting, so a new field needs its own branch. The account must not be null.
bool ProjectWriteRules::accountMay(const WriteSession& session, RightsRead::Field right) {
  const Account* account = session.account;
  const bool may =
      right == RightsRead::Field::managesProjects ? account->canManageProjects() : account->canCreateProjects();
  if (fRead) fRead->note(account->getId(), right, 0, may);
  return may;
}

// Built at the first use in a put and then shared by the later calls, so what learn and fix gather
// stays until beginPut resets it. The storage and account come from the session of that first
// call; a different session passed later does not replace them.
WriteSubjects& ProjectWriteRules::subjects(const WriteSession& session) {
  if (!fSubjects) {
    fSubjects.emplace(*session.storage, session.reachable);
    fSubjects->reset(session.account);
  }
  return *fSubjects;
}

// A project created by this put has no rights in the stored state, so its sender counts as a
// writer of it. Without this line the first tasks and options of a new project would be judged by
// rights that do not exist yet.
std::uint32_t ProjectWriteRules::projectRight(const WriteSession& session, Project* project) const {
  if (project && fNewProjects.count(project->getId())) return ProjectRights::oarWrite;
  return fRights.projectRight(*session.storage, project, session.account->getId());
}

// The order of the tests matters: an administrator passes even without a task, while for others a
// null task means no. Only the full write right on the task counts here; a weaker right is treated
// like none.
bool ProjectWriteRules::writesTask(const WriteSession& session, TaskTreeNode* task) {
  if (!session.account) return false;
  if (session.administrator) return true;
  if (!task) return false;
  if (Project* project = task->getProject(); project && fNewProjects.count(project->getId())) return true;
  return fRights.taskRight(*session.storage, task, session.account->getId()) == ProjectRights::oarWrite;
}

// Any entry will do, whatever right it gives: the question is only whether the account had one on
// the project. A null project answers no.
bool ProjectWriteRules::listedBefore(const WriteSession& session, Project* project, std::uint32_t accountId) const {
  return project && fRights.projectRight(*session.storage, project, accountId) != ProjectRights::oarNoEntry;
}

// Prefers what fSubjects holds about the to-do. Only when no subjects have been built does it
// follow the to-do's present list, which may give null.
TaskTreeNode* ProjectWriteRules::taskBefore(TodoElem* todo) {
  if (!todo) return nullptr;
  if (fSubjects) return fSubjects->of(todo).task;
  return todo->taskTodoList() ? todo->taskTodoList()->task() : nullptr;
}

// Notes nothing for an administrator or without an account. fSession then stays empty, which is
// how mayReplaceAll knows there is nothing to judge. It has to be called while the object still
// has its stored content and group.
void ProjectWriteRules::noteStored(const WriteSession& session, SyncObject* stored) {
  if (!session.account || session.administrator) return;
  if (!fSession) fSession = session;
  fRights.note(stored);
  // The chain removal that follows clears the stored group.
  fGroups.emplace(stored->getId(), stored->groupId());
  subjects(session).learn(stored);
  noteLinks(stored);
  fStored.push_back(stored);
}

// Runs over the stored objects once, taking either the change logs or everything else. A refusal
// already set by an earlier pass ends it at once, so objectId keeps naming the first refused
// object.
void ProjectWriteRules::judgeStoredPass(bool logPass, std::uint32_t& objectId, const char*& refused) {
  for (SyncObject* stored : fStored) {
    if (refused) return;
    if (isChangeLog(stored) != logPass) continue;
    refused = judge(*fSession, stored, subjects(*fSession).of(stored), false, Mode::stored);
    if (refused) objectId = stored->getId();
  }
}

// Needs all the stored objects noted first: each loop completes its step for all of them before
// the next begins. Subjects are fixed, then list holders are found, and only then is anything
// judged.
const char* ProjectWriteRules::mayReplaceAll(std::uint32_t& objectId) {
  if (!fSession) return nullptr;
  // Whose each one is, as stored: kept for the rest of the put.
  for (SyncObject* stored : fStored) subjects(*fSession).fix(stored);
  // The holders of the stored lists: the options and extras named, else
  // found through the accounts each list names.
  for (SyncObject* stored : fStored)
    if (dynamic_cast<ProjectOptions*>(stored) || dynamic_cast<TaskTreeNodeExtra*>(stored))
      if (const std::uint32_t list = fRights.listBefore(stored)) fListHolders.emplace(list, stored);
  // emplace leaves a holder found by the loop above in place, so options or extras that name a
  // list directly win over a holder worked out from the list's accounts.
  for (SyncObject* stored : fStored)
    if (auto* list = dynamic_cast<AccessRightList*>(stored))
      if (SyncObject* holder = storedListHolder(*fSession, list)) fListHolders.emplace(list->getId(), holder);
  const char* refused = nullptr;
  for (const bool logPass : {false, true}) judgeStoredPass(logPass, objectId, refused);
  return refused;
}

// Options of which no earlier image was noted count as changed, so a missing noteBefore leads to a
// refusal and not to a pass.
bool ProjectWriteRules::unchangedImage(SyncObject* object) const {
  auto before = fImages.find(object->getId());
  return before != fImages.end() && sameContent(before->second, travellingImage(object));
}

// Copies the old values by class, and has to run before the new image overwrites the object. Each
// branch returns once it has matched. Values and ids are copied, not pointers to the parts, as the
// object itself will hold the new state when mayFinish compares.
void ProjectWriteRules::noteBefore(OdbObject* stored) {
  // Only a judged put needs its links as stored (an administrator's is not).
  if (fSession && dynamic_cast<SyncObject*>(stored)) {
    // The first set of own links noted for an id is kept, while list links from repeated calls are
    // merged into one set.
    fOwnLinksBefore.emplace(stored->getId(), ownLinks(stored));
    if (hasRecordLists(stored->getClass()->name)) {
      const auto entries = listLinks(stored);
      fListLinksBefore[stored->getId()].insert(entries.begin(), entries.end());
    }
  }
  if (auto* options = dynamic_cast<ProjectOptions*>(stored)) {
    fImages.emplace(options->getId(), travellingImage(options));
    return;
  }
  if (auto* folder = dynamic_cast<SyncObjectFolder*>(stored)) {
    // The projects of all noted folders go into one set, so mayFinish can tell a project that
    // moved to another folder from one that left them all.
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
    return;
  }
  if (auto* kind = dynamic_cast<TimesheetValueDescr*>(stored)) {
    fKinds[kind->getId()] = kindAsItIs(kind);
    return;
  }
  if (auto* notes = dynamic_cast<AccountNotifications*>(stored)) {
    auto& entries = fNotesBefore[notes->getId()];
    for (std::uint32_t i = 0; i < notes->size(); ++i) entries.insert(storedIdOf(notes->at(i)));
    return;
  }
  if (auto* list = dynamic_cast<TaskTodoList*>(stored)) {
    TodoListBefore& before = fTodoLists[list->getId()];
    for (std::uint32_t i = 0; i < list->size(); ++i) before.entries.push_back(storedIdOf(list->at(i)));
    before.totals = {list->plannedEffort().getDuration().toMilliseconds(),
                     list->actualEffort().getDuration().toMilliseconds(),
                     list->etcEffort().getDuration().toMilliseconds()};
    before.edc = list->edc().toMilliseconds();
    before.templates = storedIdOf(list->templateAssignments());
    return;
  }
  if (auto* sheet = dynamic_cast<TaskTimesheet*>(stored)) {
    fTimesheets[sheet->getId()] = sheetAsItIs(sheet);
    return;
  }
  if (auto* blob = dynamic_cast<Vexil::Sync::SyncBlob*>(stored)) {
    noteBookingRecords(blob);
    return;
  }
  if (auto* list = dynamic_cast<AccountTodoList*>(stored)) {
    AccountListBefore& before = fAccountLists[list->getId()];
    // The list holds its closed to-dos first. With a count of 5 and a closedCount of 2, positions
    // 0 and 1 go to closed, and 2, 3 and 4 to active.
    for (std::uint32_t i = 0; i < list->count(); ++i)
      (i < list->closedCount() ? before.closed : before.active).insert(storedIdOf(list->at(i)));
    before.blob = storedIdOf(list->timesheetBlob());
    return;
  }
  auto* todo = dynamic_cast<TodoElem*>(stored);
  if (!todo) return;
  TodoBefore& before = fTodos[todo->getId()];
  before.planned = todo->plannedEffort();
  before.toDate = todo->getToDateEffort();
  before.estimated = todo->getEstimatedEffort();
  before.pendingDays = pendingAsRead(todo);
}

// Has to be called for each received object before mayFinish, which judges only the ids listed
// here. A new project also enters fNewProjects, and from then on projectRight and writesTask give
// the sender the write right on it.
void ProjectWriteRules::noteReceived(SyncObject* received, bool isNew) {
  fReceived[received->getId()] = isNew;
  if (isNew) fRights.noteNew(received->getId());
  if (isNew && dynamic_cast<Project*>(received)) fNewProjects.insert(received->getId());
}

// Expects the received images to be in the storage already, since it looks each id up there. The
// checks run from project removal through class rules, booking records and links to the change
// logs. The first refusal ends the run and sets objectId to the object it names.
const char* ProjectWriteRules::mayFinish(const WriteSession& session, std::uint32_t& objectId) {
  if (!session.account || session.administrator) return nullptr;
  // A project that leaves its folder without entering another is removed:
  // the Remove Project command is an administrator's.
  if (!fFiledBefore.empty()) {
    // Say folder A held 7 and 9, and folder B held 4. If 9 moves to B and both folders are
    // received, filedAfter is {4, 7, 9} and nothing is missing. If 9 is merely dropped from A, it
    // is {4, 7}, and the put is refused with objectId 9.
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
  std::vector<std::pair<SyncObject*, bool>> received;
  received.reserve(fReceived.size());
  for (auto [id, isNew] : fReceived)
    if (auto* object = dynamic_cast<SyncObject*>(session.storage->findObject(id))) received.emplace_back(object, isNew);
  // Records new in the put are held by what names them.
  const std::function<bool(std::uint32_t)> isNew = [this](std::uint32_t id) { return isNewId(id); };
  // Completes before the first judgement, because a new record may be named by an object that
  // stands later in the list. Judged in the same loop, it could seem to belong to nothing.
  for (auto [object, fresh] : received) {
    holders.learnNew(object, isNew);
    noteNewListHolder(object);
  }
  addUpChanges(session);
  // Each by its class's rule, as stored; then the links the images change;
  // change-log entries last: a refused change is named by what it changes,
  // not by the log entry that records it.
  const auto byRule = [&](bool logPass) -> const char* {
    for (auto [object, fresh] : received) {
      if (isChangeLog(object) != logPass) continue;
      // The first project found among the changes is kept for log entries that cannot be traced to
      // one themselves. This works only because the pass over the other objects runs before the
      // log pass.
      if (!logPass && !fPutProject) fPutProject = holders.of(object).project;
      WriteSubject subject = holders.of(object);
      // A new object that nothing names is looked up once more through its group, so that it can
      // still be tied to a holder before its rule is applied.
      if (!subject.found() && fresh) subject = holders.ofGroup(object->groupId());
      if (const char* refused = judge(session, object, subject, fresh, Mode::received)) {
        objectId = object->getId();
        return refused;
      }
    }
    return nullptr;
  };
  if (const char* refused = byRule(false)) return refused;
  if (const char* refused = judgeBookingRecords(session, objectId)) return refused;
  for (auto [object, fresh] : received) {
    const char* refused = judgeLinks(session, object, fresh);
    if (!refused) refused = judgeLinkFields(object, fresh);
    if (!refused)
      if (auto* task = dynamic_cast<TaskTreeNode*>(object)) refused = judgeTree(session, task, fresh);
    if (refused) {
      objectId = object->getId();
      return refused;
    }
  }
  return byRule(true);
}

// Judges one object before it is changed, when no new image exists yet. With again false it starts
// from empty notes; with again true it adds to those gathered by earlier calls, so several objects
// can be locked as one set.
const char* ProjectWriteRules::mayChangeStored(const WriteSession& session, SyncObject* stored, bool again) {
  if (!session.account) return "no account";
  if (session.administrator) return nullptr;
  if (!again) beginPut();
  noteStored(session, stored);
  const WriteSubject s = subjects(session).fix(stored);
  return judge(session, stored, s, false, Mode::lock);
}

// A null holder is answered with yes, as is one created in this put. A caller that needs a real
// list has to test for that itself. Holders other than project options and task extras are
// refused.
bool ProjectWriteRules::mayEditListOf(const WriteSession& session, SyncObject* holder) {
  if (!session.account) return false;
  if (session.administrator || !holder || fRights.isNew(holder->getId())) return true;
  if (auto* options = dynamic_cast<ProjectOptions*>(holder)) {
    // A task's managers get 3 on the project from a task writer too.
    auto* project = dynamic_cast<Project*>(taskOfHolderBefore(options));
    // A right on only some of the tasks is enough here, unlike in judge's project cases, where
    // only the full write right passes.
    const std::uint32_t right = projectRight(session, project);
    return right == ProjectRights::oarWrite || right == ProjectRights::oarSomeTasks;
  }
  if (dynamic_cast<TaskTreeNodeExtra*>(holder))
    return writesTask(session, dynamic_cast<TaskTreeNode*>(taskOfHolderBefore(holder)));
  return false;
}

bool ProjectWriteRules::hasOwnTodos(const Account* account) {
  const AccountTodoList* todos = account ? account->todoList() : nullptr;
  return todos && todos->count() > 0;
}

// A loose test that does not look at the object at all, used where mode is lock and the new image
// is not known. It only keeps out accounts with no explicit right, no create-projects setting and
// no to-dos; the image is judged more closely once received.
bool ProjectWriteRules::takesPart(const Account* account) {
  return account && (account->explicitRightsCount() > 0 || account->canCreateProjects() || hasOwnTodos(account));
}

// The mode tells how much is known. With lock there is only the stored object and an intention,
// with stored the object is about to be replaced, and with received the new image is in. Cases
// that depend on the new image let the stored mode pass and decide in received. A class without a
// rule is refused in each mode.
const char* ProjectWriteRules::judge(const WriteSession& session, SyncObject* object, const WriteSubject& s,
                                     bool isNew, Mode mode) {
  const ClassRule* rule = classRule(className(object));
  if (!rule) return refusal(object, "no write rule for this class");
  Account* account = session.account;
  const bool finalSay = mode != Mode::stored;  // no later look at the image
  const auto writesProject = [&](Project* project) {
    return project && projectRight(session, project) == ProjectRights::oarWrite;
  };
  // Administrators are let through by the callers in this code before they get here, so a need for
  // an administrator can end in a plain refusal.
  switch (rule->need) {
    case WriteNeed::administrator:
      // A member's booking marks the value kind it books used. Its lock
      // goes by her to-dos alone: a copy marked by another's booking since
      // is then answered changed, and her booking runs again from a
      // refresh, without marking it.
      if (dynamic_cast<TimesheetValueDescr*>(object) && !isNew) {
        if (mode == Mode::stored) return nullptr;  // judged once its image is in
        if (mode == Mode::received ? isOwnBookingKindMark(object) : hasOwnTodos(account)) return nullptr;
      }
      return refusal(object, needName(rule->need));
    case WriteNeed::manageProjects:
      return accountMay(session, RightsRead::Field::managesProjects) ? nullptr : refusal(object, needName(rule->need));
    case WriteNeed::projectOrAdministrator:
    case WriteNeed::projectOrManager: {
      // Once a project is known, its write right alone decides, and the manage-projects setting
      // cannot make up for a missing one. The setting counts only for a record without a project,
      // and only under projectOrManager.
      if (s.project) return writesProject(s.project) ? nullptr : refusal(object, needName(rule->need));
      if (rule->need == WriteNeed::projectOrManager && accountMay(session, RightsRead::Field::managesProjects))
        return nullptr;
      return refusal(object, needName(rule->need));
    }
    case WriteNeed::projectFiling:
      if (mode == Mode::received) return judgeFolder(session, object);
      if (mode == Mode::lock && !takesPart(account)) return refusal(object, "project filing: no write right on a project");
      return nullptr;
    case WriteNeed::projectWrite: {
      // A new project has no stored right to ask about, so the account's create-projects setting
      // takes its place.
      if (auto* project = dynamic_cast<Project*>(object); project && isNew)
        return accountMay(session, RightsRead::Field::createsProjects) ? nullptr
                                                                     : "new project: the account may not create projects";
      // In the stored mode an untraceable project is no refusal yet, because the received pass
      // looks again with more known about the holders.
      if (!s.project) return finalSay ? refusal(object, "its project is not found") : nullptr;
      if (!writesProject(s.project)) {
        // A task's manager changes the project's entries of 3 in its list
        // through the options, which come back as they were.
        if (dynamic_cast<ProjectOptions*>(object) &&
            projectRight(session, s.project) == ProjectRights::oarSomeTasks &&
            (mode != Mode::received || unchangedImage(object)))
          return nullptr;
        return refusal(object, "project write: no write right on the project");
      }
      // Project options need the manage-projects setting as well.
      if (dynamic_cast<ProjectOptions*>(object) && !accountMay(session, RightsRead::Field::managesProjects) &&
          !fNewProjects.count(s.project->getId()))
        return "project options: only a manager of the project";
      return nullptr;
    }
    case WriteNeed::projectMember: {
      // A log entry of a change the put makes: the project of that change.
      Project* project = s.project ? s.project : mode == Mode::received ? fPutProject : nullptr;
      if (!project) return finalSay ? refusal(object, "its project is not found") : nullptr;
      const std::uint32_t right = projectRight(session, project);
      if (right == ProjectRights::oarWrite || right == ProjectRights::oarSomeTasks) return nullptr;
      // The log is locked after what a change locks first in the project:
      // the put then names the change it refuses, not its log entry.
      if (mode == Mode::lock && session.lockedGroups)
        for (std::uint32_t group : *session.lockedGroups)
          if (subjects(session).projectOfGroup(group) == project) return nullptr;
      return refusal(object, needName(rule->need));
    }
    case WriteNeed::taskWrite: {
      // A template's tasks and records: the templates' rule.
      if (!s.project && s.task && subjects(session).isTemplate(s.task))
        return accountMay(session, RightsRead::Field::managesProjects) ? nullptr
                                                                   : refusal(object, "templates: only a project manager");
      if (!s.task) {
        // A record tied to a project but to no task needs the write right on the project as a
        // whole.
        if (s.project) return writesProject(s.project) ? nullptr : refusal(object, "no write right on the project");
        return finalSay ? refusal(object, "its task is not found") : nullptr;
      }
      return judgeTaskRecord(session, object, s.task, isNew, mode);
    }
    case WriteNeed::todo:
      return judgeTodo(session, object, s, isNew, mode);
    case WriteNeed::accessList: {
      if (mode == Mode::received) return judgeList(session, object, isNew);
      if (mode == Mode::stored) return nullptr;
      auto* list = dynamic_cast<AccessRightList*>(object);
      // The test of list at the end is needed: an object that is no list gives a null holder,
      // which mayEditListOf would answer with yes.
      return mayEditListOf(session, list ? storedListHolder(session, list) : nullptr) && list
                 ? nullptr
                 : refusal(object, "no write right on the list's holder");
    }
    case WriteNeed::account:
      // Judged by OtherAccountChanges once the put is in.
      if (mode == Mode::lock && object != static_cast<SyncObject*>(account) && !takesPart(account))
        return refusal(object, "no write right on another account's record");
      return nullptr;
    case WriteNeed::accountRecord:
      return judgeAccountRecord(session, object, s, isNew, mode);
    case WriteNeed::syncGroup:
      // A group's objects decide whether it may be locked, not the group.
      return mode == Mode::lock ? refusal(object, "no write right on a group's record") : nullptr;
  }
  return nullptr;
}

// Task writers may change any of a task's records. For others there are two exceptions, both only
// for records that already exist: the task's extra and its to-do list, which change as a side
// effect of a member's own booking.
const char* ProjectWriteRules::judgeTaskRecord(const WriteSession& session, SyncObject* object, TaskTreeNode* task,
                                               bool isNew, Mode mode) {
  // A new task is placed under a task the account writes.
  if (isNew && task == object && task->parent()) task = task->parent();
  if (writesTask(session, task)) return nullptr;
  if (!isNew && dynamic_cast<TaskTreeNodeExtra*>(object)) {
    // A member's booking may move the start: judged once its image is in.
    if (mode == Mode::stored) return nullptr;
    if (mode == Mode::received ? isOwnBookingStart(object) : ownsTodoAtOrBelow(session, task, false))
      return nullptr;
  }
  if (!isNew && dynamic_cast<TaskTodoList*>(object)) {
    // Totals follow what changes below the task.
    if (mode == Mode::stored) return nullptr;
    if (mode == Mode::received && totalsAddUp(object)) return nullptr;
    if (mode == Mode::lock && (ownsTodoAtOrBelow(session, task, true) ||
                               projectRight(session, task->getProject()) == ProjectRights::oarSomeTasks))
      return nullptr;
  }
  return refusal(object, "task write: no write right on the task");
}

// Handles the to-do first, then its booking records. A writer of the task passes without a look at
// the content, while the to-do's own account is held to the changes that ownTodoChange and
// ownTimesheetChange accept.
const char* ProjectWriteRules::judgeTodo(const WriteSession& session, SyncObject* object, const WriteSubject& s,
                                         bool isNew, Mode mode) {
  Account* account = session.account;
  const bool finalSay = mode != Mode::stored;
  if (auto* todo = dynamic_cast<TodoElem*>(object)) {
    if (s.task && writesTask(session, s.task)) return nullptr;
    if (!isNew && storedIdOf(s.account) == account->getId()) {
      if (mode != Mode::received) return nullptr;  // judged once its new image is in
      if (const char* why = ownTodoChange(todo)) return refusal(object, why);
      return nullptr;
    }
    // With a known task the missing right is certain, so the refusal comes even in the stored
    // mode. Without one, that mode leaves the answer to the received pass.
    return finalSay || s.task ? refusal(object, "to-do: no write right on its task") : nullptr;
  }
  // A to-do's booking records: its own account's, or its task writer's,
  // who approves its days.
  auto* sheet = dynamic_cast<TaskTimesheet*>(object);
  // Stands before the owner's branch on purpose: an account that both owns the to-do and writes
  // its task would otherwise be held to the owner's narrower limits on timesheets.
  if (sheet && s.task && writesTask(session, s.task)) return nullptr;
  if (s.todo && storedIdOf(s.account) == account->getId()) {
    if (!sheet || mode != Mode::received) return nullptr;
    const char* why = ownTimesheetChange(sheet, s.todo);
    return why ? refusal(object, why) : nullptr;
  }
  // A new blob that nothing names cannot be traced to a holder, so it passes only when the put
  // carries a to-do of the sender's own.
  if (!s.found() && isNew && fCarriesOwnTodo && std::strcmp(className(object), "SyncBlob") == 0) return nullptr;
  if (!s.found() && isNew && fCarriesOwnTodo && sheet) {
    // A timesheet new with her to-do; one nothing names goes with the
    // collection.
    TodoElem* todo = ownTodoNaming(session, sheet);
    const char* why = todo ? ownTimesheetChange(sheet, todo) : nullptr;
    return why ? refusal(object, why) : nullptr;
  }
  if (!s.todo && s.account == account) return nullptr;
  if (s.task && writesTask(session, s.task)) return nullptr;
  return finalSay ? refusal(object, needName(WriteNeed::todo)) : nullptr;
}

// Takes notifications first, then an account's notification list, then the remaining records by
// whose they are. Own records mostly pass; another account's can change only in the ways spelled
// out here.
const char* ProjectWriteRules::judgeAccountRecord(const WriteSession& session, SyncObject* object,
                                                  const WriteSubject& s, bool isNew, Mode mode) {
  Account* account = session.account;
  if (auto* note = dynamic_cast<TodoNotification*>(object)) {
    // A to-do's change tells the accounts registered for it.
    auto* todo = dynamic_cast<TodoElem*>(static_cast<OdbObject*>(note->todo()));
    // The right is asked of the task that held the to-do before the put, so moving the to-do to a
    // task the sender writes does not by itself allow the notification.
    if (isNew && todo && (storedIdOf(todo->account()) == account->getId() || writesTask(session, taskBefore(todo))))
      return nullptr;
    if (mode == Mode::lock && takesPart(account)) return nullptr;
    return mode != Mode::stored ? refusal(object, "a notification about a to-do the account may not change") : nullptr;
  }
  if (auto* notes = dynamic_cast<AccountNotifications*>(object)) {
    // Made with its account, by an administrator.
    if (isNew) return refusal(object, "only an administrator creates an account's notifications");
    if (storedIdOf(notes->account()) == account->getId()) return nullptr;
    if (mode == Mode::lock) return takesPart(account) ? nullptr : refusal(object, needName(WriteNeed::accountRecord));
    if (mode == Mode::stored) return nullptr;
    // Another account's: notifications added, none taken away.
    auto before = fNotesBefore.find(notes->getId());
    // With {3, 5} before, {3, 5, 8} passes if 8 is a to-do notification, while {3, 8} is refused
    // because 5 is gone. If no earlier entries were noted, nothing can be missing and each present
    // entry is checked as an added one.
    std::set<std::uint32_t> now;
    for (std::uint32_t i = 0; i < notes->size(); ++i) now.insert(storedIdOf(notes->at(i)));
    if (before != fNotesBefore.end())
      for (std::uint32_t id : before->second)
        if (!now.count(id)) return refusal(object, "another account's notifications: only added");
    for (std::uint32_t id : now)
      if ((before == fNotesBefore.end() || !before->second.count(id)) &&
          !dynamic_cast<TodoNotification*>(session.storage->findObject(id)))
        return refusal(object, "another account's notifications: only a to-do's");
    return nullptr;
  }
  if (s.account == account) {
    // One's own to-do list lists one's own to-dos: another's is not taken in.
    auto* list = dynamic_cast<AccountTodoList*>(object);
    if (mode != Mode::received || !list) return nullptr;
    auto before = fAccountLists.find(list->getId());
    for (std::uint32_t i = 0; i < list->count(); ++i) {
      const std::uint32_t id = storedIdOf(list->at(i));
      // Entries listed before are skipped whether they were active or closed, so closing a to-do
      // or keeping an old entry raises no question. Only ids new to the list have their account
      // compared.
      if (before != fAccountLists.end() && (before->second.active.count(id) || before->second.closed.count(id))) continue;
      auto* todo = liveObject<TodoElem>(*session.storage, id);
      if (todo && storedIdOf(todo->account()) != account->getId())
        return refusal(object, "a to-do of another account in one's own list");
    }
    return nullptr;
  }
  if (mode == Mode::lock) return takesPart(account) ? nullptr : refusal(object, needName(WriteNeed::accountRecord));
  if (mode == Mode::stored) return nullptr;
  // Adding or removing a to-do of a task the sender writes changes its
  // account's to-do list.
  if (dynamic_cast<AccountTodoList*>(object)) return judgeOtherTodoList(session, object, s.account);
  return refusal(object, needName(WriteNeed::accountRecord));
}

// Sub-folders are the administrator's; a project enters a folder when its
// creator files it or a writer moves it.
const char* ProjectWriteRules::judgeFolder(const WriteSession& session, SyncObject* object) {
  auto* folder = dynamic_cast<SyncObjectFolder*>(object);
  if (!folder) return refusal(object, "only an administrator");
  // Refuses a new folder, and also one whose earlier sub-folders were not noted, since there is
  // nothing to show that they stayed the same.
  auto before = fSubFolders.find(folder->getId());
  const bool isNew = fRights.isNew(folder->getId());
  if (isNew || before == fSubFolders.end() || before->second != subFoldersOf(folder))
    return refusal(object, "sub-folders: only an administrator");
  auto* projects = dynamic_cast<ProjectFolder*>(folder);
  if (!projects) return refusal(object, "only an administrator");
  for (std::uint32_t id : projectsIn(projects)) {
    // Only ids in neither set need a right of their own. With 4 and 7 filed before and the folder
    // now holding 4, 7 and 9, the write right is asked for 9 alone, and not even for 9 if this put
    // created it.
    if (fFiledBefore.count(id) || fNewProjects.count(id)) continue;
    auto* project = dynamic_cast<Project*>(session.storage->findObject(id));
    if (!project || projectRight(session, project) != ProjectRights::oarWrite)
      return refusal(object, "a project filed without a write right on it");
  }
  return nullptr;
}

}  // namespace TolmServer
