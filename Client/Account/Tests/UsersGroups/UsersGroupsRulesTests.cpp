// The users and groups rules against a real profile model: dialog values,
// the OK checks, the writers of add and edit, removal and group commands.
#include <gtest/gtest.h>

#include "../../../AppLogic/Tests/ProjectOperations/OperationsFixture.h"
#include "CustomDetails.h"
#include "DbAccounts.h"
#include "DbCustomDetails.h"
#include "DbOrgStruct.h"
#include "UserAccountsRules.h"
#include "_exceptions.h"

namespace {

using namespace UserAccounts;
using TristateRights::BoxState;

// Fills dialog values, hands them to the rule functions and reads accounts and groups back from
// the model that the fixture provides. Tests prepare the model by changing it directly inside
// inBlock, while writers such as addUser, editUser and removeGroup are called outside such a
// block. Refused commands are recognised by the text of the user-visible error, which userError
// returns, or by a result such as null or false. Hook calls are counted through lambdas, so a test
// can tell when details are written or an icon is dropped.
class UsersGroupsRules : public ProjectOperationsTest::OperationsFixture {
protected:
  // Dereferences without a check, so the fixture must have a directory by the time a test body
  // runs.
  Accounts& dir() { return *directory(); }
  AccountGroup* group(const char* name) { return dir().findGroup(name); }
  // Gives the position in directory order, or -1 for an unknown name. Filter items are this
  // position plus one, so an unknown name would turn into item 0, which lists all users.
  int groupIndex(const char* name) {
    for (std::uint32_t i = 0; i < dir().groupCount(); ++i)
      if (std::string(dir().group(i)->name().c_str()) == name) return static_cast<int>(i);
    return -1;
  }
  static std::string text(const Vexil::String::String& s) { return s.c_str(); }
  // Runs `body` and returns the user-visible error's text ("" for none).
  template <class Body>
  static std::string userError(Body&& body) {
    // Only UserException becomes text. Another exception type passes through and fails the test,
    // and a UserException without text would look like success.
    try {
      body();
    } catch (const Vexil::Exceptions::UserException& e) {
      return e.message();
    }
    return {};
  }
  // Starts from the new-user defaults, so the group map and the rights are filled as for a fresh
  // dialog and a test changes only what it is about. Both password fields get the same text.
  UserValues carol() {
    UserValues v = newUserValues(dir());
    v.userId = "carol";
    v.password = v.again = "s3cret";
    v.fullName = "Carol Jones";
    v.email = "carol@example.org";
    return v;
  }
};

TEST_F(UsersGroupsRules, NewUserStartsInUsersOnlyWithEveryRightFromGroups) {
  const UserValues v = newUserValues(dir());
  // The size check and the lookups below work together: at() throws for a group id without an
  // entry, and the size leaves no room for extra ones.
  ASSERT_EQ(v.groups.size(), dir().groupCount());
  for (std::uint32_t i = 0; i < dir().groupCount(); ++i)
    EXPECT_EQ(v.groups.at(dir().group(i)->getId()), static_cast<int>(i) == groupIndex("Users")) << i;
  // Grayed is the box state of a right that is taken from the groups.
  for (BoxState s : v.rights) EXPECT_EQ(s, BoxState::Grayed);
  EXPECT_TRUE(v.password.empty());
}

// Several rows break two rules at once, and the expected result shows which check runs first. The
// order is duplicate login, then password mismatch, then empty login.
TEST_F(UsersGroupsRules, OkChecksRunInTheirOrder) {
  struct Case {
    const char* name;
    const char* userId;
    const char* password;
    const char* again;
    bool addMode;
    OkCheck expected;
    // The number messageOf returns for the result, with 0 for Ok.
    int message;
  };
  // Row one has the taken login "bob" and the passwords "a" and "b", and must give 31, not 7. Row
  // three has an empty login and the same mismatch, and must give 7, not 30. The "BOB" row also
  // shows that two empty passwords pass.
  const Case cases[] = {
      {"duplicate before mismatch", "bob", "a", "b", true, OkCheck::DuplicateLogin, 31},
      {"duplicate only when adding", "bob", "a", "a", false, OkCheck::Ok, 0},
      {"mismatch before empty login", "", "a", "b", true, OkCheck::PasswordMismatch, 7},
      {"empty login after the passwords", "", "a", "a", true, OkCheck::EmptyLogin, 30},
      {"case matters in logins", "BOB", "", "", true, OkCheck::Ok, 0},
      {"all fine", "dave", "x", "x", true, OkCheck::Ok, 0},
  };
  for (const Case& c : cases) {
    UserValues v = newUserValues(dir());
    v.userId = c.userId;
    v.password = c.password;
    v.again = c.again;
    const OkCheck got = checkUserOk(v, c.addMode, dir());
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(messageOf(got), c.message) << c.name;
  }
}

// The second argument names the box that was just set. The opposite box is unchecked if it was
// checked, but a grayed one keeps its state, since it holds no yes of its own.
TEST_F(UsersGroupsRules, TodoAndTimesheetExcludeEachOtherButNotGrayed) {
  RightBoxes boxes{};
  boxes.fill(BoxState::Grayed);
  boxes[TimesheetUser] = BoxState::Checked;
  boxes[TodoListUser] = BoxState::Checked;
  excludeTodoTimesheet(boxes, TodoListUser);
  EXPECT_EQ(boxes[TimesheetUser], BoxState::Unchecked);
  // After the first call only the to-do box is checked, so the timesheet box is set again to try
  // the exclusion in the other direction.
  boxes[TimesheetUser] = BoxState::Checked;
  excludeTodoTimesheet(boxes, TimesheetUser);
  EXPECT_EQ(boxes[TodoListUser], BoxState::Unchecked);
  boxes[TodoListUser] = BoxState::Grayed;
  boxes[TimesheetUser] = BoxState::Checked;
  excludeTodoTimesheet(boxes, TimesheetUser);
  EXPECT_EQ(boxes[TodoListUser], BoxState::Grayed);
}

// Both settings can be yes in the model although the boxes exclude each other. Reading resolves
// this in favour of to-do, and an OK without further changes then writes the timesheet right as
// no.
TEST_F(UsersGroupsRules, BothYesOpensAsTodoOnlyAndOkStoresThat) {
  inBlock([&] {
    bob->setTimesheetUser(Account::rsYes);
    bob->setTodoListUser(Account::rsYes);
  });
  const UserValues v = userValuesOf(*bob, dir());
  EXPECT_EQ(v.rights[TodoListUser], BoxState::Checked);
  EXPECT_EQ(v.rights[TimesheetUser], BoxState::Unchecked);
  // The last argument says that another administrator exists, which allows built-in memberships to
  // be written as well.
  editUser(dir(), bob->getId(), v, true);
  EXPECT_EQ(bob->todoListUserSetting(), Account::rsYes);
  EXPECT_EQ(bob->timesheetUserSetting(), Account::rsNo);
}

TEST_F(UsersGroupsRules, RightsRoundTripThroughTheBoxes) {
  // Setting 3 reads as no; the rest map 0 unchecked, 1 grayed, 2 checked.
  const std::uint8_t settings[] = {2, 1, 0, 3, 0, 2, 1, 0, 2};
  // The array is indexed by the right's enumerator, so each setter gets the value meant for its
  // own right, whatever the order of these calls.
  inBlock([&] {
    bob->setSystemAdministrator(settings[SystemAdministrator]);
    bob->setCanCreateProjects(settings[CreateProjects]);
    bob->setCanManageProjects(settings[ManageProjects]);
    bob->setTodoListUser(settings[TodoListUser]);
    bob->setTimesheetUser(settings[TimesheetUser]);
    bob->setCanLogIn(settings[CanLogIn]);
    bob->setCanViewDocuments(settings[ViewDocuments]);
    bob->setCanViewProjectDetails(settings[ViewProjectDetails]);
    bob->setCanViewAccountDetails(settings[ViewAccountDetails]);
  });
  const UserValues v = userValuesOf(*bob, dir());
  const BoxState expected[] = {BoxState::Checked,   BoxState::Grayed,    BoxState::Unchecked,
                               BoxState::Unchecked, BoxState::Unchecked, BoxState::Checked,
                               BoxState::Grayed,    BoxState::Unchecked, BoxState::Checked};
  for (int r = 0; r < kRightCount; ++r) EXPECT_EQ(v.rights[r], expected[r]) << r;
  // Writing the unchanged values back shows what a plain OK does: 0, 1 and 2 survive, while 3 has
  // already become an unchecked box and is stored as 0.
  editUser(dir(), bob->getId(), v, true);
  EXPECT_EQ(bob->systemAdministratorSetting(), 2);
  EXPECT_EQ(bob->canCreateProjectsSetting(), 1);
  EXPECT_EQ(bob->todoListUserSetting(), 0);  // 3 became a plain no
  EXPECT_EQ(bob->canViewAccountDetailsSetting(), 2);
}

TEST_F(UsersGroupsRules, AddUserWritesEveryFieldAndHashesThePassword) {
  UserValues v = carol();
  OrgStructNode* node = nullptr;
  // The organisation node is made in the model's storage and linked under the root inside the
  // block. The dialog values then refer to it by id only.
  inBlock([&] {
    auto* orgRoot = dynamic_cast<OrgStructRoot*>(root->getOrgStructRoot());
    ASSERT_NE(orgRoot, nullptr);
    node = new (storage.get()) OrgStructNode();
    orgRoot->addSubNode(node);
    node->setName("Sales");
  });
  v.orgNodeId = node->getId();
  v.disabled = true;
  v.gantt = true;
  v.specialColour = true;
  v.colour = 0x123456;
  // One right is set and the others stay grayed, so the checks below see both a stored yes and a
  // stored "from groups".
  v.rights[ManageProjects] = BoxState::Checked;
  int detailWrites = 0;
  // The three hooks are, in order, writing the details, forgetting an account's icon and
  // forgetting a group's icon. An empty one is left out.
  Account* a = addUser(dir(), v, WriteHooks{[&](Account&) { ++detailWrites; }, {}, {}});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(dir().findAccountByLogin("carol"), a);
  EXPECT_EQ(text(a->fullName()), "Carol Jones");
  EXPECT_EQ(text(a->email()), "carol@example.org");
  EXPECT_EQ(orgNodeName(*a), "Sales");
  EXPECT_TRUE(a->isDisabled());
  EXPECT_TRUE(a->canViewGanttChart());
  EXPECT_FALSE(a->canViewMilestoneChart());
  EXPECT_TRUE(a->hasSpecificColour());
  EXPECT_EQ(a->colour(), 0x123456u);
  EXPECT_EQ(a->canManageProjectsSetting(), Account::rsYes);
  EXPECT_EQ(a->canLogInSetting(), Account::rsFromGroups);
  // The groups were not touched after newUserValues, so the default membership in "Users" must
  // reach the account.
  EXPECT_TRUE(a->isInGroup(group("Users")));
  EXPECT_FALSE(a->isInGroup(group("Managers")));
  EXPECT_EQ(detailWrites, 1);
  // Never stored in the clear.
  EXPECT_NE(text(a->password()), "s3cret");
  EXPECT_TRUE(a->checkPassword("s3cret"));
}

// The dialog's check is left out here on purpose of the case: addUser itself must refuse a taken
// login, and the unchanged count shows that no half-made account stays behind.
TEST_F(UsersGroupsRules, AddingAnExistingLoginRollsBackWithMessage64) {
  UserValues v = carol();
  v.userId = "bob";
  const std::uint32_t before = dir().count();
  const std::string error = userError([&] { addUser(dir(), v); });
  EXPECT_NE(error.find("Duplicate user name"), std::string::npos) << error;
  EXPECT_EQ(dir().count(), before);
}

TEST_F(UsersGroupsRules, EditKeepsThePasswordUnlessOneIsTyped) {
  inBlock([&] { bob->setPassword("old"); });
  UserValues v = userValuesOf(*bob, dir());
  // The stored password is not read into the dialog values. An empty field therefore means "keep
  // it", and an edit that changes only other fields leaves the old one valid.
  EXPECT_TRUE(v.password.empty());
  editUser(dir(), bob->getId(), v, true);
  EXPECT_TRUE(bob->checkPassword("old"));
  v.password = v.again = "new";
  editUser(dir(), bob->getId(), v, true);
  EXPECT_TRUE(bob->checkPassword("new"));
  EXPECT_FALSE(bob->checkPassword("old"));
}

TEST_F(UsersGroupsRules, WithoutAnotherAdministratorBuiltInMembershipsStayAsTheyAre) {
  // Admin is the only administrator (through the built-in group).
  ASSERT_TRUE(admin->isInGroup(group("Administrators")));
  // This precondition is what the false passed to editUser below stands for.
  ASSERT_EQ(findOtherAdministrator(dir(), admin), nullptr);
  UserValues v = userValuesOf(*admin, dir());
  // Asks for membership in "Managers" and in no other group, so the same values would both add one
  // group and drop "Administrators".
  for (auto& [id, member] : v.groups) member = id == group("Managers")->getId();
  v.rights[SystemAdministrator] = BoxState::Unchecked;
  // With false the "Administrators" membership stays although the values drop it, while "Managers"
  // is still written. Otherwise this edit would leave the directory without an administrator.
  editUser(dir(), admin->getId(), v, false);
  EXPECT_TRUE(admin->isInGroup(group("Administrators")));
  EXPECT_TRUE(admin->isInGroup(group("Managers")));
  // Its own setting is still written as the dialog had it.
  EXPECT_EQ(admin->systemAdministratorSetting(), Account::rsNo);

  // With another administrator the built-in group is written too.
  inBlock([&] { bob->setSystemAdministrator(Account::rsYes); });
  Account* other = findOtherAdministrator(dir(), admin);
  EXPECT_EQ(other, bob);
  // The same values are written a second time. Bob is now an administrator, so the dropped
  // membership takes effect.
  editUser(dir(), admin->getId(), v, other != nullptr);
  EXPECT_FALSE(admin->isInGroup(group("Administrators")));
}

TEST_F(UsersGroupsRules, IconIsDroppedOnlyWhenASpecialColourChangesOrGoes) {
  inBlock([&] {
    bob->setSpecificColour(true);
    bob->setColour(0x0000FF);
  });
  struct Case {
    bool special;
    std::uint32_t colour;
    int drops;
  };
  // The rows build on each other, as all edit bob. He starts special with 0x0000FF: the same
  // colour drops nothing, 0x00FF00 drops the icon, and so does switching the special colour off.
  // Switching it on again drops nothing, because the account had no special colour before that
  // edit.
  const Case cases[] = {{true, 0x0000FF, 0}, {true, 0x00FF00, 1}, {false, 0x00FF00, 1}, {true, 0x00FF00, 0}};
  for (const Case& c : cases) {
    UserValues v = userValuesOf(*bob, dir());
    v.specialColour = c.special;
    v.colour = c.colour;
    int drops = 0;
    editUser(dir(), bob->getId(), v, true, WriteHooks{{}, [&](const Account&) { ++drops; }, {}});
    EXPECT_EQ(drops, c.drops) << c.special << " " << c.colour;
    EXPECT_EQ(bob->colour(), c.colour);  // written also when unchecked
  }
}

TEST_F(UsersGroupsRules, PurgeDropsValuesOfRemovedDetailsOnly) {
  AccountExtraParamDescrList* layout = dir().extraParamDescrs();
  ASSERT_NE(layout, nullptr);
  // The test keeps one detail and removes another, so the layout needs at least two.
  ASSERT_GE(layout->size(), 2u);
  ASSERT_NE(bob->customDetails(), nullptr);
  AccountExtraParamDescr* kept = layout->at(0);
  AccountExtraParamDescr* removed = layout->at(1);
  // The returned values are not used. The calls make sure bob has an entry for both details before
  // the second one leaves the layout.
  inBlock([&] {
    bob->customDetails()->findValue(kept);
    bob->customDetails()->findValue(removed);
    layout->removeAt(1);
  });
  purgeDeletedDetails(*bob);
  EXPECT_NE(bob->customDetails()->details().findEntry(kept), nullptr);
  EXPECT_EQ(bob->customDetails()->details().findEntry(removed), nullptr);
}

TEST_F(UsersGroupsRules, RemovingUsersKeepsAnAdministrator) {
  // The rule looks at who would be left: admin is the only administrator and must stay, while bob
  // can go.
  EXPECT_FALSE(mayRemoveUser(dir(), admin));  // the only administrator
  EXPECT_TRUE(mayRemoveUser(dir(), bob));
  removeUser(dir(), bob->getId());
  EXPECT_EQ(dir().findAccountByLogin("bob"), nullptr);
  // The removed object can still be read and reports itself deleted, which is why its id is still
  // available for the second attempt.
  EXPECT_TRUE(bob->isDeleted());
  // Gone meanwhile: message 63, nothing else changes.
  const std::uint32_t before = dir().count();
  EXPECT_NE(userError([&] { removeUser(dir(), bob->getId()); }).find("Accounts modified"), std::string::npos);
  EXPECT_EQ(dir().count(), before);
  // Id 0 belongs to no account. The window relies on this, because it uses 0 for "no row
  // selected".
  EXPECT_EQ(accountOfId(dir(), 0), nullptr);
}

TEST_F(UsersGroupsRules, NothingIsRemovableWhileNoAdministratorExists) {
  // Taking admin out of the group leaves no administrator at all. Removal is then refused even for
  // bob, who never was one.
  inBlock([&] { admin->removeGroup(group("Administrators")); });
  ASSERT_FALSE(admin->isSystemAdministrator());
  EXPECT_FALSE(mayRemoveUser(dir(), bob));
  EXPECT_FALSE(mayRemoveUser(dir(), admin));
}

TEST_F(UsersGroupsRules, NewGroupDefaultsAndAdd) {
  const GroupValues d;
  EXPECT_TRUE(d.todoListUser);
  EXPECT_FALSE(d.timesheetUser);
  EXPECT_EQ(d.colour, 0x808080u);
  GroupValues v;
  v.name = "Designers";
  v.description = "Draws";
  v.createProjects = true;
  // A group's right is only on or off, so of the three box states Checked alone sets it.
  v.viewDocuments = BoxState::Checked;
  v.viewProjectDetails = BoxState::Grayed;  // counts as not set
  AccountGroup* g = addGroup(dir(), v);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(dir().findGroup("Designers"), g);
  EXPECT_EQ(text(g->description()), "Draws");
  EXPECT_TRUE(g->has(AccountGroup::kCreateProjects));
  EXPECT_TRUE(g->has(AccountGroup::kTodoListUser));
  EXPECT_FALSE(g->has(AccountGroup::kTimesheetUser));
  // Left at its default in the values, so the new group must not grant it.
  EXPECT_FALSE(g->has(AccountGroup::kCanLogIn));
  EXPECT_TRUE(g->has(AccountGroup::kViewDocuments));
  EXPECT_FALSE(g->has(AccountGroup::kViewProjectDetails));
  EXPECT_EQ(g->colour(), 0x808080u);
  const GroupValues back = groupValuesOf(*g);
  EXPECT_EQ(back.name, "Designers");
  EXPECT_EQ(back.viewDocuments, BoxState::Checked);
}

TEST_F(UsersGroupsRules, DuplicateOrEmptyGroupNames) {
  const std::uint32_t before = dir().groupCount();
  GroupValues v;
  v.name = "Users";
  EXPECT_NE(userError([&] { addGroup(dir(), v); }).find("Duplicate group name"), std::string::npos);
  EXPECT_EQ(dir().groupCount(), before);
  v.name = "";  // accepted once
  EXPECT_NE(addGroup(dir(), v), nullptr);
  // The first group with an empty name now exists, so the second one fails as a duplicate. The
  // count has therefore grown by one in total.
  EXPECT_FALSE(userError([&] { addGroup(dir(), v); }).empty());
  EXPECT_EQ(dir().groupCount(), before + 1);
}

TEST_F(UsersGroupsRules, EditGroupByIdKeepsBuiltInRightsAndDropsIconOnColourChange) {
  AccountGroup* admins = group("Administrators");
  GroupValues v = groupValuesOf(*admins);
  v.name = "Renamed";
  v.description = "The keepers";
  // For a built-in group the new name and this right are ignored without an error, while
  // description and colour from the same values are written.
  v.systemAdministrator = false;
  v.colour = 0x00AA00;
  int drops = 0;
  editGroup(dir(), admins->getId(), v, WriteHooks{{}, {}, [&](const AccountGroup&) { ++drops; }});
  EXPECT_EQ(text(admins->name()), "Administrators");
  EXPECT_EQ(text(admins->description()), "The keepers");
  EXPECT_TRUE(admins->isSystemAdministrator());
  EXPECT_EQ(admins->colour(), 0x00AA00u);
  EXPECT_EQ(drops, 1);
  // Writes identical values again. The colour now equals the stored one, so the counter must stay
  // at 1.
  editGroup(dir(), admins->getId(), v, WriteHooks{{}, {}, [&](const AccountGroup&) { ++drops; }});
  EXPECT_EQ(drops, 1);  // same colour: the icon stays

  AccountGroup* managers = group("Managers");
  GroupValues m = groupValuesOf(*managers);
  m.timesheetUser = true;
  m.todoListUser = false;
  editGroup(dir(), managers->getId(), m);
  EXPECT_TRUE(managers->has(AccountGroup::kTimesheetUser));
  EXPECT_FALSE(managers->has(AccountGroup::kTodoListUser));
  // An id that is no group any more.
  EXPECT_NE(userError([&] { editGroup(dir(), bob->getId(), m); }).find("Accounts modified"), std::string::npos);
}

TEST_F(UsersGroupsRules, RemoveGroupRefusesBuiltInAndLeavesMembers) {
  AccountGroup* admins = group("Administrators");
  EXPECT_FALSE(mayRemoveGroup(admins));
  // Called without userError on purpose of the check: a built-in group is left in place silently
  // and no exception is raised.
  removeGroup(dir(), admins->getId());
  EXPECT_EQ(group("Administrators"), admins);

  AccountGroup* managers = group("Managers");
  inBlock([&] { bob->addGroup(managers); });
  // Kept before the removal, so the second attempt below can name a group that is gone.
  const std::uint32_t id = managers->getId();
  EXPECT_TRUE(mayRemoveGroup(managers));
  removeGroup(dir(), id);
  EXPECT_EQ(group("Managers"), nullptr);
  // "Managers" was bob's only group, so a count of 0 shows that removing a group also ends its
  // memberships.
  EXPECT_EQ(bob->groupCount(), 0u);
  EXPECT_NE(userError([&] { removeGroup(dir(), id); }).find("Accounts modified"), std::string::npos);
}

TEST_F(UsersGroupsRules, FilterMembersAndCaption) {
  inBlock([&] { bob->addGroup(group("Users")); });
  // Item 0 of the filter means all users, so a group's item is its directory position plus one.
  const int users = groupIndex("Users") + 1;
  EXPECT_EQ(usersOfFilter(dir(), 0).size(), dir().count());
  const std::vector<Account*> filtered = usersOfFilter(dir(), users);
  ASSERT_EQ(filtered.size(), 1u);
  EXPECT_EQ(filtered[0], bob);
  EXPECT_EQ(membersOf(dir(), *group("Users")), filtered);
  EXPECT_EQ(membersCaption("Managers"), "Group \"Managers\" Users");
  EXPECT_EQ(filterItemOf(dir(), group("Users")), users);
  EXPECT_EQ(filterItemOf(dir(), nullptr), 0);
  EXPECT_EQ(groupOfFilterItem(dir(), users), group("Users"));
  // An item past the last group gives no group and an empty user list instead of falling back to
  // all users.
  EXPECT_EQ(groupOfFilterItem(dir(), 99), nullptr);
  EXPECT_TRUE(usersOfFilter(dir(), 99).empty());
  // A group removed meanwhile: the filter falls back to "All Users".
  AccountGroup* stage = group("Stage Managers");
  removeGroup(dir(), stage->getId());
  EXPECT_EQ(filterItemOf(dir(), stage), 0);
}

}  // namespace
