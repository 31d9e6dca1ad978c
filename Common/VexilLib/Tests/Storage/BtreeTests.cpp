#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "_btree.h"
#include "_string.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace btree_tests {

using namespace Vexil;
using namespace Vexil::Containers;

namespace {

// Level-order picture of a tree: levels split by " | ", nodes by " / ", keys
// by blanks, with runs of consecutive keys written "a-b".
template <class Tree>
std::string shapeOf(const Tree& tree) {
  using Ref = typename Tree::Ref;
  auto& store = const_cast<Tree&>(tree).store();
  std::vector<Ref> level;
  if (store.root() != Ref{}) level.push_back(store.root());
  std::string out;
  while (!level.empty()) {
    if (!out.empty()) out += " | ";
    std::vector<Ref> below;
    for (size_t n = 0; n < level.size(); ++n) {
      auto* node = store.node(level[n]);
      if (n) out += " / ";
      unsigned count = node->elemCount;
      for (unsigned i = 0; i < count;) {
        unsigned j = i;
        while (j + 1 < count && unsigned(node->elems()[j + 1].key) == unsigned(node->elems()[j].key) + 1) ++j;
        if (i) out += ' ';
        out += std::to_string(unsigned(node->elems()[i].key));
        if (j > i) out += '-' + std::to_string(unsigned(node->elems()[j].key));
        i = j + 1;
      }
      if (Ref(node->children()[0]) != Ref{})
        for (unsigned c = 0; c <= count; ++c) below.push_back(node->children()[c]);
    }
    level.swap(below);
  }
  return out;
}

template <class Tree>
std::vector<unsigned> keysOf(const Tree& tree) {
  std::vector<unsigned> keys;
  for (const auto& e : tree) keys.push_back(e.key);
  return keys;
}

// Nodes in a growable byte buffer named by u32 offsets, laid out like a
// node file: a 512-byte header block, then 512-byte blocks {in use, pad,
// node}; free blocks are chained through their first node word. The buffer
// moves when it grows, and `limit` makes it run out of room.
struct FlatFile {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(512, 0);
  size_t limit = size_t(-1);
};

template <unsigned Order>
class FlatBufferStore {
public:
  using Node = BtreeU32Node<Order>;
  using Ref = uint32_t;
  static constexpr uint32_t kBlock = 512;
  static_assert(sizeof(Node) <= kBlock - 2);

  explicit FlatBufferStore(FlatFile& file) : fFile(&file) {}

  Node* node(Ref r) const { return reinterpret_cast<Node*>(fFile->bytes.data() + r); }
  Ref allocate() {
    uint32_t block = field(kFirstFree);
    if (block == 0) {
      size_t size = fFile->bytes.size();
      if (size + kBlock > fFile->limit) return 0;
      fFile->bytes.resize(size + kBlock);
      block = uint32_t(size / kBlock);
    } else {
      uint32_t next;
      std::memcpy(&next, fFile->bytes.data() + block * kBlock + 2, 4);
      setField(kFirstFree, next);
    }
    unsigned char* b = fFile->bytes.data() + block * kBlock;
    std::memset(b, 0, kBlock);
    b[0] = 1;
    return block * kBlock + 2;
  }
  void release(Ref r) {
    uint32_t block = (r - 2) / kBlock;
    unsigned char* b = fFile->bytes.data() + block * kBlock;
    EXPECT_EQ(b[0], 1);
    b[0] = 0;
    uint32_t next = field(kFirstFree);
    std::memcpy(b + 2, &next, 4);
    setField(kFirstFree, block);
  }
  Ref root() const { return field(kRoot); }
  void setRoot(Ref r) { setField(kRoot, r); }
  uint32_t count() const { return field(kCount); }
  void setCount(uint32_t n) { setField(kCount, n); }

  // Blocks holding a node.
  unsigned blocksInUse() const {
    unsigned n = 0;
    for (size_t b = 1; b < fFile->bytes.size() / kBlock; ++b) n += fFile->bytes[b * kBlock] == 1;
    return n;
  }

private:
  static constexpr size_t kRoot = 72, kCount = 76, kFirstFree = 68;
  uint32_t field(size_t at) const {
    uint32_t v;
    std::memcpy(&v, fFile->bytes.data() + at, 4);
    return v;
  }
  void setField(size_t at, uint32_t v) { std::memcpy(fFile->bytes.data() + at, &v, 4); }
  FlatFile* fFile;
};

template <unsigned Order>
using FlatTree = BtreeT<unsigned, unsigned, Order, FlatBufferStore<Order>>;

// The two node stores run the same scripts and must give the same shapes.
struct HeapKind {
  struct Holder {
    Map<unsigned, unsigned> tree;
  };
};
struct FlatKind {
  struct Holder {
    FlatFile file;
    FlatTree<10> tree{FlatBufferStore<10>(file)};
  };
};

template <class Kind>
class BtreeShapes : public ::testing::Test {};
using StoreKinds = ::testing::Types<HeapKind, FlatKind>;
TYPED_TEST_SUITE(BtreeShapes, StoreKinds);

std::vector<unsigned> range(unsigned from, unsigned to, unsigned step = 1) {
  std::vector<unsigned> v;
  for (unsigned k = from; k <= to; k += step) v.push_back(k);
  return v;
}
std::vector<unsigned> concat(std::vector<unsigned> a, const std::vector<unsigned>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct ShapeCase {
  const char* name;
  std::vector<unsigned> inserts;
  std::vector<unsigned> removes;
  const char* shape;
};

const std::vector<ShapeCase>& shapeCases() {
  static const std::vector<ShapeCase> cases = {
      {"ascending 1..21", range(1, 21), {}, "11 | 1-10 / 12-21"},
      // The 21st key lands at positions 0, 5, 10 (promoted itself), 15 and 20.
      {"split, new key at 0", concat(range(2, 21), {1}), {}, "11 | 1-10 / 12-21"},
      {"split, new key at 5", concat(concat(range(1, 5), range(7, 21)), {6}), {}, "11 | 1-10 / 12-21"},
      {"split, new key at 10", concat(concat(range(1, 10), range(12, 21)), {11}), {}, "11 | 1-10 / 12-21"},
      {"split, new key at 15", concat(concat(range(1, 15), range(17, 21)), {16}), {}, "11 | 1-10 / 12-21"},
      {"split, new key at 20", range(1, 21), {}, "11 | 1-10 / 12-21"},
      {"inner key replaced by largest of left subtree", concat(range(2, 42, 2), {21}), {22},
       "21 | 2 4 6 8 10 12 14 16 18 20 / 24 26 28 30 32 34 36 38 40 42"},
      {"right sibling of 10: merge", range(1, 21), {1}, "2-21"},
      {"right sibling of 11: one element over", range(1, 22), {1}, "12 | 2-11 / 13-22"},
      {"right sibling of 20: 14 and 15", range(1, 31), {1}, "16 | 2-15 / 17-31"},
      {"left sibling of 10: merge", range(1, 21), {21}, "1-20"},
      {"left sibling of 11: one element over", concat(range(11, 31), {10}), {31}, "20 | 10-19 / 21-30"},
      {"left sibling of 20", concat(range(11, 31), range(1, 10)), {31}, "16 | 1-15 / 17-30"},
      {"last key of a one-node tree", {5}, {5}, ""},
      {"absent key changes nothing", range(1, 21), {100, 0}, "11 | 1-10 / 12-21"},
      {"root splits: three levels", range(1, 241), {},
       "121 | 11 22 33 44 55 66 77 88 99 110 / 132 143 154 165 176 187 198 209 220 231 | "
       "1-10 / 12-21 / 23-32 / 34-43 / 45-54 / 56-65 / 67-76 / 78-87 / 89-98 / 100-109 / 111-120 / "
       "122-131 / 133-142 / 144-153 / 155-164 / 166-175 / 177-186 / 188-197 / 199-208 / 210-219 / "
       "221-230 / 232-241"},
      // The first removal merges a leaf, then the two inner nodes; the root
      // goes, and the separators below 121 come down as the keys go.
      {"root collapses after merges", range(1, 241), range(1, 120),
       "132 143 154 165 176 187 198 209 220 231 | 121-131 / 133-142 / 144-153 / 155-164 / 166-175 / "
       "177-186 / 188-197 / 199-208 / 210-219 / 221-230 / 232-241"},
  };
  return cases;
}

TYPED_TEST(BtreeShapes, ScriptedInsertsAndRemoves) {
  for (const ShapeCase& c : shapeCases()) {
    SCOPED_TRACE(c.name);
    typename TypeParam::Holder h;
    auto& tree = h.tree;
    for (unsigned k : c.inserts) tree.insert(k, k * 3);
    std::set<unsigned> expected(c.inserts.begin(), c.inserts.end());
    for (unsigned k : c.removes) EXPECT_EQ(tree.remove(k), expected.erase(k) == 1) << k;
    EXPECT_EQ(shapeOf(tree), c.shape);
    EXPECT_EQ(tree.check(), expected.size());
    EXPECT_EQ(tree.size(), expected.size());
    EXPECT_EQ(keysOf(tree), std::vector<unsigned>(expected.begin(), expected.end()));
  }
}

TEST(Btree, EmptyTreeAndLastKey) {
  Set<unsigned> s;
  EXPECT_EQ(s.size(), 0u);
  EXPECT_FALSE(s.remove(1));
  EXPECT_FALSE(s.contains(1));
  EXPECT_EQ(s.check(), 0u);
  EXPECT_TRUE(s.insert(7));
  EXPECT_FALSE(s.insert(7));
  EXPECT_TRUE(s.remove(7));
  EXPECT_EQ(s.store().root(), nullptr);
  EXPECT_EQ(s.size(), 0u);
}

TEST(Btree, MapInsertKeepsValueInsertOrAssignReplaces) {
  Map<unsigned, int> m;
  EXPECT_TRUE(m.insert(4, 40));
  EXPECT_FALSE(m.insert(4, 41));
  int v = 0;
  ASSERT_TRUE(m.find(4, v));
  EXPECT_EQ(v, 40);
  EXPECT_FALSE(m.insertOrAssign(4, 42));
  EXPECT_TRUE(m.insertOrAssign(5, 50));
  EXPECT_EQ(*m.lookup(4), 42);
  EXPECT_EQ(m.size(), 2u);
  EXPECT_FALSE(m.find(6, v));
  EXPECT_EQ(m.lookup(6), nullptr);
}

TEST(Btree, IteratorWalksInOrderAndAssertsPastTheEnd) {
  Set<unsigned> s;
  Set<unsigned>::Iterator empty(s);
  EXPECT_TRUE(empty.atEnd());
  try {
    empty.current();
    FAIL();
  } catch (const Debug::ExAssertFailed& e) {
    EXPECT_NE(std::string(e.what()).find("stack.size()>0"), std::string::npos);
  }

  for (unsigned k = 21; k >= 1; --k) s.insert(k);
  std::vector<unsigned> seen;
  for (Set<unsigned>::Iterator it(s); !it.atEnd(); it.next()) seen.push_back(it.current().key);
  EXPECT_EQ(seen, range(1, 21));
  EXPECT_EQ(std::distance(s.begin(), s.end()), 21);
}

TEST(Btree, CheckNamesTheBrokenInvariant) {
  struct Case {
    const char* name;
    void (*damage)(Set<unsigned>&);
    const char* text;
  };
  // Built from 1..21: root {11}, leaves 1-10 and 12-21.
  const Case cases[] = {
      {"keys out of order in a node", [](Set<unsigned>& s) { s.store().root()->children()[0]->elems()[3].key = 9; },
       "elems[i].key>key"},
      {"child's first key not above its left separator",
       [](Set<unsigned>& s) { s.store().root()->children()[1]->elems()[0].key = 11; },
       "node->elems[0].key>elems[i-1].key"},
      {"child's last key not below its right separator",
       [](Set<unsigned>& s) { s.store().root()->children()[0]->elems()[9].key = 11; },
       "node->elems[node->elemCount-1].key<elems[i].key"},
      {"node below half full", [](Set<unsigned>& s) { s.store().root()->children()[1]->elemCount = 9; },
       "elemCount >= MaxElems/2"},
      {"node over full", [](Set<unsigned>& s) { s.store().root()->children()[1]->elemCount = 21; },
       "elemCount <= MaxElems"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set<unsigned> s;
    for (unsigned k = 1; k <= 21; ++k) s.insert(k);
    auto* leaf = s.store().root()->children()[1];
    uint16_t keepCount = leaf->elemCount;
    c.damage(s);
    try {
      s.check();
      ADD_FAILURE() << "check passed";
    } catch (const Debug::ExAssertFailed& e) {
      EXPECT_NE(std::string(e.what()).find(std::string(": ") + c.text + ","), std::string::npos) << e.what();
    }
    leaf->elemCount = keepCount;  // let the destructor free what is there
  }
}

TEST(Btree, LeavesAtDifferentDepthsFailCheck) {
  Set<unsigned> s;
  for (unsigned k = 1; k <= 21; ++k) s.insert(k);
  // Hang an extra level under the right leaf: it becomes an inner node whose
  // children are leaves one level deeper than the left leaf.
  Set<unsigned> donor;
  for (unsigned k = 100; k <= 120; ++k) donor.insert(k);
  auto* right = s.store().root()->children()[1];
  auto* donorRoot = donor.store().root();
  // right leaf 12-21 keeps its keys; its children are the donor's two leaves,
  // whose keys are out of range too, but depth is checked first (leaf order).
  right->children()[0] = donorRoot->children()[0];
  right->children()[1] = donorRoot->children()[1];
  try {
    s.check();
    ADD_FAILURE();
  } catch (const Debug::ExAssertFailed& e) {
    EXPECT_NE(std::string(e.what()).find("depth==params.maxDepth"), std::string::npos) << e.what();
  }
  right->children()[0] = nullptr;  // give the leaves back to their owner
}

// Values that count themselves, to catch lost or doubled elements in moves.
struct Counted {
  static int live;
  unsigned v = 0;
  Counted(unsigned x = 0) : v(x) { ++live; }
  Counted(const Counted& o) : v(o.v) { ++live; }
  Counted& operator=(const Counted& o) = default;
  ~Counted() { --live; }
};
int Counted::live = 0;

}  // namespace

}  // namespace btree_tests

template <>
struct Vexil::is_bitwise_movable<btree_tests::Counted> : std::true_type {};

namespace btree_tests {

namespace {

TEST(Btree, RandomOperationsMatchStdSet) {
  // Every operation is followed by the tree's full check (the tree stays at a
  // few thousand keys, three to four levels deep), so this also runs the
  // element destructors through every merge and redistribution.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<unsigned> key(0, 3999);
  std::set<unsigned> oracle;
  {
    Map<unsigned, Counted> tree;
    for (int op = 0; op < 100000; ++op) {
      unsigned k = key(rng);
      if (rng() % 2) {
        ASSERT_EQ(tree.insert(k, Counted(k)), oracle.insert(k).second) << op;
      } else {
        ASSERT_EQ(tree.remove(k), oracle.erase(k) == 1) << op;
      }
      ASSERT_EQ(tree.check(), oracle.size()) << op;
      ASSERT_EQ(Counted::live, int(oracle.size())) << op;
      if (op % 5000 == 0) {
        std::vector<unsigned> keys;
        for (const auto& e : tree) {
          keys.push_back(e.key);
          ASSERT_EQ(e.value.v, e.key);
        }
        ASSERT_EQ(keys, std::vector<unsigned>(oracle.begin(), oracle.end())) << op;
      }
    }
    EXPECT_EQ(keysOf(tree), std::vector<unsigned>(oracle.begin(), oracle.end()));
    tree.clear();
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(tree.size(), 0u);
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST(Btree, FlatStoreFollowsHeapStoreThroughRandomOperations) {
  std::mt19937 rng(777);
  std::uniform_int_distribution<unsigned> key(0, 2999);
  FlatFile file;
  FlatTree<10> flat{FlatBufferStore<10>(file)};
  Map<unsigned, unsigned> heap;
  for (int op = 0; op < 30000; ++op) {
    unsigned k = key(rng);
    if (rng() % 3) {
      ASSERT_EQ(flat.insert(k, k + 1), heap.insert(k, k + 1)) << op;
    } else {
      ASSERT_EQ(flat.remove(k), heap.remove(k)) << op;
    }
    if (op % 100 == 0) {
      ASSERT_EQ(flat.check(), heap.size());
      ASSERT_EQ(shapeOf(flat), shapeOf(heap)) << op;
    }
  }
  EXPECT_EQ(shapeOf(flat), shapeOf(heap));
  unsigned v = 0;
  for (const auto& e : heap) {
    ASSERT_TRUE(flat.find(e.key, v));
    ASSERT_EQ(v, e.key + 1);
  }
}

TEST(Btree, Order21FileNodes) {
  // 43 keys: the 22nd moves up, two leaves of 21, three blocks.
  FlatFile file;
  FlatTree<21> tree{FlatBufferStore<21>(file)};
  for (unsigned k = 1; k <= 43; ++k) tree.insert(k, k);
  EXPECT_EQ(shapeOf(tree), "22 | 1-21 / 23-43");
  EXPECT_EQ(tree.store().blocksInUse(), 3u);
  EXPECT_EQ(tree.check(), 43u);
  // The root's links are file offsets of the blocks: block n at n x 512 + 2.
  auto* root = tree.store().node(tree.store().root());
  EXPECT_EQ(tree.store().root(), 3u * 512 + 2);
  EXPECT_EQ(uint32_t(root->children()[0]), 1u * 512 + 2);
  EXPECT_EQ(uint32_t(root->children()[1]), 2u * 512 + 2);
}

TEST(Btree, NodeShortageLeavesTheTreeUntouched) {
  FlatFile file;
  FlatTree<10> tree{FlatBufferStore<10>(file)};
  // 1..20 fill the root leaf; the 21st key needs two new nodes.
  for (unsigned k = 1; k <= 20; ++k) tree.insert(k, k);
  const std::string before = shapeOf(tree);
  file.limit = file.bytes.size() + 512;  // room for one block only
  EXPECT_THROW(tree.insert(21, 21), Exceptions::VexilLibException);
  EXPECT_EQ(shapeOf(tree), before);
  EXPECT_EQ(tree.size(), 20u);
  EXPECT_EQ(tree.store().blocksInUse(), 1u);
  file.limit = size_t(-1);
  EXPECT_TRUE(tree.insert(21, 21));  // the block given back is used again
  EXPECT_EQ(shapeOf(tree), "11 | 1-10 / 12-21");
  EXPECT_EQ(file.bytes.size(), 4u * 512);
}

TEST(Btree, StringKeysOrderByCompare) {
  using Str = Vexil::String::String;
  Map<Str, unsigned> m;
  const char* words[] = {"pear", "apple", "Zebra", "apples", "fig", "b", "", "apple pie"};
  unsigned i = 0;
  for (const char* w : words) EXPECT_TRUE(m.insert(Str(w), i++));
  for (int round = 0; round < 40; ++round)
    for (const char* w : words) m.insert(Str((std::string(w) + std::to_string(round)).c_str()), 0);
  EXPECT_FALSE(m.insert(Str("fig"), 99));
  EXPECT_EQ(m.check(), 8u + 8 * 40);
  std::vector<std::string> got;
  for (const auto& e : m) got.push_back(e.key.c_str());
  std::vector<std::string> sorted = got;
  std::sort(sorted.begin(), sorted.end());  // byte order, as the string compare
  EXPECT_EQ(got, sorted);
  unsigned v = 0;
  ASSERT_TRUE(m.find(Str("apple"), v));
  EXPECT_EQ(v, 1u);
  for (const char* w : words) EXPECT_TRUE(m.remove(Str(w)));
  EXPECT_EQ(m.check(), 8u * 40);
}

TEST(Btree, ScriptOrderConstantGivesOrderTen) {
  Btree<unsigned, unsigned> t;
  for (unsigned k = 1; k <= 21; ++k) t.insert(k, k);
  EXPECT_EQ(shapeOf(t), "11 | 1-10 / 12-21");
}

}  // namespace

}  // namespace btree_tests
