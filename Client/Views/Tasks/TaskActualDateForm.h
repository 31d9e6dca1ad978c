// "Task Actual ...": one actual date (start or end) of a task whose progress
// state changes, picked as a day, a day and time, or the planned date.
#pragma once

#include <QPointer>
#include <string>

#include "Ui/Form.h"
#include "_datetime.h"

struct StateDateAnswer;

namespace Ui {
class TButton;
class TCheckBox;
class TDateTimePicker;
class TLabel;
}  // namespace Ui

class TTaskActualDateForm final : public Ui::Form {
public:
  explicit TTaskActualDateForm(QWidget* parent = nullptr);
  ~TTaskActualDateForm() override;

  // Asks for the actual start (isStart) or end of the answer's task and
  // fills the answer; false when cancelled.
  bool ask(StateDateAnswer& answer, bool isStart);

  void ExactChBClick();
  void PlanTimeCBClick();

  Ui::TLabel* Label1;
  Ui::TLabel* TypeLabel;
  Ui::TDateTimePicker* DatePicker;
  Ui::TCheckBox* ExactChB;
  Ui::TDateTimePicker* ExactTimePicker;
  Ui::TCheckBox* PlanTimeCB;
  Ui::TCheckBox* RecursiveChB;
  Ui::TButton* OKBtn;
  Ui::TButton* CancelBtn;
  Ui::TButton* HelpBtn;

  std::string captionSuffix;
  Vexil::DateTime::GDateTime plannedDate;
  std::string taskName;
  QString savedCaption;

protected:
  void formShow() override;
  void formClose(Ui::CloseAction& action) override;
};

extern QPointer<TTaskActualDateForm> TaskActualDateForm;

// The date dialog of state-change event `code` (4200 actual start, 4201
// actual end, 4202 start and end) over its answer record; false when
// cancelled or when the program has no such form.
bool askTaskDates(int code, void* answer);
