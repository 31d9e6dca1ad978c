// The B-tree of an associated id map, for the id map's own units only: the
// library tree over a node store in the map file's blocks. Root and count are
// the file's header fields; nodes are named by file offset.
#pragma once

#include <cstring>

#include "_OdbIdMapAssoc.h"
#include "_btree.h"

namespace Vexil::Odb {

using IdMapBtreeNode = Containers::BtreeU32Node<OdbIdMapAssociated::kOrder>;
static_assert(sizeof(IdMapBtreeNode) == OdbIdMapAssociated::kNodeSize);

class OdbIdBlockAllocator {
public:
  using Node = IdMapBtreeNode;
  using Ref = std::uint32_t;

  explicit OdbIdBlockAllocator(const OdbIdMapAssociated* map) : fMap(const_cast<OdbIdMapAssociated*>(map)) {}

  Node* node(Ref r) const { return static_cast<Node*>(fMap->offsetToNode(r)); }
  // A zeroed node: count 0, every child offset 0.
  Ref allocate() {
    void* n = fMap->allocateNode(sizeof(Node));
    if (!n) return 0;
    std::memset(n, 0, sizeof(Node));
    return fMap->nodeToOffset(n);
  }
  void release(Ref r) { fMap->freeNode(fMap->offsetToNode(r)); }

  Ref root() const { return attached() ? fMap->assocHeader()->treeRoot : 0; }
  void setRoot(Ref r) {
    if (attached()) fMap->assocHeader()->treeRoot = r;
  }
  std::uint32_t count() const { return attached() ? fMap->assocHeader()->treeCount : 0; }
  void setCount(std::uint32_t n) {
    if (attached()) fMap->assocHeader()->treeCount = n;
  }

  // After this the store sees an empty tree and changes nothing.
  void detach() { fMap = nullptr; }

private:
  bool attached() const { return fMap && fMap->isOpen(); }
  OdbIdMapAssociated* fMap;
};

using IdMapBtree = Containers::BtreeT<unsigned, unsigned, OdbIdMapAssociated::kOrder, OdbIdBlockAllocator>;

// A view of a map's tree. The file owns the tree: the view detaches before
// the tree's destructor could clear it.
class IdMapTreeView : public IdMapBtree {
public:
  explicit IdMapTreeView(const OdbIdMapAssociated* map) : IdMapBtree(OdbIdBlockAllocator(map)) {}
  ~IdMapTreeView() { store().detach(); }
};

}  // namespace Vexil::Odb
