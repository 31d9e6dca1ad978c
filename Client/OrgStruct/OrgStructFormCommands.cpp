// The window's commands: tree editing, page-list commands, drops, view
// styles, document templates and task-template files.
#include <QApplication>
#include <QMimeDatabase>
#include <QStandardItemModel>
#include <QTreeWidgetItem>
#include <cstring>

#include "AppHost.h"
#include "AppMessages.h"
#include "ClientDatabaseRoot.h"
#include "ConnectionIdentity.h"
#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbTask.h"
#include "DbTemplate.h"
#include "DesktopLayouts.h"
#include "MdiApp.h"
#include "AppOptions.h"
#include "OrgStructAddForm.h"
#include "OrgStructCommands.h"
#include "OrgStructForm.h"
#include "OrgStructFormNodes.h"
#include "OrgStructWindowRules.h"
#include "ProjectModel.h"
#include "SelectProjectChanges.h"
#include "TaskTemplateFile.h"
#include "Ui/Action.h"
#include "Ui/ListView.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/ToolBar.h"
#include "Ui/TreeView.h"
#include "_debug.h"

// Carries out what the user does to the organisation tree, its folders and the page lists: rename,
// add, remove, drag and drop, document templates, task-template import and export, and list
// styles. A command reads the selected tree item and the current list, calls a model function,
// then brings the tree and list back in step with the result. Rows are recognised by their image
// index, and their item data is an index into the current folder. Rename and remove note the
// entry's id before opening a dialog and look it up again afterwards, because pointers held across
// the dialog may be dead.
VEXIL_TRACE_GROUP()

using namespace OrgStructWindow;
using Vexil::Sync::SyncObject;
using AppLogic::appMessage;

namespace {

// The one-line input box for a new name (empty caption, message 178).
bool askName(std::string& name) { return Ui::prompts().inputText("", appMessage(178), name); }

// Only an explicit Yes confirms; any other result of the box counts as a refusal.
bool confirmRemoval(const std::string& caption) {
  return Ui::prompts().message(appMessage(18, {caption}), Ui::MessageKind::Confirmation, Ui::mbYesNo) ==
         Ui::ModalResult::Yes;
}

}  // namespace

// ---- selection ----

int TOrgStructForm::selectedEntryImage() const {
  // With no current list or no selected row the result is -1, which RemoveUpdate passes on to
  // editState as "no entry".
  Ui::TListView* list = currentListView();
  const int row = list ? list->selectedIndex() : -1;
  return row >= 0 ? list->itemImageIndex(row) : -1;
}

// The focused widget may be a child of the list rather than the list itself, so ancestors count
// too. Edit and Remove use this answer to choose between the list entry and the tree item.
bool TOrgStructForm::listHasFocus() const {
  Ui::TListView* list = currentListView();
  const QWidget* focus = QApplication::focusWidget();
  return list && focus && (focus == list || list->isAncestorOf(focus));
}

// Returns null unless the selected row is a sub-folder row whose item data is a valid index. With
// three sub folders, data 2 gives the third one and data 3 gives null.
SyncObjectFolder* TOrgStructForm::selectedSubFolder() const {
  Ui::TListView* list = currentListView();
  SyncObjectFolder* folder = currentFolder();
  const int row = list ? list->selectedIndex() : -1;
  if (!folder || row < 0 || list->itemImageIndex(row) != kSubFolderEntry) return nullptr;
  const long long index = list->itemData(row);
  return index >= 0 && index < folder->getSubFolderCount() ? folder->getSubFolder(int(index)) : nullptr;
}

namespace {

// The counterpart of selectedSubFolder for the folder's own objects: the row must carry the
// expected image, and its data is checked against size() instead of the sub-folder count. Sub
// folders and objects are indexed separately, so the image has to be tested before the index means
// anything.
SyncObject* selectedObject(Ui::TListView* list, SyncObjectFolder* folder, int image) {
  const int row = list ? list->selectedIndex() : -1;
  if (!folder || row < 0 || list->itemImageIndex(row) != image) return nullptr;
  const long long index = list->itemData(row);
  return index >= 0 && index < folder->size() ? folder->at(std::uint32_t(index)) : nullptr;
}

}  // namespace

// Two tests guard the result: the row's image must be that of a project template, and the object
// must really be a Project. Failing either gives null, as it does in the two methods below.
Project* TOrgStructForm::selectedProjectTemplate() const {
  return dynamic_cast<Project*>(selectedObject(TempProjLV, fProjectTemplateFolder, kProjectTemplateEntry));
}

TaskTreeNode* TOrgStructForm::selectedTaskTemplate() const {
  return dynamic_cast<TaskTreeNode*>(selectedObject(TempTaskLV, fTaskTemplateFolder, kTaskTemplateEntry));
}

DocTemplate* TOrgStructForm::selectedDocumentTemplate() const {
  return dynamic_cast<DocTemplate*>(selectedObject(TempDocLV, fDocumentTemplateFolder, kDocTemplateEntry));
}

// Tells the user itself when the folder is not empty, so callers just stop on false without a
// message of their own.
bool TOrgStructForm::canRemoveFolder(SyncObjectFolder* folder) {
  if (isEmptyFolder(folder)) return true;
  QTreeWidgetItem* node = TreeView->currentItem();
  // The notice names the folder itself when a folder node is selected in the tree or no node is
  // current; otherwise it names the current organisation node.
  const std::string name = isFolderNode(node) || !fCurrentNode ? std::string(folder->getName().c_str())
                                                                : std::string(fCurrentNode->getName().c_str());
  Ui::prompts().notice(appMessage(19, {name}));
  return false;
}

// ---- tree editing ----

void TOrgStructForm::RemoveUpdate() {
  QTreeWidgetItem* node = TreeView->currentItem();
  // The tree is asked first, then the list; focus on a toolbar button or anywhere else counts as
  // Elsewhere.
  const Focus focus = TreeView->hasFocus() ? Focus::Tree : listHasFocus() ? Focus::List : Focus::Elsewhere;
  const EditState state = editState(focus, activePage(), node ? Ui::TTreeView::nodeImageIndex(node) : -1,
                                    node && !node->parent(), selectedEntryImage());
  // When editState leaves setRemoveEdit off, Remove, Edit and their hints keep the state they had;
  // Add is set on every call.
  if (state.setRemoveEdit) {
    Remove->setEnabled(state.remove);
    Edit->setEnabled(state.edit);
    RemoveToolBtn->setToolTip(QString::fromStdString(state.removeHint));
    EditToolBtn->setToolTip(QString::fromStdString(state.editHint));
  }
  Add->setEnabled(state.add);
}

void TOrgStructForm::AddExecute() {
  QTreeWidgetItem* node = TreeView->currentItem();
  auto* parent = dynamic_cast<OrgStructNode*>(objectOf(node));
  // Only an organisation node can take a new sub node, so with a folder node selected the cast
  // gives null and nothing happens.
  if (!node || !parent || !OrgStructAddForm) return;
  NodeFields fields;
  if (!OrgStructAddForm->execute(fields, false)) return;
  OrgStructNode* made = addNode(parent, fields);
  // The rebuild replaces the tree items, so node must not be used from here on. Expanding comes
  // last because it has to act on the new items.
  rebuildTreeAndSelect(made);
  TreeView->expandAll();
}

// Edits the selected list entry when the list has the focus, otherwise the selected tree item.
// List entries and folder nodes only get a new name; an organisation node opens the full field
// dialog.
void TOrgStructForm::EditExecute() {
  VTRACE(1, "EditExecute()");
  QTreeWidgetItem* node = TreeView->currentItem();
  if (!node) return;
  Ui::TListView* list = currentListView();
  if (listHasFocus() && list) {
    const int row = list->selectedIndex();
    // The row that leads up is not an entry of its own, and users are not edited here.
    if (row < 0 || list->itemImageIndex(row) == kUpEntry || activePage() == kUsersPage) return;
    const bool subFolder = list->itemImageIndex(row) == kSubFolderEntry;
    const int page = activePage();
    if (!subFolder && page != kProjectTemplatesPage && page != kTaskTemplatesPage && page != kDocumentTemplatesPage)
      return;
    const int index = int(list->itemData(row));
    // The identity is taken before the input box opens, since the index may point to another entry
    // once the box has closed.
    const Picked picked = subFolder ? pickSubFolder(currentFolder(), index) : pickObject(currentFolder(), index);
    if (!picked.entry) return;
    // The current caption is put in the box as the starting text, and the same variable brings
    // back the new name.
    std::string name = list->itemCaption(row).toStdString();
    if (!askName(name)) return;
    // The input box's event loop may have let a synchronisation remove the
    // entry or rebuild this window: the entry is found again by id.
    auto* object = picked.live<SyncObject>(picked.entry);
    if (!object) return structureChanged();
    if (auto* folder = subFolder ? dynamic_cast<SyncObjectFolder*>(object) : nullptr) {
      renameFolder(folder, name);
      // A sub folder appears both in the list and in the tree, so its tree item is renamed here
      // and its list row by the refill below.
      if (QTreeWidgetItem* child = treeNodeOf(folder)) child->setText(0, QString::fromStdString(name));
    } else {
      renameObject(object, name);
    }
    fillPageList(activePage());
    return;
  }
  SyncObject* shown = objectOf(node);
  if (!shown) return;
  // From here on the shown object is known by storage and id; the pointer itself is not used after
  // a dialog has run.
  const Picked picked{shown->storage(), 0, shown->getId(), 0};
  if (isFolderNode(node)) {
    std::string name = node->text(0).toStdString();
    if (!askName(name)) return;
    auto* folder = picked.live<SyncObjectFolder>(picked.entry);
    if (!folder) return structureChanged();
    renameFolder(folder, name);
    if (QTreeWidgetItem* fresh = treeNodeOf(folder)) fresh->setText(0, QString::fromStdString(name));
    return;
  }
  auto* org = dynamic_cast<OrgStructNode*>(shown);
  if (!org || !OrgStructAddForm) return;
  NodeFields fields = fieldsOf(org);
  // The second argument is true for the top node, which has no parent item. AddExecute passes
  // false, as a new node is always placed under another.
  if (!OrgStructAddForm->execute(fields, !node->parent())) return;
  org = picked.live<OrgStructNode>(picked.entry);
  if (!org) return structureChanged();
  storeNode(org, fields);
  // The caption is read back from the stored node rather than from the dialog's fields, so the
  // tree shows what the model holds.
  if (QTreeWidgetItem* fresh = treeNodeOf(org)) fresh->setText(0, QString::fromStdString(fieldsOf(org).name));
}

void TOrgStructForm::RemoveExecute() {
  // With the focus in the list, Remove means the list entry; the tree item is considered only
  // otherwise.
  if (listHasFocus()) {
    RemTempObjActExecute(true);
    return;
  }
  QTreeWidgetItem* node = TreeView->currentItem();
  SyncObject* shown = objectOf(node);
  // The top item has no parent and cannot be removed.
  if (!node || !node->parent() || !shown) return;
  const bool folderNode = isFolderNode(node);
  const Picked picked{shown->storage(), 0, shown->getId(), 0};
  if (!confirmRemoval(node->text(0).toStdString())) return;
  // The question's event loop may have let a synchronisation remove the
  // folder or node, or rebuild this window: both are found again by id.
  if (folderNode) {
    auto* folder = picked.live<SyncObjectFolder>(picked.entry);
    SyncObjectFolder* parent = folder ? folder->getParent() : nullptr;
    if (!parent) return structureChanged();
    // deleteSubFolder works by parent and index, so the folder's present position is searched for.
    // If it is the parent's third sub folder, the loop stops at i = 2.
    for (std::uint32_t i = 0; i < parent->getSubFolderCount(); ++i) {
      if (parent->getSubFolder(int(i)) != folder) continue;
      // The emptiness check applies on the projects page only; canRemoveFolder has already told
      // the user when it returns false.
      if (activePage() == kProjectsPage && !canRemoveFolder(folder)) return;
      // The tree item is found through the folder object, so this lookup has to come before the
      // folder is deleted.
      QTreeWidgetItem* fresh = treeNodeOf(folder);
      deleteSubFolder(parent, int(i));
      // The parent item must be read before fresh is deleted; deleting a null fresh does nothing.
      QTreeWidgetItem* up = fresh ? fresh->parent() : nullptr;
      delete fresh;
      if (up) TreeView->setCurrentItem(up);
      return;
    }
    return;
  }
  auto* org = picked.live<OrgStructNode>(picked.entry);
  if (!org) return structureChanged();
  // Sub nodes own their projects too: the whole branch must be empty.
  if (const OrgStructNode* holding = firstNodeHoldingProjects(org)) {
    // The notice names the node that holds the projects, which may lie deeper in the branch than
    // the one being removed.
    Ui::prompts().notice(appMessage(19, {holding->getName().c_str()}));
    return;
  }
  // The parent is fetched while org still exists, so that it can be selected after the removal.
  OrgStructNode* parent = org->parent();
  removeNode(org);
  rebuildTreeAndSelect(parent);
}

// What the user acted on is gone: message 60, and the tree is shown afresh.
void TOrgStructForm::structureChanged() {
  Ui::prompts().notice(appMessage(60));
  rebuildTreeAndSelect(nullptr);
}

void TOrgStructForm::TreeViewDblClick() { EditExecute(); }

// ---- page-list commands ----

void TOrgStructForm::NewFolderToolBtnClick() {
  std::string name;
  if (!Ui::prompts().inputText(appMessage(217), appMessage(218), name)) return;
  if (activePage() == kUsersPage) return;
  SyncObjectFolder* folder = newFolder(currentFolder(), activePage(), name);
  if (!folder) return;
  // The new folder's item is added under the selected tree item, which avoids a full rebuild and
  // keeps the selection.
  addFolderNode(TreeView->currentItem(), folder);
  fillPageList(activePage());
}

// With byUser true this asks, then deletes the selected entry from the model and its item from the
// tree. With false it asks nothing and deletes nothing from the model: it only drops a sub
// folder's tree item and refills the list.
void TOrgStructForm::RemTempObjActExecute(bool byUser) {
  Ui::TListView* list = currentListView();
  SyncObjectFolder* folder = currentFolder();
  const int row = list ? list->selectedIndex() : -1;
  if (row < 0 || !folder || activePage() == kUsersPage) return;
  const int image = list->itemImageIndex(row);
  // The item data is used rather than the row number, because rows of different kinds share the
  // list while each kind has its own index.
  const int index = int(list->itemData(row));
  // Projects are not deleted from this window.
  if (image == kUpEntry || (byUser && image == kProjectEntry)) return;
  if (byUser) {
    const Picked picked = image == kSubFolderEntry ? pickSubFolder(folder, index) : pickObject(folder, index);
    if (!confirmRemoval(list->itemCaption(row).toStdString())) return;
    // Found again by id: the question's event loop may have let a
    // synchronisation move or remove the entry, or rebuild this window.
    auto* sub = picked.live<SyncObjectFolder>(picked.entry);
    if (!picked.live<SyncObject>(picked.entry)) return structureChanged();
    if (activePage() == kProjectsPage && image == kSubFolderEntry && sub && !canRemoveFolder(sub)) return;
    // Looked up while the sub folder is still alive; the item is deleted only if the model
    // deletion succeeds, so a failed one leaves the tree as it was.
    QTreeWidgetItem* fresh = image == kSubFolderEntry && sub ? treeNodeOf(sub) : nullptr;
    if (image == kSubFolderEntry ? deleteSubFolder(picked) : deleteObject(picked)) delete fresh;
    fillPageList(activePage());
    return;
  }
  if (image == kSubFolderEntry) delete folderNodeChild(TreeView->currentItem(), index);
  fillPageList(activePage());
}

// Opens a sub folder by selecting its tree item, or goes up by selecting the parent item. Rows
// with other images do nothing here.
void TOrgStructForm::PListViewDblClick() {
  Ui::TListView* list = currentListView();
  QTreeWidgetItem* node = TreeView->currentItem();
  const int row = list ? list->selectedIndex() : -1;
  if (row < 0 || !node) return;
  const int image = list->itemImageIndex(row);
  if (image == kSubFolderEntry) {
    node->setExpanded(true);
    if (QTreeWidgetItem* child = folderNodeChild(node, int(list->itemData(row)))) TreeView->setCurrentItem(child);
  } else if (image == kUpEntry && node->parent()) {
    TreeView->setCurrentItem(node->parent());
  }
}

void TOrgStructForm::PListViewKeyPress(int key) {
  Ui::TListView* list = currentListView();
  if (!list) return;
  if (key == 13) {
    PListViewDblClick();
  } else if (key == 8 && list->itemCount() > 0 && list->itemImageIndex(0) == kUpEntry) {
    list->setSelectedIndex(0);
    PListViewDblClick();
  }
}

// Remembers the source list and row for the drop handlers; PListViewEndDrag clears both, and with
// no list or a row of -1 they do nothing.
void TOrgStructForm::PListViewStartDrag(Ui::TListView* list) {
  fDragList = list;
  fDragItem = list ? list->selectedIndex() : -1;
}

void TOrgStructForm::PListViewEndDrag() {
  fDragList = nullptr;
  fDragItem = -1;
}

void TOrgStructForm::PListViewDragDrop(Ui::TListView* list, int targetRow) {
  // This handler serves drops within one list only, and only while that list is still the current
  // page's; drops on the tree go to TreeViewDragDrop.
  if (!fDragList || fDragItem < 0 || list != fDragList || list != currentListView()) return;
  const int dragImage = list->itemImageIndex(fDragItem);
  if (!listAcceptsDrag(dragImage) || targetRow < 0 || targetRow == fDragItem) return;
  SyncObjectFolder* folder = currentFolder();
  const int targetImage = list->itemImageIndex(targetRow);
  const int index = int(list->itemData(fDragItem));
  QTreeWidgetItem* node = TreeView->currentItem();
  if (!folder || !node) return;
  if (targetImage == kUpEntry) {
    SyncObjectFolder* parent = folder->getParent();
    QTreeWidgetItem* up = node->parent();
    // A move up needs both a parent folder in the model and a parent item in the tree; at the
    // topmost folder nothing is moved.
    if (!parent || !up) return;
    const bool moved = dragImage == kSubFolderEntry ? moveSubFolder(folder, index, parent)
                                                    : moveObject(folder, index, parent);
    if (!moved) return;
    // The old selected item sits below up, whose folder items are rebuilt here, so node is not
    // used again and the selection moves to up.
    rebuildFolderNodes(up);
    TreeView->setCurrentItem(up);
    TreeView->expandItem(up);
    for (int i = 0; i < up->childCount(); ++i) up->child(i)->setExpanded(true);
    onTreeSelection(up);
  } else if (targetImage == kSubFolderEntry) {
    const long long target = list->itemData(targetRow);
    // The target's data is checked against the sub-folder count before use. A drop on a row that
    // is neither the up row nor a sub folder changes nothing.
    if (target < 0 || target >= folder->getSubFolderCount()) return;
    SyncObjectFolder* into = folder->getSubFolder(int(target));
    const bool moved =
        dragImage == kSubFolderEntry ? moveSubFolder(folder, index, into) : moveObject(folder, index, into);
    if (!moved) return;
    rebuildFolderNodes(node);
    TreeView->expandItem(node);
    fillPageList(activePage());
  }
}

bool TOrgStructForm::TreeViewDragOver(QTreeWidgetItem* node) const {
  // Rows of the users list are accounts, so no entry image is read for them: image stays -1 and
  // the separate flag tells treeAcceptsDrop that a user is dragged.
  const bool users = fDragList == ListView;
  const int image = fDragList && fDragItem >= 0 && !users ? fDragList->itemImageIndex(fDragItem) : -1;
  if (!users && image < 0) return false;
  SyncObjectFolder* dragged = nullptr;
  if (image == kSubFolderEntry) {
    SyncObjectFolder* folder = currentFolder();
    const long long index = fDragList->itemData(fDragItem);
    if (folder && index >= 0 && index < folder->getSubFolderCount()) dragged = folder->getSubFolder(int(index));
  }
  // Accepting is decided by treeAcceptsDrop alone; this method gathers what is dragged and which
  // folder the hovered item stands for.
  return treeAcceptsDrop(image, users && fDragItem >= 0, dragged, node != nullptr, folderOfTreeNode(node));
}

void TOrgStructForm::TreeViewDragDrop(QTreeWidgetItem* target) {
  QTreeWidgetItem* selected = TreeView->currentItem();
  if (!fDragList || fDragItem < 0 || !selected || !target || target == selected) return;
  if (fDragList == ListView) {
    auto* account = static_cast<Account*>(ListView->itemObject(fDragItem));
    // An account can only be dropped on an organisation node; a folder item fails the cast and the
    // drop is ignored.
    auto* node = dynamic_cast<OrgStructNode*>(objectOf(target));
    if (!account || !node) return;
    moveAccount(account, node);
  } else {
    const int image = fDragList->itemImageIndex(fDragItem);
    if (image == kUpEntry) return;
    SyncObjectFolder* into = folderOfTreeNode(target);
    SyncObjectFolder* folder = currentFolder();
    const int index = int(fDragList->itemData(fDragItem));
    if (!into || !folder) return;
    if (image == kSubFolderEntry) {
      if (!moveSubFolder(folder, index, into)) return;
      // The folder nodes of both places change: the tree is built again and
      // the target found by its object.
      const SyncObject* targetObject = objectOf(target);
      // All tree items are replaced here, so the target's object was read beforehand and target is
      // looked up anew. Moving a plain object changes no folder items and needs no rebuild.
      rebuildTree();
      target = treeNodeOf(targetObject);
      if (!target) return;
    } else if (!moveObject(folder, index, into)) {
      return;
    }
  }
  // Reached only after a drop went through, so the selection follows the moved entry to its new
  // place.
  TreeView->setCurrentItem(target);
  target->setExpanded(true);
}

// ---- document templates ----

void TOrgStructForm::AddDocToolBtnClick() {
  Ui::FileDialogOptions options;
  options.multiSelect = true;
  const std::vector<std::string> files = Ui::prompts().openFiles(options);
  // A cancelled dialog gives an empty list. Otherwise each chosen file becomes a template with its
  // MIME type's readable description, and the list is refilled once after the last one.
  if (files.empty()) return;
  QMimeDatabase types;
  for (const std::string& file : files)
    addDocTemplate(currentFolder(), file,
                   types.mimeTypeForFile(QString::fromStdString(file)).comment().toStdString());
  fillPageList(activePage());
}

// ---- task-template files ----

void TOrgStructForm::TempTaskLVChange() {
  const int row = TempTaskLV->selectedIndex();
  // No selected row is passed on as image -1. The button and the menu item are set together so
  // that they agree.
  const bool on = exportEnabled(row >= 0 ? TempTaskLV->itemImageIndex(row) : -1);
  ExportToolBtn->setEnabled(on);
  Exporttemplatetask->setEnabled(on);
}

void TOrgStructForm::ExportToolBtnClick() {
  TaskTreeNode* task = selectedTaskTemplate();
  if (!task) return;
  Ui::FileDialogOptions options;
  options.caption = "Export To...";
  options.filter = "TOLM Task Template Files|*.ttt|All Files|*.*";
  options.defaultExt = "ttt";
  options.overwritePrompt = true;
  options.fileName = task->name().c_str();
  const std::optional<std::string> path = Ui::prompts().saveFile(options);
  // Both a missing and an empty path end the export before anything is written.
  if (!path || path->empty()) return;
  // The buffer stays zeroed unless the network options exist and hold a server UUID, in which case
  // exactly 16 bytes are copied.
  std::uint8_t uuid[16] = {};
  if (MdiApp* app = MdiApp::instance(); app && app->options() && app->options()->networkOptions()) {
    AppLogic::NetworkOptionsIdentity identity(app->options()->networkOptions());
    if (identity.hasServerUuid()) std::memcpy(uuid, identity.serverUuid(), 16);
  }
  writeTaskTemplateFile(task, uuid, *path);
}

void TOrgStructForm::ImportToolBtnClick() {
  Ui::FileDialogOptions options;
  options.caption = "Import From";
  options.filter = "TOLM Task Template Files|*.ttt|All Files (*.*)|*.*";
  options.defaultExt = "ttt";
  const std::vector<std::string> files = Ui::prompts().openFiles(options);
  if (files.empty()) return;
  // The task-template page's folder is preferred; without one, the current node's folder for that
  // page is used.
  SyncObjectFolder* folder = fTaskTemplateFolder ? fTaskTemplateFolder : pageFolder(fCurrentNode, kTaskTemplatesPage);
  ClientDatabaseRoot* root = profileRoot();
  if (!folder || !root) return;
  ImportQuestions questions;
  questions.overwrite = [](const std::string& name) {
    switch (Ui::prompts().message(appMessage(197, {name}), Ui::MessageKind::Information, Ui::mbYesNoCancel)) {
      case Ui::ModalResult::Yes: return ClashAnswer::Yes;
      case Ui::ModalResult::No: return ClashAnswer::No;
      // Anything but Yes or No, including closing the box, is answered as Cancel.
      default: return ClashAnswer::Cancel;
    }
  };
  questions.newName = [](std::string& name) { return askName(name); };
  // multiSelect is not set for this dialog, and only the first path is imported.
  importTaskTemplateFile(files.front(), folder, root->storage(), questions);
  fillPageList(activePage());
}

// ---- view styles and the list menu ----

void TOrgStructForm::setListViewStyle(int style) {
  Ui::TListView* list = currentListView();
  ClientDatabaseRoot* root = profileRoot();
  if (!list) return;
  // The style is stored under the list's number, not the page index, so that applyListViewStyles
  // can give it back to the same list later.
  SelectProject::storeListStyle(root ? root->profileDesktop() : nullptr, listNumberOfPage(activePage()), style);
  list->setViewStyle(style);
}

void TOrgStructForm::applyListViewStyles() {
  ClientDatabaseRoot* root = profileRoot();
  const ProfileDesktop* desktop = root ? root->profileDesktop() : nullptr;
  // Each list carries its number in the Tag property, and its stored style is looked up by that
  // number.
  for (Ui::TListView* list : {PListView, ListView, TempProjLV, TempTaskLV, TempDocLV})
    list->setViewStyle(SelectProject::storedListStyle(desktop, list->property("Tag").toInt()));
}

void TOrgStructForm::PopupMenu2Popup() {
  Ui::TListView* list = currentListView();
  // Style numbers follow the order of the items array: 0 large images, 1 small images, 2 list, 3
  // report. Without a current list, 3 checks the report item.
  const int style = list ? int(list->viewStyle()) : 3;
  Ui::TMenuItem* items[] = {LargeImages1, SmallImages1, List1, Report1};
  for (int i = 0; i < 4; ++i) items[i]->setChecked(i == style);
  // Visibility and the export state are copied from the tool buttons each time the menu opens, so
  // the menu offers the same commands as the toolbar.
  Addtemplatedocument->setVisible(AddDocToolBtn->property("shown").toBool());
  Importtemplatetask->setVisible(ImportToolBtn->property("shown").toBool());
  Exporttemplatetask->setVisible(ExportToolBtn->property("shown").toBool());
  Exporttemplatetask->setEnabled(ExportToolBtn->isEnabled());
}
