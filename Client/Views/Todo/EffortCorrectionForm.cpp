/*
 * Shows the effort values, EDC and requested state of one element and collects what the approver
 * ticks; nothing is written to the element here. askEffortApproval() sets the element, and showing
 * the dialog runs fill(), which loads the values and remembers the ETC as shown. Both approve
 * buttons end in closeIfApprovable(), which checks choice() and sets Ok only if it finds no
 * problem. askEffortApproval() then reads choice() once more and returns it to its caller, which
 * is left to apply it.
 */
#include "EffortCorrectionForm.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DbAccounts.h"
#include "ProjectModel.h"
#include "DbTimesheet.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTodo.h"
#include "DurationText.h"
#include "FormTranslation.h"
#include "FormUtils.h"
#include "Messages.h"
#include "Ui/Prompts.h"
#include "TodoRowObjects.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateFormat.h"
#include "Ui/DateTimePicker.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

QPointer<TEffortCorrectionForm> EffortCorrectionForm;

namespace {

Ui::TLabel* label(QWidget* parent, const char* name, const char* text) {
  auto* l = new Ui::TLabel(parent, name);
  l->setText(QString::fromUtf8(text));
  return l;
}

// Makes a sunken panel whose text sits in an inner QLabel named "text". setPanelText() finds the
// label by that name, so the name must stay the same in both.
Ui::TPanel* lowered(QWidget* parent, const char* name) {
  auto* p = new Ui::TPanel(parent, name);
  p->setFrameShape(QFrame::Panel);
  p->setFrameShadow(QFrame::Sunken);
  p->setMinimumSize(90, 21);
  auto* text = new QLabel(p);
  text->setObjectName(QStringLiteral("text"));
  auto* row = new QHBoxLayout(p);
  row->setContentsMargins(4, 1, 4, 1);
  row->addWidget(text);
  return p;
}

void setPanelText(Ui::TPanel* panel, const QString& text) {
  if (auto* l = panel->findChild<QLabel*>(QStringLiteral("text"))) l->setText(text);
}

Ui::TCheckBox* approveBox(QWidget* parent, const char* name) {
  auto* c = new Ui::TCheckBox(parent, name);
  c->setText(QStringLiteral("Approve."));
  return c;
}

}  // namespace

// The status caption, its panel and its tick box are children of StatusPanel, so fill() can show
// or hide the whole row with one call.
TEffortCorrectionForm::TEffortCorrectionForm(QWidget* parent)
    : Ui::Form("EffortCorrectionForm", "TEffortCorrectionForm", parent) {
  setWindowTitle(QStringLiteral("Approve "));
  Panel1 = new Ui::TPanel(this, "Panel1");
  Panel2 = new Ui::TPanel(this, "Panel2");
  Image1 = new Ui::TImage(Panel1, "Image1");
  ufLabel6 = label(Panel1, "ufLabel6", "Task:");
  TastNameLabel = label(Panel1, "TastNameLabel", "");
  ufLabel7 = label(Panel1, "ufLabel7", "Assignment:");
  UserNameLabel = label(Panel1, "UserNameLabel", "");
  auto* head = new QGridLayout(Panel1);
  head->addWidget(Image1, 0, 0, 2, 1);
  head->addWidget(ufLabel6, 0, 1);
  head->addWidget(TastNameLabel, 0, 2);
  head->addWidget(ufLabel7, 1, 1);
  head->addWidget(UserNameLabel, 1, 2);
  head->setColumnStretch(2, 1);

  Label1 = label(Panel2, "Label1", "Planned Effort:");
  PlannedPanel = lowered(Panel2, "PlannedPanel");
  Label2 = label(Panel2, "Label2", "To Date Effort:");
  ToDatePanel = lowered(Panel2, "ToDatePanel");
  Label3 = label(Panel2, "Label3", "Booked Effort:");
  BookedEdit = new Ui::TEdit(Panel2, "BookedEdit");
  // The booked effort can be approved as it stands but not corrected here, unlike the ETC and the
  // EDC.
  BookedEdit->setReadOnly(true);
  BookedChB = approveBox(Panel2, "BookedChB");
  Label4 = label(Panel2, "Label4", "ETC Effort:");
  ETCEdit = new Ui::TEdit(Panel2, "ETCEdit");
  ETCChB = approveBox(Panel2, "ETCChB");
  Label5 = label(Panel2, "Label5", "EDC:");
  EDCPicker = new Ui::TDateTimePicker(Panel2, "EDCPicker");
  EDCPicker->setCalendarPopup(true);
  // The picker cannot hold a date below its minimum, so the bound is set as early as the year 100.
  EDCPicker->setMinimumDate(QDate(100, 1, 1));
  EDCChB = approveBox(Panel2, "EDCChB");
  StatusPanel = new Ui::TPanel(Panel2, "StatusPanel");
  StatPanel = lowered(StatusPanel, "StatPanel");
  // Only a starting text: fill() replaces it with the name of the requested state, or with
  // nothing.
  setPanelText(StatPanel, QStringLiteral("Complete"));
  StatusCB = approveBox(StatusPanel, "StatusCB");
  auto* status = new QHBoxLayout(StatusPanel);
  status->setContentsMargins(0, 0, 0, 0);
  status->addWidget(label(StatusPanel, "Label6", "Status:"));
  status->addWidget(StatPanel, 1);
  status->addWidget(StatusCB);
  auto* values = new QGridLayout(Panel2);
  values->addWidget(Label1, 0, 0);
  values->addWidget(PlannedPanel, 0, 1);
  values->addWidget(Label2, 1, 0);
  values->addWidget(ToDatePanel, 1, 1);
  values->addWidget(Label3, 2, 0);
  values->addWidget(BookedEdit, 2, 1);
  values->addWidget(BookedChB, 2, 2);
  values->addWidget(Label4, 3, 0);
  values->addWidget(ETCEdit, 3, 1);
  values->addWidget(ETCChB, 3, 2);
  values->addWidget(Label5, 4, 0);
  values->addWidget(EDCPicker, 4, 1);
  values->addWidget(EDCChB, 4, 2);
  // Spans all three columns, since the panel arranges its caption, text and tick box in a layout
  // of its own.
  values->addWidget(StatusPanel, 5, 0, 1, 3);

  OKButton = new Ui::TBitBtn(this, "OKButton");
  OKButton->setText(QStringLiteral("Approve"));
  OKButton->setDefault(true);
  QObject::connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  AllBtn = new Ui::TBitBtn(this, "AllBtn");
  AllBtn->setText(QStringLiteral("Approve All"));
  QObject::connect(AllBtn, &QPushButton::clicked, this, [this] { AllBtnClick(); });
  CancelButton = new Ui::TButton(this, "CancelButton");
  CancelButton->setText(QStringLiteral("Cancel"));
  CancelButton->setCancel(true);
  CancelButton->setModalResult(Ui::ModalResult::Cancel);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addWidget(AllBtn);
  buttons->addWidget(CancelButton);
  auto* column = new QVBoxLayout(this);
  column->addWidget(Panel1);
  column->addWidget(Panel2);
  column->addLayout(buttons);
  column->setSizeConstraint(QLayout::SetFixedSize);
  Texts::translateForm(this);
}

void TEffortCorrectionForm::formShow() {
  fill();
  Ui::Form::formShow();
}

// The ticks and the remembered ETC are cleared before the test for a task, so they never carry
// over from an earlier showing. Without a task the method stops there, and the labels and fields
// keep their previous texts.
void TEffortCorrectionForm::fill() {
  TaskTreeNode* task = TodoViews::elementTask(element);
  for (Ui::TCheckBox* box : {BookedChB, ETCChB, EDCChB, StatusCB}) box->setChecked(false);
  fShownEtc.reset();
  fShownEtcText.clear();
  if (!task) return;
  const DurationTextUnits units = durationUnitsOf(task->getProject());
  fUnits = units;
  auto effort = [&](const DurationValue& v) { return QString::fromUtf8(formatDurationString(v, units).c_str()); };
  TastNameLabel->setText(QString::fromUtf8(task->name().c_str()));
  auto* owner = dynamic_cast<Account*>(element->account());
  const std::string full = owner ? owner->fullName().c_str() : "";
  // An account without a full name is shown by its user id; without an account the label is empty.
  UserNameLabel->setText(QString::fromStdString(full.empty() && owner ? std::string(owner->userId().c_str()) : full));
  setPanelText(PlannedPanel, effort(element->plannedEffort()));
  setPanelText(ToDatePanel, effort(element->getToDateEffort()));
  BookedEdit->setText(effort(element->bookedEffort()));
  // Both the proposed value and its text are kept and later passed on by choice(), so the ETC in
  // the field can be compared with the one first shown.
  fShownEtc = TodoViews::proposedEtc(element->etc());
  ETCEdit->setText(effort(*fShownEtc));
  // Read back from the field and not taken from the formatter, so it is the very text choice()
  // will read if nobody edits it.
  fShownEtcText = ETCEdit->text().toStdString();
  const Vexil::DateTime::GDateTime edc = element->edc();
  // In Qt date formats a small m means minutes and a capital M months, so a locale format such as
  // dd/mm/yyyy has to become dd/MM/yyyy.
  EDCPicker->setDisplayFormat(QString::fromStdString(Ui::localeFacts().shortDateFormat).replace('m', 'M'));
  EDCPicker->setDate(QDate(edc.year(), edc.month(), edc.day()));
  // Without a pending request the status row is hidden, and AllBtnClick() goes by that to leave
  // its box unticked.
  const bool pending = element->isApprovalRequested();
  StatusPanel->setVisible(pending);
  // The state the element asks for, not a fixed text.
  TaskStateModel* model = task->getStateModel();
  // No pending request, no state model and no description for the state all end in an empty panel
  // text.
  const TaskStateDescr* requested = pending && model ? model->at(element->requestedState()) : nullptr;
  setPanelText(StatPanel, requested ? QString::fromUtf8(requested->name().c_str()) : QString());
}

// Gathers the controls as they stand and checks nothing. The requested state is not set here;
// askEffortApproval() adds it afterwards.
TodoViews::EffortApprovalChoice TEffortCorrectionForm::choice() const {
  TodoViews::EffortApprovalChoice c;
  c.edc = EDCChB->isChecked();
  const QDate date = EDCPicker->date();
  // The picker supplies only a date, so the time of day is set to midnight.
  c.edcDate = Vexil::DateTime::GDateTime(date.year(), date.month(), date.day(), 0, 0, 0, 0);
  c.booked = BookedChB->isChecked();
  c.etc = ETCChB->isChecked();
  c.etcText = ETCEdit->text().toStdString();
  c.etcShown = fShownEtc;
  c.etcShownText = fShownEtcText;
  c.status = StatusCB->isChecked();
  return c;
}

// A problem is said here, naming its box, and the dialog stays open for the
// approver to correct it; nothing is approved by halves.
bool TEffortCorrectionForm::closeIfApprovable() {
  using Problem = TodoViews::EffortApprovalProblem;
  const Problem problem = TodoViews::effortApprovalProblem(choice(), fUnits);
  if (problem == Problem::nothingTicked) {
    Ui::prompts().message("Nothing is ticked to approve.", Ui::MessageKind::Warning, Ui::mbOK);
    return false;
  }
  if (problem == Problem::invalidEtc) {
    // The message starts with the ETC label's current caption, so it names the field in the
    // language the form is shown in.
    Ui::prompts().message(Label4->text().toStdString() + " " + Texts::msg(222), Ui::MessageKind::Warning, Ui::mbOK);
    ETCEdit->setFocus();
    return false;
  }
  // Only this line lets askEffortApproval() return a choice; the early returns above leave the
  // modal result unset.
  setModalResult(Ui::ModalResult::Ok);
  return true;
}

void TEffortCorrectionForm::OKButtonClick() { closeIfApprovable(); }

// Ticks the boxes and then passes the same check as OK. If that check fails, the dialog stays open
// with the boxes still ticked.
void TEffortCorrectionForm::AllBtnClick() {
  BookedChB->setChecked(true);
  ETCChB->setChecked(true);
  EDCChB->setChecked(true);
  // isHidden() reports the state fill() gave the panel itself, whereas isVisible() also depends on
  // its parents. A hidden row stays unticked, so no state is approved that was not asked for.
  if (!StatusPanel->isHidden()) StatusCB->setChecked(true);
  closeIfApprovable();
}

// Lends the element to the dialog for the length of the call and clears the pointer before looking
// at the result, so a reused dialog does not hold on to it. Any result other than Ok gives
// nullopt.
std::optional<TodoViews::EffortApprovalChoice> askEffortApproval(TEffortCorrectionForm& dialog, TodoElem* element,
                                                                 bool editable) {
  dialog.element = element;
  // Read before the dialog's event loop, in which the element may go.
  const std::uint8_t shownRequest = element ? element->requestedState() : 0;
  // Set on each call, for true as well as false, so a dialog disabled for one element is usable
  // again for the next.
  setEditControlsEnabled(&dialog, editable);
  const Ui::ModalResult result = dialog.showModal();
  dialog.element = nullptr;
  if (result != Ui::ModalResult::Ok) return std::nullopt;
  TodoViews::EffortApprovalChoice choice = dialog.choice();
  // Passes on the state requested when the dialog opened, not the one the element may have by now,
  // so the caller can tell whether the request changed meanwhile.
  choice.requestedState = shownRequest;
  return choice;
}
