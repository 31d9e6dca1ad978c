// Account rights, the leading group, access-right lists and log-in checks.
#include "DbAccounts.h"
#include "DbPassword.h"
#include "Tests/Support/ModelTestSupport.h"

using namespace ModelTest;

namespace {

// Tests how an account's rights follow from its own settings and its groups, and how access-right
// entries and log-in checks build on that. Rights gives each test a new directory plus the account
// ann, who is in no group. AccessRights adds a project with an options holder and helpers for a
// task tree; setting a right on a holder also updates the account's own lists. Outside the
// timesheet and to-do list pair, a setting of 0 refuses, 1 asks the groups and 2 grants.
class Rights : public ModelStoreTest {
protected:
  void SetUp() override {
    ModelStoreTest::SetUp();
    dirObject = Accounts::createDirectory(storage.get());
    account = Account::create(dirObject, "ann");
    dirObject->addAccount(account);
  }
  Accounts* dirObject = nullptr;
  Account* account = nullptr;
};


TEST_F(Rights, SettingsAndGroups) {
  // Setting 1 with no groups: no.
  EXPECT_FALSE(account->canCreateProjects());
  EXPECT_FALSE(account->isSystemAdministrator());
  account->setCanCreateProjects(2);
  EXPECT_TRUE(account->canCreateProjects());
  account->setCanCreateProjects(3);  // two-bit setting 3: no
  EXPECT_FALSE(account->canCreateProjects());
  account->setCanManageProjects(5);  // byte setting 5: no
  EXPECT_FALSE(account->canManageProjects());
  account->setCanManageProjects(1);
  account->addGroup(dirObject->findGroup("Stage Managers"));
  EXPECT_TRUE(account->canManageProjects());
  // Being a project manager follows from the right to manage projects, here granted by the group
  // alone.
  EXPECT_TRUE(account->isProjectManager());
  // The group cannot help here: the create setting is still 3 from above, and only setting 1 asks
  // the groups.
  EXPECT_FALSE(account->canCreateProjects());
  // A direct 0 wins over the group, which still grants the right.
  account->setCanManageProjects(0);
  EXPECT_FALSE(account->canManageProjects());

  // A group's flag counts at once for every account taking it from groups.
  AccountGroup* users = dirObject->findGroup("Users");
  account->addGroup(users);
  EXPECT_TRUE(account->canViewDocuments());
  users->setCanViewDocuments(false);
  // One granting group is enough for a yes, so the flag has to be cleared in both of ann's groups
  // before the answer can turn to no.
  dirObject->findGroup("Stage Managers")->setCanViewDocuments(false);
  EXPECT_FALSE(account->canViewDocuments());
  // A built-in group refuses silently.
  AccountGroup* admins = dirObject->findGroup("Administrators");
  // The setters return normally and leave the flags as they were, so a caller has to read a flag
  // back to learn whether the change was taken.
  admins->setCanViewDocuments(false);
  admins->setSystemAdministrator(false);
  EXPECT_TRUE(admins->has(AccountGroup::kViewDocuments));
  EXPECT_TRUE(admins->isSystemAdministrator());
}

TEST_F(Rights, TimesheetAndTodoListUsersExcludeEachOther) {
  auto* both = new (storage.get()) AccountGroup(dirObject, "Both");
  // The group grants both, so in the table a setting of 1 means yes unless the other setting shuts
  // it out.
  both->setTimesheetUser(true);
  both->setTodoListUser(true);
  dirObject->addGroup(both);
  account->addGroup(both);
  struct Case {
    std::uint8_t timesheet, todo;
    bool isTimesheet, isTodo;
  };
  // A direct 2 beats a yes that comes from groups, and between two direct settings the to-do list
  // wins. Both can be true only when both come from groups. In the row {1, 2} the group grants the
  // timesheet right, but the direct to-do list setting cancels it.
  const Case cases[] = {
      {2, 1, true, false},  // a direct Timesheet User shuts out a Todo List User from groups
      {2, 2, false, true},  // a direct Todo List User wins
      {1, 1, true, true},   // both from groups
      {1, 2, false, true},
      {0, 0, false, false},
  };
  for (const Case& c : cases) {
    account->setTimesheetUser(c.timesheet);
    account->setTodoListUser(c.todo);
    EXPECT_EQ(account->isTimesheetUser(), c.isTimesheet) << int(c.timesheet) << "/" << int(c.todo);
    EXPECT_EQ(account->isTodoListUser(), c.isTodo) << int(c.timesheet) << "/" << int(c.todo);
  }
}

TEST_F(Rights, TheLeadingGroup) {
  EXPECT_EQ(account->leadingGroup(), nullptr);
  auto make = [&](const char* name, bool admin, bool manage) {
    auto* g = new (storage.get()) AccountGroup(dirObject, name);
    g->setSystemAdministrator(admin);
    g->setCanManageProjects(manage);
    dirObject->addGroup(g);
    return g;
  };
  AccountGroup* a = make("A plain", false, false);
  AccountGroup* b = make("B plain", false, false);
  // Ann joins b before a, yet a leads, so the order of joining does not decide between equals.
  account->addGroup(b);
  account->addGroup(a);
  EXPECT_EQ(account->leadingGroup(), a);
  AccountGroup* c = make("C manage", false, true);
  // A group that manages projects goes before the plain ones although it was made and joined after
  // them.
  account->addGroup(c);
  EXPECT_EQ(account->leadingGroup(), c);
  AccountGroup* d = make("D admin", true, false);
  account->addGroup(d);
  EXPECT_EQ(account->leadingGroup(), d);
  // This name sorts before all the others, but a system administrator group still ranks above one
  // that only manages projects, so d keeps the lead.
  AccountGroup* early = make("0 manage", false, true);
  account->addGroup(early);
  EXPECT_EQ(account->leadingGroup(), d);
}

class AccessRights : public Rights {
protected:
  void SetUp() override {
    Rights::SetUp();
    project = new (storage.get()) TestProject(0);
    options = holder(TaskModel::hkProjectOptions);
  }
  // The holder is tied to the fixture's project by id, so the project has to exist before the
  // first call.
  TestHolder* holder(int kind) {
    auto* h = new (storage.get()) TestHolder(0);
    h->fKind = static_cast<std::uint8_t>(kind);
    h->fProjectId = project->getId();
    return h;
  }
  // Without a parent the node becomes the project's root, replacing any earlier one; otherwise it
  // goes last among the parent's children. The order matters to the test that walks the tree.
  TestTask* node(TestTask* parent) {
    auto* t = new (storage.get()) TestTask(0);
    t->fProjectId = project->getId();
    if (parent)
      parent->fChildren.append(t);
    else
      project->fRoot = t;
    return t;
  }
  // The flag value 4 marks the to-do as needing approval. The helper only attaches it to its task;
  // it enters an account's list through an access right or updateApprovals().
  TestTodo* todo(TestTask* t, bool approve) {
    auto* d = new (storage.get()) TestTodo(0);
    d->fTaskId = t->getId();
    d->fFlags2 = approve ? 4 : 0;
    t->fTodos.append(d);
    return d;
  }

  TestProject* project = nullptr;
  TestHolder* options = nullptr;
};

TEST_F(AccessRights, EntriesComeAndGoWithTheirList) {
  // Right 4 means no entry, so setting it where no list exists creates none.
  model.setHolderAccessRight(options, account->getId(), 4);
  EXPECT_EQ(options->fList.get(), nullptr);
  model.setHolderAccessRight(options, account->getId(), 2);
  // The second right replaces the first in the same entry: the list still counts 1, and the right
  // read back is 3.
  model.setHolderAccessRight(options, account->getId(), 3);
  AccessRightList* list = options->fList.get();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->groupId(), options->groupId());
  EXPECT_EQ(list->getCount(), 1u);
  std::uint32_t id = 0, right = 0;
  list->getAt(0, id, right);
  EXPECT_EQ(id, account->getId());
  EXPECT_EQ(right, 3u);
  // An index past the end does not fail; it gives account 0 and right 4, the same value that
  // stands for no entry.
  list->getAt(1, id, right);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(right, 4u);
  EXPECT_EQ(account->explicitRightsCount(), 1u);
  EXPECT_EQ(list->findAccount(0x777), -1);

  const std::uint32_t listId = list->getId();
  // Setting 4 removes the entry, and since it was the last one, the list object is destroyed and
  // the holder's reference cleared. The id was saved beforehand to check this.
  model.setHolderAccessRight(options, account->getId(), 4);
  EXPECT_EQ(options->fList.get(), nullptr);
  EXPECT_EQ(storage->findObject(listId), nullptr);
  EXPECT_EQ(account->explicitRightsCount(), 0u);
  // An id that is no account fails.
  EXPECT_NE(failureOf([&] { model.setHolderAccessRight(options, project->getId(), 2); }).find("account!=0"),
            std::string::npos);
}

TEST_F(AccessRights, AProjectEntryCollectsTheToDosToApprove) {
  TestTask* root = node(nullptr);
  TestTodo* r1 = todo(root, true);
  todo(root, false);
  TestTodo* r3 = todo(root, true);
  TestTask* child = node(root);
  TestTodo* c1 = todo(child, true);
  TestTask* grandChild = node(child);
  TestTodo* g1 = todo(grandChild, true);
  TestTask* second = node(root);
  TestTodo* s1 = todo(second, true);

  // One entry on the project's options makes the account collect from the whole tree. The root
  // gives r3 and then r1, skipping the to-do without the flag; then come c1 and g1 from the first
  // branch and s1 from the second.
  model.setHolderAccessRight(options, account->getId(), 2);
  // Depth first, each node before its children, its to-dos from the last.
  const std::vector<SyncObject*> expected = {r3, r1, c1, g1, s1};
  std::vector<SyncObject*> got;
  for (std::uint32_t i = 0; i < account->todosToApproveCount(); ++i) got.push_back(account->todoToApproveAt(i));
  EXPECT_EQ(got, expected);
  // Collecting also moves each to-do into the account's group.
  for (SyncObject* t : got) EXPECT_EQ(t->groupId(), account->groupId());

  // A to-do of another project stays when this project's entry goes.
  auto* otherProject = new (storage.get()) TestProject(0);
  auto* otherTask = new (storage.get()) TestTask(0);
  otherTask->fProjectId = otherProject->getId();
  TestTodo* foreign = todo(otherTask, true);
  account->appendTodoToApprove(foreign);
  // Six to-dos are listed at this point. Five belong to tasks of this project and go; the sixth
  // stays because its task names the other project.
  model.setHolderAccessRight(options, account->getId(), 4);
  ASSERT_EQ(account->todosToApproveCount(), 1u);
  EXPECT_EQ(account->todoToApproveAt(0), foreign);
}

TEST_F(AccessRights, AToDoThatStartsToNeedApprovalJoinsTheApprovers) {
  Account* bob = Account::create(dirObject, "bob");
  dirObject->addAccount(bob);
  model.setHolderAccessRight(options, account->getId(), 2);
  model.setHolderAccessRight(options, bob->getId(), 2);
  // The to-do is made after both entries were set, so neither account has collected it, and
  // updateApprovals() has to bring it to them.
  TestTodo* d = todo(node(nullptr), true);
  AccessRightList::updateApprovals(options->fList.get(), d, true);
  ASSERT_EQ(account->todosToApproveCount(), 1u);
  ASSERT_EQ(bob->todosToApproveCount(), 1u);
  EXPECT_EQ(account->todoToApproveAt(0), d);
  // The last entry goes first, so the to-do ends in the first one's group.
  EXPECT_EQ(d->groupId(), account->groupId());
  // With false the same call takes the to-do out of the list of each account that has an entry.
  AccessRightList::updateApprovals(options->fList.get(), d, false);
  EXPECT_EQ(account->todosToApproveCount(), 0u);
  EXPECT_EQ(bob->todosToApproveCount(), 0u);
}

TEST_F(AccessRights, TheProjectSetNamesEachProjectOnce) {
  TestHolder* task1 = holder(TaskModel::hkTaskExtra);
  TestHolder* task2 = holder(TaskModel::hkTaskExtra);
  model.setHolderAccessRight(task1, account->getId(), 2);
  model.setHolderAccessRight(task2, account->getId(), 2);
  // Two entries on two tasks still give one project id, while the explicit rights count each
  // holder.
  EXPECT_EQ(account->projectsWithRights(), (std::set<std::uint32_t>{project->getId()}));
  EXPECT_EQ(account->explicitRightsCount(), 2u);

  // Another account whose to-dos lie in that project.
  Account* bob = Account::create(dirObject, "bob");
  dirObject->addAccount(bob);
  // Bob has no to-dos yet, so there is no project to compare. Once he gets one, its task leads to
  // the project where ann has rights; bob needs no right of his own.
  EXPECT_FALSE(account->hasRightsInProjectsOf(bob));
  auto* t = new (storage.get()) TestTask(0);
  t->fProjectId = project->getId();
  auto* d = new (storage.get()) TestTodo(0);
  d->fTaskId = t->getId();
  bob->addTodo(d);
  EXPECT_TRUE(account->hasRightsInProjectsOf(bob));
}

// Adds nothing to the fixture; it puts the log-in tests under a name of their own, with ann still
// having no password set by SetUp().
class LogIn : public Rights {};

TEST_F(LogIn, PasswordsAreStoredAsSaltedHashes) {
  account->setPassword("s3cret");
  const std::string stored = account->password().c_str();
  // The stored text begins with the scheme and the round count, so verifying can read the count
  // from the text itself.
  EXPECT_EQ(stored.rfind("$pbkdf2-sha256$100000$", 0), 0u) << stored;
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  EXPECT_TRUE(account->checkPassword("s3cret"));
  EXPECT_FALSE(account->checkPassword("s3cret "));
  EXPECT_FALSE(account->checkPassword(""));
  EXPECT_FALSE(account->hasLegacyPassword());
  // A fresh salt every time.
  EXPECT_NE(PasswordHash::hash("x", 1000), PasswordHash::hash("x", 1000));
  // Malformed hash texts never match, not even their own text.
  for (const char* bad : {"$pbkdf2-sha256$", "$pbkdf2-sha256$0$00$00", "$pbkdf2-sha256$x$00$00",
                          "$pbkdf2-sha256$1000$zz$00", "$pbkdf2-sha256$99999999999$00$00"})
    EXPECT_FALSE(PasswordHash::verify(bad, bad)) << bad;
}

// A stored plain password (until it is re-hashed) matches its own bytes
// only; it is compared through digests, so the time taken does not tell
// how much of a guess was right.
TEST_F(LogIn, ALegacyPlainPasswordMatchesOnlyItsOwnBytes) {
  // The last case is built with an explicit length to keep its zero byte: three bytes against two
  // must not match, as they would if the comparison stopped at the zero.
  const struct {
    const char* stored;
    std::string given;
    bool same;
  } cases[] = {
      {"pw", "pw", true},     {"pw", "pW", false},  {"pw", "p", false},          {"pw", "pw ", false},
      {"", "", true},         {"", "x", false},     {"pw", std::string("pw\0", 3), false},
  };
  for (const auto& c : cases) {
    // A stored text without the hash prefix is compared as plain text, so verify() has to agree
    // with sameText() in each case.
    EXPECT_EQ(PasswordHash::verify(c.stored, c.given), c.same) << c.stored << "/" << c.given;
    EXPECT_EQ(PasswordHash::sameText(c.stored, c.given), c.same) << c.stored << "/" << c.given;
  }
}

TEST_F(LogIn, ALegacyPlainPasswordIsRehashedAtTheServerLogIn) {
  Account* admin = dirObject->findAccountByLogin("Admin");
  // The new database's Admin has an empty, legacy password.
  EXPECT_TRUE(admin->hasLegacyPassword());
  EXPECT_EQ(dirObject->checkLogIn("Admin", "", false), Accounts::LogInCheck::ok);
  EXPECT_TRUE(admin->hasLegacyPassword());  // a client-side check changes nothing
  // A wrong password leaves the stored one alone even at the server; only a successful check with
  // the flag set replaces it by a hash.
  EXPECT_EQ(dirObject->checkLogIn("Admin", "nope", true), Accounts::LogInCheck::wrongPassword);
  EXPECT_TRUE(admin->hasLegacyPassword());
  Account* who = nullptr;
  EXPECT_EQ(dirObject->checkLogIn("Admin", "", true, &who), Accounts::LogInCheck::ok);
  EXPECT_EQ(who, admin);
  EXPECT_FALSE(admin->hasLegacyPassword());
  // The empty password still works after the re-hash, because what is stored now is the hash of
  // the empty text.
  EXPECT_TRUE(admin->checkPassword(""));
  // The login is matched by case, so "admin" is reported as unknown and its password plays no
  // part.
  EXPECT_EQ(dirObject->checkLogIn("admin", "", true), Accounts::LogInCheck::noSuchLogin);
}

TEST_F(LogIn, DisabledAccountsAndAccountsWithoutTheRightAreRefused) {
  account->setPassword("pw");
  account->addGroup(dirObject->findGroup("Users"));
  EXPECT_EQ(dirObject->checkLogIn("ann", "pw", true), Accounts::LogInCheck::ok);
  // Disabling overrides the right to log in that ann has through "Users", and the answer is the
  // same as for a missing right.
  account->setDisabled(true);
  EXPECT_EQ(dirObject->checkLogIn("ann", "pw", true), Accounts::LogInCheck::refused);
  // The password is checked first: a wrong one tells nothing more.
  EXPECT_EQ(dirObject->checkLogIn("ann", "bad", true), Accounts::LogInCheck::wrongPassword);
  account->setDisabled(false);
  account->setCanLogIn(0);
  EXPECT_EQ(dirObject->checkLogIn("ann", "pw", true), Accounts::LogInCheck::refused);
  account->setCanLogIn(1);
  dirObject->findGroup("Users")->setCanLogIn(false);
  EXPECT_EQ(dirObject->checkLogIn("ann", "pw", true), Accounts::LogInCheck::refused);
  // A direct 2 lets ann in again although her group's flag has just been cleared.
  account->setCanLogIn(2);
  EXPECT_EQ(dirObject->checkLogIn("ann", "pw", true), Accounts::LogInCheck::ok);
}

}  // namespace
