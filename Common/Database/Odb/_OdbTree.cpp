/*
 * Raises the trees' events on the storage that holds the root, and checks at compile time how many
 * bytes a tree node adds to its base.
 */
#include "_OdbTree.h"

#include "_OdbRequire.h"
#include "_OdbStorage.h"

namespace Vexil::Odb {

namespace {
// Root 4, parent 4, the 13-byte children vector, level 4.
class SizeNode;
class SizeRoot;
#pragma pack(push, 1)
class SizeNode : public TreeNodeT<OdbObject, SizeNode, SizeRoot> {};
#pragma pack(pop)
// 4 + 4 + 13 + 4 = 25; padding would break this.
static_assert(sizeof(SizeNode) == sizeof(OdbObject) + 25);
}  // namespace

void TreeDetail::raiseTreeEvent(const OdbObject* root, int code, std::uint32_t nodeId) {
  OdbStorage* storage = root->storage();
  ODB_REQUIRE(storage != nullptr, "storage!=0");
  storage->raiseEvent(root->getId(), code, std::intptr_t(nodeId), 0);
}

}  // namespace Vexil::Odb
