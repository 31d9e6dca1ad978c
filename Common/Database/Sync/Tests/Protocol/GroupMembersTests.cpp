// A fetch that lists every member of a group the client holds (the server
// no longer knew every object that left the group since the client's
// stamp): what the client's copy holds beyond them is fetched afresh, by
// id, and comes in its new group; the members listed stay as they are.
#include <gtest/gtest.h>

#include "ProtocolFixture.h"

using namespace SyncTest;

namespace group_members_tests {

SyncClientTransactMngr& manager() { return SyncClientTransactMngr::instance(); }

using GroupMembers = ProtocolTest;

TEST_F(GroupMembers, WhatTheCopyHoldsBeyondTheListIsFetchedAgainInItsNewGroup) {
  constexpr std::uint32_t kH = 0x08000700;
  // The server's objects: b, moved into the group H, which this client
  // does not hold. Made and streamed here, then taken back.
  manager().setAccessTracking(false);
  storage->beginTransaction();
  auto* h = new (storage.get()) SyncGroupId;
  storage->assignMaster(h->getId(), kH);
  thing(bId)->storeGroupId(h->getId());
  thing(bId)->fValue = 9;
  const Bytes groupBytes = streamed(h);
  const Bytes movedBytes = streamed(thing(bId));
  storage->rollback();
  SyncClientGroupMngr::instance().reInit();
  manager().setAccessTracking(true);

  peer.reply(Wire()
                 .u16(0)
                 .stamp(40)
                 .u8(2)
                 .u32(kG)
                 .u32(3)
                 .u32(kP)
                 .u32(kG)
                 .u32(kA)
                 .u8(0)
                 .u16(0)
                 .stamp(41)
                 .u8(1)
                 .u32(kH)
                 .object(groupBytes)
                 .u8(1)
                 .u32(kB)
                 .object(movedBytes)
                 .u8(0)
                 .u16(0));
  inBlock([&] { manager().refresh(); });
  const Bytes asked = Wire()
                          .bytes(fetch128(0, false).b)
                          .u16(128)
                          .u32(kB)
                          .u8(0)
                          .stamp(40)
                          .u32(1)
                          .u32(kG)
                          .u32(0)
                          .b;
  const Bytes requests = peer.takeRequests();
  ASSERT_GE(requests.size(), asked.size());
  EXPECT_EQ(Bytes(requests.begin(), requests.begin() + std::ptrdiff_t(asked.size())), asked);

  auto* moved = thing(bId);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(storage->getMasterId(moved->groupId()), kH);
  EXPECT_EQ(moved->fValue, 9u);
  EXPECT_EQ(chain()->objectCount(), 3);
  chain()->checkIntegrity(true);
  auto* held = dynamic_cast<SyncGroupId*>(storage->findObject(storage->toObjectId(kH)));
  ASSERT_NE(held, nullptr);
  ASSERT_NE(held->chain(), nullptr);
  EXPECT_EQ(held->chain()->objectCount(), 2);
  EXPECT_EQ(thing(aId)->fValue, 1u);
  EXPECT_EQ(cache()->timeStamp().value(), 41u);
}

}  // namespace group_members_tests
