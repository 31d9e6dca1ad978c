// The checked-out notice: a task or document is checked out by another
// user; names the holder, with a mail link to the holder's address.
#pragma once

#include <QPointer>
#include <string>

#include "ProjectEditDialogs.h"
#include "Ui/Form.h"

namespace Ui {
class TButton;
class TImage;
class TLabel;
}  // namespace Ui

class TOtherUserConnectForm final : public Ui::Form, public Views::OtherUserConnectDialog {
public:
  explicit TOtherUserConnectForm(QWidget* parent = nullptr);

  // Sets the three fields and shows the notice modally.
  void showHolder(bool document, const std::string& holderName, const std::string& objectName) override;
  void AdresClick();
  void Button1Click();

  bool fIsDocument = false;
  std::string fHolderLogin;
  std::string fObjectName;

  Ui::TLabel* TaskLabel;
  Ui::TLabel* Label1;
  Ui::TLabel* Adres;
  Ui::TImage* Image1;
  Ui::TButton* Button1;

protected:
  void formShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

extern QPointer<TOtherUserConnectForm> OtherUserConnectForm;
