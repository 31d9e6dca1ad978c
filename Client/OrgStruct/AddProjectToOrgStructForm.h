// The organisation-node picker: a modal tree of the organisation structure.
// chooseOrgNode picks an org node (or the root), chooseProjectFolder an org
// node's project folder or one of its sub folders. The tree is rebuilt from
// the logged-in database every time the dialog shows; the dialog itself
// changes nothing.
#pragma once

#include <QPointer>

#include "Ui/Form.h"
#include "Ui/ImageList.h"

class OrgStructNode;
class ProjectFolder;
class QTreeWidgetItem;

namespace Ui {
class TButton;
class TLabel;
class TPanel;
class TStatusBar;
class TTreeView;
}  // namespace Ui

class TAddProjectToOrgStructForm final : public Ui::Form {
public:
  explicit TAddProjectToOrgStructForm(QWidget* parent = nullptr);
  ~TAddProjectToOrgStructForm() override;

  // Null when cancelled; the root when the top node was chosen.
  OrgStructNode* chooseOrgNode();
  // Null when cancelled.
  ProjectFolder* chooseProjectFolder();

  void FormShow();
  void TreeView1Change(QTreeWidgetItem* node);
  void TreeView1DblClick();

  Ui::TTreeView* TreeView1;
  Ui::TPanel* Panel1;
  Ui::TPanel* ProperPanel;
  Ui::TLabel* Label1;
  Ui::TLabel* Label2;
  Ui::TLabel* Label6;
  Ui::TLabel* Label3;
  Ui::TLabel* Label7;
  Ui::TLabel* Label4;
  Ui::TLabel* Label8;
  Ui::TLabel* Label5;
  Ui::TButton* AddBtn;
  Ui::TButton* Button2;
  Ui::TStatusBar* StatusBar1;
  Ui::ImageList ImageList3{16, 16};

protected:
  void formShow() override;

private:
  // Shows the dialog in the mode; the chosen tree node after OK, else null.
  QTreeWidgetItem* choose(bool withFolders);

  bool fWithFolders = false;
  bool fFilling = false;
};

// The one picker of the program run, created with the other dialogs.
extern QPointer<TAddProjectToOrgStructForm> AddProjectToOrgStructForm;
