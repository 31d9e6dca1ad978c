#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "_BitSet.h"
#include "_assert.h"

using Vexil::Odb::BitSet;

TEST(BitSet, SingleIndexRangeHasNoNextClear) {
  BitSet s(10, 10);
  EXPECT_EQ(s.wordCount(), 1u);
  EXPECT_EQ(s.nextClear(10), BitSet::npos);
  EXPECT_EQ(s.nextClear(9), 10u);
  s.set(10);
  EXPECT_EQ(s.nextClear(9), BitSet::npos);
  EXPECT_EQ(s.firstSet(), 10u);
  EXPECT_EQ(s.count(), 1u);
}

TEST(BitSet, SearchesCrossWordsAndStopAtMax) {
  BitSet s(5, 200);
  EXPECT_EQ(s.wordCount(), (200u - 5u + 32u) / 32u);
  EXPECT_EQ(s.firstSet(), BitSet::npos);
  s.set(5);
  s.set(37);
  s.set(200);
  EXPECT_EQ(s.firstSet(), 5u);
  EXPECT_EQ(s.nextSet(5), 37u);
  EXPECT_EQ(s.nextSet(37), 200u);
  EXPECT_EQ(s.nextSet(200), BitSet::npos);
  for (std::uint32_t i = 5; i <= 200; ++i) s.set(i);
  EXPECT_EQ(s.nextClear(4), BitSet::npos);  // bits past 200 in the last word do not count
  EXPECT_EQ(s.count(), 196u);
  s.clear(100);
  EXPECT_EQ(s.nextClear(4), 100u);
  s.clearAll();
  EXPECT_EQ(s.count(), 0u);
}

TEST(BitSet, ResizeKeepsBitsInsideBothRanges) {
  BitSet s(0, 63);
  s.set(3);
  s.set(40);
  s.resize(10, 4000);
  EXPECT_TRUE(s.test(40));
  EXPECT_FALSE(s.test(10));
  EXPECT_EQ(s.firstSet(), 40u);
  EXPECT_EQ(s.count(), 1u);
  EXPECT_THROW(s.resize(5, 4), Vexil::Debug::ExAssertFailed);
  EXPECT_THROW(BitSet(3, 2), Vexil::Debug::ExAssertFailed);
}

TEST(BitSet, CopyTakesTheOtherRangeAndOnlyItsBits) {
  BitSet source(100, 300);
  EXPECT_FALSE(source.any());
  source.set(100);
  source.set(299);
  EXPECT_TRUE(source.any());
  BitSet copy(0, 40);  // another range, another word count
  copy.set(7);
  copy.copyFrom(source);
  EXPECT_EQ(copy.minValue(), 100u);
  EXPECT_EQ(copy.maxValue(), 300u);
  EXPECT_EQ(copy.count(), 2u);
  EXPECT_EQ(copy.firstSet(), 100u);
  EXPECT_EQ(copy.nextSet(100), 299u);
  BitSet same(100, 300);  // same words: the old bits go too
  same.set(200);
  same.copyFrom(source);
  EXPECT_FALSE(same.test(200));
  EXPECT_EQ(same.count(), 2u);
  source.clear(100);
  EXPECT_TRUE(same.test(100));  // a copy, not a view
}

// A large sparse set, as a mapping's page sets are, against std::set through
// random sets and clears: every search, count and copy agrees.
TEST(BitSet, LargeSparseSetAgreesWithAnOrderedSet) {
  std::mt19937 random(11);
  const std::uint32_t lo = 3;
  const std::uint32_t hi = 131072 + 40;  // the last summary word partly used
  BitSet s(lo, hi);
  std::set<std::uint32_t> expected;
  auto check = [&](const BitSet& bits) {
    ASSERT_EQ(bits.count(), expected.size());
    EXPECT_EQ(bits.any(), !expected.empty());
    std::vector<std::uint32_t> found;
    for (std::uint32_t i = bits.firstSet(); i != BitSet::npos; i = bits.nextSet(i)) found.push_back(i);
    ASSERT_EQ(found, std::vector<std::uint32_t>(expected.begin(), expected.end()));
    for (int probe = 0; probe < 50; ++probe) {
      const std::uint32_t from = lo + random() % (hi - lo);
      auto next = expected.upper_bound(from);
      EXPECT_EQ(bits.nextSet(from), next == expected.end() ? BitSet::npos : *next) << from;
    }
  };
  for (int round = 0; round < 200; ++round) {
    const std::uint32_t i = round % 5 == 0 ? hi - random() % 64 : lo + random() % (hi - lo + 1);
    if (random() % 3 == 0 && !expected.empty()) {
      // Clear a set bit: its word may empty.
      auto it = expected.lower_bound(i);
      if (it == expected.end()) it = expected.begin();
      s.clear(*it);
      expected.erase(it);
    } else {
      s.set(i);
      expected.insert(i);
    }
    if (round % 20 == 0) check(s);
  }
  check(s);
  BitSet copy(0, 10);
  copy.copyFrom(s);
  check(copy);
  s.resize(lo, hi + 1000);  // a mapping that grew keeps its bits
  check(s);
  s.clearAll();
  expected.clear();
  check(s);
}

// A set as wide as a 2 GiB file's pages, with bits on both sides of the
// summary levels' boundaries (a word, 32 words, 1,024 words): searches see
// every bit, clearing the last bit of a block keeps the others findable, and
// clearAll and copyFrom, which touch only the words that hold bits, leave
// no bit behind.
TEST(BitSet, SummaryLevelsFindClearAndCopyEveryBit) {
  const std::uint32_t last = 524287;
  const std::vector<std::uint32_t> bits = {0,      31,     32,     1023,   1024,  32767, 32768,
                                           65535,  65536,  98303,  200000, 491520, last};
  const auto wordsHoldNoBit = [](const BitSet& s) {
    for (std::uint32_t w = 0; w < s.wordCount(); ++w)
      if (s.wordAt(w) != 0) return false;
    return true;
  };
  const auto setBits = [](const BitSet& s) {
    std::vector<std::uint32_t> found;
    for (std::uint32_t i = s.firstSet(); i != BitSet::npos; i = s.nextSet(i)) found.push_back(i);
    return found;
  };
  BitSet s(0, last);
  for (std::uint32_t i : bits) s.set(i);
  EXPECT_EQ(setBits(s), bits);
  EXPECT_EQ(s.count(), bits.size());
  EXPECT_EQ(s.nextSet(1024), 32767u);

  // The only bits of their 1,024-word blocks go; the rest stay findable.
  s.clear(98303);
  s.clear(200000);
  s.clear(491520);
  EXPECT_EQ(s.nextSet(65536), last);
  EXPECT_EQ(s.nextSet(70000), last);
  s.set(491520);
  EXPECT_EQ(s.nextSet(65536), 491520u);

  BitSet copy(0, last);  // the same words: its own bits go
  copy.set(300000);
  copy.set(7);
  copy.copyFrom(s);
  EXPECT_FALSE(copy.test(300000));
  EXPECT_FALSE(copy.test(7));
  EXPECT_EQ(setBits(copy), setBits(s));

  s.clearAll();
  EXPECT_TRUE(wordsHoldNoBit(s));
  EXPECT_EQ(s.firstSet(), BitSet::npos);
  s.set(65535);  // the levels were cleared with the words
  EXPECT_EQ(setBits(s), std::vector<std::uint32_t>{65535});
  EXPECT_EQ(s.count(), 1u);

  copy.clearAll();
  EXPECT_TRUE(wordsHoldNoBit(copy));
  copy.copyFrom(s);
  EXPECT_EQ(setBits(copy), std::vector<std::uint32_t>{65535});
}
