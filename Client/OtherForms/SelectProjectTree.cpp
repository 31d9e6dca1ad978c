/*
 * Flattens the organisation picker's nested tree into a list whose nodes name their parents by
 * index, and finds nodes in it by object id. The choice of a node's folder is handed to the
 * picker, so both follow one rule.
 */
#include "SelectProjectTree.h"

#include "DbOrgStruct.h"
#include "OrgNodeTree.h"

namespace SelectProject {

// flatten copies image numbers unchanged, so the two sets must agree.
static_assert(kOrgNodeImage == OrgStructPicker::kOrgNodeImage && kFolderImage == OrgStructPicker::kFolderNodeImage,
              "the dialog's tree images are the picker's");

namespace {

// The picker's nested tree as the dialog's flat list, parents first.
void flatten(StructureTree& tree, int parent, const OrgStructPicker::TreeNode& node) {
  StructureTreeNode flat;
  flat.parent = parent;
  flat.image = node.image;
  flat.caption = node.caption;
  flat.object = node.object;
  flat.objectId = node.object ? node.object->getId() : 0;
  tree.push_back(std::move(flat));
  // An index stays valid when the children's push_back reallocates the list; a reference would
  // not.
  const int index = static_cast<int>(tree.size()) - 1;
  for (const OrgStructPicker::TreeNode& child : node.children) flatten(tree, index, child);
}

}  // namespace

StructureTree fillStructureTree(OrgStructRoot* root) {
  StructureTree tree;
  if (root) flatten(tree, -1, OrgStructPicker::buildTree(root, true));
  return tree;
}

ProjectFolder* folderOfTreeNode(int image, Vexil::Sync::SyncObject* object) {
  return OrgStructPicker::chosenProjectFolder(image, object);
}

int findTreeNode(const StructureTree& tree, std::uint32_t objectId) {
  // 0 marks a node without an object, so it must not match.
  if (objectId == 0) return -1;
  for (std::size_t i = 0; i < tree.size(); ++i)
    if (tree[i].objectId == objectId) return static_cast<int>(i);
  return -1;
}

}  // namespace SelectProject
