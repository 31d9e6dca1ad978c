// Persistent trees: TreeNodeT adds root, parent, owned children and depth to
// any persistent base class (25 bytes); TreeRootT makes a node the root of
// its own tree. Adding and removing children keeps the links consistent,
// raises the model events below on the root's storage and lets the derived
// class react through beforeSubNodesChange and subNodeAdded.
#pragma once

#include <cstdint>

#include "_OdbContainers.h"
#include "_OdbObjPtr.h"
#include "_OdbObject.h"

namespace Vexil::Odb {

// Model events of the trees: object id = the root's id, first argument = the
// node that got a child (added) or the removed child.
constexpr int ODB_EVENT_SUBNODE_ADDED = 4096;
constexpr int ODB_EVENT_SUBNODE_REMOVED = 4097;

namespace TreeDetail {
// storage->raiseEvent(rootId, code, nodeId, 0) on the storage of the root.
void raiseTreeEvent(const OdbObject* root, int code, std::uint32_t nodeId);
}  // namespace TreeDetail

#pragma pack(push, 1)

template <class Base, class Node, class Root>
class TreeNodeT : public Base {
public:
  TreeNodeT() : fSubNodes(1), fLevel(0) {}
  explicit TreeNodeT(OdbVtblTag tag) : Base(tag), fRoot(tag), fParent(tag), fSubNodes(tag) {}
  // Members go in reverse order: the children (with their subtrees) first.
  ~TreeNodeT() override = default;

  // Before a child is added, inserted or removed.
  virtual void beforeSubNodesChange() {}
  // After a child was added or inserted and linked.
  virtual void subNodeAdded(Node* node) { static_cast<void>(node); }

  Root* root() const { return fRoot.get(); }
  Node* parent() const { return fParent.get(); }
  std::uint32_t level() const { return fLevel; }
  int subNodeCount() const { return int(fSubNodes.size()); }
  // Null for a zero entry; an index outside the children fails `index<fSize`.
  Node* subNode(int index) const { return fSubNodes.at(std::uint32_t(index)); }

  void addSubNode(Node* node) {
    beforeSubNodesChange();
    fSubNodes.append(node);
    link(node);
  }
  void insertSubNode(int index, Node* node) {
    beforeSubNodesChange();
    fSubNodes.insertAt(std::uint32_t(index), node);
    link(node);
  }
  // Deletes the child with its subtree.
  void removeSubNode(int index) {
    Node* child = static_cast<Node*>(fSubNodes.idAt(std::uint32_t(index)).operator->());
    Root* r = fRoot.operator->();
    TreeDetail::raiseTreeEvent(r, ODB_EVENT_SUBNODE_REMOVED, child->getId());
    beforeSubNodesChange();
    fSubNodes.remove(std::uint32_t(index), true);
  }

  void copyFrom(OdbObject* source) override {
    Base::copyFrom(source);
    auto* s = static_cast<TreeNodeT*>(source);
    fRoot = s->fRoot;
    fParent = s->fParent;
    fSubNodes = s->fSubNodes;
    fLevel = s->fLevel;
  }
  void copyTo(OdbObject* destination) override {
    Base::copyTo(destination);
    auto* d = static_cast<TreeNodeT*>(destination);
    d->fRoot = fRoot;
    d->fParent = fParent;
    d->fSubNodes = fSubNodes;
    d->fLevel = fLevel;
  }

protected:
  // Only the new child's own links are set; its descendants are not visited.
  void link(Node* node) {
    auto* child = static_cast<TreeNodeT*>(node);
    child->fLevel = fLevel + 1;
    // By id, whatever transfer mode the caller runs in.
    child->fRoot.setId(fRoot.getId());
    child->fParent = static_cast<Node*>(this);
    subNodeAdded(node);
    Root* r = fRoot.operator->();
    TreeDetail::raiseTreeEvent(r, ODB_EVENT_SUBNODE_ADDED, this->getId());
  }

  OdbObjPtr<Root, 0> fRoot;
  OdbObjPtr<Node, 0> fParent;
  OdbObjPtrVector<Node> fSubNodes;
  std::uint32_t fLevel;
};

// The root refers to itself; its parent stays empty and its level 0.
template <class Base, class Node, class Root>
class TreeRootT : public Node {
public:
  TreeRootT() { this->fRoot.setId(this->getId()); }
  explicit TreeRootT(OdbVtblTag tag) : Node(tag) {}
};

#pragma pack(pop)

}  // namespace Vexil::Odb
