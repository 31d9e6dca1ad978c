// The template dialog: picks a template of one kind (tasks, documents,
// projects) from the folders of the organisation structure, or chooses the
// folder and name to save a new one under. It stores nothing but its list
// style; a save's same-named templates, once the user agreed to replace
// them, are handed to the caller, who removes them in the block that stores
// the new one.
#pragma once

#include <QPointer>
#include <vector>

#include "Ui/Form.h"

class QSplitter;
class QTreeWidgetItem;
class SyncObjectFolder;
class OrgStructNode;
namespace Vexil::Sync {
class SyncObject;
}
namespace Ui {
class TButton;
class TCheckBox;
class TEdit;
class TImage;
class TLabel;
class TListView;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TRadioButton;
class TStatusBar;
class TTreeView;
}  // namespace Ui

class TTemplatePrejectForm final : public Ui::Form {
public:
  explicit TTemplatePrejectForm(QWidget* parent = nullptr);
  ~TTemplatePrejectForm() override;

  // Select mode / save mode for the kind; the modal result.
  Ui::ModalResult setMode(int kind);
  Ui::ModalResult executeSave(int kind);
  // Both without the modal run (tests, pictures).
  void open(int kind, bool saveMode);

  SyncObjectFolder* selectedObject(QTreeWidgetItem* node) const;
  SyncObjectFolder* selectedFolder() const;
  Vexil::Sync::SyncObject* selectedTemplate() const;
  // Save mode, after OK: the templates the user agreed to replace.
  const std::vector<Vexil::Sync::SyncObject*>& templatesToReplace() const { return fReplace; }

  // The organisation structure shown; the session's when not set.
  OrgStructNode* orgRoot = nullptr;

  void TreeView1Change();
  void ListViewChange();
  void ListViewDblClick();
  void OKButtonClick();
  void IncAssCBClick();
  void PopupMenu2Popup();
  void setListStyle(int style);

  int templateKind = 0;
  bool saveMode = false;
  std::string kindNoun;
  bool rebuildingTree = false;

  Ui::TTreeView* TreeView1;
  QSplitter* Splitter1;
  Ui::TListView* ListView;
  Ui::TPanel* Panel1;
  Ui::TCheckBox* IncDocCB;
  Ui::TCheckBox* IncLinkCB;
  Ui::TCheckBox* IncAssCB;
  Ui::TRadioButton* GroupRB;
  Ui::TRadioButton* IndivRB;
  Ui::TPanel* Panel3;
  Ui::TLabel* Label1;
  Ui::TEdit* NameEdit;
  Ui::TImage* Image1;
  Ui::TButton* OKButton;
  Ui::TButton* CancelButton;
  Ui::TStatusBar* StatusBar1;
  Ui::TPopupMenu* PopupMenu2;
  Ui::TMenuItem* LargeImages1;
  Ui::TMenuItem* SmallImages1;
  Ui::TMenuItem* List1;
  Ui::TMenuItem* Report1;

private:
  void fillTree();
  void fillList();
  std::vector<Vexil::Sync::SyncObject*> fReplace;
};

extern QPointer<TTemplatePrejectForm> TemplatePrejectForm;
