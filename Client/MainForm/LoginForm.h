// The log-in dialog: pick or type a login and a password; OK only after a
// successful log-in (a filled local profile, or a new one from the server).
#pragma once

#include <string>

#include "Ui/Form.h"

class MdiApp;
namespace Ui {
class TBevel;
class TBitBtn;
class TComboBox;
class TEdit;
class TImage;
class TLabel;
}  // namespace Ui

class TLoginForm final : public Ui::Form {
public:
  TLoginForm(MdiApp& app, QWidget* parent = nullptr);

  void setInitialUser(const std::string& user) { fInitialUser = user; }
  void BitBtn2Click();

  Ui::TImage* Image1;
  Ui::TLabel* Label1;
  Ui::TLabel* Label2;
  Ui::TBevel* Bevel1;
  Ui::TBitBtn* BitBtn2;
  Ui::TBitBtn* BitBtn1;
  Ui::TEdit* PaswordEdit;
  Ui::TComboBox* UserCb;

protected:
  void formShow() override;

private:
  MdiApp& fApp;
  std::string fInitialUser;
};
