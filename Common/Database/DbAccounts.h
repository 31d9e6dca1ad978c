// The account directory: every person who may use the system (sorted by
// user ID, the login name), the account groups (sorted by name), the
// accounts that were deleted (never destroyed), the grade and employment
// lists and the custom user-detail descriptors. Each account owns its
// notifications, its to-do list and its detail values, carries its right
// settings and the index of the access-right lists that name it.
//
// Passwords are stored as salted hashes in the password text; one check
// serves every log-in (checkPassword, Accounts::checkLogIn).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "DatabaseBase.h"
#include "PackedValues.h"
#include "_OdbAllocators.h"
#include "_OdbContainers.h"
#include "_OdbObjPtr.h"
#include "Platform/_guid.h"
#include "_string.h"

class Account;
class AccountGroup;
class Accounts;
class AccountNotifications;
class AccountTodoList;
class AccountParams;
class AccountExtraParamDescrList;
class AccountGradeList;
class EmploymentStatusList;
class AccountGrade;
class OrgStructNode;
class EmploymentStatus;

// User IDs and group names compare byte by byte as signed characters
// against a key ending in a zero byte (`storedLength` bytes stored).
int compareAccountKey(const char* stored, std::uint32_t storedLength, const char* key);

struct AccountUserIdKey {
  static std::string key(const Account& account);
  static int compare(const Account& account, const std::string& key);
};
struct AccountGroupNameKey {
  static std::string key(const AccountGroup& group);
  static int compare(const AccountGroup& group, const std::string& key);
};

using AccountVector = Vexil::Odb::OdbObjPtrSortedVector<Account, std::string, AccountUserIdKey>;
using AccountGroupVector = Vexil::Odb::OdbObjPtrSortedVector<AccountGroup, std::string, AccountGroupNameKey>;

#pragma pack(push, 1)

class Account : public MutableSyncObject {
  ODB_DECLARE_CLASS(Account)

public:
  // Right settings: 0 no, 1 from groups, 2 yes.
  enum Setting : std::uint8_t { rsNo = 0, rsFromGroups = 1, rsYes = 2 };
  // Bits of the options word.
  enum : std::uint32_t {
    kSysAdminShift = 0,
    kCreateProjectsShift = 8,
    kTodoListUserShift = 10,
    kGanttBit = 1u << 12,
    kMilestoneBit = 1u << 13,
    kDeletedBit = 1u << 14,
    kCanLogInShift = 15,
    kViewDocumentsShift = 17,
    kViewProjectDetailsShift = 19,
    kViewAccountDetailsShift = 21,
    kSpecificColourBit = 1u << 23,
    kDisabledBit = 1u << 24,
  };

  // A new account in a new sync group of its own (not yet in the directory).
  static Account* create(Accounts* directory, const char* userId);
  Account(std::uint32_t g, Accounts* directory, const char* userId);
  explicit Account(Vexil::Odb::OdbVtblTag tag);
  // Accounts are never destroyed (the directory keeps deleted ones).
  ~Account() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::String::String userId() const { return fUserId.c_str(); }
  // The stored password text: a salted hash (or a legacy plain value).
  Vexil::String::String password() const { return fPassword.c_str(); }
  Vexil::String::String fullName() const { return fFullName.c_str(); }
  Vexil::String::String email() const { return fEmail.c_str(); }
  std::uint32_t colour() const { return fColour; }
  Accounts* directory() const;
  Vexil::Platforms::Guid uuid() const { return fUuid; }
  std::uint32_t options() const { return fOptions; }

  void setFullName(const char* text);
  // Stores a salted hash of the plain password.
  void setPassword(const char* plain);
  void setEmail(const char* text);
  void setColour(std::uint32_t colour);
  // The stored password text as it was, for an image that came back
  // without it (sessions receive no other account's password).
  void keepStoredPassword(const char* stored);
  // Object streams of the calling thread carry the password of this
  // account only, none for 0; the server sets it per session. Without a
  // call every password travels (the client's own storage).
  static void streamPasswordOnlyOf(std::uint32_t accountId);
  static void streamEveryPassword();

  // The one password check of every log-in: a stored hash is verified; a
  // legacy plain value is compared exactly.
  bool checkPassword(const char* given) const;
  // True when the stored value is a legacy plain password.
  bool hasLegacyPassword() const;
  // Replaces a legacy plain value by its hash (nothing for a hash).
  void rehashLegacyPassword();
  // Not disabled and holding the log-in right.
  bool mayLogIn() const;

  // ---- rights ----
  bool isSystemAdministrator() const;
  bool canManageProjects() const;
  bool isProjectManager() const { return canManageProjects(); }
  bool canCreateProjects() const;
  bool isTimesheetUser() const;
  bool isTodoListUser() const;
  bool canLogIn() const;
  // The group the account's log-in right comes from: the first of its
  // groups that has it, when its own setting leaves the right to them.
  const AccountGroup* groupGivingLogIn() const;
  bool canViewDocuments() const;
  bool canViewProjectDetails() const;
  bool canViewAccountDetails() const;
  bool canViewGanttChart() const { return fOptions & kGanttBit; }
  bool canViewMilestoneChart() const { return fOptions & kMilestoneBit; }
  bool isDisabled() const { return fOptions & kDisabledBit; }
  bool hasSpecificColour() const { return fOptions & kSpecificColourBit; }

  std::uint8_t systemAdministratorSetting() const { return twoBits(kSysAdminShift); }
  std::uint8_t canManageProjectsSetting() const { return fCanManageProjects; }
  std::uint8_t canCreateProjectsSetting() const { return twoBits(kCreateProjectsShift); }
  std::uint8_t timesheetUserSetting() const { return fTimesheetUser; }
  std::uint8_t todoListUserSetting() const { return twoBits(kTodoListUserShift); }
  std::uint8_t canLogInSetting() const { return twoBits(kCanLogInShift); }
  std::uint8_t canViewDocumentsSetting() const { return twoBits(kViewDocumentsShift); }
  std::uint8_t canViewProjectDetailsSetting() const { return twoBits(kViewProjectDetailsShift); }
  std::uint8_t canViewAccountDetailsSetting() const { return twoBits(kViewAccountDetailsShift); }

  void setSystemAdministrator(std::uint8_t s) { setTwoBits(kSysAdminShift, s); }
  void setCanManageProjects(std::uint8_t s);
  void setCanCreateProjects(std::uint8_t s) { setTwoBits(kCreateProjectsShift, s); }
  void setTimesheetUser(std::uint8_t s);
  void setTodoListUser(std::uint8_t s) { setTwoBits(kTodoListUserShift, s); }
  void setCanLogIn(std::uint8_t s) { setTwoBits(kCanLogInShift, s); }
  void setCanViewDocuments(std::uint8_t s) { setTwoBits(kViewDocumentsShift, s); }
  void setCanViewProjectDetails(std::uint8_t s) { setTwoBits(kViewProjectDetailsShift, s); }
  void setCanViewAccountDetails(std::uint8_t s) { setTwoBits(kViewAccountDetailsShift, s); }
  void setCanViewGanttChart(bool on) { setBit(kGanttBit, on); }
  void setCanViewMilestoneChart(bool on) { setBit(kMilestoneBit, on); }
  void setDisabled(bool on) { setBit(kDisabledBit, on); }
  void setSpecificColour(bool on) { setBit(kSpecificColourBit, on); }

  // The first System Administrator group, else the first Can Manage
  // Projects group, else the first group; null without groups.
  AccountGroup* leadingGroup() const;

  // ---- what others' changes keep up to date ----
  // Ids of the objects whose access lists name this account, and of the
  // to-dos it has to approve: granting a right or adding a to-do that needs
  // approval changes them on the grantee's record.
  std::vector<std::uint32_t> explicitRightIds() const;
  std::vector<std::uint32_t> todoToApproveIds() const;
  // Every field of the account but those two lists, as bytes to compare:
  // what only the account itself or an administrator may change; without
  // the account's own fields (password, name, e-mail), what only an
  // administrator may change.
  std::string imageOutsideRightIndexes(bool withOwnFields = true) const;

  // ---- groups ----
  std::uint32_t groupCount() const { return fGroups.size(); }
  AccountGroup* groupAt(std::uint32_t index) const { return fGroups.at(index); }
  // True even when the group was already there.
  bool addGroup(AccountGroup* group);
  void removeGroup(AccountGroup* group);
  bool isInGroup(const AccountGroup* group) const;

  // ---- lifetime ----
  bool isDeleted() const { return fOptions & kDeletedBit; }
  // Only through Accounts::deleteAccount.
  void deleteThis();
  void createUuid();

  // ---- owned records ----
  AccountNotifications* notifications() const;
  AccountTodoList* todoList() const;
  AccountParams* customDetails() const;
  // Adds the to-do to the to-do list and raises storage event 4096.
  void addTodo(Vexil::Sync::SyncObject* todo);
  // The organisation node; setting it leaves the old node's account list
  // and joins the new node's, so both ends stay in step.
  Vexil::Sync::SyncObject* orgStruct() const { return fOrgStruct.get(); }
  void setOrgStruct(Vexil::Sync::SyncObject* node);

  // Legacy fields (older layouts); the directory turns them into details.
  Vexil::DateTime::GDateTime legacyDateOfBirth() const { return fLegacyBirth; }
  Vexil::String::String legacyPhone() const { return fLegacyPhone.c_str(); }
  float legacyHourlyRate() const { return fLegacyRate; }
  Vexil::String::String legacyEmployerNumber() const { return fLegacyEmployerNo.c_str(); }
  EmploymentStatus* legacyEmploymentStatus() const;
  AccountGrade* legacyGrade() const;

  // ---- access rights (the account side of the access-right lists) ----
  class TRANSIENT_FIELDS : public Vexil::Odb::OdbObject::TRANSIENT_FIELDS {
  public:
    std::set<std::uint32_t> projects;  // ids of the projects named in the index
  };
  std::uint32_t explicitRightsCount() const { return fExplicitRights.size(); }
  Vexil::Sync::SyncObject* explicitRightsAt(std::uint32_t index) const { return fExplicitRights.at(index); }
  std::uint32_t todosToApproveCount() const { return fTodosToApprove.size(); }
  Vexil::Sync::SyncObject* todoToApproveAt(std::uint32_t index) const { return fTodosToApprove.at(index); }
  // Called only by AccessRightList.
  void addObjectAccessRight(Vexil::Sync::SyncObject* holder);
  void removeObjectAccessRight(Vexil::Sync::SyncObject* holder);
  // Appends the to-dos needing approval below a task node (node first,
  // its to-dos from the last; then its children in order).
  void recurseAppendTodosToApprove(Vexil::Sync::SyncObject* task);
  // A to-do that starts to need approval (TodoElem::checkApprovalList).
  void appendTodoToApprove(Vexil::Sync::SyncObject* todo);
  void removeTodoToApprove(Vexil::Sync::SyncObject* todo);
  // As appendTodoToApprove, unless the list holds the to-do already; true
  // when it appended.
  bool relistTodoToApprove(Vexil::Sync::SyncObject* todo);
  const std::set<std::uint32_t>& projectsWithRights();
  bool hasRightsInProjectsOf(Account* other);

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct AccountsLayout;
  friend class Accounts;
  friend class AccountGroup;
  friend struct AccountUpgrade;
  friend class OrgStructNode;
  friend void setAccountOrgStruct(Account* account, OrgStructNode* node);

  // The account end of the node relation alone.
  void setOrgStructRef(Vexil::Sync::SyncObject* node);
  std::uint8_t twoBits(unsigned shift) const { return (fOptions >> shift) & 3u; }
  void setTwoBits(unsigned shift, std::uint8_t value);
  void setBit(std::uint32_t bit, bool on);
  bool fromGroups(std::uint32_t groupBit) const { return firstGroupWith(groupBit) != nullptr; }
  const AccountGroup* firstGroupWith(std::uint32_t groupBit) const;
  bool evaluate(std::uint8_t setting, std::uint32_t groupBit) const;
  void dropTodosOfProject(std::uint32_t projectId);

  Vexil::Odb::OdbString fUserId;
  Vexil::Odb::OdbString fPassword;
  Vexil::Odb::OdbString fFullName;
  PackedDateTime fLegacyBirth;
  Vexil::Odb::OdbString fLegacyPhone;
  float fLegacyRate;
  Vexil::Odb::OdbString fUnusedText;
  Vexil::Odb::OdbObjPtr<EmploymentStatus, 0> fLegacyEmployment;
  Vexil::Odb::OdbString fLegacyEmployerNo;
  Vexil::Odb::OdbObjPtr<AccountGrade, 0> fLegacyGrade;
  AccountGroupVector fGroups;
  std::uint32_t fOldFlags;
  Vexil::Odb::OdbObjPtr<AccountNotifications, 1> fNotifications;
  std::uint32_t fColour;
  Vexil::Odb::OdbPtrVector<Vexil::Sync::SyncObject, 0> fExplicitRights;
  std::uint8_t fUnused1;
  Vexil::Odb::OdbObjPtr<Accounts, 0> fDirectory;
  Vexil::Odb::OdbObjPtr<AccountTodoList, 1> fTodoList;
  std::uint8_t fUnused2[9];
  std::uint32_t fOptions;
  std::uint8_t fCanManageProjects;
  std::uint8_t fUnused3[3];
  std::uint8_t fTimesheetUser;
  std::uint8_t fUnused4[3];
  Vexil::Odb::OdbObjPtr<Vexil::Sync::SyncObject, 0> fOrgStruct;
  Vexil::Odb::OdbString fEmail;
  Vexil::Odb::OdbPtrVector<Vexil::Sync::SyncObject, 0> fTodosToApprove;
  Vexil::Odb::OdbObjPtr<AccountParams, 1> fCustomDetails;
  Vexil::Platforms::Guid fUuid;
};

class AccountGroup : public MutableSyncObject {
  ODB_DECLARE_CLASS(AccountGroup)

public:
  enum : std::uint32_t {
    kSysAdmin = 1u << 0,
    kCreateProjects = 1u << 1,
    kTodoListUser = 1u << 2,
    kViewDocuments = 1u << 3,
    kViewProjectDetails = 1u << 4,
    kViewAccountDetails = 1u << 5,
    kManageProjects = 1u << 8,
    kBuiltIn = 1u << 24,
    kTimesheetUser = 1u << 25,
    kCanLogIn = 1u << 26,
  };

  // In the directory's group, with Can Log In and Can View Documents.
  AccountGroup(Accounts* directory, const char* name);
  explicit AccountGroup(Vexil::Odb::OdbVtblTag tag);
  // Leaves every member's group list (Accounts::deleteGroup refuses a
  // built-in group before it gets here).
  ~AccountGroup() override;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::String::String name() const { return fName.c_str(); }
  Vexil::String::String description() const { return fDescription.c_str(); }
  std::uint32_t colour() const { return fColour; }
  std::uint32_t options() const { return fOptions; }
  bool isBuiltIn() const { return fOptions & kBuiltIn; }
  bool has(std::uint32_t flag) const { return (fOptions & flag) != 0; }
  bool isSystemAdministrator() const { return has(kSysAdmin); }
  bool canManageProjects() const { return has(kManageProjects); }
  std::uint32_t memberCount() const { return fMembers.size(); }
  Account* memberAt(std::uint32_t index) const { return fMembers.at(index); }

  void setDescription(const char* text);
  void setColour(std::uint32_t colour);
  void setBuiltIn(bool on);
  // The right flags: a built-in group refuses silently.
  void setSystemAdministrator(bool on) { setFlag(kSysAdmin, on); }
  void setCanManageProjects(bool on) { setFlag(kManageProjects, on); }
  void setCanCreateProjects(bool on) { setFlag(kCreateProjects, on); }
  void setTimesheetUser(bool on) { setFlag(kTimesheetUser, on); }
  void setTodoListUser(bool on) { setFlag(kTodoListUser, on); }
  void setCanLogIn(bool on) { setFlag(kCanLogIn, on); }
  void setCanViewDocuments(bool on) { setFlag(kViewDocuments, on); }
  void setCanViewProjectDetails(bool on) { setFlag(kViewProjectDetails, on); }
  void setCanViewAccountDetails(bool on) { setFlag(kViewAccountDetails, on); }

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct AccountsLayout;
  friend class Account;
  friend class Accounts;
  friend struct AccountUpgrade;
  void setFlag(std::uint32_t flag, bool on);

  Vexil::Odb::OdbString fName;
  std::uint32_t fColour;
  std::uint8_t fUnused[9];
  AccountVector fMembers;
  Vexil::Odb::OdbString fDescription;
  Vexil::Odb::OdbObjPtr<Accounts, 0> fDirectory;
  std::uint32_t fOptions;
};

class Accounts : public MutableSyncObject {
  ODB_DECLARE_CLASS(Accounts)

public:
  enum class LogInCheck { ok, noSuchLogin, wrongPassword, refused };

  // The directory of a new database: "Admin", the four standard groups,
  // the empty grade and employment lists and the six default user details.
  static Accounts* createDirectory(Vexil::Odb::OdbStorage* storage);
  explicit Accounts(std::uint32_t g);
  explicit Accounts(Vexil::Odb::OdbVtblTag tag);
  ~Accounts() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t count() const { return fAccounts.size(); }
  Account* at(std::uint32_t index) const;
  std::uint32_t groupCount() const { return fGroups.size(); }
  AccountGroup* group(std::uint32_t index) const;
  std::uint32_t deletedCount() const { return fDeleted.size(); }
  Account* deletedAt(std::uint32_t index) const { return fDeleted.at(index); }

  Account* findAccountByLogin(const char* login) const;
  AccountGroup* findGroup(const char* name) const;
  bool addAccount(Account* account);
  void deleteAccount(const char* login);
  bool addGroup(AccountGroup* group);
  // Assertion "!options.fIsBuiltIn" for a built-in group.
  void deleteGroup(const char* name);

  // The one log-in check of both protocols: the login, then the password,
  // then the disabled flag and the log-in right. With rehashLegacy (the
  // server's log-in) a legacy plain password that matched is hashed.
  LogInCheck checkLogIn(const char* login, const char* password, bool rehashLegacy, Account** account = nullptr);

  AccountExtraParamDescrList* extraParamDescrs() const;
  EmploymentStatusList* employmentStates() const;
  AccountGradeList* grades() const;
  void addAccountDefaultParams(AccountExtraParamDescrList* descrList);

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct AccountsLayout;
  friend class Account;
  friend struct AccountUpgrade;
  // The position of the key, or where it belongs; `found` tells.
  static std::uint32_t searchAccounts(const AccountVector& v, const char* key, bool& found);
  static std::uint32_t searchGroups(const AccountGroupVector& v, const char* key, bool& found);
  std::string popupItems(bool grades) const;
  static AccountGroup* createStandardGroup(Accounts* directory, const char* name, std::uint32_t flags);

  AccountVector fAccounts;
  AccountGroupVector fGroups;
  std::uint32_t fUnused;
  Vexil::Odb::OdbObjPtr<EmploymentStatusList, 1> fEmploymentStates;
  Vexil::Odb::OdbObjPtr<AccountGradeList, 1> fGrades;
  Vexil::Odb::OdbObjPtr<AccountExtraParamDescrList, 1> fDescrs;
  Vexil::Odb::OdbPtrVector<Account, 1> fDeleted;
};

#pragma pack(pop)

static_assert(sizeof(Account) == 184, "180-byte image + 4");
static_assert(sizeof(AccountGroup) == 75, "71-byte image + 4");
static_assert(sizeof(Accounts) == 88, "84-byte image + 4");

// Sorted-vector helpers shared by the directory, the groups and accounts.
namespace AccountKeys {
std::uint32_t search(const AccountVector& v, const char* key, bool& found);
std::uint32_t search(const AccountGroupVector& v, const char* key, bool& found);
}  // namespace AccountKeys
