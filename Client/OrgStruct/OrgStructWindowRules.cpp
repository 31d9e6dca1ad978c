/*
 * Decides what the window shows and allows, working on the model alone so that no widget is
 * needed. The tree builders turn org nodes and folders into TreeNode values, while the entry
 * builders turn one folder or the account directory into list rows. pageFolder links both sides by
 * telling which folder an org node stands for on a page. The remaining functions answer questions
 * about commands and drops from image numbers and folder parents.
 */
#include "OrgStructWindowRules.h"

#include <set>

#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbTemplate.h"
#include "ProjectModel.h"

namespace OrgStructWindow {

using OrgStructPicker::NodeKind;
using OrgStructPicker::TreeNode;
using Vexil::Sync::SyncObject;

namespace {

using Seen = std::set<const SyncObject*>;

// Null and already seen folders are skipped. Marking a folder before going down into it ends the
// recursion even when a folder contains one of its own parents.
void addFolderNodes(std::vector<TreeNode>& into, const SyncObjectFolder* folder, Seen& seen) {
  if (!folder) return;
  for (std::uint32_t i = 0; i < folder->getSubFolderCount(); ++i) {
    SyncObjectFolder* sub = folder->getSubFolder(int(i));
    if (!sub || !seen.insert(sub).second) continue;
    TreeNode node{NodeKind::Folder, kFolderNodeImage, sub->getName().c_str(), sub, {}};
    addFolderNodes(node.children, sub, seen);
    into.push_back(std::move(node));
  }
}

// Org nodes and folders share one Seen set for the whole tree, so an object reachable by two paths
// appears only where it is met first.
void addOrgChildren(TreeNode& parent, const OrgStructNode* org, int page, Seen& seen) {
  for (int i = 0; i < org->getSubNodeCount(); ++i) {
    OrgStructNode* sub = org->getSubNode(i);
    if (!sub || !seen.insert(sub).second) continue;
    TreeNode node{NodeKind::Org, kOrgNodeImage, sub->getName().c_str(), sub, {}};
    addOrgChildren(node, sub, page, seen);
    parent.children.push_back(std::move(node));
  }
  addFolderNodes(parent.children, pageFolder(org, page), seen);
}

bool holdsAnything(const SyncObjectFolder* folder) { return folder && !isEmptyFolder(folder); }

}  // namespace

// The stored id is tested first: an id of 0 gives null without calling the getter.
SyncObjectFolder* pageFolder(const OrgStructNode* node, int page) {
  if (!node) return nullptr;
  switch (page) {
    case kProjectsPage: return node->projectFolderId() ? node->getProjectFolder() : nullptr;
    case kProjectTemplatesPage: return node->projectTemplatesFolderId() ? node->getProjectTemplatesFolder() : nullptr;
    case kTaskTemplatesPage: return node->taskTemplatesFolderId() ? node->getTaskTemplatesFolder() : nullptr;
    case kDocumentTemplatesPage:
      return node->documentTemplatesFolderId() ? node->getDocumentTemplatesFolder() : nullptr;
    default: return nullptr;
  }
}

// The object must have the class that belongs to the page; otherwise the caption is empty, though
// folderEntries still lists the row.
std::string objectCaption(const SyncObject* object, int page) {
  if (!object) return {};
  if (page == kProjectsPage || page == kProjectTemplatesPage)
    if (auto* project = dynamic_cast<const Project*>(object)) return project->name().c_str();
  if (page == kTaskTemplatesPage)
    if (auto* task = dynamic_cast<const InProjCheckoutable*>(object)) return task->name().c_str();
  if (page == kDocumentTemplatesPage)
    if (auto* doc = dynamic_cast<const DocTemplate*>(object)) return doc->getName().c_str();
  return {};
}

std::vector<ListEntry> folderEntries(const SyncObjectFolder* folder, int page, bool withUp) {
  std::vector<ListEntry> entries;
  // The -1 marks a row that is no member of the folder.
  if (withUp) entries.push_back({kUpEntry, "Up", -1, nullptr, {}, {}});
  if (!folder || page == kUsersPage) return entries;
  for (std::uint32_t i = 0; i < folder->getSubFolderCount(); ++i) {
    const SyncObjectFolder* sub = folder->getSubFolder(int(i));
    // A null sub folder still gets a row with an empty caption. Sub folders and objects are
    // numbered separately: with "Up", two sub folders and two objects, the data runs -1, 0, 1, 0,
    // 1, and only the image tells which kind an index means.
    entries.push_back({kSubFolderEntry, sub ? sub->getName().c_str() : "", (long long)i, nullptr, {}, {}});
  }
  for (std::uint32_t i = 0; i < folder->size(); ++i)
    entries.push_back({page, objectCaption(folder->at(i), page), (long long)i, nullptr, {}, {}});
  return entries;
}

std::vector<ListEntry> userEntries(const Accounts* directory, const OrgStructNode* node) {
  std::vector<ListEntry> entries;
  if (!directory || !node) return entries;
  for (std::uint32_t i = 0; i < directory->count(); ++i) {
    Account* account = directory->at(i);
    // Compares node pointers, so accounts of sub nodes are not included.
    if (!account || account->orgStruct() != node) continue;
    entries.push_back({-1, account->userId().c_str(), -1, account, account->fullName().c_str(), account->email().c_str()});
  }
  return entries;
}

TreeNode buildWindowTree(OrgStructRoot* root, int page) {
  TreeNode top{NodeKind::Top, kOrgNodeImage, root->getName().c_str(), root, {}};
  // The root counts as seen from the start, so a loop back to it cannot add it again.
  Seen seen{root};
  addOrgChildren(top, root, page, seen);
  return top;
}

std::vector<TreeNode> folderNodes(const SyncObjectFolder* folder) {
  std::vector<TreeNode> nodes;
  // The folder itself is marked too, so it cannot turn up below itself. A null folder gives an
  // empty result.
  Seen seen{folder};
  addFolderNodes(nodes, folder, seen);
  return nodes;
}

// Climbs from t through its parents looking for d. With A containing B and B containing C, moving
// A into C finds A after two steps and gives true; moving C into A gives false.
bool isSameOrAncestor(const SyncObjectFolder* d, const SyncObjectFolder* t) {
  if (!d || !t) return false;
  // Bounded: a damaged parent loop must not hang the drag.
  for (int steps = 0; t && steps < 100000; ++steps, t = t->getParent())
    if (t == d) return true;
  return false;
}

bool isEmptyFolder(const SyncObjectFolder* folder) {
  return !folder || (folder->getSubFolderCount() == 0 && folder->size() == 0);
}

const OrgStructNode* firstNodeHoldingProjects(const OrgStructNode* node) {
  if (!node) return nullptr;
  // The id test comes first, so a node without a project folder goes straight on to its sub nodes.
  if (node->projectFolderId() && holdsAnything(node->getProjectFolder())) return node;
  for (int i = 0; i < node->getSubNodeCount(); ++i)
    if (const OrgStructNode* found = firstNodeHoldingProjects(node->getSubNode(i))) return found;
  return nullptr;
}

EditState editState(Focus focus, int page, int treeImage, bool topSelected, int listImage) {
  EditState state;
  // Both pictures count as a folder, because a selected folder node shows the open one.
  const bool folderNode = treeImage == kFolderNodeImage || treeImage == kSelectedFolderImage;
  if (focus == Focus::Tree) {
    state.setRemoveEdit = true;
    state.removeHint = folderNode ? "Remove folder." : "Remove organisation structure node.";
    state.editHint = folderNode ? "Edit folder name." : "Edit organisation structure node.";
    // The top org node can be edited but not removed, and with no node selected (-1) nothing can
    // be removed.
    state.remove = treeImage >= 0 && (folderNode || !topSelected);
    state.edit = true;
  } else if (focus == Focus::List) {
    state.setRemoveEdit = true;
    state.removeHint = "Remove template object.";
    state.editHint = "Edit template object name.";
    // Leaves template entries and sub folders: project entries, "Up" and the whole Users page are
    // excluded.
    state.remove = page != kUsersPage && listImage >= 0 && listImage != kProjectEntry && listImage != kUpEntry;
    state.edit = state.remove;
  }
  // Add depends on the tree alone and is set for every focus, unlike Remove and Edit.
  state.add = treeImage == kOrgNodeImage;
  return state;
}

bool exportEnabled(int listImage) { return listImage == kTaskTemplateEntry; }

bool treeAcceptsDrop(int dragImage, bool fromUsersList, const SyncObjectFolder* dragged, bool overNode,
                     const SyncObjectFolder* target) {
  if (dragImage < 0 && !fromUsersList) return false;
  // Rows of the users list are accepted even with image -1, which is why they are let through
  // apart from the image number.
  if (fromUsersList) return true;
  // Only a sub folder can end up inside itself, so only it is checked against the target's
  // parents. A null target passes this check.
  if (dragImage == kSubFolderEntry && overNode) return !isSameOrAncestor(dragged, target);
  return true;
}

bool listAcceptsDrag(int dragImage) { return dragImage >= 0 && dragImage != kUpEntry; }

}  // namespace OrgStructWindow
