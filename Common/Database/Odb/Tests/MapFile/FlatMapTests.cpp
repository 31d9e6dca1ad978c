#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "_OdbFlatMap.h"

using Vexil::Odb::U32Map;
using Vexil::Odb::U32Set;

// Against std::map over rounds of random work with a clear between rounds:
// nothing of an earlier round may be found again, whatever the table grew to.
TEST(U32Map, MatchesAnOrderedMapAcrossClearsAndGrowth) {
  std::mt19937 random(7);
  U32Map<int> map;
  for (int round = 0; round < 40; ++round) {
    std::map<std::uint32_t, int> expected;
    std::vector<std::uint32_t> order;  // first insertion order
    const int inserts = round % 4 == 3 ? 3000 : int(random() % 50);
    for (int i = 0; i < inserts; ++i) {
      const std::uint32_t key = random() % 5000 * 8;  // offsets: many alike low bits
      if (!expected.count(key)) order.push_back(key);
      expected[key] += 1;
      map[key] += 1;
    }
    ASSERT_EQ(map.size(), expected.size());
    for (std::uint32_t key = 0; key < 5000 * 8; key += 8) {
      const int* found = map.find(key);
      if (expected.count(key)) {
        ASSERT_TRUE(found) << key;
        EXPECT_EQ(*found, expected[key]);
      } else {
        ASSERT_FALSE(found) << "round " << round << " key " << key;
      }
    }
    std::vector<std::uint32_t> iterated;
    for (const auto& [key, value] : map) iterated.push_back(key);
    EXPECT_EQ(iterated, order);
    map.clear();
    EXPECT_TRUE(map.empty());
    if (round % 10 == 9) map.shrinkAbove(64);
  }
}

TEST(U32Map, InsertKeepsTheFirstValue) {
  U32Map<int> map;
  EXPECT_TRUE(map.insert(0, 1).second);  // 0 and the largest key are keys like any other
  EXPECT_TRUE(map.insert(0xFFFFFFFFu, 2).second);
  const auto again = map.insert(0, 5);
  EXPECT_FALSE(again.second);
  EXPECT_EQ(*again.first, 1);
  EXPECT_EQ(*map.find(0xFFFFFFFFu), 2);
  EXPECT_FALSE(map.contains(1));
  EXPECT_EQ(map[7], 0);  // added with a default value
  EXPECT_EQ(map.size(), 3u);
}

TEST(U32Set, HoldsEachKeyOnceInInsertionOrder) {
  U32Set set;
  const std::vector<std::uint32_t> keys{40, 8, 40, 16, 8};
  set.insert(keys.begin(), keys.end());
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(set.contains(16));
  EXPECT_FALSE(set.contains(24));
  std::vector<std::uint32_t> iterated;
  for (std::uint32_t key : set) iterated.push_back(key);
  EXPECT_EQ(iterated, (std::vector<std::uint32_t>{40, 8, 16}));
  set.clear();
  EXPECT_FALSE(set.contains(40));
  EXPECT_TRUE(set.insert(40));
}
