// "Assignments...": one task's waiting assignments (" Schedule ") and to-do
// elements with their planned effort ("Active / Todo "), the task's effort
// totals, and Add (through the add-assignment dialog), Delete and Edit
// Effort. Its changes run in client transaction blocks of its own
// (AssignmentRules); the caller refreshes its grid afterwards.
#pragma once

#include <QPointer>

#include "ProjectEditDialogs.h"
#include "Ui/Form.h"

class TaskAssignment;
class TodoElem;

namespace Ui {
class TButton;
class TLabel;
class TListView;
class TPageControl;
class TPanel;
class TTabSheet;
}  // namespace Ui

class TAssignmentsForm final : public Ui::Form, public Views::AssignmentsDialog {
public:
  explicit TAssignmentsForm(QWidget* parent = nullptr);
  ~TAssignmentsForm() override;

  void selectFirstPage() override;
  void show(TaskTreeNode* aTask, bool editable) override { execute(aTask, editable); }
  void execute(TaskTreeNode* aTask, bool editable);

  void fillAssignments();
  void fillTodos();
  void showEfforts();
  void AddUserBtnClick();
  void DelUserBtnClick();
  void EditBitBtnClick();
  void UserListViewChange();
  void TodoLVChange();

  // The type's text: the add dialog's action list item.
  static std::string typeText(int type);

  Ui::TPanel* Panel1;
  Ui::TPageControl* PageControl;
  Ui::TTabSheet* TabSheet1;
  Ui::TListView* UserListView;
  Ui::TButton* DelUserBtn;
  Ui::TTabSheet* TabSheet2;
  Ui::TListView* TodoLV;
  Ui::TButton* EditBitBtn;
  Ui::TPanel* Panel3;
  Ui::TLabel* PlannedEffortLabel;
  Ui::TPanel* Panel4;
  Ui::TLabel* ActualEffortLabel;
  Ui::TPanel* Panel5;
  Ui::TLabel* ETCEffortLabel;
  Ui::TButton* AddUserBtn;
  Ui::TButton* CancelBtn;

  TaskTreeNode* task = nullptr;
  QString savedCaption;

protected:
  void formClose(Ui::CloseAction& action) override;

private:
  TaskAssignment* selectedAssignment() const;
  TodoElem* selectedTodo() const;
};

extern QPointer<TAssignmentsForm> AssignmentsForm;
