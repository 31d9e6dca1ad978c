/*
 * Lets the user choose the accounts, the period, the file and the write options of a CSV export,
 * and closes with OK only when the choices pass a check. The caller sets the weeks, fAccount and
 * offeredUsers first; formShow then resets fUsers to that account, and the picker behind UsersBtn
 * may replace the list with other offered accounts. Button2Click tests the file name and both
 * dates before it sets the modal result. After OK the choices are read from fUsers, the date
 * getters and the controls, so the form must still exist then.
 */
#include "TimesheetExportForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <algorithm>

#include "DbAccounts.h"
#include "FormTranslation.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "TimesheetViewRules.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateFormat.h"
#include "Ui/DateTimePicker.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::DateTime::GDateTime;

QPointer<TTimesheetExportForm> TimesheetExportForm;
TimesheetUsersPicker TTimesheetExportForm::usersPicker;

namespace {

// Takes the calendar day only: a time of day in d is dropped and does not come back through the
// pickers.
QDate toQDate(const GDateTime& d) {
  int y = 0, m = 0, day = 0;
  d.decodeDate(y, m, day);
  return QDate(y, m, day);
}

GDateTime fromQDate(const QDate& d) { return GDateTime(d.year(), d.month(), d.day()); }

Ui::TDateTimePicker* datePicker(QWidget* parent, const char* name) {
  auto* picker = new Ui::TDateTimePicker(parent, name);
  picker->setCalendarPopup(true);
  picker->setMinimumDate(QDate(100, 1, 1));
  // The locale's short date pattern writes months with a small m, which Qt reads as minutes, so
  // dd/mm/yyyy has to become dd/MM/yyyy.
  picker->setDisplayFormat(QString::fromStdString(Ui::localeFacts().shortDateFormat).replace('m', 'M'));
  picker->setFixedWidth(136);
  return picker;
}

}  // namespace

TTimesheetExportForm::TTimesheetExportForm(QWidget* parent)
    : Ui::Form("TimesheetExportForm", "TTimesheetExportForm", parent) {
  setWindowTitle(QStringLiteral("Export to CSV format"));
  showMessage = [](const std::string& text) { Texts::showPlainMessage(text); };
  // Creates a label and stores it in the member passed by reference; an ampersand in the text
  // marks the shortcut key, which moves the focus to the control set as buddy.
  auto label = [this](Ui::TLabel*& l, const char* name, const char* text) {
    l = new Ui::TLabel(this, name);
    l->setText(QString::fromUtf8(text));
  };
  label(Label5, "Label5", "Timesheets For:");
  UserPanel = new Ui::TPanel(this, "UserPanel");
  UserPanel->setFrameShape(QFrame::Panel);
  UserPanel->setFrameShadow(QFrame::Sunken);
  UserPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  UserPanel->setFixedHeight(21);
  UsersBtn = new Ui::TButton(this, "UsersBtn");
  UsersBtn->setText(QStringLiteral("Select..."));
  QObject::connect(UsersBtn, &QPushButton::clicked, this, [this] { ClientProgram::guarded([this] { UsersBtnClick(); }); });
  label(Label1, "Label1", "&From Week Containing:");
  FromDateCtrl = datePicker(this, "FromDateCtrl");
  Label1->setBuddy(FromDateCtrl);
  label(Label2, "Label2", "&To Week Containing:");
  ToDateCtrl = datePicker(this, "ToDateCtrl");
  Label2->setBuddy(ToDateCtrl);
  label(Label4, "Label4", "Note: weeks start on Monday");
  Label4->setWordWrap(true);
  label(Label3, "Label3", "To Fil&e:");
  FileNameCtrl = new Ui::TEdit(this, "FileNameCtrl");
  FileNameCtrl->setMinimumWidth(334);
  Label3->setBuddy(FileNameCtrl);
  Button1 = new Ui::TButton(this, "Button1");
  Button1->setText(QStringLiteral("&Browse..."));
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { ClientProgram::guarded([this] { Button1Click(); }); });
  AppendBtn = new Ui::TRadioButton(this, "AppendBtn");
  AppendBtn->setText(QStringLiteral("Append"));
  AppendBtn->setChecked(true);
  OverwriteBtn = new Ui::TRadioButton(this, "OverwriteBtn");
  OverwriteBtn->setText(QStringLiteral("Overwrite"));
  IgnoreExportedFlagCtrl = new Ui::TCheckBox(this, "IgnoreExportedFlagCtrl");
  IgnoreExportedFlagCtrl->setText(QStringLiteral("Ignore 'Exported' Flag"));
  Button2 = new Ui::TButton(this, "Button2");
  Button2->setText(QStringLiteral("OK"));
  Button2->setDefault(true);
  // OK carries no modal result of its own, unlike Cancel below: Button2Click sets it after the
  // checks, which keeps the dialog open on a refusal.
  QObject::connect(Button2, &QPushButton::clicked, this, [this] { ClientProgram::guarded([this] { Button2Click(); }); });
  Button3 = new Ui::TButton(this, "Button3");
  Button3->setText(QStringLiteral("Cancel"));
  Button3->setCancel(true);
  Button3->setModalResult(Ui::ModalResult::Cancel);

  auto* grid = new QGridLayout(this);
  grid->addWidget(Label5, 0, 0, 1, 3);
  grid->addWidget(UserPanel, 1, 0, 1, 3);
  grid->addWidget(UsersBtn, 1, 3);
  grid->addWidget(Label1, 2, 0);
  grid->addWidget(Label2, 2, 1);
  grid->addWidget(FromDateCtrl, 3, 0);
  grid->addWidget(ToDateCtrl, 3, 1);
  grid->addWidget(Label4, 3, 2, 1, 2);
  grid->addWidget(Label3, 4, 0, 1, 3);
  grid->addWidget(FileNameCtrl, 5, 0, 1, 3);
  grid->addWidget(Button1, 5, 3);
  auto* choices = new QHBoxLayout;
  choices->addWidget(AppendBtn);
  choices->addWidget(OverwriteBtn);
  choices->addSpacing(16);
  choices->addWidget(IgnoreExportedFlagCtrl);
  choices->addStretch(1);
  grid->addLayout(choices, 6, 0, 1, 4);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button2);
  buttons->addWidget(Button3);
  grid->addLayout(buttons, 7, 0, 1, 4);
  Texts::translateForm(this);
}

void TTimesheetExportForm::setWeeks(const GDateTime& from, const GDateTime& to) {
  FromDateCtrl->setDate(toQDate(from));
  ToDateCtrl->setDate(toQDate(to));
}

// Both getters return the day as picked; neither moves it back to the Monday of its week.
GDateTime TTimesheetExportForm::fromDate() const { return fromQDate(FromDateCtrl->date()); }
GDateTime TTimesheetExportForm::toDate() const { return fromQDate(ToDateCtrl->date()); }

void TTimesheetExportForm::formShow() {
  // Each showing starts again from fAccount alone, so an earlier choice of users is lost; without
  // an account the list is empty. The file name and the append choice are not touched here.
  fUsers.clear();
  if (fAccount) fUsers.push_back(fAccount);
  showUsers();
  Ui::Form::formShow();
}

void TTimesheetExportForm::showUsers() {
  std::vector<std::string> ids;
  for (Account* a : fUsers) ids.push_back(a->userId().c_str());
  UserPanel->setCaption(QString::fromStdString(TodoViews::exportUsersText(ids)));
}

void TTimesheetExportForm::UsersBtnClick() {
  fPickedUsers.clear();
  // Starts as cancelled, so a missing picker leaves fUsers as it was.
  int answer = 2;
  if (usersPicker) answer = usersPicker(offeredUsers, fUsers, fPickedUsers);
  else VTRACE(1, "TTimesheetExportForm::UsersBtnClick(): no users picker, answered as cancelled");
  if (answer == 1 && !fPickedUsers.empty()) {
    // Only accounts that were offered.
    std::vector<Account*> picked;
    // With A and B offered and B and C picked, only B gets through.
    for (Account* a : fPickedUsers)
      if (std::find(offeredUsers.begin(), offeredUsers.end(), a) != offeredUsers.end()) picked.push_back(a);
    // If nothing is left after the filter, the former users stay, so a picker's answer cannot
    // empty the list.
    if (!picked.empty()) {
      fUsers = picked;
      showUsers();
    }
  }
  fPickedUsers.clear();
}

void TTimesheetExportForm::Button1Click() {
  Ui::FileDialogOptions options;
  options.caption = "Export to";
  options.filter = "CSV files|*.csv|All Files|*.*";
  options.defaultExt = "csv";
  options.fileName = FileNameCtrl->text().toStdString();
  options.overwritePrompt = true;
  // A cancelled file dialog returns no value and leaves the typed name alone.
  if (const std::optional<std::string> file = Ui::prompts().saveFile(options))
    FileNameCtrl->setText(QString::fromStdString(*file));
  FileNameCtrl->setFocus();
}

// The file name and the weeks are checked here, so that the writer never
// gets an empty name or a backward period; the dialog stays open.
void TTimesheetExportForm::Button2Click() {
  // The dates are compared as day numbers. After a refusal the focus moves to the field to
  // correct, for a backward period the From date.
  switch (TodoViews::exportRefusal(FileNameCtrl->text().toStdString(), fromDate().dayNumber(), toDate().dayNumber())) {
    case TodoViews::ExportRefusal::EmptyFileName:
      if (showMessage) showMessage("Please enter a file name.");
      FileNameCtrl->setFocus();
      return;
    case TodoViews::ExportRefusal::FromAfterTo:
      if (showMessage) showMessage(Texts::msg(101));
      FromDateCtrl->setFocus();
      return;
    default: break;
  }
  setModalResult(Ui::ModalResult::Ok);
}
