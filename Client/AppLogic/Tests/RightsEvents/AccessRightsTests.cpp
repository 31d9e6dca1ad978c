// The current account's rights on projects and tasks: inheritance down the
// task tree, local projects, administrators, the project-level summary
// entry and the list accessors.
#include <gtest/gtest.h>

#include "DbTaskDocument.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "RightsFixture.h"

using namespace AppLogicTest;
using AppLogic::AccessRights;

namespace {

class Rights : public RightsFixture {
protected:
  void SetUp() override {
    RightsFixture::SetUp();
    p = project("P");
    a = addTask(p->taskTreeRoot(), "A");
    a1 = addTask(a, "A1");
    b = addTask(p->taskTreeRoot(), "B");
  }
  Project* p = nullptr;
  TaskTreeNode* a = nullptr;
  TaskTreeNode* a1 = nullptr;
  TaskTreeNode* b = nullptr;
};

TEST_F(Rights, ALocalProjectAnswersWriteEverywhereEvenWithAnEmptyList) {
  EXPECT_EQ(rights().getAccess(p), AccessRights::oarWrite);
  for (TaskTreeNode* t : {static_cast<TaskTreeNode*>(p->taskTreeRoot()), a, a1, b})
    EXPECT_EQ(rights().getAccess(t), AccessRights::oarWrite);
}

TEST_F(Rights, AnAdministratorWritesEverywhereWithoutTheCache) {
  p->setOnServer();
  alice->setSystemAdministrator(Account::rsYes);
  ASSERT_TRUE(alice->isSystemAdministrator());
  EXPECT_EQ(rights().getAccess(p), AccessRights::oarWrite);
  EXPECT_EQ(rights().getAccess(a1), AccessRights::oarWrite);
  EXPECT_FALSE(rights().isCached(p));
  rights().addNodeRights(addTask(b, "new"));
  EXPECT_FALSE(rights().isCached(p));
}

TEST_F(Rights, ASomeTasksProjectWithAWriteSubtree) {
  p->setOnServer();
  // No entry at all: nothing may be written.
  EXPECT_EQ(rights().getAccess(p), AccessRights::oarNoEntry);
  EXPECT_EQ(rights().getAccess(a1), AccessRights::oarNoEntry);
  rights().clearCache();

  rights().setAccess(p, alice, AccessRights::oarSomeTasks);
  rights().setAccess(a, alice, AccessRights::oarWrite);
  EXPECT_EQ(rights().getAccess(p), AccessRights::oarSomeTasks);
  EXPECT_EQ(rights().getAccess(a), AccessRights::oarWrite);
  EXPECT_EQ(rights().getAccess(a1), AccessRights::oarWrite);
  EXPECT_EQ(rights().getAccess(b), AccessRights::oarSomeTasks);
  EXPECT_EQ(rights().getAccess(p->taskTreeRoot()), AccessRights::oarSomeTasks);

  // A node added behind the cache's back is unknown until announced.
  TaskTreeNode* late = addTask(a, "late");
  EXPECT_EQ(rights().getAccess(late), AccessRights::oarNoEntry);
  rights().addNodeRights(late);
  EXPECT_EQ(rights().getAccess(late), AccessRights::oarWrite);
}

TEST_F(Rights, ARowThatStandsForATaskHasItsTasksRightAnyOtherObjectNone) {
  p->setOnServer();
  rights().setAccess(p, alice, AccessRights::oarSomeTasks);
  rights().setAccess(a, alice, AccessRights::oarWrite);
  auto* todo = new (storage.get()) TodoElem(bob, a1, 0, alice);
  TaskAssignment* assignment = a1->createAssignment(bob, TaskAssignment::atWhenStarts, alice);
  auto* document = new (storage.get()) TaskDocument(b, "Brief", "Text", "doc.txt", 0);
  b->addDocument(document);
  const struct {
    const char* row;
    Vexil::Odb::OdbObject* object;
    std::uint32_t right;
  } cases[] = {
      {"to-do", todo, AccessRights::oarWrite},
      {"assignment", assignment, AccessRights::oarWrite},
      {"document", document, AccessRights::oarSomeTasks},
      // No row of the project window: no right, and no stop on an assertion.
      {"account", bob, AccessRights::oarNoEntry},
  };
  for (const auto& c : cases) EXPECT_EQ(rights().getAccess(c.object), c.right) << c.row;
}

TEST_F(Rights, TheLastTaskEntryRemovedDropsTheProjectsSomeTasksEntry) {
  p->setOnServer();
  rights().setAccess(p, bob, AccessRights::oarSomeTasks);
  rights().setAccess(a, bob, AccessRights::oarWrite);
  rights().setAccess(b, bob, AccessRights::oarWrite);
  rights().setAccess(a, bob, AccessRights::oarNoEntry);
  EXPECT_EQ(AppLogic::getProjectRight(p->options(), bob->getId()), AccessRights::oarSomeTasks);
  rights().clearAccess(b);
  EXPECT_EQ(AppLogic::getProjectRight(p->options(), bob->getId()), AccessRights::oarNoEntry);

  // A project-level write entry stays.
  rights().setAccess(p, alice, AccessRights::oarWrite);
  rights().setAccess(a, alice, AccessRights::oarWrite);
  rights().setAccess(a, alice, AccessRights::oarNoEntry);
  EXPECT_EQ(AppLogic::getProjectRight(p->options(), alice->getId()), AccessRights::oarWrite);
}

TEST_F(Rights, RemovingAProjectManagerWithTaskEntriesLeavesSomeTasks) {
  p->setOnServer();
  rights().setAccess(p, bob, AccessRights::oarWrite);
  rights().setAccess(a1, bob, AccessRights::oarWrite);
  rights().removeAccess(p, bob);
  EXPECT_EQ(AppLogic::getProjectRight(p->options(), bob->getId()), AccessRights::oarSomeTasks);
  rights().setAccess(a1, bob, AccessRights::oarNoEntry);
  rights().setAccess(p, bob, AccessRights::oarWrite);
  rights().removeAccess(p, bob);
  EXPECT_EQ(AppLogic::getProjectRight(p->options(), bob->getId()), AccessRights::oarNoEntry);
}

TEST_F(Rights, RaisingNeverLowersAManager) {
  p->setOnServer();
  rights().setAccess(p, bob, AccessRights::oarWrite);
  rights().raiseAccess(p, bob, AccessRights::oarSomeTasks);
  EXPECT_EQ(AppLogic::getProjectRight(p->options(), bob->getId()), AccessRights::oarWrite);
  rights().raiseAccess(p, alice, AccessRights::oarSomeTasks);
  EXPECT_EQ(AppLogic::getProjectRight(p->options(), alice->getId()), AccessRights::oarSomeTasks);
}

TEST_F(Rights, ListEntriesAndCounts) {
  p->setOnServer();
  rights().setAccess(p, alice, AccessRights::oarWrite);
  rights().setAccess(p, bob, AccessRights::oarSomeTasks);
  rights().setAccess(a, bob, AccessRights::oarWrite);
  EXPECT_EQ(rights().getAccessListCount(p), 2u);
  EXPECT_EQ(rights().getAccessListCount(a), 1u);
  EXPECT_EQ(rights().getAccessListCount(b), 0u);
  EXPECT_EQ(rights().getAccessListCount(alice), 0u);
  std::uint32_t right = 99;
  EXPECT_EQ(rights().getAccessListEntry(p, 1, right), bob);
  EXPECT_EQ(right, AccessRights::oarSomeTasks);
  for (int index : {-1, 2}) {
    right = 99;
    EXPECT_EQ(rights().getAccessListEntry(p, index, right), nullptr);
    EXPECT_EQ(right, 99u);
  }
  EXPECT_EQ(rights().getAccessListEntry(a, 0, right), bob);
  EXPECT_EQ(right, AccessRights::oarWrite);
}

TEST_F(Rights, TheCurrentAccountArrivingAgainRecomputesEveryProject) {
  p->setOnServer();
  EXPECT_EQ(rights().getAccess(a), AccessRights::oarNoEntry);
  EXPECT_TRUE(rights().isCached(p));
  rights().onAfterReceive({bob});
  EXPECT_TRUE(rights().isCached(p));
  rights().onAfterReceive({alice});
  EXPECT_FALSE(rights().isCached(p));
}

}  // namespace
