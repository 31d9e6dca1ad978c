// "Project Working Time": edits a working copy of one project's calendar —
// per week day whether it works and up to three intervals, and special days
// that override their week day — and on OK hands the copy to the planning
// logic, which copies it into the project and replans the project's tasks.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "Ui/Form.h"

class Project;
class QCalendarWidget;
class QListWidget;
class WorkingTime;

namespace ProjectDialogs {
class WorkingTimeEditor;
}

namespace Ui {
class TButton;
class TEdit;
class TGroupBox;
class TPageControl;
class TRadioGroup;
class TTabSheet;
}  // namespace Ui

class TChangeWorkingTimeForm final : public Ui::Form {
public:
  explicit TChangeWorkingTimeForm(QWidget* parent = nullptr);
  ~TChangeWorkingTimeForm() override;

  // The whole dialog for the project; true when the new calendar was applied.
  bool execute(Project* project);

  void FormShow();
  void ListBox1Click();
  void MonthCalendar2Click();
  void MakeDatesRGClick();
  // A time edit lost the focus (tag 1..3 names the interval).
  void TimeEditExit(Ui::TEdit* edit, bool end);
  void OKBtnClick();

  // Applies the copy (the program's: the planning logic inside a busy
  // operation); tests replace it.
  std::function<bool(Project*, WorkingTime*)> apply;

  Ui::TPageControl* PageControl1;
  Ui::TTabSheet* TabSheet1;
  QListWidget* ListBox1;
  Ui::TTabSheet* TabSheet2;
  QCalendarWidget* MonthCalendar2;
  Ui::TRadioGroup* MakeDatesRG;
  Ui::TGroupBox* WorkingTimeGB;
  Ui::TEdit* StartEdit1;
  Ui::TEdit* StartEdit2;
  Ui::TEdit* StartEdit3;
  Ui::TEdit* EndEdit1;
  Ui::TEdit* EndEdit2;
  Ui::TEdit* EndEdit3;
  Ui::TButton* OKBtn;
  Ui::TButton* CancelBtn;
  Ui::TButton* HelpBtn;

  WorkingTime* workingCopy() const { return fCopy; }

protected:
  void formShow() override;

private:
  void showCurrentDay();
  void fillDayNames();
  bool eventFilter(QObject* watched, QEvent* event) override;

  Ui::TEdit* fStartEdits[3];
  Ui::TEdit* fEndEdits[3];
  Project* fProject = nullptr;
  WorkingTime* fCopy = nullptr;
  std::unique_ptr<ProjectDialogs::WorkingTimeEditor> fEditor;
  bool fGuard = false;
};

extern QPointer<TChangeWorkingTimeForm> ChangeWorkingTimeForm;
