// "Warning !": the project-range question of the operation controller (a
// task would start before its project or end after it). "&Yes" gives 6,
// "Yes to &All" 10, "&Cancel", Esc and the close box 2. The box "Only tell
// me about it when the Shift key is down !" is stored the moment it is
// clicked; no button undoes it.
#pragma once

#include <QPointer>
#include <string>

#include "Ui/Form.h"

namespace Ui {
class TBitBtn;
class TCheckBox;
class TImage;
class TLabel;
}  // namespace Ui

class TWarningForm final : public Ui::Form {
public:
  explicit TWarningForm(QWidget* parent = nullptr);
  ~TWarningForm() override;

  // Shows `text` and answers the button pressed.
  Ui::ModalResult ask(const std::string& text);

  void FormShow();
  void CheckBox1Click();

  Ui::TImage* Image1;
  Ui::TLabel* WarningLabel;
  Ui::TCheckBox* CheckBox1;
  Ui::TBitBtn* BitBtn1;
  Ui::TBitBtn* BitBtn2;
  Ui::TBitBtn* BitBtn3;

protected:
  void formShow() override;

private:
  bool fShowing = false;
};

extern QPointer<TWarningForm> WarningForm;
