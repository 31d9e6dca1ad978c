// Persistent classes holding every container kind with elements, shared by
// the object stream tests (client build) and the server-build peer they talk
// to: both ends register the same classes with the same layouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "_OdbContainers.h"
#include "_OdbObjPtr.h"
#include "_OdbObject.h"
#include "_OdbTree.h"
#include "_OdbVector.h"

namespace Vexil::Odb {
class OdbObjectInStream;
class OdbObjectOutStream;
}  // namespace Vexil::Odb

namespace StreamTest {

using namespace Vexil::Odb;

#pragma pack(push, 1)
// The element of an id-structure vector: an id, then a weight.
struct StrmLink {
  std::uint32_t id;
  std::uint16_t weight;
};

// An element with persistent members of its own.
struct StrmCell {
  std::uint32_t value;
  OdbString text;
  OdbObjPtr<OdbObject> ref;
};
#pragma pack(pop)
}  // namespace StreamTest

template <>
struct Vexil::is_bitwise_movable<StreamTest::StrmCell> : std::true_type {};

namespace StreamTest {
#pragma pack(push, 1)

// The target of references.
class StrmItem : public OdbObject {
  ODB_DECLARE_CLASS(StrmItem)

public:
  StrmItem() = default;
  explicit StrmItem(OdbVtblTag tag) : OdbObject(tag) {}
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t fValue = 0;
};

// One member of every vector kind.
class StrmBag : public OdbObject {
  ODB_DECLARE_CLASS(StrmBag)

public:
  StrmBag() = default;
  explicit StrmBag(OdbVtblTag tag)
      : OdbObject(tag), fRefs(tag), fOwnedRefs(tag), fOwned(tag), fLinks(tag), fAccess(tag), fNumbers(tag),
        fSorted(tag), fCells(tag) {}
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t fValue = 0;
  OdbObjPtrVector<StrmItem> fRefs;
  OdbObjPtrVector<StrmItem> fOwnedRefs{1};
  OdbPtrVector<StrmItem, 1> fOwned;
  OdbPtrVector<StrmItem, 0> fLinks;
  OdbIdStructVector<StrmLink> fAccess;
  OdbVector<std::uint32_t> fNumbers;
  OdbSortedVector<std::uint32_t, std::uint32_t> fSorted;
  OdbVector<StrmCell> fCells;
};

class StrmTreeNode;
class StrmTreeRoot;

class StrmTreeNode : public TreeNodeT<OdbObject, StrmTreeNode, StrmTreeRoot> {
  ODB_DECLARE_CLASS(StrmTreeNode)

public:
  StrmTreeNode() = default;
  explicit StrmTreeNode(OdbVtblTag tag) : TreeNodeT(tag) {}
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t fValue = 0;
};

class StrmTreeRoot : public TreeRootT<OdbObject, StrmTreeNode, StrmTreeRoot> {
  ODB_DECLARE_CLASS(StrmTreeRoot)

public:
  StrmTreeRoot() = default;
  explicit StrmTreeRoot(OdbVtblTag tag) : TreeRootT(tag) {}
};
#pragma pack(pop)

// A bag whose every container holds elements, and a tree of three levels,
// made in `storage`: the objects in the order they are sent (each holder
// before the objects it refers to).
std::vector<OdbObject*> makeContainerGraph(OdbStorage* storage);

// The graph as text, objects named by their values, never by ids: equal
// texts mean equal contents and equal references.
std::string describeGraph(const std::vector<OdbObject*>& objects);

// u32 count, then the objects.
void sendObjects(OdbObjectOutStream& stream, const std::vector<OdbObject*>& objects);
std::vector<OdbObject*> receiveObjects(OdbObjectInStream& stream, OdbStorage* destination);

}  // namespace StreamTest
