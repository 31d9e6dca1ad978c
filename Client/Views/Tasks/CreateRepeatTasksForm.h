// "Create Repeat Tasks...": the name, first start, duration and count of a
// series of subtasks and the interval between their starts (hours, days or
// weeks, each with an edit over its radio item). OK checks the entries
// (TaskTreeDialogRules); the caller creates the tasks. The count, duration
// and interval edits keep their values between showings.
#pragma once

#include <QPointer>

#include "ProjectSideDialogs.h"
#include "Ui/Form.h"

class Project;

namespace Ui {
class TButton;
class TDateTimePicker;
class TEdit;
class TLabel;
class TRadioGroup;
class TUpDown;
}  // namespace Ui

class TCreateRepeatTasksForm final : public Ui::Form {
public:
  explicit TCreateRepeatTasksForm(QWidget* parent = nullptr);
  ~TCreateRepeatTasksForm() override;

  // Shows the answer's project and duration text; false unless closed with
  // OK, else the checked answer.
  bool ask(Views::RepeatTasksAnswer& answer);

  void FormShow();
  void OKBtnClick();

  // Set by the caller: the duration is read with its unit words.
  Project* project = nullptr;

  Ui::TLabel* Label1;
  Ui::TEdit* NameEdit;
  Ui::TLabel* Label2;
  Ui::TDateTimePicker* StartDateDTP;
  Ui::TLabel* Label3;
  Ui::TEdit* DurEdit;
  Ui::TLabel* Label4;
  Ui::TEdit* NumberEdit;
  Ui::TUpDown* UpDown1;
  Ui::TRadioGroup* IntervalRG;
  Ui::TEdit* HourEdit;
  Ui::TEdit* DayEdit;
  Ui::TEdit* WeekEdit;
  Ui::TUpDown* UpDown2;
  Ui::TUpDown* UpDown3;
  Ui::TUpDown* UpDown4;
  Ui::TButton* OKBtn;
  Ui::TButton* Button2;

protected:
  void formShow() override;

private:
  // Places each interval edit over the blanks of its radio item's caption.
  void placeIntervalEdits();

  Views::RepeatTasksAnswer fAnswer;
};

extern QPointer<TCreateRepeatTasksForm> CreateRepeatTasksForm;
