// The "Open Project" dialog: one project, or several checked ones, from the
// projects of this computer (" Local ") or from the organisation structure
// on the server (" On Server "), where a project can also be dragged to
// another folder and the structure fetched again. Made once at program
// start and reused; the rules live in SelectProjectTree, SelectProjectRows,
// ProjectSelection and SelectProjectChanges.
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "ProjectSelection.h"
#include "SelectProjectChanges.h"
#include "SelectProjectTree.h"
#include "Ui/Form.h"

class ClientDatabaseRoot;
class ProjectFolder;
class QSplitter;
class QTreeWidgetItem;
class QWidget;

namespace Ui {
class ImageList;
class TButton;
class TEdit;
class TImage;
class TLabel;
class TListView;
class TMenuItem;
class TPageControl;
class TPanel;
class TPopupMenu;
class TTabSheet;
class TTreeView;
}  // namespace Ui

class TSelectProjectFrom final : public Ui::Form {
public:
  explicit TSelectProjectFrom(QWidget* parent = nullptr);
  ~TSelectProjectFrom() override;

  // Several projects: 1 with the checked projects appended to `picked` in
  // the order of checking, else 2 (also for Open with nothing checked).
  int selectProjects(std::vector<Project*>& picked);
  // One project: the selected row's on Open, else null.
  Project* selectProject();

  // Handlers, by the names the form's events use.
  void PageControlChange();
  void TreeView1Change();
  void ListViewChange();
  void ListView1Change();
  void ListViewDblClick();
  void ListView1DblClick();
  void OpenBtnClick();
  void RefreshBtnClick();
  void ListView1StartDrag();
  void ListView1EndDrag();
  bool TreeView1DragOver() const;
  void TreeView1DragDrop(QTreeWidgetItem* target);
  void PopupMenu1Popup();
  void setListViewStyle(int style);
  void applyListViewStyles();

  // The folder that the selected tree node lists; null without one.
  ProjectFolder* selectedFolder() const;
  // The tree node standing for an object (root, organisation node, folder).
  QTreeWidgetItem* treeNodeOf(const Vexil::Sync::SyncObject* object) const;
  const SelectProject::ProjectSelection& selection() const { return fSelectedProjects; }

  // How a refresh reaches the server; tests answer without one.
  SelectProject::ServerFetch FetchFromServer;

  Ui::TPageControl* PageControl;
  Ui::TTabSheet* TabSheet1;
  Ui::TTabSheet* TabSheet2;
  Ui::TPanel* StPanel;
  Ui::TListView* ListView;
  Ui::TLabel* Label1;
  Ui::TTreeView* TreeView1;
  QSplitter* Splitter1;
  Ui::TLabel* Label2;
  Ui::TListView* ListView1;
  Ui::TPanel* UprPanel;
  QWidget* NameRow;
  Ui::TImage* Image1;
  Ui::TLabel* Label3;
  Ui::TEdit* NameEdit;
  Ui::TPanel* Panel5;
  Ui::TButton* OpenBtn;
  Ui::TButton* CancelBtn;
  Ui::TButton* RefreshBtn;
  Ui::TPopupMenu* PopupMenu1;
  Ui::TMenuItem* LargeImages1;
  Ui::TMenuItem* SmallImages1;
  Ui::TMenuItem* List1;
  Ui::TMenuItem* Report1;
  // 32×32: the project. 16×16: project, organisation node, project folder.
  std::unique_ptr<Ui::ImageList> ImageList1;
  std::unique_ptr<Ui::ImageList> ImageList2;

protected:
  void formShow() override;
  void formClose(Ui::CloseAction& action) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void buildLocalPage();
  void buildServerPage();
  void buildBottomPanel();
  void buildPopupMenu();
  void prepare(bool several);
  void fillLocalProjects();
  // Rebuilds the tree and selects the node of selectId (else the root).
  void fillStructureTree(std::uint32_t selectId = 0);
  void fillFolderProjects(ProjectFolder* folder);
  void listChanged(Ui::TListView* list, bool local);
  Project* rowProject(Ui::TListView* list, bool local, int row) const;
  Ui::TListView* activeList() const;
  ClientDatabaseRoot* profileRoot() const;
  void addRowIcon(Ui::TListView* list, int row);

  bool fFillingTree = false;
  bool fFillingList = false;
  int fDragItem = -1;
  SelectProject::ProjectSelection fSelectedProjects;
  SelectProject::StructureTree fTree;
  std::vector<QTreeWidgetItem*> fTreeItems;
};

extern QPointer<TSelectProjectFrom> SelectProjectFrom;
