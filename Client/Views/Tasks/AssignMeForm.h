// "Assign Me...": the effort, notes and EDC of a to-do the current user
// takes on for a task; the caller presets the EDC and makes the to-do. The
// effort and notes stay as typed for the next showing.
#pragma once

#include <QPointer>

#include "Ui/Form.h"

namespace Ui {
class TButton;
class TDateTimePicker;
class TEdit;
class TLabel;
class TMemo;
}  // namespace Ui

class TAssignMeForm final : public Ui::Form {
public:
  explicit TAssignMeForm(QWidget* parent = nullptr);
  ~TAssignMeForm() override;

  Ui::TLabel* Label1;
  Ui::TEdit* EfortEdit;
  Ui::TLabel* Label2;
  Ui::TMemo* TodoMemo;
  Ui::TLabel* Label3;
  Ui::TDateTimePicker* EDCPicker;
  Ui::TButton* OKButton;
  Ui::TButton* SelectDatabaseCancelButton;
};

extern QPointer<TAssignMeForm> AssignMeForm;
