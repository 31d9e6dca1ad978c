// "Project View ": edits one stored project view — its name, whether the
// project window shows the task tree and the Gantt chart, their extra rows
// and labels, and the tree columns (through the column dialog, on a working
// copy). The caller sets `view` and shows the form; OK stores everything in
// one client transaction block, Cancel stores nothing.
#pragma once

#include <QPointer>
#include <functional>
#include <vector>

#include "TreeGridDataProvider.h"
#include "Ui/Form.h"

class ProjectView;
class TreeGrid;
namespace Vexil::Odb {
class OdbStorage;
}

namespace Ui {
class TButton;
class TCheckBox;
class TEdit;
class TLabel;
class TPanel;
}  // namespace Ui

class TProjectViewEditForm final : public Ui::Form {
public:
  explicit TProjectViewEditForm(QWidget* parent = nullptr);
  ~TProjectViewEditForm() override;

  void FormShow();
  void ProjChBClick();
  void GantChBClick();
  void btnCustomizeTGColumnsClick();
  void OKBtnClick();

  // The view to edit; set before the modal showing.
  ProjectView* view = nullptr;
  // The working copy of the view's tree columns during a showing.
  std::vector<TreeGridColumn> workColumns;
  // The column dialog: edits the list in place, true for OK. The program's
  // runs TTreeGridColSetingsForm in the project task tree's mode.
  std::function<bool(std::vector<TreeGridColumn>&)> editColumns;

  Ui::TLabel* Label1;
  Ui::TEdit* NameEdit;
  Ui::TCheckBox* ProjChB;
  Ui::TPanel* Panel1;
  Ui::TCheckBox* DocChB;
  Ui::TCheckBox* tgAssignChB;
  Ui::TCheckBox* GantChB;
  Ui::TPanel* Panel2;
  Ui::TCheckBox* TaskChB;
  Ui::TCheckBox* GantAssignChB;
  Ui::TButton* btnCustomizeTGColumns;
  Ui::TButton* OKBtn;
  Ui::TButton* Button2;

protected:
  void formShow() override;
};

extern QPointer<TProjectViewEditForm> ProjectViewEditForm;

// The column dialog over the project task tree's columns and the common
// root's custom task details.
bool editProjectTreeColumns(std::vector<TreeGridColumn>& columns, QWidget* parent, ProjectView* view);
// The same dialog over a project window's live grid; the details are those
// of the storage's common root. True for OK.
bool editProjectGridColumns(TreeGrid& grid, QWidget* parent, Vexil::Odb::OdbStorage* storage);
