/*
 * Keeps access rights in two places that must agree: the (account, right) entries a holder owns,
 * and in each named account an index of the holders naming it. setRight and removeAll change
 * entries and call the account, which records or drops the holder, adjusts its to-dos to approve
 * when the holder is a project's options, and throws away its cached project set.
 * projectsWithRights builds that set again on demand. updateApprovals brings the accounts'
 * approval lists in line when one to-do changes. Tasks and projects are reached through TaskModel.
 */
#include "DbAccessRight.h"

#include <cstddef>

#include "DbAccounts.h"
#include "DbTodoList.h"
#include "TaskModelSeam.h"
#include "_OdbStorage.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncObject;

ODB_REGISTER_CLASS(AccessRightList, SyncObject, 0)

namespace {

// Used where the account must be here because its index has to gain an entry. Id 0 is not looked
// up and fails the assertion like an unknown id.
Account* requireAccount(const SyncObject* list, std::uint32_t accountId) {
  Account* account = accountId ? dynamic_cast<Account*>(list->storage()->findObject(accountId)) : nullptr;
  VEXIL_ASSERT(account!=0, "account!=0");
  return account;
}

// An entry going away: a client may not hold every account a list names
// (the server may have deleted one since). Its reverse index is then not
// here to update, which must not stop the removal.
Account* heldAccount(const SyncObject* list, std::uint32_t accountId) {
  Account* account = accountId ? dynamic_cast<Account*>(list->storage()->findObject(accountId)) : nullptr;
  if (!account) VTRACE(1, "AccessRightList: account %X not held, its index is left alone", unsigned(accountId));
  return account;
}

}  // namespace

// ---- the list ----

void AccessRightList::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  fEntries = static_cast<AccessRightList*>(source)->fEntries;
}

void AccessRightList::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  static_cast<AccessRightList*>(destination)->fEntries = fEntries;
}

void AccessRightList::getAt(std::uint32_t index, std::uint32_t& accountId, std::uint32_t& right) const {
  if (index >= fEntries.size()) {
    accountId = 0;
    right = kNoEntry;
    return;
  }
  accountId = fEntries.at(index).account;
  // Only bits 0-1 are the right; setRight keeps the higher bits of the word, so they are masked
  // off here.
  right = fEntries.at(index).right & 3u;
}

// A linear search. setRight asks it before adding, which keeps an account to one entry.
std::int32_t AccessRightList::findAccount(std::uint32_t accountId) const {
  for (std::uint32_t i = 0; i < fEntries.size(); ++i)
    if (fEntries.at(i).account == accountId) return static_cast<std::int32_t>(i);
  return -1;
}

// A listed account is removed by 4 and rewritten by another value; an unlisted one is added by
// another value and left out by 4. The account's index is touched only on adding and removing,
// since a changed right leaves the holder the same.
void AccessRightList::setRight(std::uint32_t accountId, std::uint32_t right, SyncObject* holder) {
  beginModify();
  const std::int32_t index = findAccount(accountId);
  // Tested before the masking below: 4 & 3 is 0, so a removal let through would be stored as right
  // 0.
  if (index >= 0 && right == kNoEntry) {
    fEntries.removeAt(static_cast<std::uint32_t>(index));
    if (Account* account = heldAccount(this, accountId)) account->removeObjectAccessRight(holder);
  } else if (index >= 0) {
    std::uint32_t& word = fEntries.at(static_cast<std::uint32_t>(index)).right;
    // With word 1 and right 2 this gives (1 & ~3) | 2 = 2; the bits above stay.
    word = (word & ~3u) | (right & 3u);
  } else if (right != kNoEntry) {
    fEntries.pushBack(TaskAccessItem{accountId, right & 3u});
    requireAccount(this, accountId)->addObjectAccessRight(holder);
  }
  markModified();
}

void AccessRightList::removeAll(SyncObject* holder) {
  beginModify();
  for (std::uint32_t i = 0; i < fEntries.size(); ++i)
    if (Account* account = heldAccount(this, fEntries.at(i).account)) account->removeObjectAccessRight(holder);
  // Cleared after the loop, which needs the entries to find the accounts.
  fEntries.clear();
  markModified();
}

void AccessRightList::setRightIn(Vexil::Odb::OdbObjPtr<AccessRightList, 1>& listRef, SyncObject* holder,
                                 std::uint32_t accountId, std::uint32_t right) {
  AccessRightList* list = listRef.get();
  if (!list) {
    if (right == kNoEntry) return;
    list = new (holder->storage()) AccessRightList(holder->groupId());
    listRef = list;
  }
  list->setRight(accountId, right, holder);
  if (list->getCount() == 0) {
    // The reference is cleared first, so that it never names a deleted list.
    listRef.setId(0);
    delete list;
  }
}

void AccessRightList::updateApprovals(const AccessRightList* projectList, SyncObject* todo, bool needsApproval) {
  if (!projectList) return;
  for (std::uint32_t i = projectList->getCount(); i-- > 0;) {
    const std::uint32_t id = projectList->fEntries.at(i).account;
    // Listed once: a change run again after another member's may ask twice.
    if (needsApproval)
      requireAccount(projectList, id)->relistTodoToApprove(todo);
    else if (Account* account = heldAccount(projectList, id))
      account->removeTodoToApprove(todo);
  }
}

// ---- the account side ----

void Account::addObjectAccessRight(SyncObject* holder) {
  DTRACE_SCOPE();
  DTRACE("Account::addObjectAccessRight(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  beginModify();
  fExplicitRights.append(holder);
  TaskModel& model = TaskModel::current();
  // A right on a task's extra data needs no more than the index entry. A project's options cover
  // the whole project, so its task tree is searched for to-dos waiting for approval.
  if (model.holderKind(holder) == TaskModel::hkProjectOptions)
    if (SyncObject* project = model.holderProject(holder))
      if (SyncObject* root = model.projectTaskRoot(project)) recurseAppendTodosToApprove(root);
  // The set cached by projectsWithRights no longer matches the index, so it is dropped and built
  // again when next asked for.
  removeTransientFields();
  markModified();
}

// Listing also moves the to-do into this account's sync group; when several accounts list it, the
// last one decides the group. Duplicates are not checked here, so the caller asks holds first.
void Account::appendTodoToApprove(SyncObject* todo) {
  beginModify();
  fTodosToApprove.append(todo);
  markModified();
  todo->beginModify();
  todo->setGroupId(groupId());
  todo->markModified();
}

void Account::removeTodoToApprove(SyncObject* todo) {
  beginModify();
  fTodosToApprove.remove(todo, false);
  markModified();
}

namespace {
// By id: the list's other to-dos are not loaded for it.
bool holds(const Vexil::Odb::OdbPtrVector<SyncObject, 0>& list, const SyncObject* todo) {
  for (std::uint32_t i = 0; i < list.size(); ++i)
    if (list.idAt(i) == todo->getId()) return true;
  return false;
}
}  // namespace

// True only when this call added the to-do; a repeated call finds it and returns false.
bool Account::relistTodoToApprove(SyncObject* todo) {
  // The copy at hand answers first, so a sound list is not locked; the
  // server's copy decides, as another client may have listed it meanwhile.
  if (holds(fTodosToApprove, todo)) return false;
  beginModify();
  const bool missing = !holds(fTodosToApprove, todo);
  if (missing) fTodosToApprove.append(todo);
  markModified();
  if (missing) {
    todo->beginModify();
    todo->setGroupId(groupId());
    todo->markModified();
  }
  return missing;
}

// Takes the task's own to-dos, then its subtasks depth first. The holds check keeps out a to-do
// already listed through an earlier right.
void Account::recurseAppendTodosToApprove(SyncObject* task) {
  DTRACE_SCOPE();
  DTRACE("Account::recurseAppendTodosToApprove(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  TaskModel& model = TaskModel::current();
  for (std::uint32_t i = model.taskTodoCount(task); i-- > 0;) {
    SyncObject* todo = model.taskTodoAt(task, i);
    if (todo && model.todoNeedsApproval(todo) && !holds(fTodosToApprove, todo)) appendTodoToApprove(todo);
  }
  for (std::uint32_t i = 0; i < model.taskChildCount(task); ++i)
    if (SyncObject* child = model.taskChildAt(task, i)) recurseAppendTodosToApprove(child);
}

void Account::dropTodosOfProject(std::uint32_t projectId) {
  TaskModel& model = TaskModel::current();
  // Backwards, because removing entry i shifts only those after it, which have been seen.
  for (std::uint32_t i = fTodosToApprove.size(); i-- > 0;) {
    SyncObject* todo = fTodosToApprove.at(i);
    SyncObject* project = todo ? model.todoProject(todo) : nullptr;
    if (project && project->getId() == projectId) fTodosToApprove.remove(i, false);
  }
}

void Account::removeObjectAccessRight(SyncObject* holder) {
  DTRACE_SCOPE();
  DTRACE("Account::removeObjectAccessRight(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  beginModify();
  const std::uint32_t index = fExplicitRights.indexOf(holder);
  // 0xFFFFFFFF means the holder is not in the index; the approval list and the cached set are
  // brought up to date all the same.
  if (index != 0xFFFFFFFFu) fExplicitRights.remove(index, false);
  TaskModel& model = TaskModel::current();
  if (model.holderKind(holder) == TaskModel::hkProjectOptions)
    if (SyncObject* project = model.holderProject(holder)) dropTodosOfProject(project->getId());
  removeTransientFields();
  markModified();
}

// Built once and kept in the storage's transient fields under this account's id until a right is
// added or removed. Several holders in one project give a single id.
const std::set<std::uint32_t>& Account::projectsWithRights() {
  Vexil::Odb::OdbStorage* store = storage();
  if (auto* fields = dynamic_cast<TRANSIENT_FIELDS*>(store->getTransientFields(getId()))) return fields->projects;
  auto* fields = new TRANSIENT_FIELDS;
  TaskModel& model = TaskModel::current();
  for (std::uint32_t i = fExplicitRights.size(); i-- > 0;) {
    SyncObject* holder = fExplicitRights.at(i);
    const TaskModel::HolderKind kind = holder ? model.holderKind(holder) : TaskModel::hkOther;
    if (kind == TaskModel::hkOther) {
      // The storage has not taken the new set yet, so it is freed here before the assertion fails.
      delete fields;
      ::Vexil::Debug::failAssertion(__FILE__, __LINE__, "dynamic_cast<TaskTreeNodeExtra*>(obj)", "");
    }
    if (SyncObject* project = model.holderProject(holder)) fields->projects.insert(project->getId());
  }
  store->setTransientFields(getId(), fields);
  return fields->projects;
}

bool Account::hasRightsInProjectsOf(Account* other) {
  AccountTodoList* list = other ? other->todoList() : nullptr;
  if (!list) return false;
  const std::set<std::uint32_t> mine = projectsWithRights();
  for (std::uint32_t project : list->transientFields().projects)
    if (mine.count(project)) return true;
  return false;
}
