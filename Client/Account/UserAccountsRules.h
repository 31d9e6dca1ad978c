// The rules of the users and groups window and its user and group dialogs,
// without widgets: what the dialogs show for an account or a group, the
// checks of the user dialog's OK, and the commands that write the dialogs'
// values into the model, each in one client transaction block. Passwords are
// never read back: the dialog starts with empty password fields and a
// password is stored (as a salted hash) only when one is typed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TristateRights.h"

class Account;
class AccountGroup;
class Accounts;
class ProfileDesktop;
struct FormBounds;
namespace Vexil::Odb {
class OdbStorage;
}
namespace Vexil::Sync {
class SyncObject;
}

namespace UserAccounts {

using TristateRights::BoxState;

// The nine rights in the order of the dialog's boxes.
enum Right {
  SystemAdministrator,
  CreateProjects,
  ManageProjects,
  TodoListUser,
  TimesheetUser,
  CanLogIn,
  ViewDocuments,
  ViewProjectDetails,
  ViewAccountDetails,
  kRightCount
};
using RightBoxes = std::array<BoxState, kRightCount>;

// What the user dialog shows and collects.
struct UserValues {
  std::string userId;
  std::string password;
  std::string again;
  std::string fullName;
  std::string email;
  // The organisation node's object id; 0 for none. Looked up inside the
  // writing block, so a retry after a refresh finds it again.
  std::uint32_t orgNodeId = 0;
  bool disabled = false;
  bool gantt = false;
  bool milestone = false;
  bool specialColour = false;
  std::uint32_t colour = 0;
  RightBoxes rights{};
  // Membership by the group's object id; a group not named here (one
  // another administrator added meanwhile) keeps the account's membership.
  std::map<std::uint32_t, bool> groups;
};

// Add mode: only the group named exactly "Users" checked, every right grayed.
UserValues newUserValues(const Accounts& accounts);
// Edit mode: the account's stored settings (password fields empty).
UserValues userValuesOf(const Account& account, const Accounts& accounts);
// Loads the nine boxes from the stored settings in the load order; the
// to-do/timesheet exclusion applies as each box is set.
RightBoxes rightBoxesOf(const Account& account);

// The to-do and timesheet boxes exclude each other once checked; grayed
// boxes are not touched. `changed` is the box that just took its state.
void excludeTodoTimesheet(RightBoxes& boxes, Right changed);

enum class OkCheck { Ok, DuplicateLogin, PasswordMismatch, EmptyLogin };
// The checks of the user dialog's OK after its numeric details converted:
// duplicate login (add mode only), password mismatch, empty login.
OkCheck checkUserOk(const UserValues& values, bool addMode, const Accounts& accounts);
// The message shown for a refusal (31, 7, 30); 0 for Ok.
int messageOf(OkCheck check);

// The first account of the list other than `account` whose System
// Administrator right is in effect; null when there is none.
Account* findOtherAdministrator(const Accounts& accounts, const Account* account);

// Hooks of the commands into the window layer: the custom details written
// into the account (inside the block), and the drop of a cached icon.
struct WriteHooks {
  std::function<void(Account&)> writeDetails;
  std::function<void(const Account&)> forgetAccountIcon;
  std::function<void(const AccountGroup&)> forgetGroupIcon;
};

// Writes the dialog into an account (inside the caller's block). In edit
// mode without another administrator the built-in groups' memberships stay
// as they are; an empty password leaves the stored one in edit mode. A
// chosen organisation node that is gone is refused (message 60).
void writeUser(Account& account, const UserValues& values, const Accounts& accounts, bool editMode,
               bool otherAdministrator, const WriteHooks& hooks);

// The commands; each runs one client transaction block and throws a
// user-visible error (64 duplicate login, 63 object gone) that rolls it back.
Account* addUser(Accounts& accounts, const UserValues& values, const WriteHooks& hooks = {});
void editUser(Accounts& accounts, std::uint32_t accountId, const UserValues& values, bool otherAdministrator,
              const WriteHooks& hooks = {});
// The account with that id, else null.
Account* accountOfId(const Accounts& accounts, std::uint32_t id);
AccountGroup* groupOfId(const Accounts& accounts, std::uint32_t id);
// Drops the account's custom-detail values whose descriptor is gone or
// removed, in a block of its own, before the dialog shows the account.
void purgeDeletedDetails(Account& account);
// Removal is refused silently unless another administrator stays.
bool mayRemoveUser(const Accounts& accounts, const Account* account);
void removeUser(Accounts& accounts, std::uint32_t accountId);

// What the group dialog shows and collects.
struct GroupValues {
  std::string name;
  std::string description;
  bool systemAdministrator = false;
  bool manageProjects = false;
  bool createProjects = false;
  bool todoListUser = true;
  bool timesheetUser = false;
  bool canLogIn = false;
  // Grayed counts as not set.
  BoxState viewDocuments = BoxState::Unchecked;
  BoxState viewProjectDetails = BoxState::Unchecked;
  BoxState viewAccountDetails = BoxState::Unchecked;
  // Gray (RGB 128, 128, 128) for a new group.
  std::uint32_t colour = 0x808080;
};
GroupValues groupValuesOf(const AccountGroup& group);

AccountGroup* addGroup(Accounts& accounts, const GroupValues& values);
// By the group's object id (63 when it is gone); a built-in group keeps
// its rights, its name is never written.
void editGroup(Accounts& accounts, std::uint32_t groupId, const GroupValues& values, const WriteHooks& hooks = {});
// Built-in groups are refused silently (false); 63 when the group is gone.
bool mayRemoveGroup(const AccountGroup* group);
void removeGroup(Accounts& accounts, std::uint32_t groupId);

// The account directory of the application's database; null before log-in.
Accounts* accountDirectory();

// ---- the window's lists ----
// Accounts shown under the filter item (0 all users, k group k-1).
std::vector<Account*> usersOfFilter(const Accounts& accounts, int filterItem);
std::vector<Account*> membersOf(const Accounts& accounts, const AccountGroup& group);
// The organisation node's name of an account, empty without one.
std::string orgNodeName(const Account& account);
// The caption of the members list: Group "<name>" Users.
std::string membersCaption(const std::string& groupName);
// The filter item that shows `remembered` after a rebuild; 0 when gone.
int filterItemOf(const Accounts& accounts, const AccountGroup* remembered);
// The group of a filter item; null for "All Users" or beyond the list.
AccountGroup* groupOfFilterItem(const Accounts& accounts, int filterItem);

// Appends the window's entry (bounds, state, page) to the saved desktop in
// one client transaction block.
void saveDisplayOptions(ProfileDesktop* desktop, const FormBounds& bounds, int page);

}  // namespace UserAccounts
