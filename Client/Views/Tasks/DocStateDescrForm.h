// The document state dialog: one document state's name, who may change it
// and whether managers and users may select it. The state models window
// copies a state into it, shows it, and reads it back after OK; it also
// takes the change-by texts of its state list from here, so they are in the
// user's language. The dialog checks nothing and keeps what it was last
// given, so Add starts from the settings of the state shown last.
#pragma once

#include <QPointer>
#include <string>

#include "StateModelRules.h"
#include "Ui/Form.h"

namespace Ui {
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TLabel;
class TPanel;
}  // namespace Ui

class TDocStateDescrForm final : public Ui::Form {
public:
  explicit TDocStateDescrForm(QWidget* parent = nullptr);
  ~TDocStateDescrForm() override;

  void copyState(const std::string& name, const StateModelRules::DocFields& fields);
  StateModelRules::DocFields fields() const;
  std::string stateName() const;
  // The caption of the change-by list's current item ("" for none).
  std::string changeByText() const;

  Ui::TPanel* Panel1;
  Ui::TLabel* Label1;
  Ui::TEdit* NameEdit;
  Ui::TLabel* Label4;
  Ui::TComboBox* ChangeByCB;
  Ui::TCheckBox* SelByManagerChB;
  Ui::TCheckBox* SelByUserChB;
  Ui::TButton* OKBtn;
  Ui::TButton* CancelBtn;
};

extern QPointer<TDocStateDescrForm> DocStateDescrForm;
