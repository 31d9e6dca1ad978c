// The change of the logged-in user's own password: the old one, the new one
// twice. A refused attempt empties the three fields and stays open.
#pragma once

#include <QPointer>

#include "Ui/Form.h"

namespace Ui {
class TButton;
class TEdit;
class TLabel;
}  // namespace Ui

class TChangePasswordForm final : public Ui::Form {
public:
  explicit TChangePasswordForm(QWidget* parent = nullptr);

  void Button1Click();
  // Empties the three fields and puts the focus on the old password.
  void reset();

  Ui::TLabel* Label1;
  Ui::TLabel* Label2;
  Ui::TLabel* Label3;
  Ui::TEdit* OldPaswordEdit;
  Ui::TEdit* PaswordEdit;
  Ui::TEdit* AgainEdit;
  Ui::TButton* Button1;
  Ui::TButton* Button2;

protected:
  void formShow() override;
};

extern QPointer<TChangePasswordForm> ChangePasswordForm;
