/*
 * Checks that the arena hands out address space in 1 MiB slots and that StorageMap leads from an
 * address in those slots to the storage entered there. The arena's state is static and shared by
 * the whole process, so the tests work at addresses far apart and hand ranges back with the sizes
 * they reserved. The last test compares the arena's record of free room with a slot-by-slot count
 * after each change.
 */
#include <gtest/gtest.h>

#include "_Arena.h"
#include "_assert.h"

using namespace Vexil::Odb;

TEST(Arena, IsFourGibAlignedAndNeverHandsOutSlotZero) {
  const std::uintptr_t base = Arena::base();
  EXPECT_EQ(base % kArenaSize, 0u);
  EXPECT_TRUE(Arena::contains(reinterpret_cast<void*>(base + kArenaSize - 1)));
  EXPECT_FALSE(Arena::contains(reinterpret_cast<void*>(base + kArenaSize)));
  EXPECT_EQ(Arena::toPtr(0), nullptr);
  EXPECT_EQ(Arena::toAddr(nullptr), 0u);
  // The address of a local variable lies outside the arena, so it has no arena address and the
  // conversion throws.
  EXPECT_THROW(Arena::toAddr(&base), Vexil::Debug::ExAssertFailed);
  EXPECT_FALSE(Arena::slotsFree(0, 1));
  EXPECT_NE(Arena::reserveSlots(0, 1), 0u);  // a first fit, never address 0
}

TEST(Arena, SlotsGoToTheRecordedPlaceWhenFreeElseFirstFit) {
  const ArenaAddr a = Arena::reserveSlots(0x40000000, 3 * VIRTUAL_ALLOCATION_GRANULARITY);
  ASSERT_EQ(a, 0x40000000u);
  // The second of the three slots just taken, so even one byte there is refused.
  EXPECT_FALSE(Arena::slotsFree(0x40100000, 1));
  const ArenaAddr b = Arena::reserveSlots(0x40100000, 1);  // taken: first fit elsewhere
  EXPECT_NE(b, 0x40100000u);
  EXPECT_EQ(b % VIRTUAL_ALLOCATION_GRANULARITY, 0u);
  const ArenaAddr c = Arena::reserveSlots(0x40080000, 1);  // not a slot boundary
  EXPECT_EQ(c % VIRTUAL_ALLOCATION_GRANULARITY, 0u);
  Arena::releaseSlots(a, 3 * VIRTUAL_ALLOCATION_GRANULARITY);
  Arena::releaseSlots(b, 1);
  Arena::releaseSlots(c, 1);
  EXPECT_TRUE(Arena::slotsFree(0x40000000, 3 * VIRTUAL_ALLOCATION_GRANULARITY));
}

TEST(StorageMap, ResolvesEveryAddressOfTheEnteredSlots) {
  Arena::base();
  // A made-up pointer: the test only compares it.
  auto* storage = reinterpret_cast<OdbStorage*>(0x1234);
  auto* start = static_cast<char*>(Arena::toPtr(0x7F000000));
  StorageMap::enter(start, 0x180000, storage, start, nullptr);  // 1.5 MB: two slots
  EXPECT_EQ(StorageMap::findStorage(start), storage);
  // The entry ends at 0x180000, but its second slot counts as a whole, so the last byte of that
  // slot still resolves.
  EXPECT_EQ(StorageMap::findStorage(start + 0x1FFFFF), storage);
  EXPECT_EQ(StorageMap::findStorage(start + 0x200000), nullptr);
  EXPECT_EQ(StorageMap::findStorage(&storage), nullptr);  // not in the arena
  EXPECT_EQ(StorageMap::entryOf(start + 5)->base, start);
  // This start falls into the second entered slot, and an overlapping entry throws.
  EXPECT_THROW(StorageMap::enter(start + 0x100000, 1, storage, start, nullptr), Vexil::Debug::ExAssertFailed);
  StorageMap::remove(start);
  EXPECT_EQ(StorageMap::findStorage(start), nullptr);
}

// The free room after a range is kept as slots are taken, grown into and
// released; every answer agrees with the slots themselves, before, inside
// and after the ranges that changed.
TEST(Arena, FreeRoomAfterARangeFollowsEveryChangeOfTheSlots) {
  constexpr std::uint64_t kSlot = VIRTUAL_ALLOCATION_GRANULARITY;
  // Counts free slots one by one up to the arena's end, as an independent answer to hold freeAfter
  // against.
  const auto freeRunAt = [](ArenaAddr at) {
    std::uint64_t n = 0;
    while ((at >> 20) + n < kArenaSlotCount && Arena::slotsFree(ArenaAddr(at + n * kSlot), kSlot)) ++n;
    return n * kSlot;
  };
  Arena::base();
  const ArenaAddr origin = 0xC0000000;  // far from the other tests' slots
  ASSERT_TRUE(Arena::slotsFree(origin - 8 * kSlot, 40 * kSlot));
  const auto agrees = [&](const char* step) {
    for (ArenaAddr at = origin - 8 * kSlot; at < origin + 32 * kSlot; at += ArenaAddr(kSlot))
      ASSERT_EQ(Arena::freeAfter(at), freeRunAt(at)) << step << " at slot " << (at >> 20);
  };
  agrees("at the start");
  const ArenaAddr a = Arena::reserveSlots(origin, 4 * kSlot);
  // Leaves slots 4 to 7 free between the two ranges, which is the room the growth below uses.
  const ArenaAddr b = Arena::reserveSlots(origin + 8 * kSlot, 2 * kSlot);
  ASSERT_EQ(a, origin);
  ASSERT_EQ(b, origin + 8 * kSlot);
  agrees("after two reserves");
  EXPECT_EQ(Arena::freeAfter(a + 4 * kSlot), 4 * kSlot);
  // Three of the four free slots are taken, so slot 7 alone remains before b.
  EXPECT_EQ(Arena::extendSlots(a, 4 * kSlot, kSlot, 3 * kSlot), 3 * kSlot);
  agrees("after a growth");
  EXPECT_EQ(Arena::freeAfter(a + 7 * kSlot), kSlot);
  Arena::releaseSlots(b, 2 * kSlot);
  agrees("after a release");
  Arena::releaseSlots(a + kSlot, 2 * kSlot);  // a hole inside
  agrees("after a hole");
  EXPECT_EQ(Arena::freeAfter(a + kSlot), 2 * kSlot);
  Arena::releaseSlots(a, kSlot);
  // After the hole at slots 1 and 2, what is left of a's seven slots is slot 0 and slots 3 to 6.
  Arena::releaseSlots(a + 3 * kSlot, 4 * kSlot);
  agrees("after every release");
}
