// Stored accounts and directories of older class versions, opened by the
// client build (Tests/Upgrade) and the server build (Tests/UpgradeServer):
// the same storages, the build's own expectations.
#pragma once

#include <cstring>

#include "DbAccounts.h"
#include "DbCustomDetails.h"
#include "DbNotify.h"
#include "DbTodoList.h"
#include "ModelHost.h"
#include "Tests/Support/ModelTestSupport.h"

namespace ModelTest {

#ifdef VEXIL_SERVER_BUILD
constexpr bool kServerBuild = true;
#else
constexpr bool kServerBuild = false;
#endif

// Image bytes the setters do not reach (older layouts kept them there).
inline void pokeU32(OdbObject* object, std::size_t offset, std::uint32_t value) {
  std::memcpy(reinterpret_cast<char*>(object) + offset, &value, sizeof value);
}
inline std::uint32_t peekU32(const OdbObject* object, std::size_t offset) {
  std::uint32_t value;
  std::memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof value);
  return value;
}
constexpr std::size_t kOldFlagsOffset = 90;
constexpr std::size_t kOptionsOffset = 132;
constexpr std::size_t kMembersOffset = 49;
constexpr std::size_t kOldTodosOffset = 119;  // the to-do vector of images before version 5

class AccountUpgrade : public ModelStoreTest {
protected:
  void SetUp() override {
    ModelStoreTest::SetUp();
    directory = Accounts::createDirectory(storage.get());
    storage->setNamedRoot("accounts", directory);
  }
  Account* add(const char* userId) {
    Account* account = Account::create(directory, userId);
    directory->addAccount(account);
    return account;
  }
  void reopenAs(const char* className, std::uint32_t version) {
    setStoredVersion(className, version);
    reopen();
    directory = dynamic_cast<Accounts*>(storage->getNamedRoot("accounts"));
    ASSERT_NE(directory, nullptr);
  }
  std::vector<std::string> members(const char* groupName) {
    std::vector<std::string> ids;
    AccountGroup* group = directory->findGroup(groupName);
    for (std::uint32_t i = 0; i < group->memberCount(); ++i) ids.push_back(group->memberAt(i)->userId().c_str());
    return ids;
  }

  Accounts* directory = nullptr;
};

TEST_F(AccountUpgrade, AnAccountOfVersion16) {
  Account* ann = add("ann");
  ann->setCanViewAccountDetails(0);
  ann->setCanViewProjectDetails(0);
  ann->setCanViewDocuments(2);
  ann->setCanLogIn(2);
  ann->setSpecificColour(true);
  ann->setColour(0x123456);
  pokeU32(ann, kOldFlagsOffset, 0x01000000);  // the old disabled bit
  auto* holder = new (storage.get()) TestHolder(0);
  holder->fKind = TaskModel::hkTaskExtra;
  model.setHolderAccessRight(holder, ann->getId(), 2);
  auto* task = new (storage.get()) TestTask(0);
  auto* todo = new (storage.get()) TestTodo(0);
  todo->fTaskId = task->getId();
  ann->appendTodoToApprove(todo);
  ASSERT_EQ(ann->explicitRightsCount(), 1u);
  const std::uint32_t id = ann->getId();
  reopenAs("Account", 16);

  ann = find<Account>(id);
  ASSERT_NE(ann, nullptr);
  EXPECT_EQ(ann->canViewAccountDetailsSetting(), 1);
  EXPECT_EQ(ann->canViewProjectDetailsSetting(), 1);
  EXPECT_EQ(ann->canViewDocumentsSetting(), 1);
  EXPECT_EQ(ann->canLogInSetting(), 2);  // step 13-15 is older than the stored version
  EXPECT_FALSE(ann->hasSpecificColour());
  EXPECT_TRUE(ann->isDisabled());
  EXPECT_EQ(ann->colour(), 0u);
  EXPECT_EQ(ann->explicitRightsCount(), 0u);
  EXPECT_EQ(ann->todosToApproveCount(), 0u);
}

TEST_F(AccountUpgrade, AnAccountOfVersion12) {
  Account* bob = add("bob");
  bob->setCanLogIn(0);
  bob->setCanViewDocuments(0);
  bob->setSpecificColour(true);
  bob->setColour(0x55);
  pokeU32(bob, kOptionsOffset, peekU32(bob, kOptionsOffset) | Account::kDeletedBit);
  const Vexil::Platforms::Guid uuid = bob->uuid();
  const std::uint32_t id = bob->getId();
  reopenAs("Account", 12);

  bob = find<Account>(id);
  ASSERT_NE(bob, nullptr);
  if (kServerBuild) {
    // Steps 12 to 19.
    EXPECT_NE(bob->uuid(), uuid);
    ASSERT_EQ(directory->deletedCount(), 1u);
    EXPECT_EQ(directory->deletedAt(0), bob);
    EXPECT_EQ(bob->canLogInSetting(), 1);
    EXPECT_EQ(bob->canViewDocumentsSetting(), 1);
    EXPECT_FALSE(bob->hasSpecificColour());
    EXPECT_EQ(bob->colour(), 0u);
  } else {
    // The client's hook leaves it as it is.
    EXPECT_EQ(bob->uuid(), uuid);
    EXPECT_EQ(directory->deletedCount(), 0u);
    EXPECT_EQ(bob->canLogInSetting(), 0);
    EXPECT_EQ(bob->canViewDocumentsSetting(), 0);
    EXPECT_TRUE(bob->hasSpecificColour());
    EXPECT_EQ(bob->colour(), 0x55u);
  }
}

TEST_F(AccountUpgrade, ADirectoryOfVersion9RebuildsItsMemberLists) {
  Account* ann = add("ann");
  Account* bob = add("bob");
  Account* cid = add("cid");
  AccountGroup* users = directory->findGroup("Users");
  ann->addGroup(users);
  bob->addGroup(users);
  // Member lists out of step with the accounts' group lists.
  auto& userMembers = *reinterpret_cast<AccountVector*>(reinterpret_cast<char*>(users) + kMembersOffset);
  userMembers.Vexil::Odb::OdbObjPtrVectorBase::remove(0u, false);  // ann
  userMembers.insertAt(userMembers.size(), cid);
  ASSERT_EQ(members("Users"), (std::vector<std::string>{"bob", "cid"}));
  reopenAs("Accounts", 9);

  if (kServerBuild)
    EXPECT_EQ(members("Users"), (std::vector<std::string>{"ann", "bob"}));
  else
    EXPECT_EQ(members("Users"), (std::vector<std::string>{"bob", "cid"}));
  EXPECT_EQ(members("Administrators"), std::vector<std::string>{"Admin"});

  // A directory of version 10 is left as it is.
  const std::vector<std::string> before = members("Users");
  reopen();
  directory = dynamic_cast<Accounts*>(storage->getNamedRoot("accounts"));
  EXPECT_EQ(members("Users"), before);
}

// The server moves the old to-do vector into a new to-do list: to-dos of
// closed tasks to the closed list.
TEST_F(AccountUpgrade, AnAccountOfVersion4GetsItsToDoList) {
  if (!kServerBuild) GTEST_SKIP() << "the client's hook starts at version 13";
  const std::uint32_t statesGroup = newGroup();
  TaskStateModel* states = (new (storage.get()) TaskStateModelList(statesGroup))->at(0);
  Account* ann = add("ann");
  const std::uint32_t oldList = ann->todoList()->getId();
  char* old = reinterpret_cast<char*>(ann) + kOldTodosOffset;
  std::memset(old, 0, 13);
  auto& todos = *reinterpret_cast<Vexil::Odb::OdbObjPtrVector<SyncObject>*>(old);
  std::vector<std::uint32_t> ids;
  for (int s : {2, 3, 1}) {
    auto* t = task(GDateTime(2022, 1, 10 + s), states->at(static_cast<std::uint32_t>(s)));
    auto* d = new (storage.get()) TestTodo(0);
    d->fTaskId = t->getId();
    todos.append(d);
    ids.push_back(d->getId());
  }
  const std::uint32_t id = ann->getId();
  // Every stored account of that version has the old layout: Admin's
  // to-do vector is empty.
  std::memset(reinterpret_cast<char*>(directory->findAccountByLogin("Admin")) + kOldTodosOffset, 0, 13);
  reopenAs("Account", 4);

  ann = find<Account>(id);
  AccountTodoList* list = ann->todoList();
  ASSERT_NE(list, nullptr);
  EXPECT_NE(list->getId(), oldList);
  ASSERT_EQ(list->closedCount(), 1u);
  ASSERT_EQ(list->activeCount(), 2u);
  EXPECT_EQ(list->at(0)->getId(), ids[1]);  // the to-do of the "Complete" task
  EXPECT_EQ(list->at(1)->getId(), ids[0]);
  EXPECT_EQ(list->at(2)->getId(), ids[2]);
  // Later steps ran as well.
  EXPECT_EQ(ann->todoListUserSetting(), 1);
  EXPECT_EQ(ann->canLogInSetting(), 1);
}

TEST_F(AccountUpgrade, AGroupOfVersion3) {
  auto* group = new (storage.get()) AccountGroup(directory, "Planners");
  group->setCanCreateProjects(true);
  group->setCanViewAccountDetails(true);
  group->setCanLogIn(false);
  group->setColour(0x999999);
  directory->addGroup(group);
  const std::uint32_t id = group->getId();
  reopenAs("AccountGroup", 3);

  group = find<AccountGroup>(id);
  EXPECT_EQ(group->colour(), 0x00C8FFu);
  EXPECT_TRUE(group->has(AccountGroup::kCanLogIn));
  EXPECT_TRUE(group->has(AccountGroup::kViewDocuments));
  EXPECT_TRUE(group->has(AccountGroup::kViewProjectDetails));
  EXPECT_FALSE(group->has(AccountGroup::kViewAccountDetails));
  EXPECT_TRUE(group->has(AccountGroup::kCreateProjects));
  // The built-in group keeps its flags and gets its colour back.
  EXPECT_EQ(directory->findGroup("Administrators")->colour(), 0x0000FFu);
  EXPECT_TRUE(directory->findGroup("Administrators")->has(AccountGroup::kViewAccountDetails));
}

// A profile that knows its user name.
class ProfileHost : public ModelHost {
public:
  std::string userName() const override { return "ann"; }
  void setProfileAccountId(std::uint32_t id) override { profileAccount = id; }
  std::uint32_t profileAccount = 0;
};

TEST_F(AccountUpgrade, AVersionZeroDirectory) {
  Account* ann = add("ann");
  add("Ann");
  const std::uint32_t id = ann->getId();
  ProfileHost host;
  ModelHost::install(&host);
  if (kServerBuild) {
    // The server migrates: lists kept, "Stage Managers" kept, details made
    // afresh for every account.
    reopenAs("Accounts", 0);
    ModelHost::install(nullptr);
    EXPECT_EQ(host.profileAccount, 0u);
    EXPECT_EQ(directory->groupCount(), 4u);
    ASSERT_NE(directory->extraParamDescrs(), nullptr);
    EXPECT_EQ(directory->extraParamDescrs()->size(), 6u);
    EXPECT_EQ(find<Account>(id)->customDetails()->details().size(), 6u);
  } else {
    reopenAs("Accounts", 0);
    ModelHost::install(nullptr);
    EXPECT_EQ(host.profileAccount, id);
  }
}

}  // namespace ModelTest
