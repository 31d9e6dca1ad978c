// "Group Params": the modal dialog of an account group (name, description,
// rights, colour). The caller sets fGroup (null to add) and enables the
// name and the rights box, shows it and, after OK, writes values() into the
// model. Made once at program start and reused.
#pragma once

#include <QPointer>
#include <array>

#include "UserAccountsRules.h"
#include "Ui/Form.h"

class AccountGroup;
namespace Ui {
class TButton;
class TCheckBox;
class TEdit;
class TGroupBox;
class TPanel;
}  // namespace Ui

class TNewGroupAddingForm final : public Ui::Form {
public:
  explicit TNewGroupAddingForm(QWidget* parent = nullptr);
  ~TNewGroupAddingForm() override;

  // The group to edit; null means add.
  AccountGroup* fGroup = nullptr;
  // The colour dialog's current colour, which the panel shows.
  std::uint32_t colour() const { return fColour; }

  UserAccounts::GroupValues values() const;
  // Name and rights editable (never for a built-in group).
  void setEditable(bool on);

  // ---- handlers ----
  void FormShow();
  void OkBtnClick();
  void TodoChBClick();
  void TimeSheetChBClick();
  void Button1Click();
  void ColorPanelClick() { Button1Click(); }

  // ---- components, by their designed names ----
  Ui::TEdit* GroupEdit;
  Ui::TEdit* DeskrEdit;
  Ui::TGroupBox* GroupBox1;
  Ui::TCheckBox* AccauntChB;
  Ui::TCheckBox* ProjectChB;
  Ui::TCheckBox* ctlCanCreateProject;
  Ui::TCheckBox* TodoChB;
  Ui::TCheckBox* TimeSheetChB;
  Ui::TCheckBox* CanLogInChB;
  Ui::TCheckBox* CanViewDocsCB;
  Ui::TCheckBox* CanViewProjDetailsCB;
  Ui::TCheckBox* CanViewAccDetailsCB;
  Ui::TPanel* ColorPanel;
  Ui::TButton* Button1;
  Ui::TButton* OkBtn;
  Ui::TButton* CancelBtn;

protected:
  void formShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void showColour(std::uint32_t colour);
  std::uint32_t fColour = 0x808080;
};

extern QPointer<TNewGroupAddingForm> NewGroupAddingForm;
