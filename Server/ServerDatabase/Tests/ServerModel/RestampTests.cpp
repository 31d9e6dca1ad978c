// Every synchronised object the server upgrades gets a new stamp, whichever
// of its class levels was older, so every client fetches it again; the
// stamp lies in the group the object ends up in. Checked-out objects and
// group objects keep theirs.
#include "ServerModelFixture.h"

#include "ReceivedModel.h"

#include "DbAccounts.h"
#include "_SyncObjectGroup.h"

using namespace ServerModelTest;
using Vexil::Sync::lastModifiedOf;
using Vexil::Sync::SyncGroupId;
using Vexil::Sync::SyncObject;
using Vexil::Sync::SyncServerManager;

namespace {

class ServerRestamp : public MasterStoreTest {
protected:
  std::uint64_t stampOf(std::uint32_t id) { return lastModifiedOf(find<SyncObject>(id)).value(); }
};

TEST_F(ServerRestamp, UpgradedObjectsGetANewStampInTheGroupTheyEndIn) {
  struct Case {
    const char* className;
    std::uint32_t version;
    bool projectNew;
    bool optionsMoved;  // into the project's group, by the project's upgrade
    bool optionsNew;
    bool taskNew;
  };
  const Case cases[] = {
      {"Project", 11, true, false, false, false},
      {"Project", 10, true, true, true, false},
      {"TaskTreeNode", 9, false, false, false, true},
      {"SyncObject", 1, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.className) + " " + std::to_string(c.version));
    std::uint32_t projectId = 0, optionsId = 0, taskId = 0, heldId = 0, groupId = 0;
    change([&] {
      const std::uint32_t g = (new (storage.get()) SyncGroupId())->getId();
      auto* p = new (storage.get()) Project(g);
      // As an older program kept them, where the upgrade moves them.
      p->options()->setGroupId(p->taskTreeRoot()->groupId());
      p->workingTime()->setGroupId(p->taskTreeRoot()->groupId());
      TaskTreeNode* task = receivedTask(p->taskTreeRoot(), "Free");
      TaskTreeNode* held = receivedTask(p->taskTreeRoot(), "Held");
      auto* accounts = dynamic_cast<Accounts*>(common()->accounts());
      ASSERT_TRUE(held->checkout(accounts->findAccountByLogin("Admin")->getId(), 0));
      projectId = p->getId();
      optionsId = p->options()->getId();
      taskId = task->getId();
      heldId = held->getId();
      groupId = g;
    });
    // Every stamp in the database is at most this one.
    std::uint64_t newest = 0;
    change([&] { newest = SyncServerManager::instance().currentTimeStamp().value(); });
    const std::uint64_t project = stampOf(projectId), options = stampOf(optionsId), task = stampOf(taskId);
    const std::uint64_t held = stampOf(heldId), group = stampOf(groupId);
    ASSERT_LE(std::max({project, options, task, held, group}), newest);

    reopenAs({{c.className, c.version}});

    auto* p = find<Project>(projectId);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(stampOf(projectId) > newest, c.projectNew);
    if (!c.projectNew) {
      EXPECT_EQ(stampOf(projectId), project);
    }
    EXPECT_EQ(p->options()->groupId() == p->groupId(), c.optionsMoved);
    EXPECT_EQ(stampOf(optionsId) > newest, c.optionsNew);
    EXPECT_EQ(stampOf(taskId) > newest, c.taskNew);
    EXPECT_EQ(stampOf(heldId), held);
    EXPECT_EQ(stampOf(groupId), group);
    // The group's newest stamp is the one its upgraded members got.
    auto& manager = SyncServerManager::instance();
    std::uint64_t groupNewest = 0;
    change([&] { groupNewest = manager.groupTimeStamp(find<SyncGroupId>(p->groupId())).value(); });
    if (c.projectNew) {
      EXPECT_EQ(groupNewest, stampOf(projectId));
    }
    bool consistent = false;
    change([&] { consistent = manager.checkGroupsIntegrity(true, false); });
    EXPECT_TRUE(consistent);
  }
}

// A class without a post-upgrade hook of its own, the only one stored by an
// older version: its objects are upgraded and restamped all the same.
TEST_F(ServerRestamp, AnUpgradedClassWithoutHooksOfItsOwnIsRestampedToo) {
  std::uint32_t extraId = 0;
  change([&] {
    const std::uint32_t g = (new (storage.get()) SyncGroupId())->getId();
    auto* p = new (storage.get()) Project(g);
    TaskTreeNode* task = receivedTask(p->taskTreeRoot(), "Free");
    extraId = task->getExtra()->getId();
  });
  std::uint64_t newest = 0;
  change([&] { newest = SyncServerManager::instance().currentTimeStamp().value(); });
  reopenAs({{"TaskTreeNodeExtra", 1}});
  EXPECT_GT(stampOf(extraId), newest);
}

}  // namespace
