// What a request judges is committed: the session check of a logged-in
// account waits for another session's unfinished change of that account
// instead of reading it, and a lock wait inside a certificate request is
// answered busy as in any other request, the connection going on. The
// test's own transaction stands for the other session.
#include <chrono>
#include <latch>
#include <thread>

#include "DataProtocolSupport.h"
#include "_OdbContext.h"
#include "_OdbLock.h"
#include "_OdbStorageImp.h"

namespace committed_state_tests {

using namespace DataProtocolTest;

class CommittedState : public DataProtocolFixture {
protected:
  // Whether a connection waits for the object's lock.
  bool someoneWaitsFor(std::uint32_t id) {
    std::uint16_t lids[4];
    return storage->imp()->lockManager().queuedLids(id, lids, 4) > 0;
  }
  // A new group with the log-in right, erin's only source of it;
  // committed. Null when the commit failed.
  AccountGroup* erinsRightFrom(const char* name) {
    storage->beginTransaction();
    auto* group = new (storage.get()) AccountGroup(accounts, name);
    accounts->addGroup(group);
    erin->setCanLogIn(Account::rsFromGroups);
    erin->addGroup(group);
    return storage->commit() == 1 ? group : nullptr;
  }
  // Bounded: until a connection waits for the object, or `c` is answered.
  bool waitsFor(std::uint32_t id, Connection& c) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!someoneWaitsFor(id) && std::chrono::steady_clock::now() < until)
      if (c.answered(10)) return false;
    return someoneWaitsFor(id);
  }
};

}  // namespace committed_state_tests

using namespace committed_state_tests;

// An administrator's put disables alice and is not committed: her request
// waits for it; rolled back, her request is served. A committed disable is
// what her next request is judged by.
TEST_F(CommittedState, TheSessionCheckWaitsForAnotherSessionsUnfinishedChangeOfTheAccount) {
  auto c = connect();
  logIn(*c, alice, "a-secret");
  storage->beginTransaction();
  ASSERT_TRUE(storage->getWriteableObject(alice->getId()));
  alice->setDisabled(true);
  c->send(Wire().u16(154));
  EXPECT_TRUE(waitsFor(alice->getId(), *c)) << "answered from a change not committed";
  storage->rollback();
  c->expect(Wire().u32(0x0800ABCDu));

  storage->beginTransaction();
  alice->setDisabled(true);
  ASSERT_EQ(storage->commit(), 1);
  c->send(Wire().u16(154));
  c->expectClosed();
}

// The certificate's making waits for an object another session holds, and
// the wait (shortened here) runs out: busy, and the same connection's next
// certificate request is answered.
TEST_F(CommittedState, ALockWaitInACertificateRequestIsAnsweredBusyAndTheConnectionGoesOn) {
  storage->beginTransaction();
  ASSERT_TRUE(storage->getWriteableObject(y->getId()));
  directory.beforeIssue = [this] {
    Vexil::Odb::OdbStorage::threadContext()->fLockWaitTime = 100;
    storage->getWriteableObject(y->getId());
  };
  auto c = connect();
  c->send(Wire().u16(153).str("alice"));
  c->expect(Wire().u16(0xFFFC));
  storage->rollback();
  c->send(Wire().u16(153).str("alice"));
  const Bytes answer = c->read(2 + 16 + 4);
  ASSERT_EQ(answer.size(), 22u);
  EXPECT_EQ(answer[0] | (answer[1] << 8), 0);
}

// Erin's right to log in comes from her group only. Whatever takes it from
// the group ends her session at her next request, though requests before
// found her able to log in and her account itself was not written.
TEST_F(CommittedState, TheSessionCheckFollowsALogInRightTakenFromTheAccountsGroup) {
  struct Case {
    const char* what;
    const char* group;
    std::function<void(AccountGroup*)> take;
  };
  const Case cases[] = {
      {"the group loses the right", "Staff", [](AccountGroup* staff) { staff->setCanLogIn(false); }},
      {"the group is deleted", "Crew", [this](AccountGroup* staff) { accounts->deleteGroup(staff->name().c_str()); }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    AccountGroup* staff = erinsRightFrom(each.group);
    ASSERT_TRUE(staff);
    auto c = connect();
    logIn(*c, erin, "e-secret");
    c->send(Wire().u16(154));
    c->expect(Wire().u32(0x0800ABCDu));
    // Her rollback lets go of what her session read, the group among it.
    c->send(Wire().u16(131));
    c->expect(Wire().u16(0));
    storage->beginTransaction();
    each.take(staff);
    ASSERT_EQ(storage->commit(), 1);
    c->send(Wire().u16(154));
    c->expectClosed();
  }
}

// Deleting a group changes each member's account: while the deletion is
// not committed, erin's request waits for it, and rolled back, she is in
// the group again and may still log in.
TEST_F(CommittedState, AGroupDeletionThatRollsBackLeavesItsMembersInTheGroup) {
  ASSERT_TRUE(erinsRightFrom("Crew"));
  auto c = connect();
  logIn(*c, erin, "e-secret");
  storage->beginTransaction();
  accounts->deleteGroup("Crew");
  c->send(Wire().u16(154));
  EXPECT_TRUE(waitsFor(erin->getId(), *c)) << "answered from a change not committed";
  storage->rollback();
  c->expect(Wire().u32(0x0800ABCDu));
  AccountGroup* crew = accounts->findGroup("Crew");
  ASSERT_TRUE(crew);
  EXPECT_TRUE(erin->isInGroup(crew));
}

// Another session holds erin's account while the administrator deletes
// her group: the deletion meets the lock as any change does, is given up
// whole (erin stays in the group), and runs again once the holder is gone.
TEST_F(CommittedState, AGroupDeletionThatMeetsAMembersLockIsGivenUpAndRunsAgain) {
  ASSERT_TRUE(erinsRightFrom("Crew"));
  std::latch held(1), release(1);
  std::thread holder([&] {
    ASSERT_TRUE(storage->login());
    storage->beginTransaction();
    storage->getWriteableObject(erin->getId());
    held.count_down();
    release.wait();
    storage->rollback();
    storage->logout();
  });
  held.wait();
  storage->beginTransaction();
  Vexil::Odb::OdbStorage::threadContext()->fLockWaitTime = 100;
  EXPECT_THROW(accounts->deleteGroup("Crew"), Vexil::Odb::OdbLockError);
  storage->rollback();
  release.count_down();
  holder.join();
  AccountGroup* crew = accounts->findGroup("Crew");
  ASSERT_TRUE(crew);
  EXPECT_TRUE(erin->isInGroup(crew));

  storage->beginTransaction();
  accounts->deleteGroup("Crew");
  ASSERT_EQ(storage->commit(), 1);
  EXPECT_EQ(accounts->findGroup("Crew"), nullptr);
  EXPECT_EQ(erin->groupCount(), 0u);
}

// The check reads the account's groups to judge a right that comes from
// them; a session idle after its request holds none of them, so the
// administrator's change of a group does not wait for it.
TEST_F(CommittedState, AnIdleSessionHoldsNoGroupItsCheckRead) {
  AccountGroup* staff = erinsRightFrom("Staff");
  ASSERT_TRUE(staff);
  auto c = connect();
  logIn(*c, erin, "e-secret");
  for (int request = 0; request < 2; ++request) {
    c->send(Wire().u16(154));
    c->expect(Wire().u32(0x0800ABCDu));
    storage->beginTransaction();
    EXPECT_NE(storage->getObjectIfWritable(staff->getId()), nullptr) << "request " << request;
    storage->rollback();
  }
}
