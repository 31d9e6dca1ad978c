/*
 * Converts accounts and groups into plain value structs for editing, checks those values, and
 * writes them back to the model. Each add, edit or remove runs inside one transaction block and
 * looks its object up again by id there, so no pointer has to be kept while the values are being
 * edited. A failed lookup or insertion throws a UserException with a numbered application message.
 * The remaining functions only read: they filter users by group, map filter items to groups and
 * find the account directory.
 */
#include "UserAccountsRules.h"

#include "AppHost.h"
#include "AppMessages.h"
#include "DbRoot.h"
#include "DesktopLayouts.h"
#include "ClientSettingsPlatform.h"
#include "DbAccounts.h"
#include "DbCustomDetails.h"
#include "DbOrgStruct.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

namespace UserAccounts {

using TristateRights::boxOfSetting;
using TristateRights::settingOfBox;

namespace {

constexpr const char* kUsersGroup = "Users";

// Runs the body as one transact block under this file's trace group. writeUser opens no block of
// its own and relies on the one its caller has opened.
template <class Body>
void inBlock(Body&& body) {
  Vexil::Sync::runTransactBlock(vexilDbgGroup, body);
}

// Marked noreturn because callers dereference the tested pointer straight after the check.
[[noreturn]] void refuse(int message) {
  throw Vexil::Exceptions::UserException(AppLogic::appMessage(message).c_str());
}

// Id 0 means "no object". The isAllocated test comes before findObject, so an id that is not in
// use gives null instead of being looked up.
Vexil::Odb::OdbObject* objectOfId(const Accounts& accounts, std::uint32_t id) {
  Vexil::Odb::OdbStorage* storage = accounts.storage();
  if (!storage || id == 0 || !storage->isAllocated(id)) return nullptr;
  return storage->findObject(id);
}

// Sets one box the way a click handler sees it: the exclusion runs on
// every change, also while loading.
void setBox(RightBoxes& boxes, Right right, BoxState state) {
  boxes[right] = state;
  excludeTodoTimesheet(boxes, right);
}

bool isChecked(BoxState s) { return s == BoxState::Checked; }

}  // namespace

RightBoxes rightBoxesOf(const Account& a) {
  RightBoxes boxes{};
  boxes.fill(BoxState::Grayed);
  setBox(boxes, SystemAdministrator, boxOfSetting(a.systemAdministratorSetting()));
  setBox(boxes, CreateProjects, boxOfSetting(a.canCreateProjectsSetting()));
  setBox(boxes, ManageProjects, boxOfSetting(a.canManageProjectsSetting()));
  setBox(boxes, TimesheetUser, boxOfSetting(a.timesheetUserSetting()));
  setBox(boxes, TodoListUser, boxOfSetting(a.todoListUserSetting()));
  setBox(boxes, CanLogIn, boxOfSetting(a.canLogInSetting()));
  setBox(boxes, ViewDocuments, boxOfSetting(a.canViewDocumentsSetting()));
  setBox(boxes, ViewProjectDetails, boxOfSetting(a.canViewProjectDetailsSetting()));
  setBox(boxes, ViewAccountDetails, boxOfSetting(a.canViewAccountDetailsSetting()));
  return boxes;
}

void excludeTodoTimesheet(RightBoxes& boxes, Right changed) {
  if (changed == TodoListUser && isChecked(boxes[TodoListUser]) && isChecked(boxes[TimesheetUser]))
    boxes[TimesheetUser] = BoxState::Unchecked;
  else if (changed == TimesheetUser && isChecked(boxes[TimesheetUser]) && isChecked(boxes[TodoListUser]))
    boxes[TodoListUser] = BoxState::Unchecked;
}

// Every right starts Grayed, and each group gets an entry in the map, true only for the one whose
// name is exactly "Users".
UserValues newUserValues(const Accounts& accounts) {
  UserValues v;
  v.rights.fill(BoxState::Grayed);
  for (std::uint32_t i = 0; i < accounts.groupCount(); ++i)
    if (const AccountGroup* g = accounts.group(i)) v.groups[g->getId()] = std::string(g->name().c_str()) == kUsersGroup;
  return v;
}

// The password fields are not filled in. If they are still empty when the values come back,
// writeUser leaves the stored password alone.
UserValues userValuesOf(const Account& a, const Accounts& accounts) {
  UserValues v;
  v.userId = a.userId().c_str();
  v.fullName = a.fullName().c_str();
  v.email = a.email().c_str();
  // An id of 0 stands for "no node"; writeUser reads it the same way.
  v.orgNodeId = a.orgStruct() ? a.orgStruct()->getId() : 0;
  v.disabled = a.isDisabled();
  v.gantt = a.canViewGanttChart();
  v.milestone = a.canViewMilestoneChart();
  v.specialColour = a.hasSpecificColour();
  v.colour = a.colour();
  v.rights = rightBoxesOf(a);
  for (std::uint32_t i = 0; i < accounts.groupCount(); ++i)
    if (AccountGroup* g = accounts.group(i)) v.groups[g->getId()] = a.isInGroup(g);
  return v;
}

// The first failing test decides the result, so an empty login with differing passwords reports
// PasswordMismatch. The duplicate test is for adding only, since on an edit the login would find
// the account being edited.
OkCheck checkUserOk(const UserValues& v, bool addMode, const Accounts& accounts) {
  if (addMode && accounts.findAccountByLogin(v.userId.c_str())) return OkCheck::DuplicateLogin;
  if (v.password != v.again) return OkCheck::PasswordMismatch;
  if (v.userId.empty()) return OkCheck::EmptyLogin;
  return OkCheck::Ok;
}

int messageOf(OkCheck check) {
  switch (check) {
    case OkCheck::DuplicateLogin: return 31;
    case OkCheck::PasswordMismatch: return 7;
    case OkCheck::EmptyLogin: return 30;
    case OkCheck::Ok: break;
  }
  return 0;
}

// Passing null as the account excludes nobody, so the first administrator in the list is returned.
Account* findOtherAdministrator(const Accounts& accounts, const Account* account) {
  for (std::uint32_t i = 0; i < accounts.count(); ++i) {
    Account* a = accounts.at(i);
    if (a && a != account && a->isSystemAdministrator()) return a;
  }
  return nullptr;
}

// Must run inside a transact block. The login in v.userId is not written here; addUser passes it
// to Account::create, and an edit leaves it unchanged.
void writeUser(Account& a, const UserValues& v, const Accounts& accounts, bool editMode, bool otherAdministrator,
               const WriteHooks& hooks) {
  // The node is resolved before the first setter, so a bad id is refused before any field is
  // written. Id 0 passes the check with a null node, which is then set on the account.
  auto* node = dynamic_cast<Vexil::Sync::SyncObject*>(objectOfId(accounts, v.orgNodeId));
  if (v.orgNodeId != 0 && !node) refuse(60);
  a.setOrgStruct(node);
  a.setDisabled(v.disabled);
  a.setFullName(v.fullName.c_str());
  a.setEmail(v.email.c_str());
  // The stored hash cannot be shown; an edit keeps it unless a new one is typed.
  if (!editMode || !v.password.empty()) a.setPassword(v.password.c_str());

  for (std::uint32_t i = 0; i < accounts.groupCount(); ++i) {
    AccountGroup* g = accounts.group(i);
    // A null group also yields end(), so the next line skips it before g is used. A group without
    // an entry in the map keeps its membership as it is.
    const auto chosen = g ? v.groups.find(g->getId()) : v.groups.end();
    if (chosen == v.groups.end()) continue;
    // With no other administrator, an edit leaves membership of built-in groups untouched,
    // whatever was chosen.
    if (editMode && !otherAdministrator && g->isBuiltIn()) continue;
    if (a.isInGroup(g) && !chosen->second) a.removeGroup(g);
    if (!a.isInGroup(g) && chosen->second) a.addGroup(g);
  }

  a.setSystemAdministrator(settingOfBox(v.rights[SystemAdministrator]));
  a.setCanManageProjects(settingOfBox(v.rights[ManageProjects]));
  a.setCanCreateProjects(settingOfBox(v.rights[CreateProjects]));
  a.setTimesheetUser(settingOfBox(v.rights[TimesheetUser]));
  a.setTodoListUser(settingOfBox(v.rights[TodoListUser]));
  a.setCanLogIn(settingOfBox(v.rights[CanLogIn]));
  a.setCanViewGanttChart(v.gantt);
  a.setCanViewMilestoneChart(v.milestone);
  a.setCanViewDocuments(settingOfBox(v.rights[ViewDocuments]));
  a.setCanViewProjectDetails(settingOfBox(v.rights[ViewProjectDetails]));
  a.setCanViewAccountDetails(settingOfBox(v.rights[ViewAccountDetails]));

  // Has to come before the two colour setters, because it compares the account's old colour with
  // the new one. The icon is forgotten when a specific colour is dropped or changed; an account
  // that had none has nothing to forget.
  if (editMode && a.hasSpecificColour() && (!v.specialColour || a.colour() != v.colour) && hooks.forgetAccountIcon)
    hooks.forgetAccountIcon(a);
  a.setSpecificColour(v.specialColour);
  a.setColour(v.colour);
  if (hooks.writeDetails) hooks.writeDetails(a);
}

// Only the id leaves the block; the account is then looked up afresh, and the result is null if it
// can't be found.
Account* addUser(Accounts& accounts, const UserValues& v, const WriteHooks& hooks) {
  std::uint32_t id = 0;
  inBlock([&] {
    Account* a = Account::create(&accounts, v.userId.c_str());
    if (!accounts.addAccount(a)) refuse(64);
    writeUser(*a, v, accounts, false, true, hooks);
    id = a->getId();
  });
  return accountOfId(accounts, id);
}

// An account deleted since the values were read is no longer found by its id, and the edit is
// refused with message 63.
void editUser(Accounts& accounts, std::uint32_t accountId, const UserValues& v, bool otherAdministrator,
              const WriteHooks& hooks) {
  inBlock([&] {
    Account* a = accountOfId(accounts, accountId);
    if (!a) refuse(63);
    writeUser(*a, v, accounts, true, otherAdministrator, hooks);
  });
}

// Null for an unknown id, for an object of another type and for an account marked deleted.
Account* accountOfId(const Accounts& accounts, std::uint32_t id) {
  auto* a = dynamic_cast<Account*>(objectOfId(accounts, id));
  return a && !a->isDeleted() ? a : nullptr;
}

AccountGroup* groupOfId(const Accounts& accounts, std::uint32_t id) {
  return dynamic_cast<AccountGroup*>(objectOfId(accounts, id));
}

void purgeDeletedDetails(Account& account) {
  AccountParams* params = account.customDetails();
  if (!params) return;
  inBlock([&] { params->removeDeletedValues(); });
}

// Some administrator other than this account must remain. With A as the only administrator and B a
// plain user, B may be removed but A may not.
bool mayRemoveUser(const Accounts& accounts, const Account* account) {
  return findOtherAdministrator(accounts, account) != nullptr;
}

void removeUser(Accounts& accounts, std::uint32_t accountId) {
  inBlock([&] {
    Account* a = accountOfId(accounts, accountId);
    if (!a) refuse(63);
    accounts.deleteAccount(a->userId().c_str());
  });
}

// The three view rights become boxes, but a group flag is only on or off, so they are never Grayed
// here.
GroupValues groupValuesOf(const AccountGroup& g) {
  auto box = [&](std::uint32_t flag) { return g.has(flag) ? BoxState::Checked : BoxState::Unchecked; };
  GroupValues v;
  v.name = g.name().c_str();
  v.description = g.description().c_str();
  v.systemAdministrator = g.has(AccountGroup::kSysAdmin);
  v.manageProjects = g.has(AccountGroup::kManageProjects);
  v.createProjects = g.has(AccountGroup::kCreateProjects);
  v.todoListUser = g.has(AccountGroup::kTodoListUser);
  v.timesheetUser = g.has(AccountGroup::kTimesheetUser);
  v.canLogIn = g.has(AccountGroup::kCanLogIn);
  v.viewDocuments = box(AccountGroup::kViewDocuments);
  v.viewProjectDetails = box(AccountGroup::kViewProjectDetails);
  v.viewAccountDetails = box(AccountGroup::kViewAccountDetails);
  v.colour = g.colour();
  return v;
}

// The group is allocated in the accounts' storage and must be accepted by addGroup before its
// rights are set.
AccountGroup* addGroup(Accounts& accounts, const GroupValues& v) {
  std::uint32_t id = 0;
  inBlock([&] {
    auto* g = new (accounts.storage()) AccountGroup(&accounts, v.name.c_str());
    if (!accounts.addGroup(g)) refuse(65);
    g->setDescription(v.description.c_str());
    g->setSystemAdministrator(v.systemAdministrator);
    g->setCanManageProjects(v.manageProjects);
    g->setCanCreateProjects(v.createProjects);
    g->setTimesheetUser(v.timesheetUser);
    g->setTodoListUser(v.todoListUser);
    g->setCanLogIn(v.canLogIn);
    g->setColour(v.colour);
    // isChecked reduces a box to yes or no, so Grayed is stored as no.
    g->setCanViewDocuments(isChecked(v.viewDocuments));
    g->setCanViewProjectDetails(isChecked(v.viewProjectDetails));
    g->setCanViewAccountDetails(isChecked(v.viewAccountDetails));
    id = g->getId();
  });
  return groupOfId(accounts, id);
}

// The group's name is not written, so a changed v.name has no effect here.
void editGroup(Accounts& accounts, std::uint32_t groupId, const GroupValues& v, const WriteHooks& hooks) {
  inBlock([&] {
    AccountGroup* g = groupOfId(accounts, groupId);
    if (!g) refuse(63);
    g->setDescription(v.description.c_str());
    g->setSystemAdministrator(v.systemAdministrator);
    g->setCanManageProjects(v.manageProjects);
    g->setTimesheetUser(v.timesheetUser);
    g->setTodoListUser(v.todoListUser);
    g->setCanCreateProjects(v.createProjects);
    g->setCanLogIn(v.canLogIn);
    // Compared before setColour, while the group still holds its old colour.
    if (g->colour() != v.colour && hooks.forgetGroupIcon) hooks.forgetGroupIcon(*g);
    g->setColour(v.colour);
    g->setCanViewDocuments(isChecked(v.viewDocuments));
    g->setCanViewProjectDetails(isChecked(v.viewProjectDetails));
    g->setCanViewAccountDetails(isChecked(v.viewAccountDetails));
  });
}

// Null counts as removable; only a built-in group is held back.
bool mayRemoveGroup(const AccountGroup* group) { return !group || !group->isBuiltIn(); }

void removeGroup(Accounts& accounts, std::uint32_t groupId) {
  inBlock([&] {
    AccountGroup* g = groupOfId(accounts, groupId);
    if (!g) refuse(63);
    // Leaves just the lambda: the block ends normally, nothing is deleted and no message is
    // raised.
    if (g->isBuiltIn()) return;
    accounts.deleteGroup(g->name().c_str());
  });
}

// Each step of the chain may be missing, so callers must be ready for null.
Accounts* accountDirectory() {
  DatabaseRoot* root = AppLogic::AppHost::current().databaseRoot();
  CommonRoot* common = root ? root->common() : nullptr;
  return common ? dynamic_cast<Accounts*>(common->accounts()) : nullptr;
}

// Item 0 resolves to no group and lists every account; a positive item lists only the members of
// its group.
std::vector<Account*> usersOfFilter(const Accounts& accounts, int filterItem) {
  AccountGroup* group = groupOfFilterItem(accounts, filterItem);
  std::vector<Account*> users;
  // A filter item beyond the list (a group removed meanwhile) shows nobody.
  if (filterItem > 0 && !group) return users;
  for (std::uint32_t i = 0; i < accounts.count(); ++i) {
    Account* a = accounts.at(i);
    if (a && (!group || a->isInGroup(group))) users.push_back(a);
  }
  return users;
}

std::vector<Account*> membersOf(const Accounts& accounts, const AccountGroup& group) {
  std::vector<Account*> members;
  for (std::uint32_t i = 0; i < accounts.count(); ++i)
    if (Account* a = accounts.at(i); a && a->isInGroup(&group)) members.push_back(a);
  return members;
}

// Empty when the account has no node or the object is not an OrgStructNode.
std::string orgNodeName(const Account& account) {
  auto* node = dynamic_cast<OrgStructNode*>(account.orgStruct());
  return node ? node->getName().c_str() : std::string();
}

std::string membersCaption(const std::string& groupName) { return "Group \"" + groupName + "\" Users"; }

// The inverse of groupOfFilterItem: the group at index 2 is item 3, because item 0 means no
// filter. A remembered group that is no longer listed falls back to 0.
int filterItemOf(const Accounts& accounts, const AccountGroup* remembered) {
  if (!remembered) return 0;
  for (std::uint32_t i = 0; i < accounts.groupCount(); ++i)
    if (accounts.group(i) == remembered) return static_cast<int>(i) + 1;
  return 0;
}

// Testing for less than 1 first keeps the unsigned cast from wrapping. With two groups, items 1
// and 2 give groups 0 and 1, and item 3 gives null.
AccountGroup* groupOfFilterItem(const Accounts& accounts, int filterItem) {
  if (filterItem < 1 || static_cast<std::uint32_t>(filterItem - 1) >= accounts.groupCount()) return nullptr;
  return accounts.group(static_cast<std::uint32_t>(filterItem - 1));
}

// The entry is allocated in the desktop's own storage and appended to its saved forms; without a
// desktop nothing is saved.
void saveDisplayOptions(ProfileDesktop* desktop, const FormBounds& bounds, int page) {
  if (!desktop) return;
  inBlock([&] {
    auto* entry = new (desktop->storage()) AccountsFormDisplayOptions(bounds, page);
    desktop->savedForms().append(entry);
  });
}

}  // namespace UserAccounts
