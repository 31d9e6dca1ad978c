// The "Properties" dialog of one to-do element: its efforts, dates, notes
// and the data of its task. The element's owner books effort; managers
// propose the ETC, set the EDC and change the task's status (directly, or
// as a request awaiting approval when the state asks for it). The to-do
// list view's Status cells use the same status rule without showing it.
#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

#include "TodoListRules.h"
#include "Ui/Form.h"

class Account;
class TaskTreeNode;
class TodoElem;
namespace Vexil::Odb {
class OdbStorage;
}
namespace Ui {
class TButton;
class TComboBox;
class TDateTimePicker;
class TEdit;
class TGroupBox;
class TLabel;
class TMemo;
class TPageControl;
class TTabSheet;
}  // namespace Ui

class TTodoElemPropForm : public Ui::Form {
public:
  explicit TTodoElemPropForm(QWidget* parent = nullptr);

  // ---- set by the caller before showing ----
  // The element is held by id and looked up at every use: synchronisation
  // may remove it while the dialog is open, and a retried OK block runs
  // after a refresh.
  void setElement(TodoElem* element);
  // The element now; null when none was set or it is gone.
  TodoElem* element() const;
  Account* account = nullptr;
  bool timesheet = false;
  bool approverMode = false;

  // ---- what the session answers; tests replace them ----
  std::function<Account*()> currentAccount;
  std::function<bool(TaskTreeNode*)> writeAccess;  // write right (2) on the task
  std::function<void(const std::string&)> showMessage;

  // The status rule; fromGrid: the view's Status cell (no combo to reset).
  bool applyStatusChange(bool fromGrid, TodoElem* element, int newStateIndex, const std::string& newStateName);
  TodoViews::StatusRole statusRole(TaskTreeNode* task);
  void showStatus();
  int shownStateIndex() const { return fShownStateIndex; }

  virtual void OKButtonClick();
  void FormShowFill();

  // ---- designed controls ----
  Ui::TPageControl* PageControl1;
  Ui::TTabSheet *TabSheet1, *TabSheet2;
  Ui::TGroupBox *GroupBox4, *GroupBox3, *GroupBox1, *GroupBox2;
  Ui::TLabel *Label9, *Label10, *Label11, *Label12, *Label16, *Label17, *Label14;
  Ui::TEdit *PlannedEffortCtrl, *ToDateEffortCtrl, *BookedEffortCtrl, *ETCCtrl;
  Ui::TDateTimePicker* EDCPicker;
  Ui::TComboBox* StatusCB;
  Ui::TMemo* NotesCtrl;
  Ui::TEdit *TaskDescrCtrl, *ProjectCtrl, *PBSCtrl, *TaskStatusCtrl, *PlannedStartCtrl, *PlannedEndCtrl,
      *ActualStartCtrl, *ActualEndCtrl, *AssignedByCtrl, *AssignTypeCtrl;
  Ui::TButton *OKButton, *CancelButton;

  bool bookedChanged = false, etcChanged = false, notesChanged = false, edcChanged = false, statusChanged = false;

protected:
  void formShow() override;
  void formClose(Ui::CloseAction& action) override;
  // What a derived dialog stores with the element's values, inside OK's
  // block once the status change was accepted and before the element's
  // own values; it may run again when the block is retried.
  virtual void storeMore(TodoElem* target) { (void)target; }

private:
  // The typed outstanding work of the owner; a text that is no duration
  // counts as work outstanding.
  bool workOutstanding(TaskTreeNode* task) const;
  // Booked and ETC are durations when changed; false after message 222.
  bool typedEffortsValid(TaskTreeNode* task);
  std::uint32_t fElementId = 0;
  Vexil::Odb::OdbStorage* fStorage = nullptr;
  int fShownStateIndex = 0;
  bool fFilling = false;
};

// The text of an assignment action code, as the add-assignment dialog's
// action list shows it.
std::string assignmentActionText(int code);

extern QPointer<TTodoElemPropForm> TodoElemPropForm;
