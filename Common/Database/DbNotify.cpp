#include "DbNotify.h"

#include "DbAccounts.h"
#include "ModelHost.h"
#include "TaskModelSeam.h"
#include "_assert.h"

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncObject;

ODB_REGISTER_CLASS(Notification, SyncObject, 0)
ODB_REGISTER_CLASS(TodoNotification, Notification, 0)
ODB_REGISTER_CLASS(AccountNotifications, SyncObjPtrVectorBase, 0)
ODB_REGISTER_CLASS(TodoNotifyRegisterList, SyncObject, 0)

void Notification::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  fReserved = static_cast<Notification*>(source)->fReserved;
}

void Notification::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  static_cast<Notification*>(destination)->fReserved = fReserved;
}

TodoNotification::TodoNotification(std::uint32_t g, SyncObject* todo, std::uint32_t kind) : Notification(g) {
  fTodo = todo;
  fKind = kind;
}

void TodoNotification::copyFrom(OdbObject* source) {
  Notification::copyFrom(source);
  auto* s = static_cast<TodoNotification*>(source);
  fTodo = s->fTodo;
  fKind = s->fKind;
}

void TodoNotification::copyTo(OdbObject* destination) {
  Notification::copyTo(destination);
  auto* d = static_cast<TodoNotification*>(destination);
  d->fTodo = fTodo;
  d->fKind = fKind;
}

std::string TodoNotification::getText() const {
  if (fKind != nkZeroEtc) ::Vexil::Debug::failAssertion(__FILE__, __LINE__, "0", "");
  SyncObject* todo = fTodo.get();
  // A notification whose to-do reference is null has an empty text; the model is not asked.
  if (!todo) return {};
  TaskModel& model = TaskModel::current();
  // The cast gives null when there is no account or the object is of another class; the user id in
  // the message is then empty. A missing project likewise leaves its name empty.
  auto* account = dynamic_cast<Account*>(model.todoAccount(todo));
  SyncObject* project = model.todoProject(todo);
  return formatModelMessage(
      146, "%s completed (entered zero ETC) against assignment to task %s (project %s, PBS/WBS %s).",
      {account ? std::string(account->userId().c_str()) : std::string(), model.todoTaskName(todo),
       project ? model.projectName(project) : std::string(), model.todoTaskPbs(todo)});
}

// The account must not be null, as its group is read at once.
AccountNotifications::AccountNotifications(SyncObject* account) {
  setGroupId(account->groupId());
  fAccount = account;
}

void AccountNotifications::copyFrom(OdbObject* source) {
  SyncObjPtrVector::copyFrom(source);
  fAccount = static_cast<AccountNotifications*>(source)->fAccount;
}

void AccountNotifications::copyTo(OdbObject* destination) {
  SyncObjPtrVector::copyTo(destination);
  static_cast<AccountNotifications*>(destination)->fAccount = fAccount;
}

void TodoNotifyRegisterList::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  fRegistrations = static_cast<TodoNotifyRegisterList*>(source)->fRegistrations;
}

void TodoNotifyRegisterList::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  static_cast<TodoNotifyRegisterList*>(destination)->fRegistrations = fRegistrations;
}

// Appends without looking for an equal pair, so registering the same account and kind twice gives
// two entries.
void TodoNotifyRegisterList::add(std::uint32_t accountId, std::uint32_t kind) {
  beginModify();
  fRegistrations.pushBack(TodoNotifyRegister{accountId, kind});
  markModified();
}

void registerTodoNotify(SyncObject* todo, Vexil::Odb::OdbObjPtr<TodoNotifyRegisterList, 1>& listField,
                        std::uint32_t accountId, std::uint32_t kind) {
  // The to-do itself is modified only when its list field is filled for the first time. Later
  // registrations change just the list object, which add marks on its own.
  if (!listField.get()) {
    todo->beginModify();
    listField = new (todo->storage()) TodoNotifyRegisterList(todo->groupId());
    todo->markModified();
  }
  listField->add(accountId, kind);
}
