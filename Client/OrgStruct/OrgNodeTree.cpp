/*
 * Turns the organisation structure into a tree of plain TreeNode values for display, and turns a
 * chosen entry back into its org node or project folder. buildTree walks the structure depth
 * first, with one Seen set shared by the whole walk. The image index given to each entry later
 * tells the chosen functions which kind of object it holds.
 */
#include "OrgNodeTree.h"

#include <set>

#include "DbOrgStruct.h"
#include "DbRoot.h"

namespace OrgStructPicker {

namespace {

// The structure comes from the server: a folder or node met twice (a
// damaged reference loop) is shown once instead of recursing without end.
using Seen = std::set<const Vexil::Sync::SyncObject*>;

// The folder passed in gets no entry itself: if an org node's project folder holds A and B, these
// appear directly under the org node.
void addFolders(TreeNode& parent, const SyncObjectFolder* folder, Seen& seen) {
  for (std::uint32_t i = 0; i < folder->getSubFolderCount(); ++i) {
    SyncObjectFolder* sub = folder->getSubFolder(int(i));
    if (!sub || !seen.insert(sub).second) continue;
    TreeNode node{NodeKind::Folder, kFolderNodeImage, sub->getName().c_str(), sub, {}};
    addFolders(node, sub, seen);
    // A node joins its parent only when its own children are complete, so no reference into a
    // growing vector is held.
    parent.children.push_back(std::move(node));
  }
}

void addChildren(TreeNode& parent, const OrgStructNode* org, bool withFolders, Seen& seen) {
  // An id of 0 means the node has no project folder. Folders come before the sub nodes in the
  // parent's list.
  if (withFolders && org->projectFolderId() != 0)
    if (const ProjectFolder* folder = org->getProjectFolder()) addFolders(parent, folder, seen);
  for (int i = 0; i < org->getSubNodeCount(); ++i) {
    OrgStructNode* sub = org->getSubNode(i);
    if (!sub || !seen.insert(sub).second) continue;
    TreeNode node{NodeKind::Org, kOrgNodeImage, sub->getName().c_str(), sub, {}};
    addChildren(node, sub, withFolders, seen);
    parent.children.push_back(std::move(node));
  }
}

}  // namespace

OrgStructRoot* orgStructOf(const DatabaseRoot* root) {
  if (!root || !root->common()) return nullptr;
  return dynamic_cast<OrgStructRoot*>(root->getOrgStructRoot());
}

// The root must not be null; FormShow checks that first. It is put into the set at the start, so a
// reference back to it adds no second entry.
TreeNode buildTree(OrgStructRoot* root, bool withFolders) {
  TreeNode top{NodeKind::Top, kOrgNodeImage, root->getName().c_str(), root, {}};
  Seen seen{root};
  addChildren(top, root, withFolders, seen);
  return top;
}

OrgStructNode* chosenOrgNode(int image, Vexil::Sync::SyncObject* object) {
  return image == kOrgNodeImage ? dynamic_cast<OrgStructNode*>(object) : nullptr;
}

// An org node entry yields its own project folder, a folder entry the folder itself. Null if the
// node has none or the object is of another type.
ProjectFolder* chosenProjectFolder(int image, Vexil::Sync::SyncObject* object) {
  if (image == kFolderNodeImage) return dynamic_cast<ProjectFolder*>(object);
  const OrgStructNode* node = chosenOrgNode(image, object);
  return node && node->projectFolderId() != 0 ? node->getProjectFolder() : nullptr;
}

// A null node gives empty texts, so the caller can show the result without a check.
NodeDetails detailsOf(const OrgStructNode* node) {
  if (!node) return {};
  return {node->getDescription().c_str(), node->getInChargeEmail().c_str(), node->getInChargePhone().c_str(),
          node->getInChargeName().c_str()};
}

}  // namespace OrgStructPicker
