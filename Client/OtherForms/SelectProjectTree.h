// The organisation structure as the project selection dialog's tree shows
// it: the root, then below each organisation node first its project folders
// (sub-folders at any depth) and then its organisation sub-nodes. The
// folder of an organisation node has no node of its own: selecting the
// organisation node lists it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class OrgStructRoot;
class ProjectFolder;

namespace Vexil::Sync {
class SyncObject;
}

namespace SelectProject {

// Image indexes of the dialog's small image list, shared with other lists.
enum SmallImage { kProjectImage = 0, kOrgNodeImage = 1, kFolderImage = 2 };

struct StructureTreeNode {
  int parent = -1;  // index of the parent node in the list; -1 for the top node
  int image = kOrgNodeImage;
  std::string caption;
  Vexil::Sync::SyncObject* object = nullptr;  // the root, an organisation node or a folder
  std::uint32_t objectId = 0;
};

using StructureTree = std::vector<StructureTreeNode>;

// Every node in tree order (a parent before its children); empty without a
// root. The same tree as the organisation-node picker's in folder mode.
StructureTree fillStructureTree(OrgStructRoot* root);

// The folder whose projects a node lists: an organisation node's own project
// folder, or the folder itself; null for anything else.
ProjectFolder* folderOfTreeNode(int image, Vexil::Sync::SyncObject* object);

// The index of the node standing for the object with that id, else -1.
int findTreeNode(const StructureTree& tree, std::uint32_t objectId);

}  // namespace SelectProject
