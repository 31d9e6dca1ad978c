// Two blocks that change the same two groups in different orders deadlock
// on the server; the one given up runs again locking the groups it asked
// for in ascending id, as the server orders its own locks, at once: its
// locks wait at the server for as long as the other holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "ProtocolFixture.h"

using namespace SyncTest;

namespace LockOrderTests {

using Manager = SyncClientTransactMngr;
Manager& manager() { return Manager::instance(); }

// A second group below the fixture's (master 0x08000008) with a thing.
constexpr std::uint32_t kH = 0x08000008;
constexpr std::uint32_t kC = 0x08000009;

class LockOrder : public ProtocolTest {
protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    inBlock([&] {
      auto* h = new (storage.get()) SyncGroupId;
      hId = h->getId();
      cId = (new (storage.get()) Thing(hId))->getId();
      storage->assignMaster(hId, kH);
      SyncClientGroupMngr::instance().groupIdAssigned(h, hId, kH);
      storage->assignMaster(cId, kC);
    });
    ASSERT_TRUE(peer.takeRequests().empty());
  }
  // Where `part` starts in `all` from `from` on; npos when nowhere.
  static std::size_t find(const Bytes& all, const Bytes& part, std::size_t from = 0) {
    const auto at = std::search(all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end(), part.begin(),
                                part.end());
    return at == all.end() ? std::string::npos : std::size_t(at - all.begin());
  }

  // The server's copy of a thing with `value`.
  Bytes version(std::uint32_t id, std::uint32_t value) {
    return serverVersion(id, [value](OdbObject* o) { static_cast<Thing*>(o)->fValue = value; });
  }

  static std::string hexOf(const Bytes& b) {
    std::string out;
    char text[4];
    for (std::uint8_t x : b) {
      std::snprintf(text, sizeof text, "%02X ", unsigned(x));
      out += text;
    }
    return out;
  }

  // A first run given up: 133 G and 132 A answered changed. The body had
  // read A, so a fetch of the newer version would only undo the run: it
  // ends there, and the rollback.
  static Wire firstRunMeetsNewer() { return Wire().u16(0xFFFF).u16(0xFFFF).u16(0); }
  // Two runs of a body that changes C, then A, given up each: the first
  // meets a newer C (H and C answered changed), the second locks C with its
  // fetch on the plan and meets a newer A; then the refresh, which brings
  // `newer`. Both things are planned, with both groups.
  static Wire firstRunsPlanCThenA(const Bytes& newer) {
    return Wire()
        .u16(0xFFFF).u16(0xFFFF).u16(0)  // 133 H, 132 C: changed; 131
        .u16(0).stamp(30).u8(0)          // the refresh
        .u16(0xFFFF).u16(0xFFFF)         // 133 H, 132 C, planned: changed
        .u16(0).stamp(30).u8(0)          // 128 C, locked
        .bytes(firstRunMeetsNewer().b)
        .u16(0).stamp(31).u8(1).u32(kA).object(newer).u8(0);  // the refresh
  }

  std::uint32_t hId = 0, cId = 0;
};

TEST_F(LockOrder, ARunGivenUpLocksItsGroupsInAscendingIdAtOnce) {
  peer.reply(Wire()
                 .u16(0)                    // 133 G: granted
                 .u16(Manager::kBusyCode)   // 133 H: a deadlock, given up
                 .u16(0)                    // 131
                 .u16(0).stamp(30).u8(0)    // the refresh
                 .u16(0)                    // 133 H
                 .u16(0)                    // 133 G
                 .u16(0).stamp(31).u16(0)  // the put
                 .u16(0));                  // the commit
  int runs = 0;
  inBlock([&] {
    ++runs;
    change(aId, 5);
    Thing* c = thing(cId);
    c->beginModify();
    c->fValue = 6;
    c->markModified();
  });
  EXPECT_EQ(runs, 2);
  const Bytes sent = peer.takeRequests();
  // The first run in the order of its changes, the second in id order,
  // each group asked for once: the changes are covered by its locks.
  const std::size_t firstG = find(sent, lock133(kG).b);
  ASSERT_NE(firstG, std::string::npos);
  EXPECT_EQ(find(sent, lock133(kH).b), firstG + lock133(kG).b.size());
  const std::size_t rollback = find(sent, Wire().u16(131).b, firstG);
  ASSERT_NE(rollback, std::string::npos);
  // Both changes in the put, as without the plan.
  const Bytes ordered =
      Wire().bytes(lock133(kH, 30).b).bytes(lock133(kG, 30).b).bytes(put129({kH, kG}, {kA, kC}).b).b;
  EXPECT_NE(find(sent, ordered, rollback), std::string::npos) << hexOf(sent);
  EXPECT_EQ(thing(aId)->fValue, 5u);
  EXPECT_EQ(thing(cId)->fValue, 6u);
  // No pause: the second run's locks waited at the server.
  EXPECT_EQ(sleeper.totalMs, 0u);
  // The plan ends with the block.
  EXPECT_TRUE(manager().lockPlan().empty());
}

TEST_F(LockOrder, APlannedGroupRefusedByRightsLeavesTheBodyItsOwnLocks) {
  const std::string why = "no write right";
  peer.reply(Wire()
                 .u16(0)                                      // 133 G
                 .u16(Manager::kBusyCode)                     // 133 H: given up
                 .u16(0)                                      // 131
                 .u16(0).stamp(30).u8(0)                      // the refresh
                 .u16(0xFFFD).u32(std::uint32_t(why.size())) // 133 H, planned: refused
                 .bytes(Bytes(why.begin(), why.end()))
                 .u16(0)                                      // 133 G, the body's
                 .u16(0)                                      // 133 H, the body's
                 .u16(0).stamp(31).u16(0)                     // the put
                 .u16(0));                                    // the commit
  int runs = 0;
  inBlock([&] {
    ++runs;
    change(aId, 5);
    change(cId, 6);
  });
  EXPECT_EQ(runs, 2);
  const Bytes sent = peer.takeRequests();
  const std::size_t rollback = find(sent, Wire().u16(131).b);
  ASSERT_NE(rollback, std::string::npos);
  const Bytes afterRefusal = Wire().bytes(lock133(kH, 30).b).bytes(lock133(kG, 30).b).bytes(lock133(kH, 30).b).b;
  EXPECT_NE(find(sent, afterRefusal, rollback), std::string::npos);
  EXPECT_EQ(thing(cId)->fValue, 6u);
}

// A body that reads a thing and then changes it: the thing's lock answers
// that the server holds a newer version than the one read. Fetching it
// would only undo the run, so the run ends there, fetching nothing, to run
// again on it. While others keep changing the thing, a run that read it
// first would meet a newer version at every lock; the run again locks and
// fetches it before the body reads it, and goes through.
TEST_F(LockOrder, AnObjectWhoseLockMetANewerVersionIsFetchedLockedBeforeTheBodyRunsAgain) {
  auto version = [&](std::uint32_t value) {
    return serverVersion(aId, [value](OdbObject* o) { static_cast<Thing*>(o)->fValue = value; });
  };
  peer.reply(firstRunMeetsNewer()  // given up, rolled back
                 .u16(0).stamp(31).u8(1).u32(kA).object(version(78)).u8(0)  // the refresh
                 .u16(0xFFFF)                                          // 133 G, planned: changed again
                 .u16(0xFFFF)                                          // 132 A, planned: changed again
                 .u16(0).stamp(32).u8(1).u32(kA).object(version(79)).u8(0)  // 128 A, locked
                 .u16(0).stamp(33).u16(0)                              // the put
                 .u16(0));                                             // the commit
  std::vector<std::uint32_t> seen;
  inBlock([&] {
    Thing* t = thing(aId);
    seen.push_back(t->fValue);
    t->beginModify();
    t->fValue = t->fValue + 1;
    t->markModified();
  });
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 79}));
  EXPECT_EQ(thing(aId)->fValue, 80u);
  const Bytes sent = peer.takeRequests();
  const std::size_t rollback = find(sent, Wire().u16(131).b);
  ASSERT_NE(rollback, std::string::npos);
  // The first run fetched nothing of the thing.
  EXPECT_GT(find(sent, Wire().u16(128).u32(kA).b), rollback) << hexOf(sent);
  // After the refresh: the group, the thing and its fetch with its lock;
  // the body asks for nothing more before the put.
  const Bytes planned =
      Wire().bytes(lock133(kG, 31).b).bytes(lock132(kA, 31).b).u16(128).u32(kA).u8(1).stamp(31).b;
  const std::size_t plan = find(sent, planned, rollback);
  ASSERT_NE(plan, std::string::npos) << hexOf(sent);
  const std::size_t put = find(sent, put129({kG}, {kA}).b, plan);
  ASSERT_NE(put, std::string::npos);
  EXPECT_EQ(find(sent, Wire().u16(133).b, plan + 2), std::string::npos);
  EXPECT_EQ(find(sent, Wire().u16(132).b, plan + planned.size()), std::string::npos);
  EXPECT_EQ(sleeper.totalMs, 0u);
  EXPECT_FALSE(manager().hasLockPlan());
}

// The run again takes a path that leaves the planned thing alone: it is
// not sent.
TEST_F(LockOrder, APlannedObjectTheBodyLeavesAloneIsNotSent) {
  const Bytes newer = serverVersion(aId, [](OdbObject* o) { static_cast<Thing*>(o)->fValue = 77; });
  peer.reply(firstRunMeetsNewer()  // given up, rolled back
                 .u16(0).stamp(31).u8(1).u32(kA).object(newer).u8(0)  // the refresh
                 .u16(0xFFFF)                                  // 133 G, planned: changed
                 .u16(0)                                       // 132 A, planned: granted
                 .u16(0)                                       // 133 G, the body's
                 .u16(0).stamp(32).u16(0)                      // the put
                 .u16(0));                                     // the commit
  int runs = 0;
  inBlock([&] {
    ++runs;
    Thing* t = thing(aId);
    if (t->fValue == 77) {
      change(bId, 5);
      return;
    }
    change(aId, t->fValue + 1);
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(thing(aId)->fValue, 77u);
  EXPECT_EQ(thing(bId)->fValue, 5u);
  const Bytes sent = peer.takeRequests();
  // B alone in the put.
  EXPECT_NE(find(sent, Wire().bytes(lock133(kG, 31).b).bytes(put129({kG}, {kB}).b).b), std::string::npos)
      << hexOf(sent);
}

// The planned thing was deleted on the server between the runs: the body
// meets the deletion and the block is cancelled. The refresh after the
// cancel is a block of its own, run before the cancelled one has ended:
// it locks nothing of that one's plan.
TEST_F(LockOrder, TheRefreshAfterACancelledRunLocksNothingOfItsPlan) {
  peer.reply(firstRunMeetsNewer()  // given up, rolled back
                 .u16(0).stamp(31).u8(0)                               // the refresh
                 .u16(0xFFFF)                                          // 133 G, planned: changed
                 .u16(3)                                               // 132 A, planned: deleted
                 .u16(0xFFFF)                                          // 133 G, the body's
                 .u16(3)                                               // 132 A, the body's: deleted
                 .u16(0)                                               // 131
                 .u16(0).stamp(40).u8(0)                               // the refresh after the cancel
                 .u16(0));                                             // its commit
  try {
    inBlock([&] { change(aId, thing(aId)->fValue + 1); });
    ADD_FAILURE() << "the cancel must reach the caller";
  } catch (const Manager::ErrorDetected& e) {
    EXPECT_STREQ(e.message(), Manager::kObjectDeletedText);
  }
  // The planned locks, the body's, the rollback, then the refresh's fetch
  // at once.
  const Bytes askedTwice = Wire().bytes(lock133(kG, 31).b).bytes(lock132(kA, 31).b).b;
  const Bytes expected =
      Wire().bytes(askedTwice).bytes(askedTwice).u16(131).u16(128).u32(0).u8(0).b;
  const Bytes sent = peer.takeRequests();
  EXPECT_NE(find(sent, expected), std::string::npos) << hexOf(sent);
  EXPECT_EQ(thing(aId), nullptr);
  EXPECT_FALSE(manager().hasLockPlan());
}

// Both things planned, with both groups. The run again finds G unchanged
// and locks it whole: A is covered and not asked for; C is locked and
// fetched. The body asks nothing more.
TEST_F(LockOrder, APlannedObjectWhoseGroupThePlanLockedWholeIsNotAskedForAgain) {
  peer.reply(firstRunsPlanCThenA(version(aId, 77))
                 .u16(0xFFFF)                                                   // 133 H, planned: changed
                 .u16(0)                                                        // 133 G, planned: granted
                 .u16(0xFFFF)                                                   // 132 C, planned: changed
                 .u16(0).stamp(32).u8(1).u32(kC).object(version(cId, 9)).u8(0)  // 128 C, locked
                 .u16(0).stamp(33).u16(0)                                       // the put
                 .u16(0));                                                      // the commit
  int runs = 0;
  inBlock([&] {
    ++runs;
    change(cId, thing(cId)->fValue + 1);
    change(aId, thing(aId)->fValue + 1);
  });
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(thing(aId)->fValue, 78u);
  EXPECT_EQ(thing(cId)->fValue, 10u);
  const Bytes sent = peer.takeRequests();
  const std::size_t rollback = find(sent, Wire().u16(131).b);
  ASSERT_NE(rollback, std::string::npos);
  const Bytes planned = Wire()
                            .bytes(lock133(kH, 31).b)
                            .bytes(lock133(kG, 31).b)
                            .bytes(lock132(kC, 31).b)
                            .u16(128).u32(kC).u8(1).stamp(31)
                            .b;
  const std::size_t plan = find(sent, planned, rollback);
  ASSERT_NE(plan, std::string::npos) << hexOf(sent);
  EXPECT_EQ(find(sent, lock132(kA, 31).b, rollback), std::string::npos) << hexOf(sent);
  const std::size_t put = find(sent, put129({kH, kG}, {kA, kC}).b, plan);
  ASSERT_NE(put, std::string::npos) << hexOf(sent);
  EXPECT_EQ(find(sent, Wire().u16(133).b, plan + planned.size()), std::string::npos);
}

// A planned lock refused by the account's rights: the server gave the
// transaction up, so the thing planned before it holds no lock there any
// more, and the body asks for it again.
TEST_F(LockOrder, APlannedObjectRefusedByRightsLeavesNoOtherPlannedObjectLocked) {
  const std::string why = "no write right";
  const std::uint32_t before = thing(cId)->fValue;
  const Bytes newer = serverVersion(aId, [](OdbObject* o) { static_cast<Thing*>(o)->fValue = 77; });
  peer.reply(firstRunsPlanCThenA(newer)
                 .u16(0xFFFF)                                          // 133 H, planned: changed
                 .u16(0xFFFF)                                          // 133 G, planned: changed
                 .u16(0)                                               // 132 C, planned: granted
                 .u16(0xFFFD).u32(std::uint32_t(why.size()))          // 132 A, planned: refused
                 .bytes(Bytes(why.begin(), why.end()))
                 .u16(0)                                               // 133 H, the body's
                 .u16(0xFFFF)                                          // 133 G, the body's: changed
                 .u16(0xFFFD).u32(std::uint32_t(why.size()))          // 132 A, the body's: refused
                 .bytes(Bytes(why.begin(), why.end()))
                 .u16(0));                                             // 131
  EXPECT_THROW(inBlock([&] {
                 change(cId, thing(cId)->fValue + 1);
                 change(aId, thing(aId)->fValue + 1);
               }),
               Manager::Refused);
  const Bytes sent = peer.takeRequests();
  // C's lock asked for again by the body, right after the refusal.
  const Bytes refusedThenAgain = Wire().bytes(lock132(kC, 31).b).bytes(lock132(kA, 31).b).bytes(lock133(kH, 31).b).b;
  EXPECT_NE(find(sent, refusedThenAgain), std::string::npos) << hexOf(sent);
  EXPECT_EQ(thing(cId)->fValue, before);
  EXPECT_FALSE(manager().hasLockPlan());
}

// The run after a give-up fails in its planned locks: the server gives it
// up again at the planned fetch, or the link breaks at the planned lock.
// The block runs again, the plan kept, and the change goes through once.
struct PlanFailure {
  const char* name;
  bool linkBreaks;
};

void PrintTo(const PlanFailure& k, std::ostream* out) { *out << k.name; }

class PlanFails : public LockOrder, public ::testing::WithParamInterface<PlanFailure> {};

TEST_P(PlanFails, TheBlockRunsAgainOnItsPlanAndNothingIsLost) {
  auto version = [&](std::uint32_t value) {
    return serverVersion(aId, [value](OdbObject* o) { static_cast<Thing*>(o)->fValue = value; });
  };
  const Wire firstRuns = firstRunMeetsNewer()  // given up, rolled back
                             .u16(0).stamp(31).u8(1).u32(kA).object(version(77)).u8(0)  // the refresh
                             .u16(0xFFFF);                                         // 133 G, planned
  // The run that goes through: the plan, the put, the commit.
  const Wire lastRun = Wire()
                           .u16(0xFFFF)                                          // 133 G, planned
                           .u16(0xFFFF)                                          // 132 A, planned
                           .u16(0).stamp(33).u8(1).u32(kA).object(version(78)).u8(0)  // 128 A, locked
                           .u16(0).stamp(34).u16(0)                              // the put
                           .u16(0);                                              // the commit
  if (GetParam().linkBreaks) {
    peer.reply(firstRuns);
    peer.dropAfterReplies();
    // No refresh after a broken link: the plan comes first on the new one.
    peer.scriptNextConnection(lastRun.b);
  } else {
    peer.reply(Wire()
                   .bytes(firstRuns.b)
                   .u16(0xFFFF)                                          // 132 A, planned
                   .u16(Manager::kBusyCode)                              // 128 A, locked: given up
                   .u16(0)                                               // 131
                   .u16(0).stamp(32).u8(1).u32(kA).object(version(77)).u8(0)  // the refresh
                   .bytes(lastRun.b));
  }
  std::vector<std::uint32_t> seen;
  inBlock([&] {
    seen.push_back(thing(aId)->fValue);
    change(aId, thing(aId)->fValue + 1);
  });
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 78}));
  EXPECT_EQ(thing(aId)->fValue, 79u);
  EXPECT_EQ(peer.connections, GetParam().linkBreaks ? 2 : 1);
  const Bytes sent = peer.takeRequests();
  EXPECT_NE(find(sent, Wire().bytes(put129({kG}, {kA}).b).b), std::string::npos) << hexOf(sent);
  EXPECT_FALSE(manager().hasLockPlan());
}

INSTANTIATE_TEST_SUITE_P(Plans, PlanFails,
                         ::testing::Values(PlanFailure{"GivenUpAtThePlannedFetch", false},
                                           PlanFailure{"LinkBrokenAtThePlannedLock", true}),
                         [](const ::testing::TestParamInfo<PlanFailure>& info) {
                           return std::string(info.param.name);
                         });

// The run that ended had already changed B under its lock, from the A it
// read: neither that change nor the lock goes to the server, and the run
// that goes through sends B as it computes it from A's newer version.
TEST_F(LockOrder, AChangeMadeBeforeTheRunEndedIsNotSentButMadeAgainFromTheNewerVersion) {
  peer.reply(Wire()
                 .u16(0xFFFF).u16(0)                                         // 133 G: changed; 132 B
                 .u16(0xFFFF).u16(0xFFFF)                                    // 133 G; 132 A: changed
                 .u16(0)                                                     // 131
                 .u16(0).stamp(31).u8(1).u32(kA).object(version(aId, 77)).u8(0)  // the refresh
                 .u16(0xFFFF).u16(0xFFFF)                                    // 133 G, 132 A, planned
                 .u16(0).stamp(32).u8(1).u32(kA).object(version(aId, 78)).u8(0)  // 128 A, locked
                 .u16(0xFFFF).u16(0)                                         // 133 G; 132 B
                 .u16(0).stamp(33).u16(0)                                    // the put
                 .u16(0));                                                   // the commit
  int runs = 0;
  inBlock([&] {
    ++runs;
    const std::uint32_t a = thing(aId)->fValue;
    change(bId, a + 10);
    change(aId, a + 1);
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(thing(aId)->fValue, 79u);
  EXPECT_EQ(thing(bId)->fValue, 88u);
  const Bytes sent = peer.takeRequests();
  const std::size_t rollback = find(sent, Wire().u16(131).b);
  ASSERT_NE(rollback, std::string::npos);
  // Nothing put before the rollback, and nothing fetched of A.
  EXPECT_EQ(find(sent, Wire().u16(129).b), find(sent, put129({kG}, {kA, kB}).b));
  EXPECT_GT(find(sent, Wire().u16(128).u32(kA).b), rollback);
  const Bytes put = Wire()
                        .bytes(put129({kG}, {kA, kB}).b)
                        .object(streamed(thing(aId)))
                        .object(streamed(thing(bId)))
                        .u16(130)
                        .b;
  EXPECT_NE(find(sent, put, rollback), std::string::npos);
}

// Two things planned, each met newer by a run of its own. Others change
// both again before the plan locks them: each planned lock brings the
// thing's newer version, and the run goes through. The plan reads nothing
// for the body: what its fetch of C looks up afterwards is no read a later
// fetch of the plan can meet.
TEST_F(LockOrder, APlanWhoseObjectsAreEachFetchedWithTheirLocksGoesThrough) {
  peer.reply(Wire()
                 // Run 1: C met newer.
                 .u16(0xFFFF).u16(0xFFFF).u16(0)  // 133 H, 132 C: changed; 131
                 .u16(0).stamp(30).u8(0)          // the refresh
                 // Run 2: C locked and fetched by the plan, then A met newer.
                 .u16(0xFFFF).u16(0xFFFF)         // 133 H, 132 C, planned: changed
                 .u16(0).stamp(30).u8(0)          // 128 C, locked
                 .u16(0xFFFF).u16(0xFFFF).u16(0)  // 133 G, 132 A: changed; 131
                 .u16(0).stamp(31).u8(1).u32(kA).object(version(aId, 77)).u8(0)  // the refresh
                 // Run 3: both planned, both changed again.
                 .u16(0xFFFF).u16(0xFFFF)                                        // 133 H, 133 G, planned
                 .u16(0xFFFF)                                                    // 132 C, planned
                 .u16(0).stamp(32).u8(1).u32(kC).object(version(cId, 9)).u8(0)  // 128 C, locked
                 .u16(0xFFFF)                                                    // 132 A, planned
                 .u16(0).stamp(33).u8(1).u32(kA).object(version(aId, 78)).u8(0)  // 128 A, locked
                 .u16(0).stamp(34).u16(0)                                        // the put
                 .u16(0));                                                       // the commit
  int runs = 0;
  EXPECT_NO_THROW(inBlock([&] {
    ++runs;
    change(cId, thing(cId)->fValue + 1);
    change(aId, thing(aId)->fValue + 1);
  }));
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(thing(cId)->fValue, 10u);
  EXPECT_EQ(thing(aId)->fValue, 79u);
  EXPECT_NE(find(peer.takeRequests(), put129({kH, kG}, {kA, kC}).b), std::string::npos);
  EXPECT_FALSE(manager().hasLockPlan());
}

}  // namespace LockOrderTests
