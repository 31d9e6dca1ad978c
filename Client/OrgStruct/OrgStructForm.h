// The "Organisation Structure" view: an MDI child of the main window with
// the organisation structure as a tree on the left and, on the right, five
// pages listing what the selected node or folder holds (projects, users,
// project templates, task templates, document templates). At most one
// exists, held in OrgStructForm. The rules live in OrgStructWindowRules,
// the model changes in OrgStructCommands and TaskTemplateFile.
#pragma once

#include <QPointer>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ClientSettingsPlatform.h"
#include "MainWindowRulesChild.h"
#include "OrgNodeTree.h"
#include "Ui/MdiChild.h"

class Account;
class ClientDatabaseRoot;
class DocTemplate;
class OrgStructFormDisplayOptions;
class OrgStructNode;
class ProfileDesktop;
class Project;
class QSplitter;
class QTreeWidgetItem;
class SyncObjectFolder;
class TaskTreeNode;
namespace Vexil::Sync {
class SyncObject;
}

namespace Ui {
class Action;
class ImageList;
class TBitBtn;
class TListView;
class TMenuItem;
class TPageControl;
class TPanel;
class TPopupMenu;
class TTabSheet;
class TToolButton;
class TTreeView;
}  // namespace Ui

class TOrgStructForm final : public Ui::MdiChild, public AppLogic::MainWindowChild {
public:
  // Opened from the menu.
  explicit TOrgStructForm(QWidget* owner = nullptr);
  // Re-created by the desktop restore from its saved entry.
  TOrgStructForm(QWidget* owner, OrgStructFormDisplayOptions* options);
  ~TOrgStructForm() override;

  // ---- the hooks of a main-window view ----
  AppLogic::ChildKind childKind() const override { return AppLogic::ChildKind::Other; }
  void refresh() override { RefreshActionExecute(); }
  bool canClose() { return true; }
  // Saves the expansion, the selection and the page.
  void onClose();
  // Appends the window's entry to the saved desktop.
  void saveDesktopState(ProfileDesktop& desktop);

  // ---- the window's state and operations ----
  OrgStructNode* getCurrentNode() const { return fCurrentNode; }
  SyncObjectFolder* currentFolder() const;
  Ui::TListView* currentListView() const;
  int activePage() const;
  SyncObjectFolder* folderOfTreeNode(QTreeWidgetItem* node) const;
  void rebuildTree();
  void rebuildTreeAndSelect(const Vexil::Sync::SyncObject* object);
  void addFolderNode(QTreeWidgetItem* parent, SyncObjectFolder* folder);
  void rebuildFolderNodes(QTreeWidgetItem* node);
  void onTreeSelection(QTreeWidgetItem* node);
  void fillPageList(int page);
  void fillUsersList();
  bool canRemoveFolder(SyncObjectFolder* folder);
  SyncObjectFolder* selectedSubFolder() const;
  Project* selectedProjectTemplate() const;
  TaskTreeNode* selectedTaskTemplate() const;
  DocTemplate* selectedDocumentTemplate() const;
  // The tree node whose object is that one; null for none.
  QTreeWidgetItem* treeNodeOf(const Vexil::Sync::SyncObject* object) const;
  // What the user acted on is gone: says so and shows the tree afresh.
  void structureChanged();

  // ---- handlers, by the names the form's events use ----
  void FormShow();
  void PageControl1Change();
  void TreeViewChange(QTreeWidgetItem* node);
  void RefreshActionExecute();
  void AddExecute();
  void EditExecute();
  void RemoveExecute();
  void RemoveUpdate();
  void TreeViewDblClick();
  void NewFolderToolBtnClick();
  void RemTempObjActExecute(bool byUser);
  void PListViewDblClick();
  void PListViewKeyPress(int key);
  void PListViewStartDrag(Ui::TListView* list);
  void PListViewEndDrag();
  void PListViewDragDrop(Ui::TListView* list, int targetRow);
  bool TreeViewDragOver(QTreeWidgetItem* node) const;
  void TreeViewDragDrop(QTreeWidgetItem* target);
  void AddDocToolBtnClick();
  void ImportToolBtnClick();
  void ExportToolBtnClick();
  void TempTaskLVChange();
  void setListViewStyle(int style);
  void applyListViewStyles();
  void PopupMenu2Popup();
  void CloseBtnClick();

  // ---- components, by their designed names ----
  Ui::ImageList* ImageList;   // list small images, 18 x 18
  Ui::ImageList* ImageList2;  // list large images, 32 x 32
  Ui::ImageList* ImageList3;  // tree images
  Ui::ImageList* ImageList1;  // tool buttons
  Ui::Action* Add;
  Ui::Action* Remove;
  Ui::Action* Edit;
  Ui::Action* RemTempObjAct;
  Ui::Action* RefreshAction;
  Ui::TToolButton* ToolButton1;
  Ui::TToolButton* RemoveToolBtn;
  Ui::TToolButton* EditToolBtn;
  Ui::TToolButton* NewFolderToolBtn;
  Ui::TToolButton* AddDocToolBtn;
  Ui::TToolButton* ImportToolBtn;
  Ui::TToolButton* ExportToolBtn;
  Ui::TBitBtn* BitBtn1;
  Ui::TPanel* Panel1;
  Ui::TTreeView* TreeView;
  QSplitter* Splitter1;
  Ui::TPageControl* PageControl1;
  std::array<Ui::TTabSheet*, 5> Pages{};
  Ui::TListView* PListView;
  Ui::TListView* ListView;
  Ui::TListView* TempProjLV;
  Ui::TListView* TempTaskLV;
  Ui::TListView* TempDocLV;
  Ui::TPopupMenu* PopupMenu1;
  Ui::TMenuItem* add1;
  Ui::TMenuItem* NewFloder;
  Ui::TMenuItem* edit1;
  Ui::TMenuItem* Remove1;
  Ui::TPopupMenu* PopupMenu2;
  Ui::TMenuItem* NewFolder1;
  Ui::TMenuItem* Edit2;
  Ui::TMenuItem* Remove2;
  Ui::TMenuItem* Addtemplatedocument;
  Ui::TMenuItem* Importtemplatetask;
  Ui::TMenuItem* Exporttemplatetask;
  Ui::TMenuItem* ViewMI;
  Ui::TMenuItem* LargeImages1;
  Ui::TMenuItem* SmallImages1;
  Ui::TMenuItem* List1;
  Ui::TMenuItem* Report1;

protected:
  void formShow() override;
  void formClose(Ui::CloseAction& action) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void build();
  void buildActions();
  void buildToolbar();
  void buildPages();
  void buildMenus();
  Ui::TListView* makeList(Ui::TTabSheet* page, const char* name, int page_index);
  ClientDatabaseRoot* profileRoot() const;
  SyncObjectFolder*& pageFolderField(int page);
  void setPageFolder(int page, SyncObjectFolder* folder);
  QTreeWidgetItem* addTreeNode(QTreeWidgetItem* parent, const OrgStructPicker::TreeNode& node);
  void deleteFolderNodes(QTreeWidgetItem* node);
  QTreeWidgetItem* folderNodeChild(QTreeWidgetItem* node, int folderIndex) const;
  int selectedEntryImage() const;
  bool listHasFocus() const;
  void restoreViewState();
  void setToolButtonsForPage();

  bool fRebuilding = false;
  std::int32_t fSizeNudge = 0;
  SyncObjectFolder* fProjectFolder = nullptr;
  // The saved window's bounds, copied at the restore: the saved desktop's
  // entries are deleted whenever the desktop is saved again.
  bool fRestored = false;
  FormBounds fSavedBounds, fShrunkBounds;
  SyncObjectFolder* fUsersPageFolder = nullptr;
  SyncObjectFolder* fProjectTemplateFolder = nullptr;
  SyncObjectFolder* fTaskTemplateFolder = nullptr;
  SyncObjectFolder* fDocumentTemplateFolder = nullptr;
  OrgStructNode* fCurrentNode = nullptr;
  // The dragged entry: its list and row (-1 none).
  Ui::TListView* fDragList = nullptr;
  int fDragItem = -1;
  std::unique_ptr<Ui::ImageList> fImages[4];
};

// The open window, or null.
extern QPointer<TOrgStructForm> OrgStructForm;
