// Check-out in the server build: the server stores what clients changed and
// checked out, and has no current account. Operations that ask whether the
// current account holds an object fail as internal errors (the thread's
// guard then rolls the transaction back); ordinary changes go through.
#include "ServerModelFixture.h"

#include <functional>

#include "ReceivedModel.h"

#include "DbAccounts.h"
#include "DbLog.h"
#include "DbPlanPropagation.h"
#include "DbTaskLink.h"
#include "_assert.h"

using namespace ServerModelTest;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using Vexil::Sync::SyncServerManager;

namespace {

constexpr const char* kInternalError = "Internal error. Contact developer.";

// A project with tasks A (child A1, document D) and B, and C without
// links; A precedes B.
class ServerCheckout : public MasterStoreTest {
protected:
  void SetUp() override {
    MasterStoreTest::SetUp();
    change([&] {
      const std::uint32_t g = (new (storage.get()) Vexil::Sync::SyncGroupId())->getId();
      auto* p = new (storage.get()) Project(g);
      TaskTreeNode* a = receivedTask(p->taskTreeRoot(), "A");
      TaskTreeNode* a1 = receivedTask(a, "A1");
      TaskTreeNode* b = receivedTask(p->taskTreeRoot(), "B");
      TaskTreeNode* c = receivedTask(p->taskTreeRoot(), "C");
      for (TaskTreeNode* t : {a, a1, b}) t->setPlannedDates(GDateTime(2026, 3, 2), GDateTime(2026, 3, 6));
      c->setPlannedDates(GDateTime(2026, 3, 9), GDateTime(2026, 3, 13));
      auto* link = new (storage.get()) TaskLink(a, b, TaskLink::EndToStart, GTimeDuration(), 0, 2);
      b->appendPredecessorLink(link, 0);
      a->appendSuccessorLink(link);
      auto* d = new (storage.get()) TaskDocument(a, "Plan", "Text", "plan.txt", 1);
      ReceivedModel::addDocument(a, d);
      projectId = p->getId();
      aId = a->getId();
      bId = b->getId();
      cId = c->getId();
      linkId = link->getId();
      docId = d->getId();
      adminId = dynamic_cast<Accounts*>(common()->accounts())->findAccountByLogin("Admin")->getId();
    });
  }

  Project* project() { return find<Project>(projectId); }
  TaskTreeNode* a() { return find<TaskTreeNode>(aId); }
  TaskTreeNode* b() { return find<TaskTreeNode>(bId); }
  TaskTreeNode* c() { return find<TaskTreeNode>(cId); }
  TaskLink* link() { return find<TaskLink>(linkId); }
  TaskDocument* document() { return find<TaskDocument>(docId); }

  // A new node as a copy arrives below its new parent, one day long.
  TaskTreeNode* copyAt(const GDateTime& start) {
    auto* node = new (storage.get()) TaskTreeNode();
    node->setFlagBits(TaskTreeNode::tfCopyPending, true);
    node->setPlannedDates(start, start + GTimeDuration::days(1));
    return node;
  }

  // What the operations may touch, to compare before and after.
  std::string snapshot() {
    std::string s;
    for (TaskTreeNode* t : {static_cast<TaskTreeNode*>(project()->taskTreeRoot()), a(), b(), c()}) {
      s += std::to_string(t->subNodeCount()) + "/" + std::to_string(t->predecessorCount()) + "/" +
           std::to_string(t->successorCount()) + "/" + std::to_string(t->documentCount()) + "/" +
           std::to_string(t->plannedStart().dayNumber()) + "/" + text(t->pbs()) + "/" + text(t->name()) + "/" +
           std::to_string(t->groupId()) + "/" + std::to_string(t->estimatedEffort().getDuration().toMilliseconds()) +
           "/" + std::to_string(t->isCheckedOut()) + ";";
    }
    s += std::to_string(storage->isAllocated(linkId)) + std::to_string(document()->isCheckedOut());
    return s;
  }

  // The failure's text; empty when the operation went through.
  static std::string failureOf(const std::function<void()>& operation) {
    try {
      operation();
    } catch (const Vexil::Debug::ExAssertFailed& e) {
      return e.what();
    }
    return {};
  }

  std::uint32_t projectId = 0, aId = 0, bId = 0, cId = 0, linkId = 0, docId = 0, adminId = 0;
};

TEST_F(ServerCheckout, OperationsThatAskForTheCurrentAccountFailAndRollBack) {
  struct Case {
    const char* name;
    std::function<void()> operation;
    bool fails;
  };
  const GDateTime later(2026, 3, 9);
  const Case cases[] = {
      {"who holds it for the current account", [&] { a()->isCheckedOutByCurrentAccount(); }, true},
      {"ensure the check-out", [&] { a()->ensureCheckedOut(); }, true},
      // The server's handlers take what they change for writing, which
      // gives the rollback its image.
      {"an ordinary change",
       [&] {
         storage->getWriteableObject(aId);
         a()->beginModify();
         a()->setPlannedDates(later, later);
         a()->markModified();
       },
       false},
      {"add a child", [&] { a()->addSubNode(new (storage.get()) TaskTreeNode()); }, true},
      {"remove a child", [&] { a()->removeSubNode(0); }, true},
      {"a new node added below", [&] { a()->subNodeAdded(new (storage.get()) TaskTreeNode()); }, true},
      {"a stored node added below", [&] { a()->subNodeAdded(c()); }, true},
      // A copy keeps its dates when they need no move; a move is a plan
      // change, which asks for the check-out.
      {"a copy in place added below", [&] { a()->subNodeAdded(copyAt(a()->plannedStart())); }, false},
      {"a copy elsewhere added below", [&] { a()->subNodeAdded(copyAt(later)); }, true},
      {"set the PBS number", [&] { a()->setPbs("7"); }, true},
      {"set the name", [&] { a()->setName("Renamed"); }, true},
      {"remove all links keeping them", [&] { a()->removeAllLinks(true); }, false},
      {"remove all links", [&] { a()->removeAllLinks(false); }, true},
      {"remove all links of a node without links", [&] { c()->removeAllLinks(false); }, true},
      {"delete a link", [&] { link()->deleteThis(); }, true},
      {"remove a successor", [&] { TaskLinks::removeSuccessor(a(), link()); }, true},
      {"destroy a predecessor", [&] { TaskLinks::destroyPredecessor(b(), link()); }, true},
      {"apply an empty plan change",
       [&] {
         PlanChangeInfo record(storage.get());
         record.applyAll();
       },
       false},
      {"apply a plan change",
       [&] {
         PlanChangeInfo record(storage.get());
         record.recordChange(c(), later, later);
         record.applyAll();
       },
       true},
      {"project: remove all links", [&] { project()->removeAllLinks(); }, false},
      {"project: remove all links, a task checked out",
       [&] {
         storage->getWriteableObject(cId);
         ASSERT_TRUE(c()->checkout(adminId, 0));
         project()->removeAllLinks();
       },
       true},
      {"project: remove all links, a document checked out",
       [&] {
         storage->getWriteableObject(docId);
         ASSERT_TRUE(document()->checkout(adminId, 0));
         project()->removeAllLinks();
       },
       true},
  };
  const std::string before = snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(storage->beginTransaction());
    const std::string failure = failureOf(c.operation);
    if (c.fails) {
      EXPECT_NE(failure.find(kInternalError), std::string::npos) << failure;
    } else {
      EXPECT_EQ(failure, "");
    }
    ASSERT_TRUE(storage->rollback());
    EXPECT_EQ(snapshot(), before);
    bool consistent = false;
    change([&] { consistent = SyncServerManager::instance().checkGroupsIntegrity(true, false); });
    EXPECT_TRUE(consistent);
  }
}

// What went through is kept: keeping the links leaves them, and a plan
// change that failed left the task's dates as they were.
TEST_F(ServerCheckout, WhatGoesThroughIsKeptAndAFailedPlanChangeRestoresTheDates) {
  change([&] {
    a()->removeAllLinks(true);
    project()->removeAllLinks();
  });
  EXPECT_EQ(b()->predecessorCount(), 1u);
  EXPECT_EQ(a()->successorCount(), 1u);

  const GDateTime start = c()->plannedStart(), end = c()->plannedEnd();
  ASSERT_TRUE(storage->beginTransaction());
  PlanChangeInfo record(storage.get());
  record.recordChange(c(), GDateTime(2026, 4, 1), GDateTime(2026, 4, 3));
  EXPECT_NE(failureOf([&] { record.applyAll(); }).find(kInternalError), std::string::npos);
  EXPECT_EQ(c()->plannedStart(), start);
  EXPECT_EQ(c()->plannedEnd(), end);
  storage->rollback();
}

// A new node below a task: its dates and group come first, the default PBS
// number fails.
TEST_F(ServerCheckout, ANewNodeGetsItsDatesAndGroupBeforeThePbsNumberFails) {
  ASSERT_TRUE(storage->beginTransaction());
  auto* node = new (storage.get()) TaskTreeNode();
  EXPECT_NE(failureOf([&] { a()->subNodeAdded(node); }).find(kInternalError), std::string::npos);
  EXPECT_EQ(node->plannedStart(), a()->plannedStart());
  EXPECT_EQ(node->plannedEnd(), a()->plannedStart());
  EXPECT_EQ(node->groupId(), a()->groupId());
  EXPECT_EQ(text(node->pbs()), "");
  storage->rollback();
}

// Check-out and check-in keep the state alone: no change-log records.
TEST_F(ServerCheckout, CheckOutAndCheckInOfTasksAndDocumentsWriteNoLogRecords) {
  auto* log = static_cast<SyncRawLog*>(project()->rawLog());
  ASSERT_NE(log, nullptr);
  const std::uint32_t entries = log->count();
  for (InProjCheckoutable* object : {static_cast<InProjCheckoutable*>(a()), static_cast<InProjCheckoutable*>(document())}) {
    SCOPED_TRACE(text(object->name()));
    change([&] {
      EXPECT_TRUE(object->checkoutInProject(adminId, 5, true));
      EXPECT_FALSE(object->checkoutInProject(adminId, 6, true));
    });
    EXPECT_TRUE(object->isCheckedOut());
    EXPECT_EQ(object->ownerId(), adminId);
    EXPECT_EQ(object->checkoutValue(), 5u);
    change([&] {
      EXPECT_TRUE(object->checkin(true));
      EXPECT_TRUE(object->isCheckedOut());
      EXPECT_TRUE(object->checkin(false));
      EXPECT_FALSE(object->checkin(false));
    });
    EXPECT_FALSE(object->isCheckedOut());
  }
  EXPECT_EQ(log->count(), entries);
  // The log itself takes records on the server.
  change([&] { project()->addLogEntry(0, 1, "entry", {}); });
  EXPECT_EQ(log->count(), entries + 1);
}

}  // namespace
