// The need-online question: the client works off-line and an operation
// needs the server; "&Connect" (OK) or "&Stay Offline" (Cancel).
#pragma once

#include <QPointer>

#include "Ui/Form.h"

namespace Ui {
class TButton;
class TImage;
class TLabel;
}  // namespace Ui

class TNeedOnlineForm final : public Ui::Form {
public:
  explicit TNeedOnlineForm(QWidget* parent = nullptr);

  Ui::TLabel* Label1;
  Ui::TImage* Image1;
  Ui::TButton* btnConnect;
  Ui::TButton* btnOffline;
};

extern QPointer<TNeedOnlineForm> NeedOnlineForm;
