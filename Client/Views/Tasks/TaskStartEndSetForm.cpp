/*
 * Asks for the start and end of a task in a modal dialog and writes them to a StateDatesAnswer.
 * ask stores the task and runs the form; formShow sets the controls back, and OKBtnClick has
 * startEndOf check the picks before keeping them in resultStart and resultEnd. Once the dialog has
 * closed with OK, ask replaces days without an exact time by calendar times and fills the answer.
 * The form is reusable, so nothing entered earlier may survive formShow.
 */
#include "TaskStartEndSetForm.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTime>
#include <QVBoxLayout>

#include "AppHost.h"
#include "AppMessages.h"
#include "ClientDatabaseRoot.h"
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
#include "WorkingTime.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"

QPointer<TTaskStartEndSetForm> TaskStartEndSetForm;

namespace {


// Converts between the model's day numbers and QDate by a fixed shift: day 0 is Julian day
// kJulianOfDayZero. The two functions are inverses and must use the same constant.
QDate dateOfDay(int day) { return QDate::fromJulianDay(day + kJulianOfDayZero); }
int dayOfDate(const QDate& d) { return int(d.toJulianDay() - kJulianOfDayZero); }

Ui::TCheckBox* startEndCheckBox(QWidget* parent, const char* name, const char* caption) {
  auto* c = new Ui::TCheckBox(parent, name);
  c->setText(QString::fromUtf8(caption));
  return c;
}

Ui::TLabel* startEndLabel(QWidget* parent, const char* name, const char* caption, QWidget* buddy = nullptr) {
  auto* l = new Ui::TLabel(parent, name);
  l->setText(QString::fromUtf8(caption));
  if (buddy) l->setBuddy(buddy);
  return l;
}

}  // namespace

TTaskStartEndSetForm::TTaskStartEndSetForm(QWidget* parent)
    : Ui::Form("TaskStartEndSetForm", "TTaskStartEndSetForm", parent) {
  setWindowTitle(QStringLiteral("Task Start & End..."));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  Label2 = new Ui::TLabel(this, "Label2");
  QFont bold = Label2->font();
  bold.setBold(true);
  Label2->setFont(bold);
  auto* startBox = new Ui::TGroupBox(this, "GroupBox1");
  startBox->setTitle(QStringLiteral("Start"));
  StartDateDTP = new Ui::TDateTimePicker(startBox, "StartDateDTP");
  ExtraStartChB = startEndCheckBox(startBox, "ExtraStartChB", "Use &Exact Time:");
  ExtraStartDTP = new Ui::TDateTimePicker(startBox, "ExtraStartDTP");
  ExtraStartDTP->setKind(Ui::TDateTimePicker::Time);
  auto* endBox = new Ui::TGroupBox(this, "GroupBox2");
  endBox->setTitle(QStringLiteral("End"));
  EndDateDTP = new Ui::TDateTimePicker(endBox, "EndDateDTP");
  ExtraEndChB = startEndCheckBox(endBox, "ExtraEndChB", "Use &Exact Time:");
  ExtraEndDTP = new Ui::TDateTimePicker(endBox, "ExtraEndDTP");
  ExtraEndDTP->setKind(Ui::TDateTimePicker::Time);
  PlanTimeCB = startEndCheckBox(this, "PlanTimeCB", "Use &Planned Date.");
  RecursiveChB = startEndCheckBox(this, "RecursiveChB", "&Recursive");
  // Hidden until formShow finds that the task has subtasks.
  RecursiveChB->hide();
  OKBtn = new Ui::TButton(this, "OKBtn");
  OKBtn->setText(QStringLiteral("OK"));
  OKBtn->setDefault(true);
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setCancel(true);
  HelpBtn = new Ui::TBitBtn(this, "HelpBtn");
  HelpBtn->setText(QStringLiteral("&Help"));

  auto fillBox = [](QWidget* box, const char* labelName, Ui::TDateTimePicker* date, Ui::TCheckBox* exact,
                    Ui::TDateTimePicker* time) {
    auto* g = new QGridLayout(box);
    g->addWidget(startEndLabel(box, labelName, "Date:", date), 0, 0);
    g->addWidget(date, 0, 1);
    g->addWidget(exact, 1, 0);
    g->addWidget(time, 1, 1);
    // The empty third column takes up spare width, which keeps the pickers next to their labels.
    g->setColumnStretch(2, 1);
  };
  fillBox(startBox, "Label1", StartDateDTP, ExtraStartChB, ExtraStartDTP);
  fillBox(endBox, "Label4", EndDateDTP, ExtraEndChB, ExtraEndDTP);
  auto* taskRow = new QHBoxLayout;
  taskRow->addWidget(startEndLabel(this, "Label3", "Task:"));
  taskRow->addWidget(Label2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (Ui::TButton* b : {OKBtn, CancelBtn, HelpBtn}) buttons->addWidget(b);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(taskRow);
  outer->addWidget(startBox);
  outer->addWidget(endBox);
  outer->addWidget(PlanTimeCB);
  outer->addWidget(RecursiveChB);
  outer->addStretch(1);
  outer->addLayout(buttons);
  setMinimumSize(outer->minimumSize().expandedTo(QSize(330, 300)));
  resize(minimumSize());

  using ClientProgram::guard;
  // toggled also fires when code changes the box, so the time picker follows reset as well as the
  // user.
  connect(ExtraStartChB, &QCheckBox::toggled, ExtraStartDTP, &QWidget::setVisible);
  connect(ExtraEndChB, &QCheckBox::toggled, ExtraEndDTP, &QWidget::setVisible);
  // clicked is not emitted by setChecked, so code that changes this box has to call
  // PlanTimeCBClick itself, as formShow does.
  connect(PlanTimeCB, &QCheckBox::clicked, this, guard([this] { PlanTimeCBClick(); }));
  connect(OKBtn, &QPushButton::clicked, this, guard([this] { OKBtnClick(); }));
  connect(CancelBtn, &QPushButton::clicked, this, [this] { setModalResult(Ui::ModalResult::Cancel); });
}

TTaskStartEndSetForm::~TTaskStartEndSetForm() {
  // A pointer that already refers to another instance is left alone.
  if (TaskStartEndSetForm == this) TaskStartEndSetForm = nullptr;
}

void TTaskStartEndSetForm::reset() {
  ExtraStartChB->setChecked(false);
  ExtraEndChB->setChecked(false);
  // Hidden explicitly because toggled stays silent when the box was already unchecked, as on the
  // first opening.
  ExtraStartDTP->hide();
  ExtraEndDTP->hide();
  // The hidden pickers get the current time, which is what the user sees on ticking an exact time
  // box.
  ExtraStartDTP->setTime(QTime::currentTime());
  ExtraEndDTP->setTime(QTime::currentTime());
  if (task) {
    // Only the day of the planned date is taken over; its time of day is dropped. Without a task
    // the pickers keep their dates.
    StartDateDTP->setDate(dateOfDay(task->plannedStart().dayNumber()));
    EndDateDTP->setDate(dateOfDay(task->plannedEnd().dayNumber()));
  }
}

void TTaskStartEndSetForm::formShow() {
  PlanTimeCB->setChecked(false);
  // Enables the controls that a previous use with planned dates left disabled. The box is
  // unchecked at this point, so this call does not reset anything; reset runs further down.
  PlanTimeCBClick();
  auto* root = dynamic_cast<ClientDatabaseRoot*>(AppLogic::AppHost::current().databaseRoot());
  // The profile flag supplies the default at each opening; without a root or profile options the
  // box starts unchecked.
  RecursiveChB->setChecked(root && root->profileOptions() &&
                           (root->profileOptions()->stateFlags() & ProfileOptions::kRecursiveStateChange));
  // Hiding does not uncheck the box, so for a task without subtasks the answer still carries the
  // profile's setting.
  RecursiveChB->setVisible(task && task->subNodeCount() > 0);
  Label2->setText(task ? QString::fromUtf8(task->name().c_str()) : QString());
  reset();
  Ui::Form::formShow();
}

void TTaskStartEndSetForm::PlanTimeCBClick() {
  const bool planned = PlanTimeCB->isChecked();
  // Choosing planned dates discards what was entered, putting the planned days back and switching
  // exact times off. Unchecking the box enables the controls again but does not restore the
  // earlier entries.
  if (planned) reset();
  for (QWidget* w : std::initializer_list<QWidget*>{ExtraStartChB, ExtraEndChB, StartDateDTP, EndDateDTP})
    w->setEnabled(!planned);
}

void TTaskStartEndSetForm::OKBtnClick() {
  // The picker's time is passed along in any case; the flag before it says whether the user asked
  // for it.
  const TaskDialogs::DayPick start{dayOfDate(StartDateDTP->date()), ExtraStartChB->isChecked(),
                                   ExtraStartDTP->time().msecsSinceStartOfDay()};
  const TaskDialogs::DayPick end{dayOfDate(EndDateDTP->date()), ExtraEndChB->isChecked(),
                                 ExtraEndDTP->time().msecsSinceStartOfDay()};
  const TaskDialogs::StartEndResult r = TaskDialogs::startEndOf(task, start, end, PlanTimeCB->isChecked());
  // A refusal leaves the dialog open with its entries and does not touch the stored results, so
  // the user can correct the dates.
  if (r.refused) {
    Ui::prompts().message(AppLogic::appMessage(101), Ui::MessageKind::Error, Ui::mbOK);
    return;
  }
  // Must be stored before the form closes, because ask reads them as soon as showModal returns.
  resultStart = r.start;
  resultEnd = r.end;
  setModalResult(Ui::ModalResult::Ok);
}

bool TTaskStartEndSetForm::ask(StateDatesAnswer& answer) {
  task = answer.task;
  // On cancel the answer is left unchanged, so the caller must go by the return value.
  if (showModal() != Ui::ModalResult::Ok) return false;
  const bool planned = PlanTimeCB->isChecked();
  answer.usePlannedDates = planned ? 1 : 0;
  // These values stand for planned dates and for exact times; the two tests below overwrite the
  // rest.
  answer.start = resultStart;
  answer.end = resultEnd;
  // A day without an exact time goes to the calendar's working time.
  if (!planned && !ExtraStartChB->isChecked())
    answer.start = TaskDialogs::actualDateOf(task, true, {resultStart.dayNumber(), false, 0}, false);
  // Start and end are treated separately. With an exact start of 10:30 and no exact end, the start
  // stays as picked and the end is worked out anew from its day number alone.
  if (!planned && !ExtraEndChB->isChecked())
    answer.end = TaskDialogs::actualDateOf(task, false, {resultEnd.dayNumber(), false, 0}, false);
  answer.applyToSubtasks = RecursiveChB->isChecked() ? 1 : 0;
  return true;
}
