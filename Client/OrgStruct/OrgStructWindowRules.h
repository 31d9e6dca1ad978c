// The organisation-structure window's rules without widgets: what each page
// lists, the tree of org nodes with the active page's folder nodes, the
// enabling of its commands and which drops it takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OrgNodeTree.h"

class Account;
class Accounts;
class OrgStructNode;
class OrgStructRoot;
class SyncObjectFolder;

namespace OrgStructWindow {

// Pages in their order.
enum Page : int { kProjectsPage = 0, kUsersPage = 1, kProjectTemplatesPage = 2, kTaskTemplatesPage = 3,
                  kDocumentTemplatesPage = 4 };
constexpr int kPageCount = 5;

// Tree images: a folder node shows 0 while selected.
constexpr int kSelectedFolderImage = 0;
constexpr int kOrgNodeImage = OrgStructPicker::kOrgNodeImage;
constexpr int kFolderNodeImage = OrgStructPicker::kFolderNodeImage;

// List images; an object entry's image is its page index.
constexpr int kProjectEntry = 0;
constexpr int kProjectTemplateEntry = 2;
constexpr int kTaskTemplateEntry = 3;
constexpr int kDocTemplateEntry = 4;
constexpr int kUpEntry = 5;
constexpr int kSubFolderEntry = 6;

// A page's list number (its list view's tag, the index of its style).
constexpr int listNumberOfPage(int page) { return page + 1; }

// The folder an org node stands for on the page; null on the Users page.
SyncObjectFolder* pageFolder(const OrgStructNode* node, int page);

// One entry of a page list. Folder pages: data is the sub folder's or the
// object's index in the shown folder. Users page: the account.
struct ListEntry {
  int image = kUpEntry;
  std::string caption;
  long long data = -1;
  Account* account = nullptr;
  std::string fullName;
  std::string email;
};

// "Up" first when asked, then the sub folders, then the objects.
std::vector<ListEntry> folderEntries(const SyncObjectFolder* folder, int page, bool withUp);
// The accounts of the directory (in its order) whose node is `node`.
std::vector<ListEntry> userEntries(const Accounts* directory, const OrgStructNode* node);
// The caption of an object of a page's folder.
std::string objectCaption(const Vexil::Sync::SyncObject* object, int page);

// The top node, its sub nodes (recursively) and below each org node the
// page folder's sub folders (recursively), after its sub nodes. A node or
// folder met twice (a damaged loop) is shown once.
OrgStructPicker::TreeNode buildWindowTree(OrgStructRoot* root, int page);
// The folder nodes of one folder's sub folders, recursively.
std::vector<OrgStructPicker::TreeNode> folderNodes(const SyncObjectFolder* folder);

// True when d is t or one of t's ancestors: d cannot go into t.
bool isSameOrAncestor(const SyncObjectFolder* d, const SyncObjectFolder* t);
// True when the folder holds no sub folder and no object.
bool isEmptyFolder(const SyncObjectFolder* folder);
// The first node of the subtree (the node itself first, then its sub nodes
// depth-first) whose project folder is not empty; null when none is. Sub
// nodes own their projects too, so removing a branch checks all of them.
const OrgStructNode* firstNodeHoldingProjects(const OrgStructNode* node);

// Enabling of Add, Remove and Edit (the idle update).
enum class Focus { Tree, List, Elsewhere };
struct EditState {
  bool add = false;
  bool remove = false;
  bool edit = false;
  // False: Remove and Edit keep their state and hints.
  bool setRemoveEdit = false;
  std::string removeHint;
  std::string editHint;
};
// treeImage: the selected tree node's image (-1 none); listImage: the
// selected entry's image (-1 none).
EditState editState(Focus focus, int page, int treeImage, bool topSelected, int listImage);

// Export is offered for a selected task-template entry only.
bool exportEnabled(int listImage);

// Dragging over the tree. dragImage: the dragged entry's image (-1: no
// drag); dragged: the dragged sub folder; target: the page folder of the
// node under the pointer (null over no node or on the Users page).
bool treeAcceptsDrop(int dragImage, bool fromUsersList, const SyncObjectFolder* dragged, bool overNode,
                     const SyncObjectFolder* target);
// Dragging over a page list: anything but "Up".
bool listAcceptsDrag(int dragImage);

}  // namespace OrgStructWindow
