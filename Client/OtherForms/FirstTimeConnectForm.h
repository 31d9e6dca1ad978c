// The first connection of a new installation: the explanation and the
// fields (all fixed: the private server on this computer, user Admin),
// "Connect" and "Cancel". Shown again after every failed attempt.
#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>

#include "Ui/Form.h"

namespace Ui {
class TButton;
class TEdit;
class TLabel;
class TUpDown;
}  // namespace Ui

class TFirstTimeConnectForm final : public Ui::Form {
public:
  explicit TFirstTimeConnectForm(QWidget* parent = nullptr);

  // True once `attempt` succeeded; false when the user cancelled. The port
  // field shows the private server's port.
  bool execute(std::uint16_t privatePort, const std::function<void()>& attempt);

  Ui::TLabel* Label3;
  Ui::TLabel* Label1;
  Ui::TEdit* NameEdit;
  Ui::TLabel* Label2;
  Ui::TEdit* PasswordEdit;
  Ui::TLabel* Label14;
  Ui::TEdit* ServerEdit;
  Ui::TLabel* Label15;
  Ui::TEdit* PortEdit;
  Ui::TUpDown* UpDown1;
  Ui::TButton* ConnectBtn;
  Ui::TButton* CancelBtn;
};

extern QPointer<TFirstTimeConnectForm> FirstTimeConnectForm;
