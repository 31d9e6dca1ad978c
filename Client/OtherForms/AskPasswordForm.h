// The password question: the server refused the password; "Try Again" with
// the typed one (OK) or give up (Cancel).
#pragma once

#include <QPointer>
#include <string>

#include "Ui/Form.h"

namespace Ui {
class TButton;
class TEdit;
class TLabel;
}  // namespace Ui

class TAskPasswordForm final : public Ui::Form {
public:
  explicit TAskPasswordForm(QWidget* parent = nullptr);

  // True for "Try Again", with the typed password.
  bool askPassword(std::string& password);

  Ui::TLabel* Label1;
  Ui::TEdit* PswCtrl;
  Ui::TButton* Button1;
  Ui::TButton* Button2;

protected:
  void formShow() override;
};

extern QPointer<TAskPasswordForm> AskPasswordForm;
