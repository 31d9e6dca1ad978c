// The connection-failed notice: connecting or logging in failed; the user
// goes on off-line ("&Work Offline") or gives up ("Ok", the close box).
#pragma once

#include <QPointer>
#include <string>

#include "Ui/Form.h"

namespace Ui {
class TButton;
class TImage;
class TLabel;
}  // namespace Ui

class TWorkOfflineForm final : public Ui::Form {
public:
  explicit TWorkOfflineForm(QWidget* parent = nullptr);

  // Shows the message; true for "&Work Offline". The caller turns the
  // answer into going off-line or a silent abort.
  bool execute(const std::string& message);
  // Only the connection settings of the options dialog.
  void btnConnectionSettingsClick();

  Ui::TLabel* lblMessage;
  Ui::TImage* Image1;
  Ui::TButton* btnOk;
  Ui::TButton* btnWorkOffline;
  Ui::TButton* btnConnectionSettings;

protected:
  void formShow() override;
};

extern QPointer<TWorkOfflineForm> WorkOfflineForm;
