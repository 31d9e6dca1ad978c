// The window's tree and page lists: building, selection, pages, showing,
// the first paint, closing and the saved desktop.
#include <QIcon>
#include <QStandardItemModel>
#include <QTreeWidgetItem>
#include <functional>

#include "AppHost.h"
#include "ClientDatabaseRoot.h"
#include "ClientSettingsPlatform.h"
#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbRoot.h"
#include "DesktopLayouts.h"
#include "GuardedCall.h"
#include "IconsEditor.h"
#include "MainLogic.h"
#include "OrgStructCommands.h"
#include "OrgStructForm.h"
#include "OrgStructFormNodes.h"
#include "OrgStructWindowRules.h"
#include "ProjectModel.h"
#include "Ui/ImageList.h"
#include "Ui/ListView.h"
#include "Ui/MdiFrame.h"
#include "Ui/PanelControls.h"
#include "Ui/TreeView.h"

using namespace OrgStructWindow;
using OrgStructPicker::NodeKind;
using OrgStructPicker::TreeNode;
using Vexil::Sync::SyncObject;

namespace {

// Every node of the tree in tree order.
void walk(QTreeWidgetItem* node, const std::function<void(QTreeWidgetItem*)>& visit) {
  // Visits a node before its children, and a null start is allowed, so callers can pass the top
  // item of an empty tree. The child count is read again on each step: a visitor that adds
  // children to the node sends the walk into them too, and one that deletes nodes would break it.
  if (!node) return;
  visit(node);
  for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), visit);
}

}  // namespace

ClientDatabaseRoot* TOrgStructForm::profileRoot() const {
  // Null when there is no database root or it is of another class, so callers test the result.
  return dynamic_cast<ClientDatabaseRoot*>(AppLogic::AppHost::current().databaseRoot());
}

int TOrgStructForm::activePage() const { return PageControl1->currentIndex(); }

Ui::TListView* TOrgStructForm::currentListView() const {
  // The order must follow the Page enum, since the page index picks the entry. A tab index of -1
  // gives null.
  Ui::TListView* lists[] = {PListView, ListView, TempProjLV, TempTaskLV, TempDocLV};
  const int page = activePage();
  return page >= 0 && page < kPageCount ? lists[page] : nullptr;
}

// Returns the field itself, so one switch serves both reading and writing. Each page remembers its
// own folder, which lets a page come back to its place after a switch.
SyncObjectFolder*& TOrgStructForm::pageFolderField(int page) {
  switch (page) {
    case kProjectsPage: return fProjectFolder;
    case kUsersPage: return fUsersPageFolder;
    case kProjectTemplatesPage: return fProjectTemplateFolder;
    case kTaskTemplatesPage: return fTaskTemplateFolder;
    default: return fDocumentTemplateFolder;
  }
}

void TOrgStructForm::setPageFolder(int page, SyncObjectFolder* folder) { pageFolderField(page) = folder; }

SyncObjectFolder* TOrgStructForm::currentFolder() const {
  const int page = activePage();
  // The field of the Users page only serves to find the tree node again; that page lists accounts,
  // not a folder's content.
  if (page == kUsersPage) return nullptr;
  // pageFolderField is not const because it hands out a writable reference; here the field is only
  // read.
  return const_cast<TOrgStructForm*>(this)->pageFolderField(page);
}

SyncObjectFolder* TOrgStructForm::folderOfTreeNode(QTreeWidgetItem* node) const {
  if (!node) return nullptr;
  // A folder node carries its folder directly. An org node stands for a different folder on each
  // page, so the answer for it depends on the active page.
  if (isFolderNode(node)) return dynamic_cast<SyncObjectFolder*>(objectOf(node));
  return pageFolder(dynamic_cast<OrgStructNode*>(objectOf(node)), activePage());
}

QTreeWidgetItem* TOrgStructForm::treeNodeOf(const SyncObject* object) const {
  QTreeWidgetItem* found = nullptr;
  walk(TreeView->topLevelItem(0), [&](QTreeWidgetItem* node) {
    // The first match in tree order wins. The walk cannot stop early, so the later nodes are
    // passed over by this test.
    if (!found && objectOf(node) == object) found = node;
  });
  return found;
}

// Adds the node and then its children recursively, turning the widget-free TreeNode model into
// tree items. A null parent is used for the top node.
QTreeWidgetItem* TOrgStructForm::addTreeNode(QTreeWidgetItem* parent, const TreeNode& node) {
  const bool folder = node.kind == NodeKind::Folder;
  QTreeWidgetItem* item = TreeView->addNode(parent, QString::fromStdString(node.caption), node.object, node.image);
  QIcon icon(QPixmap::fromImage(ImageList3->image(folder ? kFolderNodeImage : kOrgNodeImage)));
  // A selected folder node shows the open folder.
  if (folder) icon.addPixmap(QPixmap::fromImage(ImageList3->image(kSelectedFolderImage)), QIcon::Selected);
  item->setIcon(0, icon);
  for (const TreeNode& child : node.children) addTreeNode(item, child);
  return item;
}

void TOrgStructForm::addFolderNode(QTreeWidgetItem* parent, SyncObjectFolder* folder) {
  if (!parent || !folder) return;
  TreeNode node{NodeKind::Folder, kFolderNodeImage, folder->getName().c_str(), folder, folderNodes(folder)};
  addTreeNode(parent, node);
}

void TOrgStructForm::deleteFolderNodes(QTreeWidgetItem* node) {
  // Counts down because deleting a child shifts the ones after it. Deleting a folder item takes
  // its whole branch along, so only org nodes need the recursion.
  for (int i = node->childCount() - 1; i >= 0; --i) {
    QTreeWidgetItem* child = node->child(i);
    if (isFolderNode(child))
      delete child;
    else
      deleteFolderNodes(child);
  }
}

// Replaces only the direct folder children with their branches; sub org nodes and their folders
// stay. An org node gets the folders of the active page, and a null folder simply leaves it
// without folder nodes.
void TOrgStructForm::rebuildFolderNodes(QTreeWidgetItem* node) {
  if (!node) return;
  SyncObjectFolder* folder = folderOfTreeNode(node);
  // Deleting the current item can move the selection, which onTreeSelection must ignore meanwhile.
  // The old value is put back at the end, so a call made during a larger rebuild does not lift the
  // block too early.
  const bool was = fRebuilding;
  fRebuilding = true;
  for (int i = node->childCount() - 1; i >= 0; --i)
    if (isFolderNode(node->child(i))) delete node->child(i);
  for (TreeNode& child : folderNodes(folder)) addTreeNode(node, child);
  fRebuilding = was;
}

// The index counts folder children only. With the children org, org, folder A, folder B, index 1
// gives B; an index past the last folder gives null.
QTreeWidgetItem* TOrgStructForm::folderNodeChild(QTreeWidgetItem* node, int folderIndex) const {
  if (!node) return nullptr;
  int count = 0;
  for (int i = 0; i < node->childCount(); ++i)
    if (isFolderNode(node->child(i)) && count++ == folderIndex) return node->child(i);
  return nullptr;
}

void TOrgStructForm::rebuildTree() {
  fRebuilding = true;
  TreeView->setUpdatesEnabled(false);
  TreeView->clear();
  ClientDatabaseRoot* root = profileRoot();
  OrgStructRoot* orgRoot = OrgStructPicker::orgStructOf(root);
  if (orgRoot) {
    // The org nodes only: the page change adds the folder nodes.
    TreeNode top = buildWindowTree(orgRoot, kUsersPage);
    addTreeNode(nullptr, top);
  }
  // Adds the folder nodes, restores the page's remembered selection and fills the list. It also
  // runs for an empty tree, where it only sets the tool buttons.
  PageControl1Change();
  // PageControl1Change ends with the flag lowered, so it is raised again for the expanding.
  fRebuilding = true;
  TreeView->expandAll();
  TreeView->setUpdatesEnabled(true);
  fRebuilding = false;
}

void TOrgStructForm::rebuildTreeAndSelect(const SyncObject* object) {
  rebuildTree();
  // A null object means the top node. An object that is no longer in the tree leaves the selection
  // that PageControl1Change made.
  QTreeWidgetItem* node = object ? treeNodeOf(object) : TreeView->topLevelItem(0);
  if (node) TreeView->setCurrentItem(node);
}

// Swaps the folder nodes of the previous page for those of the active one and keeps the org nodes.
// Then it selects the node of the folder remembered for this page and refills the list through
// onTreeSelection.
void TOrgStructForm::PageControl1Change() {
  setToolButtonsForPage();
  const int page = activePage();
  QTreeWidgetItem* top = TreeView->topLevelItem(0);
  if (!top) return;
  fRebuilding = true;
  deleteFolderNodes(top);
  // Below each org node its page folder's sub folders, after its sub nodes.
  std::vector<QTreeWidgetItem*> orgNodes;
  // Collected before anything is added: adding inside the walk would lead it into the new folder
  // nodes. Since the old folder nodes are gone by now, the list holds org nodes only.
  walk(top, [&](QTreeWidgetItem* node) { orgNodes.push_back(node); });
  for (QTreeWidgetItem* node : orgNodes) {
    auto* org = dynamic_cast<OrgStructNode*>(objectOf(node));
    for (TreeNode& child : folderNodes(pageFolder(org, page))) addTreeNode(node, child);
    node->setExpanded(true);
  }
  // The remembered folder's node: the last folder node of it, or org node
  // standing for it; else the top node.
  SyncObjectFolder* remembered = pageFolderField(page);
  QTreeWidgetItem* select = nullptr;
  walk(top, [&](QTreeWidgetItem* node) {
    if (!remembered) return;
    if (isFolderNode(node)) {
      if (objectOf(node) == remembered) select = node;
    } else if (auto* org = dynamic_cast<OrgStructNode*>(objectOf(node))) {
      // All four folder kinds are compared, not just that of the active page. On the Users page
      // pageFolder gives null, while the remembered folder is a project folder, so only this loop
      // can find its org node.
      for (int p : {kProjectsPage, kProjectTemplatesPage, kTaskTemplatesPage, kDocumentTemplatesPage})
        if (pageFolder(org, p) == remembered) select = node;
    }
  });
  if (!select) select = top;
  TreeView->setCurrentItem(select);
  fRebuilding = false;
  // Called directly because the flag made onTreeSelection ignore the change above. It also covers
  // the case where the node was already current and Qt reports no change.
  onTreeSelection(select);
}

void TOrgStructForm::TreeViewChange(QTreeWidgetItem* node) {
  if (node) onTreeSelection(node);
}

// Turns the selected node into the page's remembered folder and refills the list. fCurrentNode is
// set for an org node and null for a folder node, and fillPageList relies on that difference.
void TOrgStructForm::onTreeSelection(QTreeWidgetItem* node) {
  if (fRebuilding || !node) return;
  const int page = activePage();
  if (isFolderNode(node)) {
    fCurrentNode = nullptr;
    if (page == kUsersPage) return;
    setPageFolder(page, dynamic_cast<SyncObjectFolder*>(objectOf(node)));
  } else {
    fCurrentNode = dynamic_cast<OrgStructNode*>(objectOf(node));
    if (page == kUsersPage) {
      // Remembered only so that PageControl1Change can find this org node again; the list itself
      // is filled from fCurrentNode.
      fUsersPageFolder = pageFolder(fCurrentNode, kProjectsPage);
      fillUsersList();
      return;
    }
    setPageFolder(page, pageFolder(fCurrentNode, page));
  }
  fillPageList(page);
  Ui::TListView* list = currentListView();
  // In a folder node row 0 is the "Up" entry; in an org node it is the first sub folder or object.
  if (list && list->itemCount() > 0) list->setSelectedIndex(0);
}

// The list and the folder come from the active page, so the page passed in must be the active one.
void TOrgStructForm::fillPageList(int page) {
  Ui::TListView* list = currentListView();
  if (!list || page == kUsersPage) return;
  list->setUpdatesEnabled(false);
  list->clear();
  // No current org node means a folder node is selected, and only then is there a level to go up
  // to.
  for (const ListEntry& entry : folderEntries(currentFolder(), page, fCurrentNode == nullptr)) {
    const int row = list->addItem(QString::fromStdString(entry.caption), nullptr, entry.image);
    // The row keeps the index within the shown folder, or -1 for "Up". It differs from the row
    // number as soon as "Up" or sub folders come first.
    list->setItemData(row, entry.data);
    QIcon icon(QPixmap::fromImage(ImageList->image(entry.image)));
    icon.addPixmap(QPixmap::fromImage(ImageList2->image(entry.image)));
    if (QStandardItem* item = list->model()->item(row, 0)) item->setIcon(icon);
  }
  list->setUpdatesEnabled(true);
  TempTaskLVChange();
}

void TOrgStructForm::fillUsersList() {
  ListView->setUpdatesEnabled(false);
  ListView->clear();
  ClientDatabaseRoot* root = profileRoot();
  auto* directory = root ? dynamic_cast<Accounts*>(root->accounts()) : nullptr;
  // Without a database root or a current org node this gives no entries, so the list ends up empty
  // rather than stale.
  for (const ListEntry& entry : userEntries(directory, fCurrentNode)) {
    // Without the icon editor the image is -1 and the row gets no icon below.
    const int image = IconsEdit ? IconsEdit->getAccountImageIndex(entry.account, false, 0) : -1;
    const int row = ListView->addItem(QString::fromStdString(entry.caption), entry.account, image);
    ListView->setSubItem(row, 1, QString::fromStdString(entry.fullName));
    ListView->setSubItem(row, 2, QString::fromStdString(entry.email));
    if (IconsEdit && image >= 0)
      if (QStandardItem* item = ListView->model()->item(row, 0)) {
        QIcon icon(QPixmap::fromImage(IconsEdit->SImList.image(image)));
        item->setIcon(icon);
      }
  }
  ListView->setUpdatesEnabled(true);
}

// ---- showing, painting, closing ----

void TOrgStructForm::formShow() {
  Ui::MdiChild::formShow();
  ClientProgram::guarded([this] { FormShow(); });
}

// Sets the window state first, then builds the tree, and only then restores the saved view,
// because the saved ids are looked up among existing nodes.
void TOrgStructForm::FormShow() {
  applyListViewStyles();
  fSizeNudge = 0;
  if (AppLogic::isDesktopRestoring() && fRestored) {
    const FormBounds& saved = fSavedBounds;
    // The numbers are those written by saveDesktopState: 1 minimized, 2 maximized; anything else
    // is taken as normal.
    const Ui::WindowState state = saved.windowState == 1   ? Ui::WindowState::Minimized
                                  : saved.windowState == 2 ? Ui::WindowState::Maximized
                                                           : Ui::WindowState::Normal;
    setWindowState(state);
    if (state == Ui::WindowState::Normal) {
      // The window opens at the shrunk bounds and the first paint adds the nudge to the right and
      // bottom: a shrunk 799 x 599 becomes 800 x 600, a real resize after showing.
      fSizeNudge = 1;
      const FormBounds& shrunk = fShrunkBounds;
      setBounds(Ui::Rect{shrunk.left, shrunk.top, shrunk.left + shrunk.width, shrunk.top + shrunk.height});
    }
  } else if (frame() && frame()->mdiChildCount() <= 1) {
    // The count includes this window once it is in the frame, so it is maximized only when it
    // stands alone.
    setWindowState(Ui::WindowState::Maximized);
  }
  rebuildTreeAndSelect(nullptr);
  if (AppLogic::isDesktopRestoring()) restoreViewState();
  TreeView->setFocus();
}

void TOrgStructForm::restoreViewState() {
  ClientDatabaseRoot* root = profileRoot();
  ProfileDesktop* desktop = root ? root->profileDesktop() : nullptr;
  OrgStructViewState* state = desktop ? desktop->orgStructState() : nullptr;
  if (!state) return;
  // A saved page number of 5 or more leaves the current page as it is.
  if (state->activePage() < kPageCount) PageControl1->setCurrentIndex(state->activePage());
  // Called by hand because setting the same index reports no change. The folder nodes of the page
  // must exist before the saved ids are searched.
  PageControl1Change();
  QTreeWidgetItem* top = TreeView->topLevelItem(0);
  if (!top) return;
  TreeView->setUpdatesEnabled(false);
  // Building the tree expanded the nodes, so everything is collapsed first and only the saved ones
  // are opened again.
  walk(top, [](QTreeWidgetItem* node) { node->setExpanded(false); });
  // Stays selected when no node has the saved id.
  TreeView->setCurrentItem(top);
  std::vector<std::uint32_t> expanded;
  for (std::uint32_t i = 0; i < state->expanded().size(); ++i) expanded.push_back(state->expanded()[i]);
  walk(top, [&](QTreeWidgetItem* node) {
    const SyncObject* object = objectOf(node);
    const std::uint32_t id = object ? object->getId() : 0;
    if (std::find(expanded.begin(), expanded.end(), id) != expanded.end()) node->setExpanded(true);
    // Id 0 stands for no object; onClose writes it when nothing is selected, so it must not match
    // a node.
    if (id != 0 && id == state->selectedId()) TreeView->setCurrentItem(node);
  });
  TreeView->setUpdatesEnabled(true);
}

void TOrgStructForm::paintEvent(QPaintEvent* event) {
  if (fSizeNudge) {
    Ui::Rect r = bounds();
    r.right += fSizeNudge;
    r.bottom += fSizeNudge;
    // Cleared before setBounds, since the resize can cause another paint, which would enlarge the
    // window again.
    fSizeNudge = 0;
    setBounds(r);
  }
  Ui::MdiChild::paintEvent(event);
}

void TOrgStructForm::formClose(Ui::CloseAction& action) {
  Ui::MdiChild::formClose(action);
  // Saves the view state unless the MDI children are being closed together; onClose can also be
  // reached through the window's desktop hooks.
  if (!AppLogic::closingMdiChildren()) onClose();
  action = Ui::CloseAction::Free;
}

void TOrgStructForm::onClose() {
  ClientDatabaseRoot* root = profileRoot();
  if (!root) return;
  // Nodes are saved by object id, as the tree items are deleted and built anew; restoreViewState
  // looks the ids up again.
  std::vector<std::uint32_t> expanded;
  walk(TreeView->topLevelItem(0), [&](QTreeWidgetItem* node) {
    if (node->isExpanded())
      if (const SyncObject* object = objectOf(node)) expanded.push_back(object->getId());
  });
  const SyncObject* selected = objectOf(TreeView->currentItem());
  saveViewState(root->profileDesktop(), expanded, selected ? selected->getId() : 0, activePage());
}

// Stores the position with width and height rather than right and bottom; FormShow adds them up
// again when it restores the window.
void TOrgStructForm::saveDesktopState(ProfileDesktop& desktop) {
  FormBounds b;
  const Ui::Rect r = bounds();
  switch (windowState()) {
    case Ui::WindowState::Normal: b.windowState = 0; break;
    case Ui::WindowState::Minimized: b.windowState = 1; break;
    case Ui::WindowState::Maximized: b.windowState = 2; break;
  }
  b.top = r.top;
  b.left = r.left;
  b.height = r.height();
  b.width = r.width();
  saveDisplayOptions(&desktop, b, activePage());
}

void TOrgStructForm::RefreshActionExecute() {
  // The object is read before the rebuild deletes the tree items, and the new node is then found
  // by the object pointer. With nothing selected the top node is taken.
  rebuildTreeAndSelect(objectOf(TreeView->currentItem()));
}

void TOrgStructForm::CloseBtnClick() { close(); }
