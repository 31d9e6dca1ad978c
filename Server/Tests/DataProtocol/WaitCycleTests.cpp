// Two connections whose group locks close a wait cycle. Transactions that
// have taken nothing but locks let go of them and take them again in order:
// nobody is given up. One that wrote first cannot: the younger is given up
// (answered busy), whichever request closed the cycle, and a transaction
// run again after a give-up keeps its age, so it is not given up again for
// every newer one.
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "DataProtocolSupport.h"
#include "DataServerReplies.h"
#include "_OdbLock.h"
#include "_OdbStorageImp.h"

namespace wait_cycle_tests {

using namespace DataProtocolTest;
using TolmServer::DataReplies::kBusy;

// A transaction older than every one begun after its ticket was taken: it
// holds one object for writing and, once asked, asks for another; it lets
// go of both when finished.
class OlderTransaction {
public:
  static constexpr int kTook = -1;
  OlderTransaction(OdbStorage& storage, std::uint64_t ticket, std::uint32_t holds, std::uint32_t asksFor)
      : fStorage(storage), fTicket(ticket), fHolds(holds), fAsksFor(asksFor), fOutcome(fAsked.get_future().share()),
        fThread([this] { run(); }) {
    fHolding.get_future().wait();
  }
  ~OlderTransaction() { finish(); }
  void ask() {
    fAskSent = true;
    fAsk.set_value();
  }
  // kTook, or the kind of the lock error that refused it; nothing while it
  // still waits (bounded).
  std::optional<int> outcome() const {
    if (fOutcome.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
    return fOutcome.get();
  }
  void finish() {
    if (!fThread.joinable()) return;
    if (!fAskSent) ask();
    fDone.set_value();
    fThread.join();
  }

private:
  void run() {
    const bool in = fStorage.login();
    if (in) {
      Vexil::Odb::setTransactionTicket(fTicket);
      fStorage.beginTransaction();
      fStorage.getWriteableObject(fHolds);
    }
    fHolding.set_value();
    fAsk.get_future().wait();
    int result = -2;
    try {
      if (in && fStorage.getWriteableObject(fAsksFor)) result = kTook;
    } catch (const Vexil::Odb::OdbLockError& refused) {
      result = refused.kind();
    }
    fAsked.set_value(result);
    fDone.get_future().wait();
    if (in) {
      fStorage.rollback();
      fStorage.logout();
    }
  }

  OdbStorage& fStorage;
  const std::uint64_t fTicket;
  const std::uint32_t fHolds, fAsksFor;
  bool fAskSent = false;
  std::promise<void> fHolding, fAsk, fDone;
  std::promise<int> fAsked;
  std::shared_future<int> fOutcome;
  std::thread fThread;
};

class WaitCycle : public DataProtocolFixture {
public:
  // `holder` locks the fixture's group and keeps it past the idle bound
  // while `waiter` asks for it: the holder is given up, and the waiter
  // takes the group and commits.
  void giveUpIdle(Connection& holder, Connection& waiter, std::uint64_t seen) {
    holder.send(lockGroup(group, seen));
    holder.expect(Wire().u16(0));
    waiter.send(lockGroup(group, seen));
    waiter.expect(Wire().u16(0));
    waiter.send(Wire().u16(130));
    waiter.expect(Wire().u16(0));
  }
  std::uint64_t current() { return groups().currentTimeStamp().value(); }
  SyncGroupId* newGroup() {
    storage->beginTransaction();
    auto* made = new (storage.get()) SyncGroupId;
    new (storage.get()) Item(made->getId());
    EXPECT_EQ(storage->commit(), 1);
    return made;
  }
  static Wire lockGroup(SyncGroupId* g, std::uint64_t seen) {
    return Wire().u16(133).u32(g->getId()).stamp(seen).u32(0);
  }
  // A put of nothing: the transaction has written, and its locks can no
  // longer be let go and taken again.
  static void putNothing(Connection& c) {
    c.send(Wire().u16(129).u32(0).u32(0));
    const Bytes answer = c.read(2 + 8 + 2);
    ASSERT_EQ(answer.size(), 12u);
    EXPECT_EQ(answer[0] | answer[1] | answer[10] | answer[11], 0);
  }
  // `first` locks the fixture's group and `second` the other, each after a
  // put; `first` then waits for the other and `second` asks for the group:
  // a cycle.
  void closeCycle(Connection& first, Connection& second, SyncGroupId* other, std::uint64_t seen) {
    putNothing(first);
    putNothing(second);
    first.send(lockGroup(group, seen));
    first.expect(Wire().u16(0));
    second.send(lockGroup(other, seen));
    second.expect(Wire().u16(0));
    first.send(lockGroup(other, seen));
    ASSERT_TRUE(waitsFor(other->getId(), first));
    second.send(lockGroup(group, seen));
  }
  // The cycle's younger transaction is answered busy; the older one takes
  // what it waited for and commits.
  static void olderGoesOn(Connection& older, Connection& younger) {
    younger.expect(Wire().u16(kBusy));
    older.expect(Wire().u16(0));
    older.send(Wire().u16(130));
    older.expect(Wire().u16(0));
  }
  // Bounded: until a connection waits for the object, or `c` is answered.
  bool waitsFor(std::uint32_t id, Connection& c) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::uint16_t lids[4];
    while (storage->imp()->lockManager().queuedLids(id, lids, 4) == 0 && std::chrono::steady_clock::now() < until)
      if (c.answered(10)) return false;
    return storage->imp()->lockManager().queuedLids(id, lids, 4) > 0;
  }
};

// Locks alone: B, the younger, lets go of the other group and waits for the
// fixture's in order; A takes the other group, and B both once A is done.
TEST_F(WaitCycle, LocksAloneAreTakenAgainInOrderAndNobodyIsGivenUp) {
  SyncGroupId* other = newGroup();
  auto a = connect();
  auto b = connect();
  logIn(*a, alice, "a-secret");
  logIn(*b, bob, "b-secret");
  const std::uint64_t seen = current() + 1;
  a->send(lockGroup(group, seen));
  a->expect(Wire().u16(0));
  b->send(lockGroup(other, seen));
  b->expect(Wire().u16(0));
  a->send(lockGroup(other, seen));
  ASSERT_TRUE(waitsFor(other->getId(), *a));
  b->send(lockGroup(group, seen));
  a->expect(Wire().u16(0));
  ASSERT_TRUE(waitsFor(group->getId(), *b));
  a->send(Wire().u16(130));
  a->expect(Wire().u16(0));
  b->expect(Wire().u16(0));
  // B holds both: A waits for the fixture's group until B is done.
  a->send(lockGroup(group, seen));
  ASSERT_TRUE(waitsFor(group->getId(), *a));
  b->send(Wire().u16(130));
  b->expect(Wire().u16(0));
  a->expect(Wire().u16(0));
  b->close();
  a->close();
}

// A fetch that locks its object, its walk waiting for a group the older B
// holds while B waits for A's group: A, whose transaction held locks alone,
// lets go of them, takes them again once B is done and is answered, where
// it was given up as busy.
TEST_F(WaitCycle, AFetchThatLocksMetByACycleInItsWalkTakesItsLocksAgain) {
  SyncGroupId* other = newGroup();
  auto a = connect();
  auto b = connect();
  logIn(*a, alice, "a-secret");
  logIn(*b, bob, "b-secret");
  const std::uint64_t seen = current() + 1;
  putNothing(*b);
  b->send(lockGroup(other, seen));
  b->expect(Wire().u16(0));
  a->send(lockGroup(group, seen));
  a->expect(Wire().u16(0));
  b->send(lockGroup(group, seen));
  ASSERT_TRUE(waitsFor(group->getId(), *b));
  a->send(Wire().u16(128).u32(x->getId()).u8(1).stamp(seen).u32(1).u32(other->getId()).u32(0));
  b->expect(Wire().u16(0));
  b->send(Wire().u16(130));
  b->expect(Wire().u16(0));
  EXPECT_EQ(a->read(2), Wire().u16(0).b) << "answered busy";
  a->close();
  b->close();
}

// A, the older, holds the fixture's group (locks alone) and fetches X with
// its lock; its walk waits for the other group, which B holds after a put.
// B then asks for A's group, as a booking reads at its commit what a
// check-out holds. The fetch holds nothing while it walks: B takes the
// group, no cycle closes and nobody is given up; A's locks are taken once
// B is done, and A is answered.
TEST_F(WaitCycle, AFetchThatLocksHoldsNothingWhileItWalks) {
  SyncGroupId* other = newGroup();
  auto a = connect();
  auto b = connect();
  logIn(*a, alice, "a-secret");
  logIn(*b, bob, "b-secret");
  const std::uint64_t seen = current() + 1;
  a->send(lockGroup(group, seen));
  a->expect(Wire().u16(0));
  putNothing(*b);
  b->send(lockGroup(other, seen));
  b->expect(Wire().u16(0));
  a->send(Wire().u16(128).u32(x->getId()).u8(1).stamp(seen).u32(1).u32(other->getId()).u32(0));
  ASSERT_TRUE(waitsFor(other->getId(), *a));
  b->send(lockGroup(group, seen));
  b->expect(Wire().u16(0));
  b->send(Wire().u16(130));
  b->expect(Wire().u16(0));
  EXPECT_EQ(a->read(2), Wire().u16(0).b) << "answered busy";
  a->close();
  b->close();
}

TEST_F(WaitCycle, TheYoungerTransactionIsGivenUpAndOneRunAgainKeepsItsAge) {
  SyncGroupId* other = newGroup();
  auto a = connect();
  auto b = connect();
  logIn(*a, alice, "a-secret");
  logIn(*b, bob, "b-secret");
  const std::uint64_t seen = current() + 1;

  // A begins first, so B is the younger: B's request closes the cycle and
  // is refused; A takes the group B let go.
  closeCycle(*a, *b, other, seen);
  olderGoesOn(*a, *b);

  // A's next transaction begins before B runs its own again, which keeps
  // its age: now A is the younger. B's request closes the cycle, and it is
  // A's wait that is given up.
  closeCycle(*a, *b, other, seen);
  olderGoesOn(*b, *a);
  b->close();
  a->close();
}

// The client answered busy rolls its transaction back (131) before it runs
// it again: the age is kept through that rollback too, and lost with the
// run's end.
TEST_F(WaitCycle, TheClientsRollbackAfterABusyAnswerKeepsTheAge) {
  SyncGroupId* other = newGroup();
  auto a = connect();
  auto b = connect();
  logIn(*a, alice, "a-secret");
  logIn(*b, bob, "b-secret");
  // B, the younger, is answered busy and rolls back as the client does.
  closeCycle(*a, *b, other, current() + 1);
  b->expect(Wire().u16(kBusy));
  b->send(Wire().u16(131));
  b->expect(Wire().u16(0));
  a->expect(Wire().u16(0));
  a->send(Wire().u16(130));
  a->expect(Wire().u16(0));
  // A's next transaction begins first, yet B's run again is the older.
  closeCycle(*a, *b, other, current() + 1);
  olderGoesOn(*b, *a);
  // B's next transaction is new: it begins after A's run again.
  a->send(Wire().u16(131));
  a->expect(Wire().u16(0));
  closeCycle(*a, *b, other, current() + 1);
  olderGoesOn(*a, *b);
  b->close();
  a->close();
}

// B holds a group and waits, at its next request, for its own account,
// which an older transaction holds; that one then asks for B's group. B's
// wait is given up: its transaction goes at once, so the older one takes
// the group now, and the request B was making is answered busy.
TEST_F(WaitCycle, AnAccountCheckGivenUpForAnOlderTransactionGivesUpItsOwn) {
  SyncGroupId* third = newGroup();
  const std::uint32_t account = bob->getId();
  const std::uint32_t held = group->getId();
  const std::uint64_t olderTicket = Vexil::Odb::nextTransactionTicket();
  auto b = connect();
  logIn(*b, bob, "b-secret");
  const std::uint64_t seen = current() + 1;
  b->send(lockGroup(group, seen));
  b->expect(Wire().u16(0));

  OlderTransaction older(*storage, olderTicket, account, held);
  b->send(lockGroup(third, seen));
  const bool waits = waitsFor(account, *b);
  older.ask();
  if (waits) b->expect(Wire().u16(kBusy));
  EXPECT_TRUE(waits);
  // Before B's connection ends: its transaction is gone already.
  const std::optional<int> outcome = older.outcome();
  b->close();
  EXPECT_EQ(outcome, OlderTransaction::kTook);
}

// B's account check is given up for an older transaction at a read (134),
// which goes on in a new transaction; B's next lock is answered busy for
// the give-up. B's run again is still older than A, whose transaction
// began after B's: in a cycle between them it is A's wait that is given up.
TEST_F(WaitCycle, AnAccountCheckGivenUpAtAReadKeepsItsAgeToTheRunAgain) {
  SyncGroupId* other = newGroup();
  const std::uint32_t account = bob->getId();
  const std::uint32_t held = group->getId();
  const Bytes image = imageOf(x);
  const std::uint64_t olderTicket = Vexil::Odb::nextTransactionTicket();
  auto b = connect();
  logIn(*b, bob, "b-secret");
  b->send(lockGroup(group, current() + 1));
  b->expect(Wire().u16(0));

  {
    OlderTransaction older(*storage, olderTicket, account, held);
    b->send(Wire().u16(134).u32(x->getId()));
    const bool waits = waitsFor(account, *b);
    older.ask();
    EXPECT_TRUE(waits);
    const std::optional<int> outcome = older.outcome();
    b->expect(Wire().bytes(image));
    ASSERT_EQ(outcome, OlderTransaction::kTook);
  }

  // A begins after B; B's next lock is answered busy and B rolls back as
  // the client does.
  auto a = connect();
  logIn(*a, alice, "a-secret");
  const std::uint64_t seen = current() + 1;
  b->send(lockGroup(group, seen));
  b->expect(Wire().u16(kBusy));
  b->send(Wire().u16(131));
  b->expect(Wire().u16(0));
  closeCycle(*a, *b, other, seen);
  olderGoesOn(*b, *a);
  b->close();
  a->close();
}

// B keeps the group past the idle bound while A waits for it: B is given
// up and A goes on. B's lock after that is answered busy, and its run
// again keeps the age it had: older than A's next transaction.
TEST_F(WaitCycle, ATransactionGivenUpIdleKeepsItsAgeToTheRunAgain) {
  setup.idleLockLimit = std::chrono::milliseconds(1000);
  SyncGroupId* other = newGroup();
  auto b = connect();
  auto a = connect();
  logIn(*b, bob, "b-secret");
  logIn(*a, alice, "a-secret");
  const std::uint64_t seen = current() + 1;
  giveUpIdle(*b, *a, seen);

  putNothing(*a);
  a->send(lockGroup(group, seen));
  a->expect(Wire().u16(0));
  b->send(lockGroup(group, seen));
  b->expect(Wire().u16(kBusy));
  b->send(Wire().u16(131));
  b->expect(Wire().u16(0));
  putNothing(*b);
  b->send(lockGroup(other, seen));
  b->expect(Wire().u16(0));
  a->send(lockGroup(other, seen));
  ASSERT_TRUE(waitsFor(other->getId(), *a));
  b->send(lockGroup(group, seen));
  a->expect(Wire().u16(kBusy));
  b->expect(Wire().u16(0));
  b->send(Wire().u16(130));
  b->expect(Wire().u16(0));
  b->close();
  a->close();
}

// B is given up idle but never told: its next request is a rollback of its
// own (the user cancelled), so no run again follows and the age goes with
// it. B's next transaction begins after A's and is the younger in a cycle.
TEST_F(WaitCycle, ARollbackNotToldOfAnIdleGiveUpEndsTheAge) {
  setup.idleLockLimit = std::chrono::milliseconds(1000);
  SyncGroupId* other = newGroup();
  auto b = connect();
  auto a = connect();
  logIn(*b, bob, "b-secret");
  logIn(*a, alice, "a-secret");
  const std::uint64_t seen = current() + 1;
  giveUpIdle(*b, *a, seen);
  b->send(Wire().u16(131));
  b->expect(Wire().u16(0));

  closeCycle(*a, *b, other, seen);
  olderGoesOn(*a, *b);
  b->close();
  a->close();
}

// B is given up idle and then told busy by a fetch whose read wait runs out
// (shortened on B's connection by a certificate request before). B's
// rollback answers that busy: its run again keeps the age.
TEST_F(WaitCycle, ARollbackAfterABusyFetchThatFollowedAnIdleGiveUpKeepsTheAge) {
  // B's wait runs out well before A, holding the group, is past the bound
  // itself, and is still long enough for A to let go of the group once A's
  // wait is given up in the cycle below.
  setup.idleLockLimit = std::chrono::milliseconds(3000);
  directory.beforeIssue = [] { Vexil::Odb::OdbStorage::threadContext()->fLockWaitTime = 1500; };
  SyncGroupId* other = newGroup();
  auto b = connect();
  auto a = connect();
  logIn(*b, bob, "b-secret");
  logIn(*a, alice, "a-secret");
  b->send(Wire().u16(153).str("bob"));
  const Bytes certificate = b->read(2 + 16 + 4);
  ASSERT_EQ(certificate.size(), 22u);
  ASSERT_EQ(certificate[0] | (certificate[1] << 8), 0);
  const std::uint64_t seen = current() + 1;
  b->send(lockGroup(group, seen));
  b->expect(Wire().u16(0));
  a->send(lockGroup(group, seen));
  a->expect(Wire().u16(0));
  b->send(Wire().u16(128).u32(0).u8(0).stamp(seen).u32(1).u32(group->getId()).u32(0));
  b->expect(Wire().u16(kBusy));
  b->send(Wire().u16(131));
  b->expect(Wire().u16(0));
  a->send(Wire().u16(130));
  a->expect(Wire().u16(0));

  closeCycle(*a, *b, other, seen);
  olderGoesOn(*b, *a);
  b->close();
  a->close();
}

// B holds the group and reads X on its own (134), which an older
// transaction holds; that one then asks for the group. The read's reply has
// no status to say busy with: its wait is kept and the older transaction's
// request is refused, as it was before ages counted, in place of ending
// B's connection.
TEST_F(WaitCycle, AReadWhoseReplyCannotSayBusyKeepsItsWait) {
  const std::uint32_t item = x->getId();
  const std::uint32_t held = group->getId();
  const Bytes image = imageOf(x);
  const std::uint64_t olderTicket = Vexil::Odb::nextTransactionTicket();
  auto b = connect();
  logIn(*b, bob, "b-secret");
  b->send(lockGroup(group, current() + 1));
  b->expect(Wire().u16(0));

  OlderTransaction older(*storage, olderTicket, item, held);
  b->send(Wire().u16(134).u32(item));
  const bool waits = waitsFor(item, *b);
  older.ask();
  EXPECT_TRUE(waits);
  ASSERT_EQ(older.outcome(), Vexil::Odb::OdbLockError::kDeadlock);
  older.finish();
  b->expect(Wire().bytes(image));
  b->send(Wire().u16(130));
  b->expect(Wire().u16(0));
  b->close();
}

}  // namespace wait_cycle_tests
