// "Check In" and "Check Out": the confirmation before the client checks an
// object in or out. The callers preset the name, whether "&Recursive" is
// offered and its tick; after OK they read the ticks back from the dialog's
// fields. "&Only show  this dialog when the Shift key is down !" switches
// the dialog off in the profile at once.
#pragma once

#include <QPointer>

#include "ProjectEditDialogs.h"
#include "Ui/Form.h"

namespace Ui {
class TButton;
class TCheckBox;
class TImage;
class TLabel;
}  // namespace Ui

// The controls both forms have, built alike.
class TCheckFormBase : public Ui::Form {
public:
  Ui::TImage* Image1;
  Ui::TLabel* Label1;  // "&Check In" / "&Check Out"
  Ui::TLabel* NameLabel;
  Ui::TCheckBox* RecursiveChB;
  Ui::TCheckBox* KeepCheckoutChB = nullptr;  // check-in only
  Ui::TCheckBox* ShowonlyChB;
  Ui::TButton* CancelBtn;
  Ui::TButton* HelpBtn;

  void ShowonlyChBClick();
  void CancelBtnClick();

protected:
  TCheckFormBase(const char* name, const char* className, bool checkIn, QWidget* parent);
  // The OK button: OKBtn in "Check In", OkBtn in "Check Out".
  Ui::TButton* fOk;
  bool fCheckIn;
  void showFields(const std::string& objectName, bool recursiveVisible, bool recursive);
};

class TCheckInForm final : public TCheckFormBase, public Views::CheckInDialog {
public:
  explicit TCheckInForm(QWidget* parent = nullptr);
  ~TCheckInForm() override;
  Ui::ModalResult showModal() override;
  void OKBtnClick();
  Ui::TButton* OKBtn;

protected:
  void formShow() override;
};

class TCheckOutForm final : public TCheckFormBase, public Views::CheckOutDialog {
public:
  explicit TCheckOutForm(QWidget* parent = nullptr);
  ~TCheckOutForm() override;
  Ui::ModalResult showModal() override;
  void OkBtnClick();
  Ui::TButton* OkBtn;

protected:
  void formShow() override;
};

extern QPointer<TCheckInForm> CheckInForm;
extern QPointer<TCheckOutForm> CheckOutForm;
