/*
 * Asks for the date that goes with a change of a task's progress state and writes it into the
 * caller's answer record. askTaskDates picks the dialog by event code; for a single date, ask
 * stores the task's data in members, and showing the form copies them into the controls. After OK
 * the controls are read back and TaskDialogs::actualDateOf turns the pick into the final date. The
 * form object is reused between calls, so formShow resets the controls and formClose undoes the
 * changes made for one call.
 */
#include "TaskActualDateForm.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTime>
#include <QVBoxLayout>

#include "AppMessages.h"
#include "ClientDatabaseRoot.h"
#include "AppHost.h"
#include "DayZero.h"
#include "DbProject.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTimesheet.h"
#include "DbTodo.h"
#include "GuardedCall.h"
#include "ProfileOptions.h"
#include "ProjectViews.h"
#include "TaskDateRules.h"
#include "TaskStartEndSetForm.h"
#include "WorkingTime.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/TextControls.h"

QPointer<TTaskActualDateForm> TaskActualDateForm;

namespace {


// False as well when the database root is of another type or has no profile options.
bool recursiveOption() {
  auto* root = dynamic_cast<ClientDatabaseRoot*>(AppLogic::AppHost::current().databaseRoot());
  return root && root->profileOptions() &&
         (root->profileOptions()->stateFlags() & ProfileOptions::kRecursiveStateChange);
}

Ui::TCheckBox* checkBox(QWidget* parent, const char* name, const char* caption) {
  auto* c = new Ui::TCheckBox(parent, name);
  c->setText(QString::fromUtf8(caption));
  return c;
}

}  // namespace

TTaskActualDateForm::TTaskActualDateForm(QWidget* parent)
    : Ui::Form("TaskActualDateForm", "TTaskActualDateForm", parent) {
  setWindowTitle(QStringLiteral("Task Actual "));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  auto* label2 = new Ui::TLabel(this, "Label2");
  label2->setText(QStringLiteral("Task:"));
  Label1 = new Ui::TLabel(this, "Label1");
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  TypeLabel = new Ui::TLabel(this, "TypeLabel");
  TypeLabel->setText(QStringLiteral("Choose &Date:"));
  DatePicker = new Ui::TDateTimePicker(this, "DatePicker");
  TypeLabel->setBuddy(DatePicker);
  ExactChB = checkBox(this, "ExactChB", "Use &Exact Time:");
  ExactTimePicker = new Ui::TDateTimePicker(this, "ExactTimePicker");
  ExactTimePicker->setKind(Ui::TDateTimePicker::Time);
  PlanTimeCB = checkBox(this, "PlanTimeCB", "Use &Planned Date.");
  RecursiveChB = checkBox(this, "RecursiveChB", "&Recursive");
  // Hidden by default; ask shows it for a task with subtasks and formClose hides it again.
  RecursiveChB->hide();
  OKBtn = new Ui::TButton(this, "OKBtn");
  OKBtn->setText(QStringLiteral("OK"));
  OKBtn->setDefault(true);
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setCancel(true);
  HelpBtn = new Ui::TBitBtn(this, "HelpBtn");
  HelpBtn->setText(QStringLiteral("&Help"));

  auto* grid = new QGridLayout;
  grid->addWidget(label2, 0, 0);
  grid->addWidget(Label1, 0, 1, 1, 2);
  grid->addWidget(TypeLabel, 1, 0);
  grid->addWidget(DatePicker, 1, 1);
  grid->addWidget(ExactChB, 2, 0);
  grid->addWidget(ExactTimePicker, 2, 1);
  grid->addWidget(PlanTimeCB, 3, 0, 1, 2);
  grid->addWidget(RecursiveChB, 4, 0, 1, 2);
  grid->setColumnStretch(2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (Ui::TButton* b : {OKBtn, CancelBtn, HelpBtn}) buttons->addWidget(b);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addStretch(1);
  outer->addLayout(buttons);
  setMinimumSize(outer->minimumSize().expandedTo(QSize(330, 190)));
  resize(minimumSize());

  using ClientProgram::guard;
  connect(ExactChB, &QCheckBox::clicked, this, guard([this] { ExactChBClick(); }));
  connect(PlanTimeCB, &QCheckBox::clicked, this, guard([this] { PlanTimeCBClick(); }));
  connect(OKBtn, &QPushButton::clicked, this, [this] { setModalResult(Ui::ModalResult::Ok); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { setModalResult(Ui::ModalResult::Cancel); });
}

TTaskActualDateForm::~TTaskActualDateForm() {
  if (TaskActualDateForm == this) TaskActualDateForm = nullptr;
}

void TTaskActualDateForm::formShow() {
  PlanTimeCB->setChecked(false);
  // The plain caption is kept so that formClose can restore it; otherwise each showing would add
  // another suffix.
  savedCaption = windowTitle();
  setWindowTitle(savedCaption + QString::fromStdString(captionSuffix));
  // setChecked does not emit clicked, so the click handlers do not run here. The enabled states
  // and the time picker's visibility that they would set are therefore reset by hand.
  ExactChB->setChecked(false);
  ExactChB->setEnabled(true);
  ExactTimePicker->hide();
  DatePicker->setEnabled(true);
  DatePicker->setDate(QDate::currentDate());
  ExactTimePicker->setTime(QTime::currentTime());
  RecursiveChB->setChecked(recursiveOption());
  Label1->setText(QString::fromStdString(taskName));
  Ui::Form::formShow();
}

void TTaskActualDateForm::formClose(Ui::CloseAction& action) {
  RecursiveChB->hide();
  setWindowTitle(savedCaption);
  Ui::Form::formClose(action);
}

void TTaskActualDateForm::ExactChBClick() { ExactTimePicker->setVisible(ExactChB->isChecked()); }

void TTaskActualDateForm::PlanTimeCBClick() {
  const bool planned = PlanTimeCB->isChecked();
  if (planned) {
    // The date's day number counts from the program's own day zero; adding kJulianOfDayZero gives
    // the Julian day Qt expects. ask subtracts the same constant on the way back.
    DatePicker->setDate(QDate::fromJulianDay(plannedDate.dayNumber() + kJulianOfDayZero));
    ExactChB->setChecked(false);
    ExactTimePicker->hide();
  }
  // Clearing the box unlocks the controls but leaves the planned day in the picker as a starting
  // point.
  DatePicker->setEnabled(!planned);
  ExactChB->setEnabled(!planned);
}

bool TTaskActualDateForm::ask(StateDateAnswer& answer, bool isStart) {
  TaskTreeNode* task = answer.task;
  captionSuffix = AppLogic::appMessage(isStart ? 82 : 83);
  // Set before showModal, because formShow and the click handlers read these members. Without a
  // task the planned date is a default one and the name is empty.
  plannedDate = task ? (isStart ? task->plannedStart() : task->plannedEnd()) : Vexil::DateTime::GDateTime();
  taskName = task ? task->name().c_str() : "";
  if (task && task->subNodeCount() > 0) RecursiveChB->show();
  // Cancelling returns before the answer is written, so the record keeps its values.
  if (showModal() != Ui::ModalResult::Ok) return false;
  TaskDialogs::DayPick pick;
  pick.day = int(DatePicker->date().toJulianDay() - kJulianOfDayZero);
  pick.exact = ExactChB->isChecked();
  // Milliseconds since midnight: 08:30 gives 30600000. The value counts only when exact is set.
  pick.timeMs = ExactTimePicker->time().msecsSinceStartOfDay();
  answer.usePlannedDates = PlanTimeCB->isChecked() ? 1 : 0;
  answer.date = TaskDialogs::actualDateOf(task, isStart, pick, PlanTimeCB->isChecked());
  // Read even if the box was hidden; it then still holds the profile option set by formShow.
  answer.applyToSubtasks = RecursiveChB->isChecked() ? 1 : 0;
  return true;
}

// The code also fixes the type behind the untyped pointer: a StateDateAnswer for a start or an end
// alone, a StateDatesAnswer for both. A record of the other type would be misread by the cast.
bool askTaskDates(int code, void* answer) {
  switch (code) {
    case TaskTreeNodeExtra::evStart:
    case TaskTreeNodeExtra::evCloseActive:
      return TaskActualDateForm &&
             TaskActualDateForm->ask(*static_cast<StateDateAnswer*>(answer), code == TaskTreeNodeExtra::evStart);
    case TaskTreeNodeExtra::evCloseInactive:
      return TaskStartEndSetForm && TaskStartEndSetForm->ask(*static_cast<StateDatesAnswer*>(answer));
    default:
      return false;
  }
}
