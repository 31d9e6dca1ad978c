// "Add Assignment": the kind of assignment, the effort, one user or every
// member of a group, the subtasks too or not, and a note. It only gathers
// the choices; the assignments dialog reads them after OK.
#pragma once

#include <QPointer>
#include <functional>
#include <vector>

#include "Ui/Form.h"

class Account;
class AccountGroup;
class Accounts;
namespace Ui {
class TBitBtn;
class TCheckBox;
class TComboBox;
class TEdit;
class TLabel;
class TMemo;
class TPanel;
}  // namespace Ui

class TAddUserToDoTaskForm : public Ui::Form {
public:
  explicit TAddUserToDoTaskForm(QWidget* parent = nullptr);

  // The account directory the lists come from; the session's by default.
  std::function<Accounts*()> directory;

  // ---- results after OK ----
  int assignmentAction() const;
  std::string effortText() const;
  Account* chosenAccount() const;
  // The group whose members all get the assignment; null for one user.
  AccountGroup* chosenGroup() const;
  bool recursive() const;
  std::string noteText() const;

  void fill();
  void fillUserList();
  void GroupCBChange();
  void AllUsersChBClick();
  void SelectButtonClick();
  const std::vector<Account*>& listedAccounts() const { return fAccounts; }

  Ui::TPanel *Panel3, *Panel1;
  Ui::TLabel *Label1, *Label2, *Label3, *Label4, *Label5;
  Ui::TComboBox *TCB, *GroupCB, *ManagerCB;
  Ui::TEdit* EfortEdit;
  Ui::TCheckBox *RecursiveCB, *AllUsersChB;
  Ui::TMemo* TodoMemo;
  Ui::TBitBtn *SelectButton, *SelectDatabaseCancelButton;

protected:
  void formShow() override;

private:
  std::vector<Account*> fAccounts;
  bool fFilling = false;
};

extern QPointer<TAddUserToDoTaskForm> AddUserToDoTaskForm;
