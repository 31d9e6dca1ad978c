// Reading another account's timesheet changes nothing of that account: a
// to-do list comes with its record blob, a list stored without one stays so
// on a read, and a read never adds the blank record a write needs.
#include <gtest/gtest.h>

#include "../Support/TimesheetFixture.h"
#include "DbTodoList.h"

using namespace AppLogicTest;

namespace {

class ManagerReadsMember : public TimesheetFixture {
protected:
  void SetUp() override {
    TimesheetFixture::SetUp();
    inBlock([&] {
      member = account("bob");
      memberTodo = todoFor(member, task);
    });
  }
  AccountTodoList* memberList() const { return member->fTodos.get(); }
  // The member's record table as a read of its timesheet finds it.
  void readMembersWeek() {
    Manager* theirs = Manager::get(member);
    for (int d = 0; d < 7; ++d)
      EXPECT_EQ(theirs->getValue(memberTodo, day(d), standard).toGTimeDuration(), GTimeDuration());
    EXPECT_EQ(theirs->recordCount(), 0u);
    Manager::release(theirs);
  }

  TaskTest::FakeAccount* member = nullptr;
  TodoElem* memberTodo = nullptr;
};

TEST_F(ManagerReadsMember, AToDoListIsMadeWithItsRecordBlobInItsOwnGroup) {
  ASSERT_NE(memberList()->timesheetBlob(), nullptr);
  EXPECT_EQ(memberList()->timesheetBlob()->groupId(), memberList()->groupId());
}

TEST_F(ManagerReadsMember, AReadLeavesTheMembersListAndBlobAsTheyWere) {
  const std::uint32_t blob = memberList()->recordBlobId();
  readMembersWeek();
  EXPECT_EQ(memberList()->recordBlobId(), blob);
  EXPECT_EQ(memberList()->freeRecordHead(), 0u);
}

TEST_F(ManagerReadsMember, AListStoredWithoutABlobGetsNoneOnARead) {
  inBlock([&] { memberList()->setTimesheetBlob(nullptr); });
  readMembersWeek();
  EXPECT_EQ(memberList()->timesheetBlob(), nullptr);
  // The member's own first booking makes it.
  logIn(member->getId());
  Manager* own = Manager::get(member);
  inBlock([&] { own->setValue(memberTodo, day(1), standard, hours(3)); });
  EXPECT_NE(memberList()->timesheetBlob(), nullptr);
  EXPECT_EQ(own->getValue(memberTodo, day(1), standard).toGTimeDuration(), GTimeDuration::hours(3));
  Manager::release(own);
  logIn(me->getId());
}

}  // namespace
