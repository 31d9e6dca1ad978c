/*
 * Builds the folder tree as plain Node values and reads templates from the live folders these
 * point to. buildTree recurses over the organisation with addOrgNode and over folders with
 * addFolders, while kindFolder picks each org node's folder. folderOf later turns a chosen node
 * back into its folder. Nodes hold bare pointers, so they must not outlive the objects.
 */
#include "TemplateFolders.h"

#include "ProjectModel.h"

#include "AppMessages.h"
#include "DbOrgStruct.h"
#include "DbProject.h"
#include "DbTask.h"
#include "DbTemplate.h"

namespace TemplateFolders {

namespace {

// The given folder gets no node of its own: its sub-folders go directly below parent. A null
// folder adds nothing.
void addFolders(Node& parent, SyncObjectFolder* folder) {
  if (!folder) return;
  for (std::uint32_t i = 0; i < folder->getSubFolderCount(); ++i) {
    SyncObjectFolder* sub = folder->getSubFolder(int(i));
    if (!sub) continue;
    Node node{sub->getName().c_str(), kFolderImage, sub, {}};
    // The subtree must be complete before the move below, which empties this local node.
    addFolders(node, sub);
    parent.children.push_back(std::move(node));
  }
}

void addOrgNode(Node& node, OrgStructNode* org, int kind) {
  for (int i = 0; i < org->getSubNodeCount(); ++i) {
    OrgStructNode* sub = org->getSubNode(i);
    if (!sub) continue;
    Node child{sub->getName().c_str(), kOrgNodeImage, sub, {}};
    addOrgNode(child, sub, kind);
    node.children.push_back(std::move(child));
  }
  addFolders(node, kindFolder(org, kind));
}

}  // namespace

SyncObjectFolder* kindFolder(OrgStructNode* node, int kind) {
  if (!node) return nullptr;
  switch (kind) {
    case kTaskTemplates: return node->getTaskTemplatesFolder();
    case kDocumentTemplates: return node->getDocumentTemplatesFolder();
    case kProjectTemplates: return node->getProjectTemplatesFolder();
    default: return nullptr;
  }
}

// A null root gives a Node without an object, so callers test the root before showing the result.
Node buildTree(OrgStructNode* root, int kind) {
  Node top;
  if (!root) return top;
  top.caption = root->getName().c_str();
  top.object = root;
  addOrgNode(top, root, kind);
  return top;
}

SyncObjectFolder* folderOf(int image, Vexil::Sync::SyncObject* object, int kind) {
  // The image decides how the object is read, so it must be the one buildTree gave the node. An
  // object of the wrong type gives null.
  if (image == kOrgNodeImage) return kindFolder(dynamic_cast<OrgStructNode*>(object), kind);
  return dynamic_cast<SyncObjectFolder*>(object);
}

// An object of none of these types has an empty name.
std::string templateName(Vexil::Sync::SyncObject* object) {
  if (auto* task = dynamic_cast<TaskTreeNode*>(object)) return task->name().c_str();
  if (auto* document = dynamic_cast<DocTemplate*>(object)) return document->getName().c_str();
  if (auto* project = dynamic_cast<Project*>(object)) return project->name().c_str();
  return {};
}

std::vector<Vexil::Sync::SyncObject*> templatesOf(SyncObjectFolder* folder) {
  std::vector<Vexil::Sync::SyncObject*> out;
  if (!folder) return out;
  for (std::uint32_t i = 0; i < folder->size(); ++i)
    if (Vexil::Sync::SyncObject* o = folder->at(i)) out.push_back(o);
  return out;
}

std::vector<Vexil::Sync::SyncObject*> sameNamed(SyncObjectFolder* folder, const std::string& name) {
  std::vector<Vexil::Sync::SyncObject*> out;
  for (Vexil::Sync::SyncObject* o : templatesOf(folder))
    if (templateName(o) == name) out.push_back(o);
  return out;
}

// An unknown kind gets the project noun here, whereas kindFolder gives it no folder.
std::string kindNoun(int kind) {
  switch (kind) {
    case kTaskTemplates: return AppLogic::appMessage(136);
    case kDocumentTemplates: return AppLogic::appMessage(187);
    default: return AppLogic::appMessage(125);
  }
}

std::string caption(int kind, bool saveMode) {
  return saveMode ? "Save Template " + kindNoun(kind) : "New " + kindNoun(kind) + " From Template";
}

}  // namespace TemplateFolders
