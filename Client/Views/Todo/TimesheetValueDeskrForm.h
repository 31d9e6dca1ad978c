// "Timesheet Values": the kinds of timesheet values shared by all users,
// added, edited and removed, and which of them the timesheet's day cells
// take ("Default Value"); "Timesheet Value" edits one kind.
#pragma once

#include <QPointer>
#include <functional>
#include <string>

#include "Ui/Form.h"

class TimesheetValueDescr;
class TimesheetValueDescrList;
namespace Ui {
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TLabel;
class TListView;
class TMemo;
class TPanel;
}  // namespace Ui

class TValueDeskrEditForm : public Ui::Form {
public:
  explicit TValueDeskrEditForm(QWidget* parent = nullptr);

  // The kind being edited (null for a new one): its name is no duplicate.
  TimesheetValueDescr* editedKind = nullptr;
  TimesheetValueDescrList* kinds = nullptr;
  std::function<void(const std::string&)> showMessage;

  void TypeCBChange();
  void MemoChange();
  void Button1Click();

  Ui::TLabel *Label1, *Label2, *Label3;
  Ui::TEdit *DescriptionEdit, *DecimalsEdit;
  Ui::TComboBox* TypeCB;
  Ui::TPanel* DecPanel;
  Ui::TCheckBox *DefaultChB, *TotalChB;
  Ui::TMemo* Memo;
  Ui::TButton *Button1, *Button2;

protected:
  void formShow() override;
  void formClose(Ui::CloseAction& action) override;

private:
  int fShownLineCount = 0;
  QString fAcceptedItems;
  bool fRevertingItems = false;
};

class TTimesheetValueDeskrForm : public Ui::Form {
public:
  explicit TTimesheetValueDeskrForm(QWidget* parent = nullptr);

  // The value kinds of the open database.
  std::function<TimesheetValueDescrList*()> valueKinds;
  // The editor; the program's by default.
  TValueDeskrEditForm* editor = nullptr;
  std::function<void(const std::string&)> showMessage;
  // The removal question; true for Yes.
  std::function<bool(const std::string&)> confirm;

  void fillList();
  void updateButtons();
  void AddBtnClick();
  void EditBtnClick();
  void RemoveBtnClick();
  void DeskrLVDblClick();

  Ui::TPanel* Panel2;
  Ui::TListView* DeskrLV;
  Ui::TButton *AddBtn, *EditBtn, *RemoveBtn, *Button1;

protected:
  void formShow() override;

private:
  TValueDeskrEditForm* edit() const;
  TimesheetValueDescr* selectedKind() const;
  void loadIntoEditor(TimesheetValueDescr* kind);
  // The editor's fields into the kind.
  void storeFromEditor(TimesheetValueDescr* kind);
  TimesheetValueDescrList* fList = nullptr;
};

extern QPointer<TTimesheetValueDeskrForm> TimesheetValueDeskrForm;
extern QPointer<TValueDeskrEditForm> ValueDeskrEditForm;
