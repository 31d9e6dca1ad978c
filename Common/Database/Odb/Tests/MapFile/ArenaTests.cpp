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
  EXPECT_THROW(Arena::toAddr(&base), Vexil::Debug::ExAssertFailed);
  EXPECT_FALSE(Arena::slotsFree(0, 1));
  EXPECT_NE(Arena::reserveSlots(0, 1), 0u);  // a first fit, never address 0
}

TEST(Arena, SlotsGoToTheRecordedPlaceWhenFreeElseFirstFit) {
  const ArenaAddr a = Arena::reserveSlots(0x40000000, 3 * VIRTUAL_ALLOCATION_GRANULARITY);
  ASSERT_EQ(a, 0x40000000u);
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
  auto* storage = reinterpret_cast<OdbStorage*>(0x1234);
  auto* start = static_cast<char*>(Arena::toPtr(0x7F000000));
  StorageMap::enter(start, 0x180000, storage, start, nullptr);  // 1.5 MB: two slots
  EXPECT_EQ(StorageMap::findStorage(start), storage);
  EXPECT_EQ(StorageMap::findStorage(start + 0x1FFFFF), storage);
  EXPECT_EQ(StorageMap::findStorage(start + 0x200000), nullptr);
  EXPECT_EQ(StorageMap::findStorage(&storage), nullptr);  // not in the arena
  EXPECT_EQ(StorageMap::entryOf(start + 5)->base, start);
  EXPECT_THROW(StorageMap::enter(start + 0x100000, 1, storage, start, nullptr), Vexil::Debug::ExAssertFailed);
  StorageMap::remove(start);
  EXPECT_EQ(StorageMap::findStorage(start), nullptr);
}
