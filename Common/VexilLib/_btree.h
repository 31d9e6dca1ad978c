// BtreeT: the library's ordered associative container, a B-tree of a fixed
// order (at most 2 x Order elements a node, at least Order in every node but
// the root). Set and Map are its key-only and key-to-value forms.
//
// Where the nodes live is a policy, the node store:
//
//   using Node = ...;   // node layout: uint16_t elemCount; Elem* elems();
//                       // Link* children(); Node::Elem has .key (and .value);
//                       // Node::MaxElems == 2 x Order; Link converts to and
//                       // from Ref
//   using Ref = ...;    // how a node is named: a pointer, a file offset...;
//                       // Ref{} is "no node"
//   Node* node(Ref r);  // the node named by a non-null r
//   Ref allocate();     // a node with elemCount 0 and children()[0] null;
//                       // Ref{} when there is no room
//   void release(Ref r);
//   Ref root() const; void setRoot(Ref);            // the tree's own fields:
//   uint32_t count() const; void setCount(uint32_t); // they live in the store
//
// The store is the tree's only data member, so a store whose root and count
// are two u32 fields of a file makes the whole tree object an 8-byte record
// that can sit inside that file. Such a tree is never destroyed as an object
// (the destructor clears the tree).
//
// node() results stay valid until the next allocate(): an insertion takes all
// the nodes it may need before it touches the tree, so a store that grows (and
// moves) its memory never sees a half-split tree, and a store that runs out of
// room leaves the tree as it was.
//
// Elements and keys are moved bitwise inside and between nodes.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "_allocator.h"
#include "_assert.h"
#include "_movable.h"
#include "_vector.h"

namespace Vexil::Containers {

// The value type of a key-only tree: the element holds the key alone.
struct NoValue {};

template <class K, class V>
struct BtreeElem {
  K key;
  V value;
};

template <class K>
struct BtreeElem<K, NoValue> {
  K key;
};

// Key order: compare() when the key type has one (the library string), else
// the key type's own < and ==.
template <class K>
struct BtreeKeyOrder {
  static bool less(const K& a, const K& b) {
    if constexpr (requires { { a.compare(b) } -> std::convertible_to<int>; })
      return a.compare(b) < 0;
    else
      return a < b;
  }
  static bool equal(const K& a, const K& b) {
    if constexpr (requires { { a.compare(b) } -> std::convertible_to<int>; })
      return a.compare(b) == 0;
    else
      return a == b;
  }
};

// The hooks of a tree that needs none (a base could lock or check here).
struct VexilContainerEmptyBase {
  void beforeModify() {}
  void afterModify() {}
};

// In-memory node: elements first, then the child links. Element slots are raw
// storage; the tree constructs and destroys the elements itself.
template <class K, class V, unsigned Order>
struct BtreeNode {
  using Elem = BtreeElem<K, V>;
  using Link = BtreeNode*;
  static constexpr unsigned MaxElems = 2 * Order;

  uint16_t elemCount;
  alignas(Elem) unsigned char elemBytes[MaxElems * sizeof(Elem)];
  BtreeNode* links[MaxElems + 1];

  Elem* elems() { return reinterpret_cast<Elem*>(elemBytes); }
  const Elem* elems() const { return reinterpret_cast<const Elem*>(elemBytes); }
  Link* children() { return links; }
  const Link* children() const { return links; }
};

// Nodes from an allocator (the C run-time heap by default), named by address.
template <class NodeT, class Alloc = Allocator::StandardAllocator<NodeT>>
class BtreeHeapStore {
public:
  using Node = NodeT;
  using Ref = Node*;

  Node* node(Ref r) const { return r; }
  Ref allocate() {
    void* p = Alloc().allocate(this, sizeof(Node));
    if (!p) return nullptr;
    Node* n = static_cast<Node*>(p);
    n->elemCount = 0;
    n->children()[0] = nullptr;
    return n;
  }
  void release(Ref r) { Alloc().deallocate(r); }

  Ref root() const { return fRoot; }
  void setRoot(Ref r) { fRoot = r; }
  uint32_t count() const { return fCount; }
  void setCount(uint32_t n) { fCount = n; }

private:
  Node* fRoot = nullptr;
  uint32_t fCount = 0;
};

#pragma pack(push, 1)
// A u32 that may sit at any address (inside packed file records).
struct PackedU32 {
  uint32_t v;
  PackedU32() = default;
  PackedU32(uint32_t x) : v(x) {}
  operator uint32_t() const { return v; }
};

struct BtreeU32Elem {
  uint32_t key;
  uint32_t value;
};

// Node of u32 keys and values laid out to the byte for storage in files:
// u16 count, 2 x Order elements {key, value}, 2 x Order + 1 u32 child links.
// Order 21 gives the 510-byte node of the id map files.
template <unsigned Order>
struct BtreeU32Node {
  using Elem = BtreeU32Elem;
  using Link = PackedU32;
  static constexpr unsigned MaxElems = 2 * Order;

  uint16_t elemCount;
  Elem elemArray[MaxElems];
  PackedU32 links[MaxElems + 1];

  Elem* elems() { return elemArray; }
  const Elem* elems() const { return elemArray; }
  Link* children() { return links; }
  const Link* children() const { return links; }
};
#pragma pack(pop)
static_assert(sizeof(BtreeU32Node<21>) == 510);

namespace BtreeDetail {
// Asserts with a fixed expression text (the check texts name fields as the
// tree's diagnostics have always shown them).
inline void require(bool ok, const char* expression) {
  if (!ok) [[unlikely]]
    Debug::failAssertion(__FILE__, __LINE__, expression, "");
}
[[noreturn]] void throwNodeAllocationFailed();
}  // namespace BtreeDetail

template <class K, class V, unsigned Order = 10,
          class Store = BtreeHeapStore<BtreeNode<K, V, Order>>,
          class Base = VexilContainerEmptyBase>
class BtreeT : public Base {
public:
  using Node = typename Store::Node;
  using Ref = typename Store::Ref;
  using Elem = typename Node::Elem;
  using Link = typename Node::Link;
  using KeyOrder = BtreeKeyOrder<K>;
  static constexpr unsigned MaxElems = 2 * Order;
  static constexpr bool kHasValue = !std::is_same_v<V, NoValue>;

  static_assert(Order >= 2, "a node must hold at least four elements");
  static_assert(Node::MaxElems == MaxElems, "node layout does not match the order");
  static_assert(is_bitwise_movable_v<K> && is_bitwise_movable_v<V>, "tree elements are moved bitwise");

  BtreeT() = default;
  // A store may carry its own state (a file, a buffer).
  explicit BtreeT(const Store& store) : fStore(store) {}
  BtreeT(const BtreeT&) = delete;
  BtreeT& operator=(const BtreeT&) = delete;
  ~BtreeT() { clear(); }

  uint32_t size() const { return fStore.count(); }
  bool empty() const { return fStore.count() == 0; }
  Store& store() { return fStore; }
  const Store& store() const { return fStore; }

  // Adds the element when the key is absent; an existing key keeps its value.
  bool insert(const K& key)
    requires(!kHasValue)
  {
    return insertElem(key, [&](void* slot) { ::new (slot) Elem{key}; }, nullptr);
  }
  bool insert(const K& key, const V& value)
    requires kHasValue
  {
    return insertElem(key, [&](void* slot) { ::new (slot) Elem{key, value}; }, nullptr);
  }
  // As insert, but an existing key takes the new value. True when added.
  bool insertOrAssign(const K& key, const V& value)
    requires kHasValue
  {
    return insertElem(
        key, [&](void* slot) { ::new (slot) Elem{key, value}; }, [&](Elem& e) { e.value = value; });
  }

  bool contains(const K& key) const { return findElem(key) != nullptr; }
  bool find(const K& key, V& out) const
    requires kHasValue
  {
    const Elem* e = findElem(key);
    if (!e) return false;
    out = e->value;
    return true;
  }
  // The stored value, or null when the key is absent.
  V* lookup(const K& key)
    requires kHasValue
  {
    Elem* e = const_cast<Elem*>(findElem(key));
    return e ? &e->value : nullptr;
  }

  bool remove(const K& key);
  void clear();

  // Walks the whole tree asserting its invariants; returns the number of
  // elements met.
  uint32_t check() const;

  // In-order walk: a stack of save points {node, position}. The tree must not
  // change while an iterator is in use.
  class Iterator {
  public:
    Iterator() = default;  // at the end
    explicit Iterator(const BtreeT& tree) : fTree(&tree) {
      if (tree.fStore.root() != Ref{}) descend(tree.fStore.root());
    }
    bool atEnd() const { return fStack.size() == 0; }
    const Elem& current() const {
      BtreeDetail::require(fStack.size() > 0, "stack.size()>0");
      const SavePoint& top = fStack[fStack.size() - 1];
      const Node* node = fTree->nodeOf(top.node);
      BtreeDetail::require(top.pos < node->elemCount, "pos<node->elemCount");
      return node->elems()[top.pos];
    }
    void next() {
      if (atEnd()) return;
      SavePoint& top = fStack[fStack.size() - 1];
      const Node* n = fTree->nodeOf(top.node);
      const bool leaf = isLeaf(n);
      if (top.pos + 1 < n->elemCount ||
          (top.pos < n->elemCount && !leaf && Ref(n->children()[top.pos + 1]) != Ref{})) {
        ++top.pos;
        if (!leaf && Ref(n->children()[top.pos]) != Ref{}) descend(n->children()[top.pos]);
        return;
      }
      fStack.removeAt(fStack.size() - 1);
      while (fStack.size() > 0) {
        const SavePoint& sp = fStack[fStack.size() - 1];
        if (sp.pos < fTree->nodeOf(sp.node)->elemCount) break;
        fStack.removeAt(fStack.size() - 1);
      }
    }
    bool samePlace(const Iterator& other) const {
      if (atEnd() || other.atEnd()) return atEnd() == other.atEnd();
      const SavePoint& a = fStack[fStack.size() - 1];
      const SavePoint& b = other.fStack[other.fStack.size() - 1];
      return a.node == b.node && a.pos == b.pos;
    }

  private:
    struct SavePoint {
      Ref node;
      unsigned pos;
    };
    void descend(Ref r) {
      while (r != Ref{}) {
        fStack.pushBack(SavePoint{r, 0});
        const Node* n = fTree->nodeOf(r);
        r = isLeaf(n) ? Ref{} : Ref(n->children()[0]);
      }
    }
    const BtreeT* fTree = nullptr;
    Vector<SavePoint> fStack;
  };

  // Forward iterator for range-for and the standard algorithms.
  class StlIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Elem;
    using difference_type = std::ptrdiff_t;
    using pointer = const Elem*;
    using reference = const Elem&;

    StlIterator() = default;
    explicit StlIterator(const BtreeT& tree) : fIt(tree) {}
    reference operator*() const { return fIt.current(); }
    pointer operator->() const { return &fIt.current(); }
    StlIterator& operator++() {
      fIt.next();
      return *this;
    }
    StlIterator operator++(int) {
      StlIterator old = *this;
      fIt.next();
      return old;
    }
    friend bool operator==(const StlIterator& a, const StlIterator& b) { return a.fIt.samePlace(b.fIt); }

  private:
    Iterator fIt;
  };

  StlIterator begin() const { return StlIterator(*this); }
  StlIterator end() const { return StlIterator(); }

private:
  struct PathStep {
    Ref ref;
    unsigned pos;
  };
  // Depth is bounded by the u32 count: every level below the root at least
  // multiplies the element count by Order + 1 >= 3.
  static constexpr unsigned kMaxDepth = 24;

  struct ModifyScope {
    explicit ModifyScope(Base& b) : base(b) { base.beforeModify(); }
    ~ModifyScope() { base.afterModify(); }
    Base& base;
  };

  static bool isLeaf(const Node* n) { return n->elemCount == 0 || Ref(n->children()[0]) == Ref{}; }

  Node* nodeOf(Ref r) const { return const_cast<Store&>(fStore).node(r); }

  // Binary search; true and the position when found, else the insertion position.
  static bool search(const Node* n, const K& key, unsigned& pos) {
    int lo = 0, hi = int(n->elemCount) - 1;
    const Elem* e = n->elems();
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      if (KeyOrder::equal(key, e[mid].key)) {
        pos = unsigned(mid);
        return true;
      }
      if (KeyOrder::less(e[mid].key, key))
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    pos = unsigned(lo);
    return false;
  }

  const Elem* findElem(const K& key) const {
    Ref r = fStore.root();
    while (r != Ref{}) {
      const Node* n = nodeOf(r);
      unsigned pos;
      if (search(n, key, pos)) return &n->elems()[pos];
      if (isLeaf(n)) break;
      r = n->children()[pos];
    }
    return nullptr;
  }

  template <class Make, class Assign>
  bool insertElem(const K& key, Make make, Assign assign);
  void placeAt(Node* n, unsigned pos, void* carry, Ref right, bool leaf);
  void splitInto(Node* n, Node* right, unsigned pos, void* carry, Ref carryRight, bool leaf);
  bool removeIn(Ref ref, Node* parent, unsigned index, const K& key, Ref& foundRef, unsigned& foundPos);
  void rebalance(Node* parent, unsigned index, bool leaf);
  void clearNode(Ref r);
  void checkNode(Ref r, int depth, bool isRoot, int& maxDepth, uint32_t& total) const;

  static void moveElems(Elem* to, const Elem* from, unsigned n) {
    if (n) std::memmove(static_cast<void*>(to), static_cast<const void*>(from), n * sizeof(Elem));
  }
  static void moveLinks(Link* to, const Link* from, unsigned n) {
    if (n) std::memmove(static_cast<void*>(to), static_cast<const void*>(from), n * sizeof(Link));
  }

  Store fStore;
};

// ---- implementation ----

#define VEXIL_BTREE_TEMPLATE template <class K, class V, unsigned Order, class Store, class Base>
#define VEXIL_BTREE BtreeT<K, V, Order, Store, Base>

VEXIL_BTREE_TEMPLATE
template <class Make, class Assign>
bool VEXIL_BTREE::insertElem(const K& key, Make make, Assign assign) {
  ModifyScope scope(*this);
  const Ref rootRef = fStore.root();
  if (rootRef == Ref{}) {
    Ref r = fStore.allocate();
    if (r == Ref{}) BtreeDetail::throwNodeAllocationFailed();
    Node* n = nodeOf(r);
    make(static_cast<void*>(n->elems()));
    n->elemCount = 1;
    fStore.setRoot(r);
    fStore.setCount(1);
    return true;
  }

  // Find the leaf and remember the way down.
  PathStep path[kMaxDepth];
  unsigned depth = 0;
  for (Ref r = rootRef;;) {
    Node* n = nodeOf(r);
    unsigned pos;
    if (search(n, key, pos)) {
      if constexpr (!std::is_null_pointer_v<Assign>) assign(n->elems()[pos]);
      return false;
    }
    VEXIL_ASSERT(depth < kMaxDepth, "B-tree deeper than its count allows");
    path[depth++] = PathStep{r, pos};
    if (isLeaf(n)) break;
    r = n->children()[pos];
  }

  // The full nodes at the bottom of the path split; when the root is among
  // them it gets a new parent. Take every node needed before changing anything.
  unsigned splits = 0;
  while (splits < depth && nodeOf(path[depth - 1 - splits].ref)->elemCount == MaxElems) ++splits;
  const unsigned needed = splits + (splits == depth ? 1 : 0);

  alignas(Elem) unsigned char carry[sizeof(Elem)];
  make(static_cast<void*>(carry));
  Ref fresh[kMaxDepth + 1];
  for (unsigned i = 0; i < needed; ++i) {
    fresh[i] = fStore.allocate();
    if (fresh[i] == Ref{}) {
      while (i--) fStore.release(fresh[i]);
      reinterpret_cast<Elem*>(carry)->~Elem();
      BtreeDetail::throwNodeAllocationFailed();
    }
  }

  Ref carryRight{};
  unsigned used = 0;
  bool placed = false;
  for (unsigned level = depth; level-- > 0;) {
    Node* n = nodeOf(path[level].ref);
    const bool leaf = level == depth - 1;
    if (n->elemCount < MaxElems) {
      placeAt(n, path[level].pos, carry, carryRight, leaf);
      placed = true;
      break;
    }
    Ref right = fresh[used++];
    splitInto(n, nodeOf(right), path[level].pos, carry, carryRight, leaf);
    carryRight = right;
  }
  if (!placed) {
    Ref newRoot = fresh[used++];
    Node* n = nodeOf(newRoot);
    moveElems(n->elems(), reinterpret_cast<Elem*>(carry), 1);
    n->children()[0] = rootRef;
    n->children()[1] = carryRight;
    n->elemCount = 1;
    fStore.setRoot(newRoot);
  }
  fStore.setCount(fStore.count() + 1);
  return true;
}

VEXIL_BTREE_TEMPLATE
void VEXIL_BTREE::placeAt(Node* n, unsigned pos, void* carry, Ref right, bool leaf) {
  BtreeDetail::require(n->elemCount < MaxElems, "elemCount<2*Order");
  const unsigned count = n->elemCount;
  moveElems(n->elems() + pos + 1, n->elems() + pos, count - pos);
  moveElems(n->elems() + pos, static_cast<Elem*>(carry), 1);
  if (!leaf) {
    moveLinks(n->children() + pos + 2, n->children() + pos + 1, count - pos);
    n->children()[pos + 1] = right;
  }
  n->elemCount = uint16_t(count + 1);
}

// A full node and one more element: of the 2 x Order + 1 elements in order the
// first Order stay, the next one moves up (left in carry), the last Order go
// to `right`; the links split with them.
VEXIL_BTREE_TEMPLATE
void VEXIL_BTREE::splitInto(Node* n, Node* right, unsigned pos, void* carry, Ref carryRight, bool leaf) {
  alignas(Elem) unsigned char allBytes[(MaxElems + 1) * sizeof(Elem)];
  Elem* all = reinterpret_cast<Elem*>(allBytes);
  moveElems(all, n->elems(), pos);
  moveElems(all + pos, static_cast<Elem*>(carry), 1);
  moveElems(all + pos + 1, n->elems() + pos, MaxElems - pos);
  moveElems(n->elems(), all, Order);
  moveElems(static_cast<Elem*>(carry), all + Order, 1);
  moveElems(right->elems(), all + Order + 1, Order);
  n->elemCount = Order;
  right->elemCount = Order;
  if (!leaf) {
    alignas(Link) unsigned char linkBytes[(MaxElems + 2) * sizeof(Link)];
    Link* links = reinterpret_cast<Link*>(linkBytes);
    moveLinks(links, n->children(), pos + 1);
    links[pos + 1] = carryRight;
    moveLinks(links + pos + 2, n->children() + pos + 1, MaxElems - pos);
    moveLinks(n->children(), links, Order + 1);
    moveLinks(right->children(), links + Order + 1, Order + 1);
  }
}

VEXIL_BTREE_TEMPLATE
bool VEXIL_BTREE::remove(const K& key) {
  ModifyScope scope(*this);
  const Ref rootRef = fStore.root();
  if (rootRef == Ref{}) return false;
  Ref foundRef{};
  unsigned foundPos = 0;
  if (!removeIn(rootRef, nullptr, 0, key, foundRef, foundPos)) return false;
  Node* root = nodeOf(rootRef);
  if (root->elemCount == 0) {
    // A leaf's first link is null, so this is the only child or nothing.
    Ref next = root->children()[0];
    fStore.release(rootRef);
    fStore.setRoot(next);
  }
  fStore.setCount(fStore.count() - 1);
  return true;
}

// Removes key below `ref`. A key met in an inner node is replaced by the
// largest key of its left subtree, taken from the leaf.
VEXIL_BTREE_TEMPLATE
bool VEXIL_BTREE::removeIn(Ref ref, Node* parent, unsigned index, const K& key, Ref& foundRef, unsigned& foundPos) {
  Node* n = nodeOf(ref);
  const bool leaf = isLeaf(n);
  unsigned pos;
  const bool hit = search(n, key, pos);
  if (!leaf) {
    if (hit) {
      foundRef = ref;
      foundPos = pos;
    }
    if (!removeIn(n->children()[pos], n, pos, key, foundRef, foundPos)) return false;
  } else if (hit) {
    n->elems()[pos].~Elem();
    moveElems(n->elems() + pos, n->elems() + pos + 1, n->elemCount - pos - 1);
    n->elemCount = uint16_t(n->elemCount - 1);
  } else if (foundRef != Ref{}) {
    Node* f = nodeOf(foundRef);
    f->elems()[foundPos].~Elem();
    moveElems(f->elems() + foundPos, n->elems() + n->elemCount - 1, 1);
    n->elemCount = uint16_t(n->elemCount - 1);
  } else {
    return false;
  }
  if (parent && n->elemCount < Order) rebalance(parent, index, leaf);
  return true;
}

// Child `index` of `parent` has fewer than Order elements: merge it with a
// sibling that has at most Order, else take elements from that sibling.
VEXIL_BTREE_TEMPLATE
void VEXIL_BTREE::rebalance(Node* parent, unsigned index, bool leaf) {
  const Ref nodeRef = parent->children()[index];
  Node* n = nodeOf(nodeRef);
  const unsigned nc = n->elemCount;
  if (index < parent->elemCount) {
    const Ref sibRef = parent->children()[index + 1];
    Node* s = nodeOf(sibRef);
    const unsigned sc = s->elemCount;
    if (sc <= Order) {
      moveElems(n->elems() + nc, parent->elems() + index, 1);
      moveElems(n->elems() + nc + 1, s->elems(), sc);
      if (!leaf) moveLinks(n->children() + nc + 1, s->children(), sc + 1);
      n->elemCount = uint16_t(nc + 1 + sc);
      fStore.release(sibRef);
      const unsigned pc = parent->elemCount;
      moveElems(parent->elems() + index, parent->elems() + index + 1, pc - index - 1);
      moveLinks(parent->children() + index + 1, parent->children() + index + 2, pc - index - 1);
      parent->elemCount = uint16_t(pc - 1);
    } else {
      unsigned k = (sc - nc) / 2;
      if (k < 1) k = 1;
      moveElems(n->elems() + nc, parent->elems() + index, 1);
      moveElems(n->elems() + nc + 1, s->elems(), k - 1);
      if (!leaf) moveLinks(n->children() + nc + 1, s->children(), k);
      moveElems(parent->elems() + index, s->elems() + k - 1, 1);
      moveElems(s->elems(), s->elems() + k, sc - k);
      if (!leaf) moveLinks(s->children(), s->children() + k, sc - k + 1);
      n->elemCount = uint16_t(nc + k);
      s->elemCount = uint16_t(sc - k);
    }
  } else {
    const Ref sibRef = parent->children()[index - 1];
    Node* s = nodeOf(sibRef);
    const unsigned sc = s->elemCount;
    if (sc <= Order) {
      moveElems(s->elems() + sc, parent->elems() + index - 1, 1);
      moveElems(s->elems() + sc + 1, n->elems(), nc);
      if (!leaf) moveLinks(s->children() + sc + 1, n->children(), nc + 1);
      s->elemCount = uint16_t(sc + 1 + nc);
      fStore.release(nodeRef);
      // The separator and the node were the parent's last element and link.
      parent->elemCount = uint16_t(parent->elemCount - 1);
    } else {
      unsigned k = (sc - nc) / 2;
      if (k < 1) k = 1;
      moveElems(n->elems() + k, n->elems(), nc);
      if (!leaf) moveLinks(n->children() + k, n->children(), nc + 1);
      moveElems(n->elems(), s->elems() + sc - k + 1, k - 1);
      moveElems(n->elems() + k - 1, parent->elems() + index - 1, 1);
      if (!leaf) moveLinks(n->children(), s->children() + sc - k + 1, k);
      moveElems(parent->elems() + index - 1, s->elems() + sc - k, 1);
      s->elemCount = uint16_t(sc - k);
      n->elemCount = uint16_t(nc + k);
    }
  }
}

VEXIL_BTREE_TEMPLATE
void VEXIL_BTREE::clear() {
  ModifyScope scope(*this);
  if (fStore.root() != Ref{}) clearNode(fStore.root());
  fStore.setRoot(Ref{});
  fStore.setCount(0);
}

VEXIL_BTREE_TEMPLATE
void VEXIL_BTREE::clearNode(Ref r) {
  Node* n = nodeOf(r);
  if (!isLeaf(n))
    for (unsigned i = 0; i <= n->elemCount; ++i) clearNode(n->children()[i]);
  if constexpr (!std::is_trivially_destructible_v<Elem>)
    for (unsigned i = 0; i < n->elemCount; ++i) n->elems()[i].~Elem();
  fStore.release(r);
}

VEXIL_BTREE_TEMPLATE
uint32_t VEXIL_BTREE::check() const {
  uint32_t total = 0;
  int maxDepth = -1;
  if (fStore.root() != Ref{}) checkNode(fStore.root(), 0, true, maxDepth, total);
  return total;
}

VEXIL_BTREE_TEMPLATE
void VEXIL_BTREE::checkNode(Ref r, int depth, bool isRoot, int& maxDepth, uint32_t& total) const {
  using BtreeDetail::require;
  const Node* n = nodeOf(r);
  const unsigned elemCount = n->elemCount;
  require(elemCount <= MaxElems, "elemCount <= MaxElems");
  if (!isRoot) require(elemCount >= MaxElems / 2, "elemCount >= MaxElems/2");
  const Elem* elems = n->elems();
  for (unsigned i = 1; i < elemCount; ++i)
    require(KeyOrder::less(elems[i - 1].key, elems[i].key), "elems[i].key>key");
  total += elemCount;
  if (isLeaf(n)) {
    if (maxDepth < 0)
      maxDepth = depth;
    else
      require(depth == maxDepth, "depth==params.maxDepth");
    return;
  }
  for (unsigned i = 0; i <= elemCount; ++i) {
    const Ref c = n->children()[i];
    require(c != Ref{}, "children[i]!=0");
    checkNode(c, depth + 1, false, maxDepth, total);
    const Node* child = nodeOf(c);
    if (i > 0)
      require(KeyOrder::less(elems[i - 1].key, child->elems()[0].key), "node->elems[0].key>elems[i-1].key");
    if (i < elemCount)
      require(KeyOrder::less(child->elems()[child->elemCount - 1].key, elems[i].key),
              "node->elems[node->elemCount-1].key<elems[i].key");
  }
}

#undef VEXIL_BTREE
#undef VEXIL_BTREE_TEMPLATE

// The names the system uses. The trailing 0 arguments are kept for callers
// that spell them; they select nothing.
template <class K, int Unused = 0>
using Set = BtreeT<K, NoValue, 10>;
template <class K, class V, unsigned Order = 10>
using MapT = BtreeT<K, V, Order>;
template <class K, class V, int Unused = 0>
using Map = MapT<K, V>;

inline constexpr unsigned BTREE_DEF_ORDER_FOR_STANDARD_ALLOCATOR = 10;
template <class K, class V, const unsigned* OrderP = &BTREE_DEF_ORDER_FOR_STANDARD_ALLOCATOR, int Unused = 0>
using Btree = BtreeT<K, V, *OrderP>;

}  // namespace Vexil::Containers

namespace Vexil {
// A heap-node tree is its root address and count: it may be moved bitwise.
template <class K, class V, unsigned Order, class N, class A>
struct is_bitwise_movable<
    Containers::BtreeT<K, V, Order, Containers::BtreeHeapStore<N, A>, Containers::VexilContainerEmptyBase>>
    : std::true_type {};
}  // namespace Vexil
