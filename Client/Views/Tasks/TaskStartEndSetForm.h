// "Task Start & End...": a start and an end of a task at once, each a day
// with an optional exact time, or the planned dates.
#pragma once

#include <QPointer>

#include "Ui/Form.h"
#include "_datetime.h"

struct StateDatesAnswer;
class TaskTreeNode;

namespace Ui {
class TButton;
class TCheckBox;
class TDateTimePicker;
class TLabel;
}  // namespace Ui

class TTaskStartEndSetForm final : public Ui::Form {
public:
  explicit TTaskStartEndSetForm(QWidget* parent = nullptr);
  ~TTaskStartEndSetForm() override;

  // Asks for the answer's task's start and end and fills the answer; false
  // when cancelled.
  bool ask(StateDatesAnswer& answer);

  void OKBtnClick();
  void PlanTimeCBClick();
  void reset();

  Ui::TLabel* Label2;
  Ui::TDateTimePicker* StartDateDTP;
  Ui::TCheckBox* ExtraStartChB;
  Ui::TDateTimePicker* ExtraStartDTP;
  Ui::TDateTimePicker* EndDateDTP;
  Ui::TCheckBox* ExtraEndChB;
  Ui::TDateTimePicker* ExtraEndDTP;
  Ui::TCheckBox* PlanTimeCB;
  Ui::TCheckBox* RecursiveChB;
  Ui::TButton* OKBtn;
  Ui::TButton* CancelBtn;
  Ui::TButton* HelpBtn;

  TaskTreeNode* task = nullptr;
  Vexil::DateTime::GDateTime resultStart;
  Vexil::DateTime::GDateTime resultEnd;

protected:
  void formShow() override;
};

extern QPointer<TTaskStartEndSetForm> TaskStartEndSetForm;
