#include <gtest/gtest.h>

#include <vector>

#include "_hashtable.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace hashtable_tests {

using namespace Vexil;
using namespace Vexil::Containers;
using Vexil::Heaps::HeapFixed;

namespace {

// A record keyed by a 24-bit number, as the blob registrations are.
struct Registration {
  using Key = uint32_t;
  static uint32_t hash(const Key& k) { return k & 0xFFFFFF; }
  Key key() const { return id; }
  uint32_t id = 0;
  int payload = 0;
};

template <class Table>
std::vector<uint32_t> idsInOrder(const Table& t) {
  std::vector<uint32_t> ids;
  for (auto* v = t.first(); v; v = t.next(v)) ids.push_back(v->id);
  return ids;
}

TEST(HeapFixed, EachChunkIsTwiceThePoolSoFar) {
  struct Case {
    uint32_t first;
    std::vector<uint32_t> totals;  // after each growth
  };
  const Case cases[] = {{0, {1, 3, 9, 27, 81}}, {5, {5, 15, 45}}, {113, {113, 339, 1017}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    HeapFixed<Registration> heap(c.first);
    std::vector<uint32_t> seen;
    if (heap.total()) seen.push_back(heap.total());
    while (seen.size() < c.totals.size()) {
      heap.alloc();
      if (seen.empty() || heap.total() != seen.back()) seen.push_back(heap.total());
    }
    EXPECT_EQ(seen, c.totals);
    EXPECT_EQ(heap.chunkCount(), c.totals.size());
  }
}

TEST(HeapFixed, FreedRecordIsHandedOutNext) {
  HeapFixed<Registration> heap(4);
  Registration* a = heap.alloc();
  Registration* b = heap.alloc();
  EXPECT_EQ(b, a + 1);  // a chunk hands out its records in order
  heap.free(a);
  EXPECT_EQ(heap.alloc(), a);
  EXPECT_EQ(heap.total(), 4u);
}

struct Huge {
  unsigned char bytes[1ull << 48];  // more than any address space holds
};

TEST(HeapFixed, ExhaustionThrowsInsteadOfHandingOutNull) {
  HeapFixed<Huge> heap;
  EXPECT_THROW(heap.alloc(), Exceptions::VexilLibException);
  EXPECT_EQ(heap.total(), 0u);
  EXPECT_EQ(heap.chunkCount(), 0u);
}

TEST(Hashtable, PoolGrowsOnThe114thInsertOf113Buckets) {
  Hashtable<Registration> t(113);
  EXPECT_EQ(t.poolTotal(), 113u);
  for (uint32_t i = 1; i <= 113; ++i) t.insertNew(i)->id = i;
  EXPECT_EQ(t.poolTotal(), 113u);
  t.insertNew(114)->id = 114;
  EXPECT_EQ(t.poolTotal(), 339u);
  EXPECT_EQ(t.size(), 114u);
}

TEST(Hashtable, IteratesByBucketNewestFirst) {
  Hashtable<Registration> t(7);
  EXPECT_EQ(t.first(), nullptr);
  for (uint32_t id : {3u, 10u, 1u, 17u, 6u}) t.insertNew(id)->id = id;
  // Buckets 1: {1}; 3: {17, 10, 3} newest first; 6: {6}.
  EXPECT_EQ(idsInOrder(t), (std::vector<uint32_t>{1, 17, 10, 3, 6}));
  // The hash sees only the low 24 bits: this one joins bucket 1, in front.
  t.insertNew(0x1000001)->id = 0x1000001;
  EXPECT_EQ(idsInOrder(t), (std::vector<uint32_t>{0x1000001, 1, 17, 10, 3, 6}));
}

TEST(Hashtable, FindAndRemoveByKey) {
  Hashtable<Registration> t(7);
  for (uint32_t id : {3u, 10u, 17u, 4u}) {
    Registration* r = t.insertNew(id);
    r->id = id;
    r->payload = int(id) * 2;
  }
  ASSERT_NE(t.find(10), nullptr);
  EXPECT_EQ(t.find(10)->payload, 20);
  EXPECT_EQ(t.find(24), nullptr);
  EXPECT_TRUE(t.remove(10));   // middle of its chain
  EXPECT_TRUE(t.remove(17));   // head
  EXPECT_FALSE(t.remove(17));
  EXPECT_EQ(idsInOrder(t), (std::vector<uint32_t>{3, 4}));
  EXPECT_EQ(t.size(), 2u);
}

TEST(Hashtable, ClearReturnsEveryRecordToThePool) {
  Hashtable<uint32_t> t(113);
  for (uint32_t i = 0; i < 339; ++i) *t.insertNew(i) = i;
  EXPECT_EQ(t.poolTotal(), 339u);
  t.clear();
  EXPECT_EQ(t.first(), nullptr);
  EXPECT_EQ(t.size(), 0u);
  // All 339 records are free again: refilling needs no new chunk.
  for (uint32_t i = 0; i < 339; ++i) *t.insertNew(i) = i;
  EXPECT_EQ(t.poolTotal(), 339u);
  uint32_t n = 0;
  for (uint32_t* v = t.first(); v; v = t.next(v)) ++n;
  EXPECT_EQ(n, 339u);
}

TEST(Hashtable, ValuesAreDestroyedWhenTheyLeave) {
  static int live = 0;
  struct Tracked {
    using Key = uint32_t;
    static uint32_t hash(const Key& k) { return k; }
    Key key() const { return id; }
    uint32_t id = 0;
    Tracked() { ++live; }
    ~Tracked() { --live; }
  };
  {
    Hashtable<Tracked> t(3);
    for (uint32_t i = 0; i < 10; ++i) t.insertNew(i)->id = i;
    EXPECT_EQ(live, 10);
    t.remove(4);
    EXPECT_EQ(live, 9);
    t.clear();
    EXPECT_EQ(live, 0);
    for (uint32_t i = 0; i < 5; ++i) t.insertNew(i)->id = i;
  }
  EXPECT_EQ(live, 0);
}

// A lock table holds what one transaction locks: from a handful to tens of
// thousands. Growing relinks elements: values keep their addresses (others
// point at them) and the newest of a key is still the one found.
TEST(Hashtable, AGrowingTableKeepsItsChainsShortAndShrinksWhenEmptied) {
  using Table = Hashtable<Registration>;
  for (const bool byClear : {false, true}) {
    SCOPED_TRACE(byClear ? "emptied by clear" : "emptied by remove");
    Table t(7, Table::Growth::kWithCount);
    std::vector<Registration*> values;
    for (uint32_t id = 1; id <= 1000; ++id) {
      values.push_back(t.insertNew(id));
      values.back()->id = id;
    }
    Registration* newer = t.insertNew(500);
    newer->id = 500;
    newer->payload = 1;
    EXPECT_GE(t.bucketCount(), 1001u / 2);
    for (uint32_t id = 1; id <= 1000; ++id) {
      if (id != 500) {
        EXPECT_EQ(t.find(id), values[id - 1]);
      }
    }
    EXPECT_EQ(t.find(500), newer);
    EXPECT_EQ(idsInOrder(t).size(), 1001u);
    if (byClear) {
      t.clear();
    } else {
      for (uint32_t id = 1; id <= 1000; ++id) EXPECT_TRUE(t.remove(id));
      EXPECT_EQ(t.find(500), values[499]);
      EXPECT_TRUE(t.remove(500));
    }
    EXPECT_EQ(t.size(), 0u);
    EXPECT_EQ(t.bucketCount(), 7u);
    EXPECT_EQ(t.first(), nullptr);
  }
}

TEST(Hashtable, ZeroBucketsIsAnAssertion) {
  EXPECT_THROW(Hashtable<uint32_t>(0), Debug::ExAssertFailed);
}

}  // namespace

}  // namespace hashtable_tests
