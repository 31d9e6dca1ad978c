// "State Models": the administrator's editor of the shared task and document
// state models, one page each. It creates and removes models and adds,
// edits, moves and removes their states, each change in a client
// transaction block. A model a project has taken ("in use") keeps its list
// of states. The state dialogs (TDescrAddForm, TDocStateDescrForm) carry the
// selected state's values and give the list's column texts.
//
// Models and states are held by object id and looked up again when a
// command runs, so a list that another client changed in the meantime never
// makes a command act on the wrong object.
#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>

#include "StateModelRules.h"
#include "Ui/Form.h"

class CommonRoot;
class DocStateDescr;
class DocStateModel;
class TaskStateDescr;
class TaskStateModel;

namespace Vexil::Odb {
class OdbObject;
}

namespace Ui {
class Action;
class TButton;
class TComboBox;
class TListView;
class TPageControl;
class TPanel;
class TTabSheet;
}  // namespace Ui

class TTaskStateModelsForm final : public Ui::Form {
public:
  explicit TTaskStateModelsForm(QWidget* parent = nullptr);
  ~TTaskStateModelsForm() override;

  // The lists edited: the open profile's common root unless replaced.
  std::function<CommonRoot*()> commonRoot;

  void FormShow();
  void StateModelCBChange();
  void DocModelCBChange();
  void ListViewChange();
  void DocListViewChange();
  void ListViewDblClick();
  void CeiateBtnClick();
  void Button1Click();
  void Button5Click();
  void MoveUpActionExecute();
  void MoveDownActionExecute();
  void AddDescrActionExecute();
  void EditDeskrActionExecute();
  void RemoveDescrActionExecute();
  void RemoveModelActionExecute();
  void DocMoveUpActionExecute();
  void DocMoveDownActionExecute();
  void DocAddDescrActionExecute();
  void DocEditDeskrActionExecute();
  void DocRemoveDescrActionExecute();
  void DocRemoveModelActionExecute();
  // The enabling of each page's actions.
  void MoveDownActionUpdate();
  void DocAddDescrActionUpdate();

  void fillTaskStateList();
  void fillDocStateList();
  void loadTaskStateIntoDialog(const TaskStateDescr* state);
  void loadDocStateIntoDialog(const DocStateDescr* state);
  // The state the task state dialog describes, placed by the insertion
  // rule (append: at the end); Done when it was added.
  StateModelRules::Change addTaskStateFromDialog(bool append, TaskStateDescr** added = nullptr);
  StateModelRules::Change addDocStateFromDialog(DocStateDescr** added = nullptr);

  TaskStateModel* currentTaskModel() const;
  TaskStateDescr* currentTaskState() const;
  DocStateModel* currentDocModel() const;
  DocStateDescr* currentDocState() const;

  Ui::TPageControl* PageControl1;
  Ui::TTabSheet* TaskModelTSh;
  Ui::TComboBox* StateModelCB;
  Ui::TButton* CeiateBtn;
  Ui::TButton* RemoveBtn;
  Ui::TPanel* StatusPanel;
  Ui::TListView* ListView;
  Ui::TButton* Button3;
  Ui::TButton* Button2;
  Ui::TButton* AddBtn;
  Ui::TButton* EditBtn;
  Ui::TButton* Button4;
  Ui::TTabSheet* DocModelsTSh;
  Ui::TComboBox* DocModelCB;
  Ui::TButton* Button1;
  Ui::TButton* Button6;
  Ui::TPanel* DocStatusPanel;
  Ui::TListView* DocListView;
  Ui::TButton* Button9;
  Ui::TButton* Button8;
  Ui::TButton* Button12;
  Ui::TButton* Button11;
  Ui::TButton* Button10;
  Ui::TButton* Button5;

  Ui::Action* MoveUpAction;
  Ui::Action* MoveDownAction;
  Ui::Action* AddDescrAction;
  Ui::Action* EditDeskrAction;
  Ui::Action* RemoveDescrAction;
  Ui::Action* RemoveModelAction;
  Ui::Action* DocMoveUpAction;
  Ui::Action* DocMoveDownAction;
  Ui::Action* DocAddDescrAction;
  Ui::Action* DocEditDeskrAction;
  Ui::Action* DocRemoveDescrAction;
  Ui::Action* DocRemoveModelAction;

protected:
  void formShow() override;

private:
  Vexil::Odb::OdbObject* find(std::uint32_t id) const;
  void refillTaskModels(bool selectLast);
  void refillDocModels(bool selectLast);
  void selectTaskStateRow(std::uint32_t stateId);
  void selectDocStateRow(std::uint32_t stateId);
  void moveTaskState(int step);
  void moveDocState(int step);
  // Tells the user why a change was refused; true when it was made.
  bool reportChange(StateModelRules::Change change);

  std::uint32_t fTaskModelId = 0;
  std::uint32_t fTaskStateId = 0;
  std::uint32_t fDocModelId = 0;
  std::uint32_t fDocStateId = 0;
  bool fRefilling = false;  // a model combo box is being refilled
  bool fMoving = false;     // a moved state is being reselected
};

extern QPointer<TTaskStateModelsForm> TaskStateModelsForm;
