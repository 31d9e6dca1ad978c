// The template dialog without widgets: the folder tree of one template kind
// over the organisation structure, the templates of a folder with their
// names, and the same-named templates a save would replace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class OrgStructNode;
class SyncObjectFolder;
namespace Vexil::Sync {
class SyncObject;
}

namespace TemplateFolders {

// Kinds of template: 0 tasks, 1 documents, 2 projects.
constexpr int kTaskTemplates = 0;
constexpr int kDocumentTemplates = 1;
constexpr int kProjectTemplates = 2;

constexpr int kOrgNodeImage = 4;
constexpr int kFolderImage = 5;

struct Node {
  std::string caption;
  int image = kOrgNodeImage;
  // The org node (image 4) or the template folder (image 5).
  Vexil::Sync::SyncObject* object = nullptr;
  std::vector<Node> children;
};

// The root first; below every org node its sub-nodes in order, then the
// sub-folders of its own folder of the kind, each with theirs.
Node buildTree(OrgStructNode* root, int kind);
// The folder a tree node stands for: an org node's folder of the kind, or
// the folder itself.
SyncObjectFolder* folderOf(int image, Vexil::Sync::SyncObject* object, int kind);
SyncObjectFolder* kindFolder(OrgStructNode* node, int kind);

// A template's name as the list shows it (task, document template or project).
std::string templateName(Vexil::Sync::SyncObject* object);
// The folder's templates in folder order (not its sub-folders).
std::vector<Vexil::Sync::SyncObject*> templatesOf(SyncObjectFolder* folder);
// Those whose name equals `name` exactly (letter case counts), in order.
std::vector<Vexil::Sync::SyncObject*> sameNamed(SyncObjectFolder* folder, const std::string& name);

// The noun of the kind: message 136, 187 or 125.
std::string kindNoun(int kind);
// "New Task From Template" / "Save Template Project".
std::string caption(int kind, bool saveMode);

}  // namespace TemplateFolders
