#include "SelectProjectTree.h"

#include "DbOrgStruct.h"

namespace SelectProject {

namespace {

int append(StructureTree& tree, int parent, int image, const char* caption, Vexil::Sync::SyncObject* object) {
  StructureTreeNode node;
  node.parent = parent;
  node.image = image;
  node.caption = caption ? caption : "";
  node.object = object;
  node.objectId = object ? object->getId() : 0;
  tree.push_back(std::move(node));
  return static_cast<int>(tree.size()) - 1;
}

void addSubFolders(StructureTree& tree, int parent, SyncObjectFolder* folder) {
  if (!folder) return;
  for (std::uint32_t i = 0; i < folder->getSubFolderCount(); ++i)
    addFolderNode(tree, parent, folder->getSubFolder(static_cast<int>(i)));
}

}  // namespace

StructureTree fillStructureTree(OrgStructRoot* root) {
  StructureTree tree;
  if (!root) return tree;
  const int top = append(tree, -1, kOrgNodeImage, root->getName().c_str(), root);
  addSubFolders(tree, top, root->getProjectFolder());
  addOrgNodes(tree, top, root);
  return tree;
}

void addFolderNode(StructureTree& tree, int parent, SyncObjectFolder* folder) {
  if (!folder) return;
  const int node = append(tree, parent, kFolderImage, folder->getName().c_str(), folder);
  addSubFolders(tree, node, folder);
}

void addOrgNodes(StructureTree& tree, int parent, OrgStructNode* node) {
  if (!node) return;
  for (int i = 0; i < node->getSubNodeCount(); ++i) {
    OrgStructNode* sub = node->getSubNode(i);
    if (!sub) continue;
    const int child = append(tree, parent, kOrgNodeImage, sub->getName().c_str(), sub);
    addSubFolders(tree, child, sub->getProjectFolder());
    if (sub->getSubNodeCount() > 0) addOrgNodes(tree, child, sub);
  }
}

ProjectFolder* folderOfTreeNode(int image, Vexil::Sync::SyncObject* object) {
  if (image == kOrgNodeImage) {
    auto* node = dynamic_cast<OrgStructNode*>(object);
    return node ? node->getProjectFolder() : nullptr;
  }
  if (image == kFolderImage) return dynamic_cast<ProjectFolder*>(object);
  return nullptr;
}

int findTreeNode(const StructureTree& tree, std::uint32_t objectId) {
  if (objectId == 0) return -1;
  for (std::size_t i = 0; i < tree.size(); ++i)
    if (tree[i].objectId == objectId) return static_cast<int>(i);
  return -1;
}

}  // namespace SelectProject
