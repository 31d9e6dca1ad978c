// A lock that answers changed for an object the body has read ends the run
// at once; the next run locks it, with its fetch, before the body reads it.
// Runs given up that way must not leak into the run that goes through, and
// a plan with several such objects must go through in one run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ProtocolFixture.h"

using namespace SyncTest;

namespace RunAgainTests {

using Manager = SyncClientTransactMngr;

// A second group below the fixture's with a thing, as in the lock-order tests.
constexpr std::uint32_t kH = 0x08000008;
constexpr std::uint32_t kC = 0x08000009;

class RunAgain : public ProtocolTest {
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
  static std::size_t find(const Bytes& all, const Bytes& part, std::size_t from = 0) {
    const auto at = std::search(all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end(), part.begin(),
                                part.end());
    return at == all.end() ? std::string::npos : std::size_t(at - all.begin());
  }
  Bytes version(std::uint32_t id, std::uint32_t value) {
    return serverVersion(id, [value](OdbObject* o) { static_cast<Thing*>(o)->fValue = value; });
  }

  std::uint32_t hId = 0, cId = 0;
};

// The run that ended had already changed B under its lock, from the A it
// read: neither that change nor the lock goes to the server, and the run
// that goes through sends B as it computes it from A's newer version.
TEST_F(RunAgain, AChangeMadeBeforeTheRunEndedIsNotSentButMadeAgainFromTheNewerVersion) {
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
TEST_F(RunAgain, APlanWhoseObjectsAreEachFetchedWithTheirLocksGoesThrough) {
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
  EXPECT_FALSE(Manager::instance().hasLockPlan());
}

}  // namespace RunAgainTests
