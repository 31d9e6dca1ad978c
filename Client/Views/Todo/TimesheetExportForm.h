// "Export to CSV format": whose timesheets, from which week to which week,
// into which file, appending or overwriting, and whether values exported
// before go again. The dialog writes nothing: the view hands its choices to
// the CSV writer.
#pragma once

#include <QPointer>
#include <functional>
#include <vector>

#include "Ui/Form.h"
#include "_datetime.h"

class Account;
namespace Ui {
class TButton;
class TCheckBox;
class TDateTimePicker;
class TEdit;
class TLabel;
class TPanel;
class TRadioButton;
}  // namespace Ui

// The users picker: offered accounts, the preselection, the picked ones
// (filled on OK); 1 for OK with at least one account, 2 otherwise.
using TimesheetUsersPicker =
    std::function<int(const std::vector<Account*>& offered, const std::vector<Account*>& preselected,
                      std::vector<Account*>& picked)>;

class TTimesheetExportForm : public Ui::Form {
public:
  explicit TTimesheetExportForm(QWidget* parent = nullptr);

  // Set before every showing.
  void setWeeks(const Vexil::DateTime::GDateTime& from, const Vexil::DateTime::GDateTime& to);
  Account* fAccount = nullptr;
  // The accounts "Select..." may offer (the view's user box).
  std::vector<Account*> offeredUsers;
  // Read after OK.
  std::vector<Account*> fUsers;
  Vexil::DateTime::GDateTime fromDate() const;
  Vexil::DateTime::GDateTime toDate() const;

  // The program's users picker; none yet: "Select..." answers as cancelled.
  static TimesheetUsersPicker usersPicker;
  // Refusals: tests read them.
  std::function<void(const std::string&)> showMessage;

  void UsersBtnClick();
  void Button1Click();
  void Button2Click();

  Ui::TLabel *Label5, *Label1, *Label2, *Label4, *Label3;
  Ui::TPanel* UserPanel;
  Ui::TButton *UsersBtn, *Button1, *Button2, *Button3;
  Ui::TDateTimePicker *FromDateCtrl, *ToDateCtrl;
  Ui::TEdit* FileNameCtrl;
  Ui::TRadioButton *AppendBtn, *OverwriteBtn;
  Ui::TCheckBox* IgnoreExportedFlagCtrl;

protected:
  void formShow() override;

private:
  void showUsers();
  std::vector<Account*> fPickedUsers;
};

extern QPointer<TTimesheetExportForm> TimesheetExportForm;
