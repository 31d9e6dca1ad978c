// The associated id map: the block file, the order-21 tree in it, states,
// the node store, reopening, and its iterators.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "IdMapTestSupport.h"
#include "_OdbIdIterator.h"
#include "_OdbIdMapAssoc.h"
#include "_OdbIdTree.h"
#include "_assert.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace assoc_map_tests {

using namespace Vexil::Odb;
using IdMapTest::CapturingTracer;
using IdMapTest::TempDir;

namespace {

// Ids in these tests are written as G plus a key, and the tree stores only the key: G + 22 is
// found in a node as 22.
constexpr std::uint32_t G = ODB_GLOBAL_FIRST_ID;

// Copies the four bytes because node data starts two bytes into a block, so many of the offsets
// read here are not a multiple of four and must not be read through a cast pointer.
std::uint32_t u32At(const void* base, std::size_t offset) {
  std::uint32_t v;
  std::memcpy(&v, static_cast<const char*>(base) + offset, 4);
  return v;
}

// Makes a fresh map in the given folder, which must outlive it. The size limit is set before
// open(). The checks are EXPECT because a fatal gtest assertion cannot be used in a constructor.
struct AssocMap {
  // sizeLimit: the size the file may grow to; 0 for the default.
  explicit AssocMap(const TempDir& dir, std::uint32_t maxSize = 0x100000, std::uint32_t sizeLimit = 0)
      : map(dir.str("a.gim"), G, 8, maxSize) {
    if (sizeLimit) map.getMapFile()->setSizeLimit(sizeLimit);
    EXPECT_TRUE(map.open());
    EXPECT_TRUE(map.create());
  }
  const IdMapBtreeNode* node(std::uint32_t offset) const {
    return static_cast<const IdMapBtreeNode*>(map.offsetToNode(offset));
  }
  std::uint32_t rootOffset() const { return map.assocHeader()->treeRoot; }
  // Block 0 is the header, so counting starts at 1 and includes blockCount() itself.
  unsigned blocksInUse() const {
    unsigned n = 0;
    for (std::uint32_t b = 1; b <= map.blockCount(); ++b) n += OdbIdMapAssociated::isBlockInUse(map.block(b));
    return n;
  }
  // Follows the link stored at byte 2 of each free block until a 0. Block 0 can't be on the list,
  // which is why 0 can mark its end.
  unsigned freeListLength() const {
    unsigned n = 0;
    for (std::uint32_t b = map.assocHeader()->firstFreeBlock; b; b = u32At(map.block(b), 2)) ++n;
    return n;
  }
  OdbIdMapAssociated map;
};

// current() returns the same id until next() is called, and 0 once the iterator is used up. The
// iterator is left at its end and gives nothing on a second drain.
std::vector<std::uint32_t> drain(OdbIdIterator& it) {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t id = it.current(); id; id = it.current()) {
    ids.push_back(id);
    it.next();
  }
  return ids;
}

// Both ends are included: range(1, 21) gives the 21 ids G + 1 to G + 21.
std::vector<std::uint32_t> range(std::uint32_t from, std::uint32_t to) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t i = from; i <= to; ++i) v.push_back(G + i);
  return v;
}

}  // namespace

// 4096 bytes make eight blocks of 512: the header, then blocks 1 to 7. A free block has two zero
// bytes followed by the number of the next free block, so the list runs 1, 2, up to 7, and then 0.
TEST(AssocMap, NewFileLayout) {
  TempDir dir;
  AssocMap a(dir);
  const char* h = a.map.headerBytes();
  EXPECT_EQ(a.map.getSize(), 4096u);
  EXPECT_EQ(u32At(h, 28), 0u);  // firstAvailId
  EXPECT_EQ(u32At(h, 32), 2u);  // associated
  EXPECT_EQ(u32At(h, 68), 1u);  // first free block
  EXPECT_EQ(u32At(h, 72), 0u);  // root
  EXPECT_EQ(u32At(h, 76), 0u);  // count
  for (int i = 80; i < 512; ++i) ASSERT_EQ(h[i], 0) << i;
  for (std::uint32_t b = 1; b <= 7; ++b) {
    EXPECT_EQ(h[b * 512], 0);
    EXPECT_EQ(h[b * 512 + 1], 0);
    EXPECT_EQ(u32At(h, b * 512 + 2), b < 7 ? b + 1 : 0u);
  }
  EXPECT_TRUE(a.map.validate());
}

// A block has 510 bytes for its node, after two bytes of its own. The node of block b is therefore
// at b * 512 + 2, which is 514 for block 1.
TEST(AssocMap, EighthNodeGrowsTheFile) {
  TempDir dir;
  AssocMap a(dir);
  const char* h = a.map.headerBytes();
  for (std::uint32_t b = 1; b <= 7; ++b) {
    void* node = a.map.allocateNode(510);
    EXPECT_EQ(node, h + b * 512 + 2);
    EXPECT_EQ(a.map.nodeToOffset(node), b * 512 + 2);
  }
  // Taking the seventh block empties the list but does not grow the file; only the next request
  // does.
  EXPECT_EQ(a.map.assocHeader()->firstFreeBlock, 0u);
  EXPECT_EQ(a.map.getSize(), 4096u);
  EXPECT_EQ(a.map.allocateNode(510), h + 8 * 512 + 2);
  EXPECT_EQ(a.map.getSize(), 8192u);
  // Growth added blocks 8 to 15. Block 8 went to the caller, so the list now starts at 9.
  EXPECT_EQ(a.map.assocHeader()->firstFreeBlock, 9u);
  EXPECT_EQ(a.freeListLength(), 7u);  // blocks 9 to 15
  EXPECT_THROW(a.map.allocateNode(511), Vexil::Debug::ExAssertFailed);

  // Any handed-out block can be freed, block 1 included; it is taken next.
  a.map.freeNode(a.map.offsetToNode(1 * 512 + 2));
  EXPECT_EQ(a.map.assocHeader()->firstFreeBlock, 1u);
  EXPECT_EQ(h[512], 0);
  // The block is on the free list already, so a second free must assert instead of linking it in
  // again.
  EXPECT_THROW(a.map.freeNode(a.map.offsetToNode(1 * 512 + 2)), Vexil::Debug::ExAssertFailed);
  EXPECT_EQ(a.map.allocateNode(510), h + 512 + 2);
}

// A node holds at most 42 keys, so the 43rd splits the root: keys 1 to 21 stay in block 1, 23 to
// 43 move to block 2, and the middle key 22 goes up into a new root in block 3.
TEST(AssocMap, FortyThreeKeysSplitTheRoot) {
  TempDir dir;
  AssocMap a(dir);
  for (std::uint32_t k = 1; k <= 43; ++k) ASSERT_EQ(a.map.associate(G + k, 0x1000 + k), G + k);
  EXPECT_EQ(a.map.treeSize(), 43u);
  EXPECT_EQ(a.blocksInUse(), 3u);
  ASSERT_EQ(a.rootOffset(), 3u * 512 + 2);
  const IdMapBtreeNode* root = a.node(a.rootOffset());
  ASSERT_EQ(root->elemCount, 1);
  EXPECT_EQ(root->elems()[0].key, 22u);
  EXPECT_EQ(root->elems()[0].value, 0x1000u + 22);
  EXPECT_EQ(std::uint32_t(root->children()[0]), 1u * 512 + 2);
  EXPECT_EQ(std::uint32_t(root->children()[1]), 2u * 512 + 2);
  // A root with one key has two children; the slot after them must be 0.
  EXPECT_EQ(std::uint32_t(root->children()[2]), 0u);
  const IdMapBtreeNode* left = a.node(root->children()[0]);
  const IdMapBtreeNode* right = a.node(root->children()[1]);
  ASSERT_EQ(left->elemCount, 21);
  ASSERT_EQ(right->elemCount, 21);
  EXPECT_EQ(left->elems()[20].key, 21u);
  EXPECT_EQ(right->elems()[0].key, 23u);
  EXPECT_EQ(std::uint32_t(left->children()[0]), 0u);  // a leaf
  EXPECT_EQ(a.map.treeDepth(), 2u);
  EXPECT_TRUE(a.map.checkTree());
}

// Takes ids through free, reserved, allocated and deleted. A stored value of 0 means reserved, and
// map() also gives 0 for an id not in the tree, so only checkId() tells those two apart.
TEST(AssocMap, CheckIdStates) {
  TempDir dir;
  AssocMap a(dir);
  EXPECT_EQ(a.map.checkId(G + 5), isFreeId);
  EXPECT_EQ(a.map.map(G + 5), 0u);
  EXPECT_EQ(a.map.associate(G + 5, 0x2000), G + 5);
  EXPECT_EQ(a.map.checkId(G + 5), isAllocatedId);
  EXPECT_EQ(a.map.map(G + 5), 0x2000u);
  a.map.markDeleted(G + 5);
  EXPECT_EQ(a.map.checkId(G + 5), isDeletedId);
  // A deleted id still maps to a nonzero value with the top bit set. A nonzero result from map()
  // is thus no proof that the id is allocated.
  EXPECT_EQ(a.map.map(G + 5), 0x88000005u);
  EXPECT_EQ(a.map.treeSize(), 1u);  // the key stays
  EXPECT_EQ(a.map.associate(G + 6, 0), G + 6);
  EXPECT_EQ(a.map.checkId(G + 6), isReservedId);
  EXPECT_EQ(a.map.associate(G + 6, 0x3000), G + 6);  // reserved -> allocated
  EXPECT_EQ(a.map.associate(G + 5, 0x4000), G + 5);  // deleted -> allocated
  EXPECT_EQ(a.map.treeSize(), 2u);
  // associate() refuses an id that is already allocated; replacing its value is done with
  // setMap().
  EXPECT_THROW(a.map.associate(G + 6, 0x5000), Vexil::Debug::ExAssertFailed);
  EXPECT_THROW(a.map.associate(G + 0x08000000, 1), Vexil::Debug::ExAssertFailed);
  EXPECT_THROW(a.map.markDeleted(G + 7), Vexil::Debug::ExAssertFailed);

  // The edges of the id range: G itself has key 0 and is not a valid id, G + 1 is the first valid
  // one and 0x0FFFFFFF the last.
  struct Case {
    std::uint32_t id;
    int state;
  } cases[] = {
      {0, isInvalidId},          {G, isInvalidId},          {G + 1, isFreeId},
      {0x0FFFFFFF, isFreeId},    {0x10000000, isInvalidId}, {0xFFFFFFFF, isInvalidId},
  };
  for (const Case& c : cases) EXPECT_EQ(a.map.checkId(c.id), c.state) << std::hex << c.id;
}

// An insert has to secure all the nodes it may need before it changes anything. If it took the one
// free block and then failed, the tree would be left half split.
TEST(AssocMap, InsertThatCannotGrowLeavesTheTreeUntouched) {
  TempDir dir;
  AssocMap a(dir, 1, 1);  // the smallest mapping, 1 MB, and no growth past it
  CapturingTracer tracer({"_OdbIdMapAssoc"});
  // Even keys fill the root exactly and leave the odd ones, such as 1 and 3, free for inserts that
  // must split it.
  for (std::uint32_t k = 1; k <= 42; ++k) ASSERT_TRUE(a.map.associate(G + k * 2, k));
  // Take every free block, then give one back: the split needs two.
  void* last = nullptr;
  while (void* n = a.map.allocateNode(510)) last = n;
  EXPECT_EQ(a.map.getSize(), a.map.getMapFile()->getMappedSize());
  EXPECT_TRUE(tracer.has("Can't grow map file " + dir.path("a.gim")));
  a.map.freeNode(last);
  const std::uint32_t root = a.rootOffset();
  // Keeps a copy of the whole file, so a change to the header, the free list or any node would
  // show, not just one in the tree.
  std::vector<char> before(a.map.headerBytes(), a.map.headerBytes() + a.map.getSize());

  EXPECT_EQ(a.map.associate(G + 1, 99), 0u);
  EXPECT_FALSE(a.map.setMap(G + 3, 99));
  EXPECT_EQ(std::memcmp(before.data(), a.map.headerBytes(), before.size()), 0);
  EXPECT_EQ(a.rootOffset(), root);
  EXPECT_EQ(a.map.treeSize(), 42u);
  EXPECT_TRUE(a.map.checkTree());
  // Replacing a value needs no node.
  EXPECT_TRUE(a.map.setMap(G + 4, 77));
  EXPECT_EQ(a.map.map(G + 4), 77u);

  // Going back 512 bytes gives the node of the block before the last one. With two blocks free,
  // one for the sibling and one for the new root, the same insert now succeeds.
  a.map.freeNode(a.map.offsetToNode(a.map.nodeToOffset(last) - 512));
  EXPECT_EQ(a.map.associate(G + 1, 99), G + 1);
  EXPECT_EQ(a.map.treeSize(), 43u);
  EXPECT_NE(a.rootOffset(), root);
  EXPECT_TRUE(a.map.checkTree());
}

TEST(AssocMap, ReserveGrowsBeforeTheTreeIsTouched) {
  // A two-level tree may need three nodes for one key: with five of seven
  // blocks in use the file grows before the insert, and the new blocks queue
  // behind the old free ones.
  TempDir dir;
  AssocMap a(dir);
  std::uint32_t k = 0;
  auto addNext = [&] { ++k; return a.map.associate(G + k, k) == G + k; };
  while (a.blocksInUse() < 5) ASSERT_TRUE(addNext());
  EXPECT_EQ(a.map.treeDepth(), 2u);
  EXPECT_EQ(a.map.getSize(), 4096u);
  ASSERT_TRUE(addNext());
  EXPECT_EQ(a.map.getSize(), 8192u);
  EXPECT_EQ(a.map.assocHeader()->firstFreeBlock, 6u);
  // The two old free blocks, 6 and 7, plus the eight added ones. The key itself needed no new
  // node, so five blocks are still in use.
  EXPECT_EQ(a.freeListLength(), 10u);
  while (a.blocksInUse() < 7) ASSERT_TRUE(addNext());
  EXPECT_TRUE(OdbIdMapAssociated::isBlockInUse(a.map.block(7)));
  EXPECT_FALSE(OdbIdMapAssociated::isBlockInUse(a.map.block(8)));
  EXPECT_TRUE(a.map.checkTree());
}

// Uses a fixed pseudo-random sequence, so a failure repeats with the same ids.
TEST(AssocMap, ReopenGivesTheSameTree) {
  TempDir dir;
  std::vector<std::uint32_t> ids;
  {
    AssocMap a(dir);
    std::uint32_t x = 12345;
    for (int i = 0; i < 3000; ++i) {
      x = x * 1103515245u + 12345u;
      const std::uint32_t id = G + 1 + (x >> 8) % 0x07FFFFFE;
      // The sequence may give an id twice, and associating an allocated id asserts.
      if (a.map.checkId(id) != isFreeId) continue;
      ASSERT_EQ(a.map.associate(id, id & 0x7FFFFFF), id);
      ids.push_back(id);
    }
    for (std::size_t i = 0; i < ids.size(); i += 7) a.map.markDeleted(ids[i]);
    EXPECT_TRUE(a.map.checkTree());
    // The flush and the end of this scope come before the second map opens the same file.
    ASSERT_TRUE(a.map.getMapFile()->flush());
  }
  OdbIdMapAssociated map(dir.str("a.gim"), G, 8, 0x100000);
  ASSERT_TRUE(map.open());
  ASSERT_TRUE(map.validate());
  EXPECT_TRUE(map.checkTree());
  EXPECT_EQ(map.treeSize(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i)
    ASSERT_EQ(map.checkId(ids[i]), i % 7 == 0 ? isDeletedId : isAllocatedId) << i;
  EXPECT_EQ(map.map(ids[1]), ids[1] & 0x7FFFFFF);

  OdbGlobalIdIterator it(&map);
  const auto walked = drain(it);
  std::vector<std::uint32_t> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  // The walk also returns the deleted ids, since their keys stay in the tree.
  EXPECT_EQ(walked, sorted);
}

// This iterator follows the position of blocks in the file, not key order, so key 22 in the root
// comes last.
TEST(AssocMap, RangeIteratorGoesBlockByBlock) {
  TempDir dir;
  AssocMap a(dir);
  for (std::uint32_t k = 1; k <= 43; ++k) a.map.associate(G + k, k);
  const char* h = a.map.headerBytes();
  std::vector<std::uint32_t> expected = range(1, 21);
  const auto right = range(23, 43);
  expected.insert(expected.end(), right.begin(), right.end());
  expected.push_back(G + 22);  // block 3, the root

  OdbAssociatedMapIdIterator all(&a.map, h, h + 4096);
  EXPECT_EQ(drain(all), expected);
  // The start lies 100 bytes inside block 2, yet every key of that block is returned; the end is
  // exclusive, so block 3 is left out.
  OdbAssociatedMapIdIterator second(&a.map, h + 2 * 512 + 100, h + 3 * 512);  // block 2 only
  EXPECT_EQ(drain(second), right);
  OdbAssociatedMapIdIterator unused(&a.map, h + 4 * 512, h + 4096);  // blocks 4 to 7 are free
  EXPECT_TRUE(drain(unused).empty());
  EXPECT_THROW(OdbAssociatedMapIdIterator(&a.map, h + 4096, h + 4096), Vexil::Debug::ExAssertFailed);
}

TEST(AssocMap, GlobalIteratorWalksInKeyOrder) {
  TempDir dir;
  AssocMap a(dir);
  {
    OdbGlobalIdIterator empty(&a.map);
    EXPECT_EQ(empty.current(), 0u);
  }
  // Keys go in from 600 down to 3, so an ascending result can't come from the order of insertion.
  for (std::uint32_t k = 200; k >= 1; --k) a.map.associate(G + k * 3, k);
  OdbGlobalIdIterator it(&a.map);
  const auto ids = drain(it);
  ASSERT_EQ(ids.size(), 200u);
  for (std::uint32_t i = 0; i < 200; ++i) ASSERT_EQ(ids[i], G + (i + 1) * 3);
}

// A block that is neither in use nor on the list may hold anything, so the repair marks it used
// rather than handing it out. Of seven blocks, 1 and 2 are then in use and five stay free.
TEST(AssocMap, RepairBlockListKeepsLostBlocksOutOfUse) {
  TempDir dir;
  AssocMap a(dir);
  a.map.associate(G + 1, 1);  // block 1
  // Lose block 2 from the list: the head skips it.
  a.map.assocHeader()->firstFreeBlock = 3;
  EXPECT_TRUE(a.map.repairBlockList());
  EXPECT_TRUE(OdbIdMapAssociated::isBlockInUse(a.map.block(2)));
  for (std::uint32_t b = 3; b <= 7; ++b) EXPECT_FALSE(OdbIdMapAssociated::isBlockInUse(a.map.block(b)));
  EXPECT_EQ(a.freeListLength(), 5u);
  EXPECT_EQ(a.map.allocateNode(510), static_cast<char*>(a.map.block(3)) + 2);
}

TEST(AssocMap, ResetForConversionEmptiesTheFile) {
  TempDir dir;
  AssocMap a(dir);
  // 300 keys at 42 a node need at least eight nodes, more than the first seven blocks, so the file
  // has to grow. The reset must then put the added blocks on the free list too.
  for (std::uint32_t k = 1; k <= 300; ++k) a.map.associate(G + k, k);
  ASSERT_GT(a.map.getSize(), 4096u);
  a.map.resetForConversion();
  EXPECT_EQ(a.map.treeSize(), 0u);
  EXPECT_EQ(a.rootOffset(), 0u);
  EXPECT_EQ(a.blocksInUse(), 0u);
  EXPECT_EQ(a.freeListLength(), a.map.blockCount());
  EXPECT_EQ(a.map.checkId(G + 1), isFreeId);
  EXPECT_TRUE(a.map.checkTree());
}

}  // namespace assoc_map_tests
