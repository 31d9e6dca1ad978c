// "Instantiate Assignment": the template's task tree with its template
// assignments; the user picks a person for each. OK is enabled only when
// every assignment has a person (chosen here, or its own live account).
// accountFor answers for each assignment while the caller's copy runs,
// until the next execute.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "Ui/Form.h"

class Project;
class TaskTreeNode;
class TaskTreeRoot;
class TempTaskDataProvider;
class TreeGrid;

namespace Vexil::Odb {
class OdbStorage;
}

namespace Vexil::Sync {
class SyncObject;
}

namespace Ui {
class TButton;
class TComboBox;
class TLabel;
class TListView;
class TPanel;
}  // namespace Ui

class TInsertTemplateAssignmentForm final : public Ui::Form {
public:
  explicit TInsertTemplateAssignmentForm(QWidget* parent = nullptr);
  ~TInsertTemplateAssignmentForm() override;

  Ui::ModalResult execute(TaskTreeNode* templateRoot);
  // A project template's whole task tree.
  Ui::ModalResult execute(TaskTreeRoot* templateTree);
  Vexil::Sync::SyncObject* accountFor(Vexil::Sync::SyncObject* templateAssignment);

  void Button1Click();  // "<<"
  void Button3Click();  // ">>"
  void GroupCBChange();
  void selectRow(int row);
  void updateOk();

  // The project of the active project window: its unit words show the
  // efforts (none without one). Set by the program.
  std::function<Project*()> activeProject;

  TreeGrid* grid() const { return fGrid.get(); }
  TempTaskDataProvider* provider() const { return fProvider.get(); }

  Ui::TLabel* lblDescr;
  Ui::TPanel* Panel1;
  Ui::TListView* UserLV;
  Ui::TComboBox* GroupCB;
  Ui::TButton* Button1;
  Ui::TButton* Button3;
  Ui::TButton* OKBtn;
  Ui::TButton* Button2;
  Ui::TLabel* Label1;

private:
  Ui::ModalResult run(std::unique_ptr<TempTaskDataProvider> provider, Vexil::Odb::OdbStorage* storage);
  void fillUsers(const std::vector<Vexil::Sync::SyncObject*>& accounts);
  void fillMembersOf(Vexil::Sync::SyncObject* assignment);

  std::unique_ptr<TreeGrid> fGrid;
  std::unique_ptr<TempTaskDataProvider> fProvider;
  Vexil::Odb::OdbStorage* fStorage = nullptr;
  Vexil::Sync::SyncObject* fCurrentAssignment = nullptr;
};

extern QPointer<TInsertTemplateAssignmentForm> InsertTemplateAssignmentForm;
