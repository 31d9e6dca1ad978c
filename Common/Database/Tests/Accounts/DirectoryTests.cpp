// The account directory: a new database's content, the key order, adding
// and deleting accounts and groups.
#include "CommaText.h"
#include "DbAccounts.h"
#include "DbCustomDetails.h"
#include "DbGrades.h"
#include "DbNotify.h"
#include "Tests/Support/ModelTestSupport.h"

using namespace ModelTest;

namespace {

// Exercises the account directory against a fresh model store. SetUp() lets
// Accounts::createDirectory() build the default content, so each test starts with one Admin, four
// groups and six custom details. Account::create() and the AccountGroup constructor only make the
// object; it is listed once addAccount() or addGroup() accepts it. The tests then follow what one
// change does to the objects linked to it: memberships held on both sides, access-right entries,
// to-dos, notifications and registrations.
class Directory : public ModelStoreTest {
protected:
  void SetUp() override {
    ModelStoreTest::SetUp();
    dirObject = Accounts::createDirectory(storage.get());
  }
  // The expectation catches a login that is already taken, but it does not stop the test: the
  // account is returned even when the directory refused it.
  Account* addAccount(const char* userId) {
    Account* account = Account::create(dirObject, userId);
    EXPECT_TRUE(dirObject->addAccount(account));
    return account;
  }
  AccountGroup* addGroup(const char* name) {
    auto* group = new (storage.get()) AccountGroup(dirObject, name);
    EXPECT_TRUE(dirObject->addGroup(group));
    return group;
  }
  // Copies the logins into strings in the group's own member order, so a comparison checks the
  // order as well as the content.
  std::vector<std::string> memberIds(const AccountGroup* group) {
    std::vector<std::string> ids;
    for (std::uint32_t i = 0; i < group->memberCount(); ++i) ids.push_back(group->memberAt(i)->userId().c_str());
    return ids;
  }

  Accounts* dirObject = nullptr;
};

TEST_F(Directory, ANewDirectoryHoldsAdminFourGroupsAndSixDetails) {
  ASSERT_EQ(dirObject->count(), 1u);
  Account* admin = dirObject->at(0);
  EXPECT_STREQ(admin->userId().c_str(), "Admin");
  EXPECT_STREQ(admin->password().c_str(), "");
  // An account has a group id of its own, while the account groups checked below share the
  // directory's.
  EXPECT_NE(admin->groupId(), dirObject->groupId());
  EXPECT_FALSE(admin->uuid().isNull());

  const char* names[] = {"Administrators", "Managers", "Stage Managers", "Users"};
  const std::uint32_t colours[] = {0x0000FF, 0x00C8FF, 0x00C8FF, 0x00FF00};
  ASSERT_EQ(dirObject->groupCount(), 4u);
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(dirObject->group(i)->name().c_str(), names[i]);
    EXPECT_EQ(dirObject->group(i)->colour(), colours[i]);
    EXPECT_EQ(dirObject->group(i)->groupId(), dirObject->groupId());
  }
  AccountGroup* admins = dirObject->group(0);
  EXPECT_TRUE(admins->isBuiltIn());
  EXPECT_TRUE(admins->isSystemAdministrator() && admins->canManageProjects());
  EXPECT_EQ(memberIds(admins), std::vector<std::string>{"Admin"});
  EXPECT_TRUE(admin->isInGroup(admins));
  EXPECT_FALSE(dirObject->group(1)->isBuiltIn());

  // Admin's rights are those Administrators grant.
  EXPECT_TRUE(admin->isSystemAdministrator());
  EXPECT_TRUE(admin->canManageProjects() && admin->canCreateProjects() && admin->canLogIn());
  EXPECT_TRUE(admin->canViewDocuments() && admin->canViewProjectDetails() && admin->canViewAccountDetails());
  // Administrators grants the rights above but neither of these two, so a system administrator
  // does not become a timesheet or to-do list user by that alone.
  EXPECT_FALSE(admin->isTimesheetUser());
  EXPECT_FALSE(admin->isTodoListUser());

  // Both lists exist from the start and are merely empty, so code reading them finds a list object
  // in a new database.
  ASSERT_NE(dirObject->employmentStates(), nullptr);
  ASSERT_NE(dirObject->grades(), nullptr);
  EXPECT_EQ(dirObject->employmentStates()->size(), 0u);
  EXPECT_EQ(dirObject->grades()->size(), 0u);

  AccountExtraParamDescrList* details = dirObject->extraParamDescrs();
  ASSERT_NE(details, nullptr);
  // Each pair is a label and the expected type number, in list order. The two entries of type 2,
  // at index 3 and 5, are the pop-ups whose items are checked after the loop.
  const std::pair<const char*, int> expected[] = {{"Date of &birth:", 4}, {"&Phone No:", 0},
                                                  {"&Hourly rate:", 6},   {"Employment &status:", 2},
                                                  {"&Employer number:", 0}, {"&Grade:", 2}};
  ASSERT_EQ(details->size(), 6u);
  for (std::uint32_t i = 0; i < 6; ++i) {
    const AccountExtraParamDescr* d = details->at(i);
    EXPECT_STREQ(d->getName().c_str(), expected[i].first);
    EXPECT_EQ(d->type(), expected[i].second);
    EXPECT_EQ(d->width(), 120);
    // Numbers start at 1 and positions at 0: the last detail, at index 5, has number 6 and its top
    // at 10 + 30 * 5 = 160.
    EXPECT_EQ(d->detailId(), i + 1);
    EXPECT_EQ(d->top(), std::int32_t(10 + 30 * i));
    EXPECT_EQ(d->left(), 150);
    EXPECT_EQ(d->labelLeft(), 10);
    EXPECT_EQ(d->height(), 21);
  }
  // The stored text keeps quotes around the item; splitting it gives the bare text, which is also
  // what Admin's entry contains.
  EXPECT_STREQ(details->at(3)->listItems().c_str(), "\"<none>\"");
  EXPECT_STREQ(details->at(5)->listItems().c_str(), "\"<none>\"");
  EXPECT_EQ(splitCommaText(details->at(5)->listItems().c_str()), std::vector<std::string>{"<none>"});
  // Admin got a value for each default detail; the pop-ups name "<none>".
  AccountExtraParam* grade = admin->customDetails()->findValue(details->at(5));
  EXPECT_STREQ(grade->text.c_str(), "<none>");
  EXPECT_EQ(admin->customDetails()->details().size(), 6u);
}

TEST_F(Directory, KeysCompareAsSignedBytes) {
  struct Case {
    const char* stored;
    const char* key;
    int sign;
  };
  // Bytes are compared as signed, so 0xC3 counts as -61 and comes before 'a' with 97. When one
  // text is the start of the other, the shorter one sorts first: "ab" before "abc".
  const Case cases[] = {
      {"Admin", "Admin", 0},  {"Admin", "admin", -1}, {"admin", "Admin", 1}, {"", "", 0},
      {"", "a", -1},          {"a", "", 1},           {"ab", "abc", -1},     {"abc", "ab", 1},
      {"\xC3\xA9", "a", -1},  // bytes from 0x80 sort before ASCII
      {"a", "\xC3\xA9", 1},
  };
  for (const Case& c : cases) {
    const int r = compareAccountKey(c.stored, static_cast<std::uint32_t>(std::strlen(c.stored)), c.key);
    // Only the sign of the result matters. The expression reduces it to -1, 0 or 1, for example
    // -32 to 0 - 1 = -1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.stored << " / " << c.key;
  }
  EXPECT_NE(dirObject->findAccountByLogin("Admin"), nullptr);
  EXPECT_EQ(dirObject->findAccountByLogin("admin"), nullptr);
  // An empty login is looked up like any other: nothing is found here, but the account added with
  // that login next is.
  EXPECT_EQ(dirObject->findAccountByLogin(""), nullptr);
  Account* empty = addAccount("");
  Account* high = addAccount("\xC3\xA9mile");
  EXPECT_EQ(dirObject->findAccountByLogin(""), empty);
  // "" sorts first (no bytes), then the byte above 0x7F, then ASCII.
  EXPECT_EQ(dirObject->at(0), empty);
  EXPECT_EQ(dirObject->at(1), high);
  EXPECT_STREQ(dirObject->at(2)->userId().c_str(), "Admin");
}

TEST_F(Directory, DuplicatesAreRefused) {
  // Creating a second Admin is possible; the directory refuses it when it is added, and its count
  // stays at 1.
  Account* again = Account::create(dirObject, "Admin");
  EXPECT_FALSE(dirObject->addAccount(again));
  EXPECT_EQ(dirObject->count(), 1u);
  auto* group = new (storage.get()) AccountGroup(dirObject, "Users");
  EXPECT_FALSE(dirObject->addGroup(group));
  EXPECT_EQ(dirObject->groupCount(), 4u);
  EXPECT_EQ(group->memberCount(), 0u);
  // Adding a group twice answers true and changes neither list.
  Account* admin = dirObject->findAccountByLogin("Admin");
  EXPECT_TRUE(admin->addGroup(dirObject->group(0)));
  EXPECT_EQ(admin->groupCount(), 1u);
  EXPECT_EQ(dirObject->group(0)->memberCount(), 1u);
  // Group membership goes by name.
  auto* namesake = new (storage.get()) AccountGroup(dirObject, "Administrators");
  // The namesake was never added to the directory and has no members, yet it matches by its name.
  // The unlisted "Users" object does not, because Admin is in no group of that name.
  EXPECT_TRUE(admin->isInGroup(namesake));
  EXPECT_FALSE(admin->isInGroup(group));
}

TEST_F(Directory, DeletingAnAccountCascades) {
  Account* bob = addAccount("bob");
  AccountGroup* users = dirObject->findGroup("Users");
  AccountGroup* managers = dirObject->findGroup("Managers");
  bob->addGroup(users);
  bob->addGroup(managers);
  // An entry in a project's list and in a task's list.
  auto* project = new (storage.get()) TestProject(0);
  auto* options = new (storage.get()) TestHolder(0);
  options->fKind = TaskModel::hkProjectOptions;
  options->fProjectId = project->getId();
  auto* extra = new (storage.get()) TestHolder(0);
  extra->fKind = TaskModel::hkTaskExtra;
  extra->fProjectId = project->getId();
  // One call changes two sides: the holder gets a list with bob's entry, and bob counts the holder
  // among his explicit rights. Two holders make the count 2.
  model.setHolderAccessRight(options, bob->getId(), 2);
  model.setHolderAccessRight(extra, bob->getId(), 2);
  ASSERT_EQ(bob->explicitRightsCount(), 2u);
  // Two to-dos.
  auto* task = new (storage.get()) TestTask(0);
  auto* todo1 = new (storage.get()) TestTodo(0);
  todo1->fTaskId = task->getId();
  todo1->fListId = bob->todoList()->getId();
  bob->addTodo(todo1);
  // The ids are kept because the to-do and the notification list are destroyed with the account's
  // data; afterwards only a lookup by id can show that they are gone.
  const std::uint32_t todoId = todo1->getId();
  const std::uint32_t notificationsId = bob->notifications()->getId();

  // The account itself is not destroyed. It moves to the directory's deleted list, so the pointer
  // stays usable for the checks that follow.
  dirObject->deleteAccount("bob");
  EXPECT_EQ(dirObject->findAccountByLogin("bob"), nullptr);
  ASSERT_EQ(dirObject->deletedCount(), 1u);
  EXPECT_EQ(dirObject->deletedAt(0), bob);
  EXPECT_TRUE(bob->isDeleted());
  // The groups drop bob from their member lists, while his own group list keeps both.
  EXPECT_EQ(memberIds(users), std::vector<std::string>{});
  EXPECT_EQ(memberIds(managers), std::vector<std::string>{});
  EXPECT_EQ(bob->groupCount(), 2u);  // its own list stays
  // Bob had the only entry in each list, so the emptied lists go too and both holders end up with
  // no list.
  EXPECT_EQ(options->fList.get(), nullptr);
  EXPECT_EQ(extra->fList.get(), nullptr);
  EXPECT_EQ(bob->explicitRightsCount(), 0u);
  EXPECT_EQ(storage->findObject(todoId), nullptr);
  EXPECT_EQ(bob->todoList()->count(), 0u);
  EXPECT_EQ(storage->findObject(notificationsId), nullptr);
  EXPECT_EQ(bob->customDetails(), nullptr);
  EXPECT_STREQ(bob->userId().c_str(), "bob");

  // The login is free again; deleting an unknown login changes nothing.
  Account* newBob = addAccount("bob");
  EXPECT_EQ(dirObject->findAccountByLogin("bob"), newBob);
  dirObject->deleteAccount("nobody");
  // Admin and the new bob are counted; the old bob is not, since he is only in the deleted list.
  EXPECT_EQ(dirObject->count(), 2u);
  // Deleting an account that is already marked deleted fails, and the message contains the
  // condition that was broken.
  EXPECT_NE(failureOf([&] { bob->deleteThis(); }).find("!options.deleted"), std::string::npos);
}

TEST_F(Directory, DeletingAGroupLeavesItsMembers) {
  Account* ann = addAccount("ann");
  AccountGroup* temp = addGroup("Temp");
  ann->addGroup(temp);
  ann->addGroup(dirObject->findGroup("Users"));
  // Unlike the deletion of an account, this clears the members' side as well: ann keeps only
  // "Users", and she herself remains.
  dirObject->deleteGroup("Temp");
  EXPECT_EQ(dirObject->findGroup("Temp"), nullptr);
  ASSERT_EQ(ann->groupCount(), 1u);
  EXPECT_STREQ(ann->groupAt(0)->name().c_str(), "Users");
  // A built-in group is never deleted.
  EXPECT_NE(failureOf([&] { dirObject->deleteGroup("Administrators"); }).find("!options.fIsBuiltIn"),
            std::string::npos);
  EXPECT_NE(dirObject->findGroup("Administrators"), nullptr);
  // An unknown name is ignored. The count is back at the four default groups because "Temp" is
  // gone.
  dirObject->deleteGroup("NoSuchGroup");
  EXPECT_EQ(dirObject->groupCount(), 4u);
}

TEST_F(Directory, NotificationsAndRegistrations) {
  Account* ann = addAccount("ann");
  AccountNotifications* list = ann->notifications();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->size(), 0u);
  EXPECT_EQ(list->groupId(), ann->groupId());
  EXPECT_EQ(list->account(), ann);

  auto* project = new (storage.get()) TestProject(0);
  project->fName = "Alpha";
  auto* task = new (storage.get()) TestTask(0);
  task->fName = "Design";
  task->fPbs = "1.2";
  // Objects refer to each other by id here. The text is built by going from the to-do to its task
  // and on to the project, so each link has to be set before getText() is called.
  task->fProjectId = project->getId();
  auto* todo = new (storage.get()) TestTodo(0);
  todo->fTaskId = task->getId();
  // The text names the to-do's account, u1, and not ann, whose list receives the notification.
  todo->fAccountId = addAccount("u1")->getId();
  auto* done = new (storage.get()) TodoNotification(ann->groupId(), todo, 0);
  list->append(done, true);
  EXPECT_EQ(done->getText(), "u1 completed (entered zero ETC) against assignment to task Design (project Alpha, PBS/WBS 1.2).");
  // Kind 0 has a text, but asking for the text of kind 3 fails. A plain Notification answers with
  // empty text instead.
  auto* other = new (storage.get()) TodoNotification(ann->groupId(), todo, 3);
  EXPECT_NE(failureOf([&] { other->getText(); }), "");
  EXPECT_EQ((new (storage.get()) Notification(0))->getText(), "");

  // The to-do's registration list is made on the first registration, in
  // the to-do's group; the same account may register twice.
  EXPECT_EQ(todo->fNotify.get(), nullptr);
  // The to-do's reference field is passed along so that the call can fill it: it is null before
  // the first registration and points to the new list afterwards. The second call appends to that
  // same list.
  registerTodoNotify(todo, todo->fNotify, ann->getId(), 1);
  registerTodoNotify(todo, todo->fNotify, ann->getId(), 1);
  TodoNotifyRegisterList* registrations = todo->fNotify.get();
  ASSERT_NE(registrations, nullptr);
  EXPECT_EQ(registrations->groupId(), todo->groupId());
  ASSERT_EQ(registrations->count(), 2u);
  EXPECT_EQ(registrations->at(1).accountId, ann->getId());
  EXPECT_EQ(registrations->at(1).kind, 1u);
}

}  // namespace
