// Objects inside a project that change only while checked out by the
// logged-in account: tasks and task documents. Each carries its check-out
// (flag, owning account, value) and a name; a change of an object the
// account does not hold asks for a check-out (model event 4100) and fails
// when it is not granted.
#pragma once

#include <cstdint>

#include "_OdbAllocators.h"
#include "_OdbObjPtr.h"
#include "_SyncObject.h"
#include "_exceptions.h"
#include "_string.h"

class Project;

#pragma pack(push, 1)

class InProjCheckoutable : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(InProjCheckoutable)

public:
  static constexpr int kEventCheckoutNeeded = 4100;

  // A change of an object the logged-in account does not hold.
  class CantChangeNotCheckout : public Vexil::Exceptions::UserExceptionT<int> {
  public:
    explicit CantChangeNotCheckout(std::uint32_t objectId);
    std::uint32_t objectId;
  };

  // Checked out for the logged-in account.
  InProjCheckoutable();
  explicit InProjCheckoutable(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fOwner(tag) {}
  ~InProjCheckoutable() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  void copyAfterAssign(OdbObject* source, void* context) override;
  // The opening of a change is the check-out test.
  void beginModify() override { ensureCheckedOut(); }

  // Event 4100 when the logged-in account does not hold the object; then
  // CantChangeNotCheckout when it still does not.
  void ensureCheckedOut();
  bool isCheckedOut() const { return fCheckedOut != 0; }
  // Never while nobody is logged in.
  bool isCheckedOutByCurrentAccount() const;
  std::uint32_t checkoutOwnerId() const { return fOwner.getId(); }
  std::uint32_t checkoutValue() const { return fValue; }
  // False when the object is checked out already.
  bool checkout(std::uint32_t accountId, std::uint32_t value);
  // False when another account holds the object (forcing is overrideCheckin).
  virtual bool checkin(bool keep);
  void overrideCheckin();

  Vexil::String::String name() const { return fName.c_str(); }
  void setName(const char* text);
  // The user ID of the holding account, "" when nobody holds the object.
  std::string getCheckoutOwnerName() const;

  // Each kind answers the project that holds it.
  virtual Project* getProject() const { return nullptr; }
  // The plain check-out; tasks and documents add their project work.
  virtual bool checkoutInProject(std::uint32_t accountId, std::uint32_t value, bool flag);

  // The logged-in account (0 when nobody is).
  static std::uint32_t currentAccountId();

protected:
  // Stores the name without the check-out test (construction, upgrades).
  void storeName(const char* text) { fName = text ? text : ""; }

private:
  friend struct TaskLayout;

  std::uint8_t fCheckedOut;
  Vexil::Odb::OdbObjPtr<SyncObject, 0> fOwner;
  std::uint32_t fValue;
  Vexil::Odb::OdbString fName;
};

#pragma pack(pop)

static_assert(sizeof(InProjCheckoutable) == 45, "41-byte image + 4");
