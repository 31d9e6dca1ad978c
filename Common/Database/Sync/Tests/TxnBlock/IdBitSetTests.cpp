// The set of object ids read in a transaction: set behaviour over ids in
// the same page, in neighbouring pages and far apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "_SyncIdBitSet.h"

using Vexil::Sync::IdBitSet;

namespace {

// Collects ids in the order forEach visits them, so comparing the result with a vector checks the
// order as well as the contents.
std::vector<std::uint32_t> idsOf(const IdBitSet& set) {
  std::vector<std::uint32_t> ids;
  set.forEach([&](std::uint32_t id) { ids.push_back(id); });
  return ids;
}

TEST(IdBitSet, KeepsEachIdOnceInOrder) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> inserted;
    std::vector<std::uint32_t> expected;
  };
  // Ids go in out of order or repeated, so the ascending expectation can't be met by insertion
  // order: 64, 63, 0, 127, 1 must come back as 0, 1, 63, 64, 127.
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"word edges", {64, 63, 0, 127, 1}, {0, 1, 63, 64, 127}},
      {"page edges", {65536, 65535, 65537}, {65535, 65536, 65537}},
      {"local and global ids", {0x08000010, 5, 0x0800000F, 0xFFFFFFFF}, {5, 0x0800000F, 0x08000010, 0xFFFFFFFF}},
      {"repeats", {7, 7, 0x08000001, 7, 0x08000001}, {7, 0x08000001}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IdBitSet set;
    for (std::uint32_t id : c.inserted) set.insert(id);
    EXPECT_EQ(idsOf(set), c.expected);
    // With repeats, five inserts of two distinct ids must give size 2.
    EXPECT_EQ(set.size(), c.expected.size());
    EXPECT_EQ(set.empty(), c.expected.empty());
    for (std::uint32_t id : c.expected) EXPECT_EQ(set.count(id), 1u) << id;
  }
}

TEST(IdBitSet, InsertEraseAndClearAnswerWhatChanged) {
  IdBitSet set;
  EXPECT_TRUE(set.insert(0x08000005));
  EXPECT_FALSE(set.insert(0x08000005));
  // The direct neighbours of the one id held must not read as present.
  EXPECT_EQ(set.count(0x08000004), 0u);
  EXPECT_EQ(set.count(0x08000006), 0u);
  EXPECT_EQ(set.count(0x18000005), 0u);  // beyond every page held
  // Erasing an absent id returns 0 and must leave 0x08000005 in place for the next erase to find.
  EXPECT_EQ(set.erase(0x08000004), 0u);
  EXPECT_EQ(set.erase(0x08000005), 1u);
  EXPECT_EQ(set.erase(0x08000005), 0u);
  EXPECT_TRUE(set.empty());
  set.insert(3);
  set.insert(0x08000005);
  set.clear();
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(set.count(3), 0u);
  EXPECT_TRUE(idsOf(set).empty());
  // True again after clear: the earlier 3 is forgotten and the set can be refilled.
  EXPECT_TRUE(set.insert(3));
}

}  // namespace
