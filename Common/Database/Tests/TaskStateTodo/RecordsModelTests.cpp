// The projects and tasks over the real people-and-records classes: accounts
// with their to-do lists, access-right lists and the approvers' to-dos.
#include "DbAccessRight.h"
#include "DbAccounts.h"
#include "RecordsPeopleModel.h"
#include "Tests/Support/TaskTestSupport.h"

using namespace TaskTest;

namespace {

class RecordsModel : public TaskStoreTest {
protected:
  void SetUp() override {
    TaskStoreTest::SetUp();
    installRecordsPeopleModel();
    directory = Accounts::createDirectory(storage.get());
    boss = Account::create(directory, "boss");
    directory->addAccount(boss);
    worker = Account::create(directory, "worker");
    directory->addAccount(worker);
  }
  Accounts* directory = nullptr;
  Account* boss = nullptr;
  Account* worker = nullptr;
};

TEST_F(RecordsModel, ManagersApproveTheToDosOfTheirProjects) {
  logIn(boss->getId());
  Project* p = project("P");
  p->options()->setAccessRight(boss->getId(), 2);
  ASSERT_EQ(p->options()->getAccessRightCount(), 1u);
  TaskTreeNode* task = addTask(p->taskTreeRoot(), "T");
  task->getExtra()->setUpgradedState(2, {}, {});
  auto* todo = new (storage.get()) TodoElem(worker, task, 0, boss);
  recordsPeopleModel().addTodo(worker, todo);
  ASSERT_NE(worker->todoList(), nullptr);
  EXPECT_EQ(worker->todoList()->count(), 1u);

  todo->setApprovalRequested(true);
  ASSERT_EQ(boss->todosToApproveCount(), 1u);
  EXPECT_EQ(boss->todoToApproveAt(0), todo);
  EXPECT_EQ(todo->groupId(), boss->groupId());
  EXPECT_EQ(recordsPeopleModel().accountUserId(todo->account()), "worker");

  delete todo;
  EXPECT_EQ(boss->todosToApproveCount(), 0u);
  EXPECT_EQ(worker->todoList()->count(), 0u);

  p->options()->clearAccessRights();
  EXPECT_EQ(p->options()->getAccessRightCount(), 0u);
}

// A to-do marked as listed that one approver's list lacks, as an older
// client left it when it passed over approvers it had not loaded: the next
// booking puts it back into that list, once, and into the group a full
// listing leaves it in (that of the access list's first approver).
TEST_F(RecordsModel, ABookingRelistsAToDoAnApproversListLacks) {
  Account* deputy = Account::create(directory, "deputy");
  directory->addAccount(deputy);
  logIn(boss->getId());
  Project* p = project("P");
  p->options()->setAccessRight(boss->getId(), 2);
  p->options()->setAccessRight(deputy->getId(), 2);
  TaskTreeNode* task = addTask(p->taskTreeRoot(), "T");
  task->getExtra()->setUpgradedState(2, {}, {});
  auto* todo = new (storage.get()) TodoElem(worker, task, 0, boss);
  recordsPeopleModel().addTodo(worker, todo);
  logIn(worker->getId());
  const auto book = [&](int hours) {
    DurationValue booked = todo->bookedEffort();
    booked.setDuration(GTimeDuration::hours(hours));
    todo->setBookedEffort(booked);
  };
  const auto listings = [&] {
    return std::to_string(boss->todosToApproveCount()) + "/" + std::to_string(deputy->todosToApproveCount());
  };
  book(2);
  ASSERT_EQ(listings(), "1/1");
  ASSERT_EQ(todo->groupId(), boss->groupId());

  // The old fault, passing over either approver: the to-do stayed in the
  // group of the one it listed.
  int hours = 2;
  for (auto [passedOver, listed] : {std::pair{boss, deputy}, std::pair{deputy, boss}}) {
    SCOPED_TRACE(passedOver->userId().c_str());
    passedOver->removeTodoToApprove(todo);
    todo->setGroupId(listed->groupId());
    book(++hours);
    EXPECT_EQ(listings(), "1/1");
    EXPECT_EQ(todo->groupId(), boss->groupId());
    book(++hours);
    EXPECT_EQ(listings(), "1/1");
  }
}

}  // namespace
