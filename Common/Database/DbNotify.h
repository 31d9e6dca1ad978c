// Notifications: short messages for one account about something that
// happened to a to-do, the pending list of each account, and each to-do's
// list of accounts that want to hear about it.
#pragma once

#include <cstdint>
#include <string>

#include "_OdbObjPtr.h"
#include "_OdbVector.h"
#include "_SyncMembers.h"
#include "_SyncObject.h"

#pragma pack(push, 1)

class Notification : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(Notification)

public:
  explicit Notification(std::uint32_t g) : SyncObject(g) { fReserved = 0; }
  explicit Notification(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag) {}
  ~Notification() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  // The text the notification window shows; "" here.
  virtual std::string getText() const { return {}; }

private:
  std::uint8_t fReserved;
};

class TodoNotification : public Notification {
  ODB_DECLARE_CLASS(TodoNotification)

public:
  enum Kind : std::uint32_t { nkZeroEtc = 0 };

  TodoNotification(std::uint32_t g, Vexil::Sync::SyncObject* todo, std::uint32_t kind);
  explicit TodoNotification(Vexil::Odb::OdbVtblTag tag) : Notification(tag), fTodo(tag) {}
  ~TodoNotification() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  // Kind 0: message 146 with the user id, task, project and PBS/WBS
  // number; any other kind fails an assertion.
  std::string getText() const override;

  Vexil::Sync::SyncObject* todo() const { return fTodo.get(); }
  std::uint32_t kind() const { return fKind; }

private:
  Vexil::Odb::OdbObjPtr<Vexil::Sync::SyncObject, 0> fTodo;
  std::uint32_t fKind;
};

// The pending notifications of one account, in arrival order.
class AccountNotifications : public Vexil::Sync::SyncObjPtrVector<Notification> {
  ODB_DECLARE_CLASS(AccountNotifications)

public:
  // In the account's group.
  explicit AccountNotifications(Vexil::Sync::SyncObject* account);
  explicit AccountNotifications(Vexil::Odb::OdbVtblTag tag) : SyncObjPtrVector(tag), fAccount(tag) {}
  ~AccountNotifications() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  Vexil::Sync::SyncObject* account() const { return fAccount.get(); }

private:
  Vexil::Odb::OdbObjPtr<Vexil::Sync::SyncObject, 0> fAccount;
};

struct TodoNotifyRegister {
  std::uint32_t accountId;  // translated like every object id
  std::uint32_t kind;
};

// Which accounts want to hear about a to-do, and about what (owned by the
// to-do, in its group).
class TodoNotifyRegisterList : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(TodoNotifyRegisterList)

public:
  explicit TodoNotifyRegisterList(std::uint32_t g) : SyncObject(g) {}
  explicit TodoNotifyRegisterList(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fRegistrations(tag) {}
  ~TodoNotifyRegisterList() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  void add(std::uint32_t accountId, std::uint32_t kind);
  std::uint32_t count() const { return fRegistrations.size(); }
  TodoNotifyRegister at(std::uint32_t index) const { return fRegistrations.at(index); }

private:
  Vexil::Odb::OdbIdStructVector<TodoNotifyRegister> fRegistrations;
};

#pragma pack(pop)

static_assert(sizeof(TodoNotifyRegister) == 8);
static_assert(sizeof(Notification) == 33 && sizeof(TodoNotification) == 41);
static_assert(sizeof(AccountNotifications) == 49 && sizeof(TodoNotifyRegisterList) == 44);

// The registration of `todo` (TodoElem::registerNotify): creates the to-do's
// list in its group when `listField` is empty, then appends.
void registerTodoNotify(Vexil::Sync::SyncObject* todo,
                        Vexil::Odb::OdbObjPtr<TodoNotifyRegisterList, 1>& listField, std::uint32_t accountId,
                        std::uint32_t kind);
