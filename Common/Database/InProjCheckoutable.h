// Objects inside a project that change only while checked out by the
// logged-in account: tasks and task documents. To the check-out they add a
// name, the project that holds them and the in-project check-out, where
// tasks and documents write their log entries.
#pragma once

#include <cstdint>
#include <string>

#include "_OdbAllocators.h"
#include "_SyncCheckoutable.h"
#include "_string.h"

class Project;

#pragma pack(push, 1)

class InProjCheckoutable : public Vexil::Sync::SyncCheckoutable {
  ODB_DECLARE_CLASS(InProjCheckoutable)

public:
  static constexpr int kEventCheckoutNeeded = Vexil::Sync::EVC_CHECKOUT_NEEDED;

  // Checked out for the logged-in account, without a name.
  InProjCheckoutable() = default;
  explicit InProjCheckoutable(Vexil::Odb::OdbVtblTag tag) : SyncCheckoutable(tag) {}
  ~InProjCheckoutable() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;
  // A copy that instantiates a template is the logged-in account's, through
  // the subclass's own check-out.
  void copyAfterAssign(OdbObject* source, void* context) override;

  std::uint32_t checkoutOwnerId() const { return ownerId(); }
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
  Vexil::Odb::OdbString fName;
};

#pragma pack(pop)

static_assert(sizeof(InProjCheckoutable) == 45, "41-byte image + 4");
