// The organisation structure as the node picker shows it, without widgets:
// the tree of nodes (the top node, the org nodes and, in folder mode, the
// project sub folders), what a chosen node stands for, and the detail texts
// of an org node.
#pragma once

#include <string>
#include <vector>

class DatabaseRoot;
class OrgStructNode;
class OrgStructRoot;
class ProjectFolder;
namespace Vexil::Sync {
class SyncObject;
}

namespace OrgStructPicker {

// Image indexes of the tree; they also tell what a node stands for.
constexpr int kOrgNodeImage = 1;
constexpr int kFolderNodeImage = 2;

enum class NodeKind { Top, Org, Folder };

struct TreeNode {
  NodeKind kind = NodeKind::Top;
  int image = kOrgNodeImage;
  std::string caption;
  // The OrgStructRoot (top), the OrgStructNode (org) or the sub folder.
  Vexil::Sync::SyncObject* object = nullptr;
  std::vector<TreeNode> children;
};

// The organisation structure of the database; null without one.
OrgStructRoot* orgStructOf(const DatabaseRoot* root);

// The top node with its children: in folder mode first the sub folders of
// the node's project folder (each followed by its own, recursively), then
// the sub nodes in stored order, each built the same way.
TreeNode buildTree(OrgStructRoot* root, bool withFolders);

// What a chosen tree node stands for (image and object as the tree keeps
// them). Node mode: the org node or the root. Folder mode: an org node's
// project folder or the sub folder. Null when it stands for nothing usable.
OrgStructNode* chosenOrgNode(int image, Vexil::Sync::SyncObject* object);
ProjectFolder* chosenProjectFolder(int image, Vexil::Sync::SyncObject* object);

// The texts of the detail panel; empty ones when unset.
struct NodeDetails {
  std::string description;
  std::string email;
  std::string phone;
  std::string inChargeName;
};
NodeDetails detailsOf(const OrgStructNode* node);

}  // namespace OrgStructPicker
