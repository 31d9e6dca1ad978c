/*
 * Edits a project's calendar through a working copy, so the project itself stays untouched until
 * OK. execute builds the copy and an editor over it, shows the dialog, hands the copy to apply
 * after OK and deletes it in either case. The week-day list and the month calendar choose the day
 * the editor stands on; showCurrentDay loads that day into the controls, and the radio group and
 * the time edits write back into it. The day and time handlers return at once while no editor
 * exists, which is the state outside execute.
 */
#include "ChangeWorkingTimeForm.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QLocale>
#include <QVBoxLayout>

#include "AccessRights.h"
#include "FormUtils.h"
#include "GuardedCall.h"
#include "OperationController.h"
#include "PlanningSetters.h"
#include "ProjectModel.h"
#include "Ui/ButtonControls.h"
#include "Ui/Components.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "WorkingTimeEditor.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"
#include "Platform/_localefacts.h"

QPointer<TChangeWorkingTimeForm> ChangeWorkingTimeForm;

using ProjectDialogs::WorkingTimeEditor;

namespace {
Vexil::Debug::DbgGroupRegister& traceGroup() {
  static Vexil::Debug::DbgGroupRegister g("ChangeWorkingTimeForm.cpp", 0);
  return g;
}

// The body may be run again on a retry, so it has to rebuild what it sets up rather than rely on
// what an earlier run left behind.
template <class Body>
void inBlock(Body&& body) {
  Vexil::Sync::runTransactBlock(traceGroup(), body);
}

// The calendar widget speaks QDate while the editor takes day numbers, so the date is rebuilt from
// its year, month and day.
std::int32_t dayNumberOf(const QDate& d) { return Vexil::DateTime::GDateTime(d.year(), d.month(), d.day()).dayNumber(); }
}  // namespace

TChangeWorkingTimeForm::TChangeWorkingTimeForm(QWidget* parent)
    : Ui::Form("ChangeWorkingTimeForm", "TChangeWorkingTimeForm", parent) {
  setWindowTitle(QStringLiteral("Project Working Time"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  PageControl1 = new Ui::TPageControl(this, "PageControl1");
  TabSheet1 = new Ui::TTabSheet(PageControl1, "TabSheet1");
  TabSheet1->setCaption(QStringLiteral("Week Days"));
  ListBox1 = new QListWidget(TabSheet1);
  Ui::registerComponent(ListBox1, "ListBox1", "TListBox", this);
  (new QVBoxLayout(TabSheet1))->addWidget(ListBox1);
  TabSheet2 = new Ui::TTabSheet(PageControl1, "TabSheet2");
  TabSheet2->setCaption(QStringLiteral("Special Days"));
  MonthCalendar2 = new QCalendarWidget(TabSheet2);
  Ui::registerComponent(MonthCalendar2, "MonthCalendar2", "TMonthCalendar", this);
  MonthCalendar2->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  // Just the starting selection: FormShow does not reset it, so a date the user picks is still
  // selected at the next opening.
  MonthCalendar2->setSelectedDate(QDate(2000, 4, 21));
  (new QVBoxLayout(TabSheet2))->addWidget(MonthCalendar2);

  MakeDatesRG = new Ui::TRadioGroup(this, "MakeDatesRG");
  MakeDatesRG->setTitle(QStringLiteral("Make dates"));
  MakeDatesRG->setItems({QStringLiteral("&Working"), QStringLiteral("&NoWorking"), QStringLiteral("&Default")});
  WorkingTimeGB = new Ui::TGroupBox(this, "WorkingTimeGB");
  WorkingTimeGB->setTitle(QStringLiteral("Working time"));
  auto* times = new QGridLayout(WorkingTimeGB);
  times->addWidget(new QLabel(QStringLiteral("From"), WorkingTimeGB), 0, 0);
  times->addWidget(new QLabel(QStringLiteral("To"), WorkingTimeGB), 0, 1);
  // The arrays count from 0 but the component names from 1, and grid row 0 holds the headings: i =
  // 0 makes StartEdit1 and EndEdit1 in row 1.
  for (int i = 0; i < 3; ++i) {
    fStartEdits[i] = new Ui::TEdit(WorkingTimeGB, "StartEdit" + std::to_string(i + 1));
    fEndEdits[i] = new Ui::TEdit(WorkingTimeGB, "EndEdit" + std::to_string(i + 1));
    for (Ui::TEdit* e : {fStartEdits[i], fEndEdits[i]}) {
      e->setMaximumWidth(70);
      // Routes the edit's events through eventFilter, which is how the form learns that an edit
      // lost the focus.
      e->installEventFilter(this);
    }
    times->addWidget(fStartEdits[i], i + 1, 0);
    times->addWidget(fEndEdits[i], i + 1, 1);
  }
  // The named members point to the same widgets as the arrays; the code below works through the
  // arrays.
  StartEdit1 = fStartEdits[0];
  StartEdit2 = fStartEdits[1];
  StartEdit3 = fStartEdits[2];
  EndEdit1 = fEndEdits[0];
  EndEdit2 = fEndEdits[1];
  EndEdit3 = fEndEdits[2];

  OKBtn = new Ui::TButton(this, "OKBtn");
  OKBtn->setText(QStringLiteral("OK"));
  OKBtn->setDefault(true);
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setCancel(true);
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);
  HelpBtn = new Ui::TButton(this, "HelpBtn");
  HelpBtn->setText(QStringLiteral("&Help"));

  auto* side = new QVBoxLayout;
  side->addWidget(MakeDatesRG);
  side->addWidget(WorkingTimeGB);
  side->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(PageControl1, 1);
  top->addLayout(side);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (Ui::TButton* b : {OKBtn, CancelBtn, HelpBtn}) buttons->addWidget(b);
  auto* main = new QVBoxLayout(this);
  main->addLayout(top, 1);
  main->addLayout(buttons);
  setFixedSize(520, 330);

  fillDayNames();
  // The busy section lasts as long as this call, because it ends when the local object goes out of
  // scope on return.
  apply = [](Project* project, WorkingTime* copy) {
    AppLogic::OperationController::BusySection busy(AppLogic::OperationController::bfProgress |
                                                    AppLogic::OperationController::bfHourglass);
    return AppLogic::changeProjectWorkingTime(project, copy);
  };

  QObject::connect(ListBox1, &QListWidget::currentRowChanged, this, ClientProgram::guard([this] { ListBox1Click(); }));
  QObject::connect(MonthCalendar2, &QCalendarWidget::selectionChanged, this,
                   ClientProgram::guard([this] { MonthCalendar2Click(); }));
  MakeDatesRG->OnClick = [this] { ClientProgram::guarded([this] { MakeDatesRGClick(); }); };
  QObject::connect(OKBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { OKBtnClick(); }));
}

TChangeWorkingTimeForm::~TChangeWorkingTimeForm() {
  // Clears the global pointer just when it names this instance, so destroying another instance
  // leaves it alone.
  if (ChangeWorkingTimeForm == this) ChangeWorkingTimeForm = nullptr;
}

void TChangeWorkingTimeForm::fillDayNames() {
  // Item d names week-day index (f + d) mod 7 (0 = Sunday), so the list
  // starts on the user's first day of the week.
  const int f = Vexil::Platforms::firstDayOfWeek();
  // Qt numbers the days from Monday = 1 to Sunday = 7, so index 0 is passed as 7. With f = 6, d =
  // 1 gives 7 mod 7 = 0, Sunday, and d = 2 gives Monday; f + 1 = 7 then makes the month calendar
  // start on Sunday too.
  const QLocale locale;
  // Read before clear, which drops the current row; an empty list reports -1, which becomes row 0.
  const int kept = std::max(0, ListBox1->currentRow());
  ListBox1->clear();
  for (int d = 1; d <= 7; ++d) {
    const int index = (f + d) % 7;
    ListBox1->addItem(locale.standaloneDayName(index == 0 ? 7 : index, QLocale::LongFormat));
  }
  // When execute calls this the editor already exists, so the row change can run ListBox1Click.
  // FormShow afterwards loads the day that belongs to the page on top.
  ListBox1->setCurrentRow(kept);
  MonthCalendar2->setFirstDayOfWeek(Qt::DayOfWeek(f + 1));
}

bool TChangeWorkingTimeForm::execute(Project* project) {
  // A project that is null or has no calendar ends the call with false before the dialog is shown.
  fProject = project;
  fCopy = nullptr;
  if (!project || !project->workingTime()) return false;
  // One block is held open while the dialog shows: the copy and every edit
  // of it are one change, ended when the dialog closes (a retry makes the
  // copy and shows the dialog again); only OK reaches the project's calendar.
  bool ok = false;
  inBlock([&] {
    // An editor from an earlier run of this block was built over the earlier copy, so it goes
    // before fCopy is replaced.
    fEditor.reset();
    fCopy = new (project->storage()) WorkingTime(project->groupId());
    fCopy->assign(*project->workingTime());
    fEditor = std::make_unique<WorkingTimeEditor>(*fCopy);
    fillDayNames();
    ok = showModal() == Ui::ModalResult::Ok;
  });
  bool applied = false;
  // Runs after the dialog's block has ended and while the copy still exists. An empty apply counts
  // as not applied.
  if (ok && apply) applied = apply(project, fCopy);
  // The editor works on the copy by reference, so it is released first. The delete needs a block
  // of its own because the one that created the copy is over.
  fEditor.reset();
  ClientProgram::guarded([&] { inBlock([&] { delete fCopy; }); });
  fCopy = nullptr;
  return applied;
}

void TChangeWorkingTimeForm::formShow() {
  ClientProgram::guarded([this] { FormShow(); });
  Ui::Form::formShow();
}

void TChangeWorkingTimeForm::FormShow() {
  // The right asked is the given project's.
  const bool writable =
      fProject && AppLogic::AccessRights::instance().getAccess(fProject) == AppLogic::AccessRights::oarWrite;
  // Without write access the days can still be browsed, but the times and OK are disabled, so
  // nothing reaches apply.
  for (int i = 0; i < 3; ++i) {
    fStartEdits[i]->setEnabled(writable);
    fEndEdits[i]->setEnabled(writable);
  }
  OKBtn->setEnabled(writable);
  HelpBtn->setEnabled(writable);
  // The page, the day and the date stay as the last opening left them.
  if (PageControl1->currentWidget() == TabSheet1)
    ListBox1Click();
  else
    MonthCalendar2Click();
}

// Loads the editor's current day. The group shows Working (0) or NoWorking (1) and not Default,
// which is a command: after it the group shows what the day has become. Clearing the modified
// marks keeps TimeEditExit from storing texts the program put there.
void TChangeWorkingTimeForm::showCurrentDay() {
  if (!fEditor) return;
  MakeDatesRG->setItemIndex(fEditor->working() ? 0 : 1);
  for (int i = 0; i < 3; ++i) {
    fStartEdits[i]->setText(QString::fromStdString(fEditor->startText(i)));
    fEndEdits[i]->setText(QString::fromStdString(fEditor->endText(i)));
    fStartEdits[i]->setModified(false);
    fEndEdits[i]->setModified(false);
  }
}

void TChangeWorkingTimeForm::ListBox1Click() {
  if (!fEditor) return;
  // Setting the radio group in showCurrentDay could come back as a click; the guard makes
  // MakeDatesRGClick ignore it, so merely looking at a day does not change it.
  fGuard = true;
  // The row counts from the user's first week day, and no selection is treated as row 0.
  fEditor->showWeekDay(std::max(0, ListBox1->currentRow()));
  showCurrentDay();
  fGuard = false;
}

void TChangeWorkingTimeForm::MonthCalendar2Click() {
  if (!fEditor) return;
  fGuard = true;
  fEditor->showDate(dayNumberOf(MonthCalendar2->selectedDate()));
  showCurrentDay();
  fGuard = false;
}

void TChangeWorkingTimeForm::MakeDatesRGClick() {
  if (fGuard || !fEditor) return;
  const int item = MakeDatesRG->itemIndex();
  if (item < 0) return;
  // The item index is cast straight to Make, so the order of the captions set in the constructor
  // has to match that enum.
  inBlock([&] { fEditor->make(WorkingTimeEditor::Make(item)); });
  fGuard = true;
  showCurrentDay();
  fGuard = false;
}

// Stores one typed time in the day the editor stands on. Untouched edits are skipped, as are all
// edits while the day is not a working one.
void TChangeWorkingTimeForm::TimeEditExit(Ui::TEdit* edit, bool end) {
  if (!fEditor || !edit->isModified() || !fEditor->working()) return;
  int slot = 0;
  while (slot < 3 && (end ? fEndEdits[slot] : fStartEdits[slot]) != edit) ++slot;
  if (slot == 3) return;
  // Taken before setTime, so there is a text to go back to if the typed one is refused.
  const std::string previous = end ? fEditor->endText(slot) : fEditor->startText(slot);
  bool stored = false;
  inBlock([&] { stored = fEditor->setTime(slot, end, edit->text().toStdString()); });
  // A text that is no time restores the previous one; a stored one stays as typed.
  if (!stored) edit->setText(QString::fromStdString(previous));
  // Marks the edit as dealt with, so a focus loss followed by OKBtnClick does not store the same
  // text twice.
  edit->setModified(false);
}

bool TChangeWorkingTimeForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut)
    for (int i = 0; i < 3; ++i) {
      if (watched == fStartEdits[i]) ClientProgram::guarded([&] { TimeEditExit(fStartEdits[i], false); });
      if (watched == fEndEdits[i]) ClientProgram::guarded([&] { TimeEditExit(fEndEdits[i], true); });
    }
  // The event is passed on after the store, so the edit still handles its own focus loss.
  return Ui::Form::eventFilter(watched, event);
}

void TChangeWorkingTimeForm::OKBtnClick() {
  // A time still being typed is stored before the dialog closes.
  for (int i = 0; i < 3; ++i) {
    // Enter triggers the default button without moving the focus, so no FocusOut has stored the
    // text yet. A text that is no time falls back to the previous one and the dialog still closes.
    TimeEditExit(fStartEdits[i], false);
    TimeEditExit(fEndEdits[i], true);
  }
  setModalResult(Ui::ModalResult::Ok);
}
