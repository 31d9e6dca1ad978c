// The application root of a storage and the common root that the shared,
// company-wide data hangs from (accounts, organisation, state models, saved
// views, custom-detail lists, timesheet value kinds, report designs), and the
// certificate a client installation is issued.
#pragma once

#include <cstdint>

#include "_OdbAllocators.h"
#include "_OdbObjPtr.h"
#include "_OdbObject.h"
#include "_SyncObject.h"

class TaskStateModelList;
class DocStateModelList;
class CustomViewList;
class TodoCustomViewList;
class AccountExtraParamDescrList;
class TimesheetValueDescrList;

#pragma pack(push, 1)

class CommonRoot : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(CommonRoot)

public:
  static constexpr std::uint32_t kClassVersion = 12;

  // The server's construction: a group of its own and every list.
  CommonRoot();
  explicit CommonRoot(Vexil::Odb::OdbVtblTag tag);
  // The owned lists go in reverse order (to-do views first, accounts last).
  ~CommonRoot() override;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  SyncObject* accounts() const { return fAccounts.get(); }
  SyncObject* orgStructRoot() const { return fOrgStructRoot.get(); }
  TaskStateModelList* taskStateModels() const;
  CustomViewList* customViews() const;
  DocStateModelList* docStateModels() const;
  AccountExtraParamDescrList* projectExtraParamDescrs() const;
  TimesheetValueDescrList* timesheetValueDescrs() const;
  SyncObject* iterReportDesigns() const { return fIterReportDesigns.get(); }
  AccountExtraParamDescrList* taskExtraParamDescrs() const;
  SyncObject* summaryReportDesigns() const { return fSummaryReportDesigns.get(); }
  TodoCustomViewList* todoCustomViews() const;

  // "Company:" and "Comments:" into an empty list.
  void addProjectDefaultParams(AccountExtraParamDescrList* descrList);
  void createTimesheetValueDescrs();

  // The steps from the stored version on (oldest first).
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct RootLayout;
  void createProjectDetails();

  Vexil::Odb::OdbObjPtr<SyncObject, 1> fAccounts;
  Vexil::Odb::OdbObjPtr<SyncObject, 1> fOrgStructRoot;
  Vexil::Odb::OdbObjPtr<SyncObject, 1> fTaskStateModels;
  Vexil::Odb::OdbObjPtr<SyncObject, 1> fCustomViews;
  Vexil::Odb::OdbObjPtr<SyncObject, 1> fDocStateModels;
  Vexil::Odb::OdbObjPtr<SyncObject, 1> fProjectDetails;
  Vexil::Odb::OdbObjPtr<SyncObject, 1> fTimesheetValueDescrs;
  Vexil::Odb::OdbObjPtr<SyncObject, 1> fIterReportDesigns;
  Vexil::Odb::OdbObjPtr<SyncObject, 1> fTaskDetails;
  Vexil::Odb::OdbObjPtr<SyncObject, 1> fSummaryReportDesigns;
  Vexil::Odb::OdbObjPtr<SyncObject, 1> fTodoCustomViews;
};

class DatabaseRoot : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(DatabaseRoot)

public:
  DatabaseRoot() : fReserved(0) {}
  explicit DatabaseRoot(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag), fCommon(tag) {}
  ~DatabaseRoot() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  CommonRoot* common() const { return fCommon.get(); }
  void setCommon(CommonRoot* root) { fCommon = root; }
  // "fid!=0" without a common root.
  Vexil::Sync::SyncObject* accounts() const { return fCommon->accounts(); }
  Vexil::Sync::SyncObject* getOrgStructRoot() const { return fCommon->orgStructRoot(); }

  // The common root of the storage whose application root is a database root.
  static CommonRoot* commonOf(Vexil::Odb::OdbStorage* storage);

private:
  friend struct RootLayout;
  Vexil::Odb::OdbObjPtr<CommonRoot, 1> fCommon;
  std::uint16_t fReserved;
};

class ClientCertificate : public Vexil::Sync::SyncObject {
  ODB_DECLARE_CLASS(ClientCertificate)

public:
  explicit ClientCertificate(std::uint32_t g) : SyncObject(g), fUuid{} {}
#ifdef VEXIL_SERVER_BUILD
  // Issued by the server: in the account's group, or in a new group of its
  // own without an account (a web certificate).
  ClientCertificate(SyncObject* account, const std::uint32_t uuid[4], const char* address);
#endif
  explicit ClientCertificate(Vexil::Odb::OdbVtblTag tag) : SyncObject(tag), fAccount(tag) {}
  ~ClientCertificate() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t accountId() const { return fAccount.getId(); }
  Vexil::String::String address() const { return fAddress.c_str(); }
  void getUuid(std::uint8_t out[16]) const { __builtin_memcpy(out, fUuid, sizeof fUuid); }

private:
  friend struct RootLayout;
  Vexil::Odb::OdbObjPtr<SyncObject, 0> fAccount;
  std::uint8_t fUuid[16];
  Vexil::Odb::OdbString fAddress;
};

#pragma pack(pop)

// Every size is the wire image + 4 (the 64-bit table pointer).
static_assert(sizeof(DatabaseRoot) == 18);
static_assert(sizeof(CommonRoot) == 76);
static_assert(sizeof(ClientCertificate) == 56);
