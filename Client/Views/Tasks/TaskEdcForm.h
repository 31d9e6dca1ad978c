// "Set Task EDC": how the task's estimated date of completion changes: a
// date entered, the planned end taken, or the planned end set to it. The
// choice stays for the next showing.
#pragma once

#include <QPointer>

#include "Ui/Form.h"

namespace Views {
struct EdcAnswer;
}

namespace Ui {
class TButton;
class TDateTimePicker;
class TLabel;
class TRadioGroup;
}  // namespace Ui

class TSetTaskEDCForm final : public Ui::Form {
public:
  explicit TSetTaskEDCForm(QWidget* parent = nullptr);
  ~TSetTaskEDCForm() override;

  // Shows the answer's task name and EDC; false unless closed with OK, else
  // the mode and (mode 0) the entered day, at the EDC's time of day.
  bool ask(Views::EdcAnswer& answer);

  void TypeRGClick();

  Ui::TLabel* NameLab;
  Ui::TRadioGroup* TypeRG;
  Ui::TDateTimePicker* EDCPicker;
  Ui::TButton* Button1;
  Ui::TButton* Button2;
};

extern QPointer<TSetTaskEDCForm> SetTaskEDCForm;
