// The operation controller: the answers to the model's events and the
// nesting of busy operations.
#include <gtest/gtest.h>

#include <set>

#include "DbPlanPropagation.h"
#include "RightsFixture.h"
#include "_SyncCheckoutable.h"

using namespace AppLogicTest;
using AppLogic::Answer;
using AppLogic::OperationController;
using Vexil::Sync::SyncObject;

namespace {

std::vector<Vexil::Sync::SyncObject*> gCheckedOut;
void recordCheckout(Vexil::Sync::SyncObject* object) { gCheckedOut.push_back(object); }
// Without a server the dates change directly.
void widen(Project* project, bool start, const Vexil::DateTime::GDateTime& date) {
  if (start)
    project->options()->setStartDate(date);
  else
    project->options()->setFinishDate(date);
}

class Events : public RightsFixture {
protected:
  void SetUp() override {
    RightsFixture::SetUp();
    gCheckedOut.clear();
    c().setStorage(storage.get());
    c().setCheckoutFunction(&recordCheckout);
    c().setWidenFunction(&widen);
    c().disableYesToAll();
    c().clearProjectRangeAnswer();
    p = project("P");
  }
  void TearDown() override {
    c().setCheckoutFunction(nullptr);
    c().setWidenFunction(nullptr);
    RightsFixture::TearDown();
  }
  OperationController& c() { return OperationController::instance(); }
  int raise(std::uint32_t id, int code, std::intptr_t a1, std::intptr_t a2) {
    return c().onOdbEvent(id, code, a1, a2);
  }
  Project* p = nullptr;
};

TEST_F(Events, TheAnswerTable) {
  TaskTreeNode* t = addTask(p->taskTreeRoot(), "T");
  struct Case {
    int code;
    std::deque<Answer> answers;
    int expected;
    bool aborts;
  };
  const std::vector<Case> cases = {
      {4097, {}, -1, false},                    // a task without to-dos: no question
      {4100, {Answer::Yes}, 1, false},          // checked out
      {4100, {Answer::No}, 1, false},           // neither Yes nor Cancel: nothing
      {4100, {Answer::Cancel}, 0, true},
      {4204, {}, 1, false},
      {4205, {Answer::Yes}, 1, false},
      {4205, {Answer::No}, 0, true},
      {4206, {}, 0, true},
      {4207, {Answer::Yes}, 1, false},
      {4207, {Answer::No}, 0, false},
      {4207, {Answer::Cancel}, 0, false},
      {4208, {}, 0, true},                      // no account chosen
      {4096, {}, -1, false},                    // not the controller's
      {4300, {}, -1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    frame.answers = k.answers;
    const std::uint32_t id = k.code == 4206 ? p->getId() : t->getId();
    const std::intptr_t payload = k.code == 4100 ? reinterpret_cast<std::intptr_t>(static_cast<SyncObject*>(t)) : 0;
    if (k.aborts) {
      EXPECT_THROW(raise(id, k.code, std::intptr_t(id), payload), UserAbort);
    } else {
      EXPECT_EQ(raise(id, k.code, std::intptr_t(id), payload), k.expected);
    }
  }
  // 4206 queues the project by id, not by address.
  EXPECT_EQ(frame.localProjectNotices, (std::vector<std::uint32_t>{p->getId()}));
  EXPECT_EQ(gCheckedOut.size(), 1u);
}

TEST_F(Events, YesToAllOnTheCheckoutQuestionHoldsUntilReset) {
  TaskTreeNode* a = addTask(p->taskTreeRoot(), "A");
  TaskTreeNode* b = addTask(p->taskTreeRoot(), "B");
  const auto ask = [&](TaskTreeNode* t) {
    return raise(t->getId(), 4100, std::intptr_t(t->getId()), reinterpret_cast<std::intptr_t>(static_cast<SyncObject*>(t)));
  };
  c().enableYesToAll();
  frame.answers = {Answer::YesToAll};
  EXPECT_EQ(ask(a), 1);
  EXPECT_EQ(ask(b), 1);
  EXPECT_EQ(frame.messages, (std::vector<int>{23}));
  EXPECT_NE(frame.texts[0].find("\"A\" must be checked out"), std::string::npos);
  EXPECT_EQ(gCheckedOut, (std::vector<SyncObject*>{a, b}));
  c().disableYesToAll();
  frame.answers = {Answer::Cancel};
  EXPECT_THROW(ask(a), UserAbort);
  EXPECT_EQ(frame.messages.size(), 2u);
}

TEST_F(Events, FiveTasksToCheckOutAreOneQuestion) {
  PlanChangeInfo changes;
  std::vector<TaskTreeNode*> tasks;
  for (const char* name : {"1", "2", "3", "4", "5"}) {
    TaskTreeNode* t = addTask(p->taskTreeRoot(), name);
    tasks.push_back(t);
    // Checked in, as tasks of the server are until someone takes them.
    t->overrideCheckin();
    changes.setChange(t, {});
  }
  frame.answers = {Answer::No};
  EXPECT_THROW(raise(0, 4210, 0, reinterpret_cast<std::intptr_t>(&changes)), UserAbort);
  ASSERT_EQ(frame.texts.size(), 1u);
  EXPECT_EQ(frame.texts[0], "5 tasks must be checkout to complete requested operation. Are you sure?");
  EXPECT_TRUE(gCheckedOut.empty());
}

TEST_F(Events, TheShiftOnlyOptionWidensWithoutAskingAndCountsAsYesToAll) {
  TaskTreeNode* t = addTask(p->taskTreeRoot(), "T");
  PlanChangeInfo::DateQuestion q{t, p->options()->startDate()};
  frame.behaviour = 0x08;
  frame.shift = true;
  // Shift down: the dialog is asked, here cancelled.
  EXPECT_EQ(raise(t->getId(), 4198, std::intptr_t(t->getId()), reinterpret_cast<std::intptr_t>(&q)), 1);
  EXPECT_FALSE(c().rangeYesToAll());
  frame.shift = false;
  q.date = Vexil::DateTime::GDateTime(2001, 2, 3);
  EXPECT_EQ(raise(t->getId(), 4198, std::intptr_t(t->getId()), reinterpret_cast<std::intptr_t>(&q)), 0);
  EXPECT_TRUE(c().rangeYesToAll());
  EXPECT_EQ(p->options()->startDate(), q.date);
  EXPECT_EQ(frame.messages.size(), 0u);
  frame.behaviour = 0;
  EXPECT_EQ(raise(t->getId(), 4199, std::intptr_t(t->getId()), reinterpret_cast<std::intptr_t>(&q)), 0);
  c().clearProjectRangeAnswer();
  EXPECT_EQ(raise(t->getId(), 4199, std::intptr_t(t->getId()), reinterpret_cast<std::intptr_t>(&q)), 1);
}

TEST_F(Events, NestedBusyOperationsRestoreTheCursorOnce) {
  frame.cursor = 7;
  c().beginOperation(OperationController::bfProgress | OperationController::bfHourglass);
  EXPECT_EQ(frame.cursor, AppLogic::AppHost::kHourglass);
  c().step();
  c().step();
  EXPECT_EQ(frame.progressPosition, 2);
  EXPECT_EQ(frame.progressMax, 22);
  c().beginOperation(OperationController::bfProgress);
  // The inner section shows an empty fill but keeps the counters.
  EXPECT_EQ(frame.progressPosition, 0);
  EXPECT_EQ(c().progressPosition(), 2);
  EXPECT_EQ(c().progressMax(), 22);
  const int changes = frame.cursorChanges;
  c().endOperation();
  EXPECT_EQ(frame.cursorChanges, changes);
  EXPECT_TRUE(frame.progressVisible);
  c().endOperation();
  EXPECT_EQ(frame.cursor, 7);
  EXPECT_FALSE(frame.progressVisible);
  EXPECT_EQ(c().busyLevel(), 0);
}

TEST_F(Events, ABusySectionClosesOnAnException) {
  try {
    OperationController::BusySection section(OperationController::bfHourglass);
    EXPECT_EQ(c().busyLevel(), 1);
    throw UserAbort();
  } catch (const UserAbort&) {
  }
  EXPECT_EQ(c().busyLevel(), 0);
}

}  // namespace

namespace {

// A whole project going: Yes checks in every child of the task-tree root,
// whoever holds it.
TEST_F(Events, ASubtreeHeldByOthersUnderTheRootIsCheckedInOnYes) {
  TaskTreeNode* a = addTask(p->taskTreeRoot(), "A");
  TaskTreeNode* a1 = addTask(a, "A1");
  TaskTreeNode* b = addTask(p->taskTreeRoot(), "B");
  for (TaskTreeNode* t : {a, a1, b}) {
    t->overrideCheckin();
    ASSERT_TRUE(t->checkout(bob->getId(), 0));
  }
  frame.answers = {Answer::Yes};
  const std::uint32_t rootId = p->taskTreeRoot()->getId();
  EXPECT_EQ(raise(rootId, 4205, std::intptr_t(rootId), 0), 1);
  EXPECT_EQ(frame.messages, (std::vector<int>{180}));
  for (TaskTreeNode* t : {a, a1, b}) EXPECT_FALSE(t->isCheckedOut());
}

}  // namespace
