/*
 * Asks how a task's EDC is to change and hands the choice back without touching the task. ask
 * fills the controls from an EdcAnswer, runs the form modally and, after OK, writes the mode and
 * perhaps a new date into the same answer. The radio group keeps its selection between calls, and
 * TypeRGClick shows the date picker for the first choice alone.
 */
#include "TaskEdcForm.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DayZero.h"
#include "GuardedCall.h"
#include "ProjectSideDialogs.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/TextControls.h"

QPointer<TSetTaskEDCForm> SetTaskEDCForm;

TSetTaskEDCForm::TSetTaskEDCForm(QWidget* parent) : Ui::Form("SetTaskEDCForm", "TSetTaskEDCForm", parent) {
  setWindowTitle(QStringLiteral("Set Task EDC"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  auto* label2 = new Ui::TLabel(this, "Label2");
  label2->setText(QStringLiteral("Task"));
  NameLab = new Ui::TLabel(this, "NameLab");
  QFont bold = NameLab->font();
  bold.setBold(true);
  NameLab->setFont(bold);
  TypeRG = new Ui::TRadioGroup(this, "TypeRG");
  TypeRG->setItems({QStringLiteral("Manually enter a new EDC"),
                    QStringLiteral("Set the EDC to the current planned end date."),
                    QStringLiteral("Set the planned end date to the current EDC.")});
  // Set before OnClick is attached; the picker starts out visible, which fits index 0.
  TypeRG->setItemIndex(0);
  auto* label1 = new Ui::TLabel(this, "Label1");
  label1->setText(QStringLiteral("Task EDC:"));
  EDCPicker = new Ui::TDateTimePicker(this, "EDCPicker");
  label1->setBuddy(EDCPicker);
  Button1 = new Ui::TButton(this, "Button1");
  Button1->setText(QStringLiteral("OK"));
  Button1->setDefault(true);
  Button1->setModalResult(Ui::ModalResult::Ok);
  Button2 = new Ui::TButton(this, "Button2");
  Button2->setText(QStringLiteral("Cancel"));
  Button2->setCancel(true);
  Button2->setModalResult(Ui::ModalResult::Cancel);

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(label2);
  nameRow->addWidget(NameLab, 1);
  auto* edcRow = new QHBoxLayout;
  edcRow->addWidget(label1);
  edcRow->addWidget(EDCPicker);
  edcRow->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(nameRow);
  outer->addWidget(TypeRG);
  outer->addLayout(edcRow);
  outer->addStretch(1);
  outer->addLayout(buttons);
  setMinimumSize(outer->minimumSize().expandedTo(QSize(340, 220)));
  resize(minimumSize());

  TypeRG->OnClick = [this] { ClientProgram::guarded([this] { TypeRGClick(); }); };
  connect(Button1, &QPushButton::clicked, this, [this] { setModalResult(Ui::ModalResult::Ok); });
  connect(Button2, &QPushButton::clicked, this, [this] { setModalResult(Ui::ModalResult::Cancel); });
}

TSetTaskEDCForm::~TSetTaskEDCForm() {
  // The global is cleared only if it points at this form, so destroying a second instance leaves
  // the registered one in place.
  if (SetTaskEDCForm == this) SetTaskEDCForm = nullptr;
}

void TSetTaskEDCForm::TypeRGClick() { EDCPicker->setVisible(TypeRG->itemIndex() == 0); }

bool TSetTaskEDCForm::ask(Views::EdcAnswer& answer) {
  NameLab->setText(QString::fromStdString(answer.taskName));
  // The picker counts in Julian days, the answer in its own day numbers; kJulianOfDayZero is the
  // distance, added here and subtracted on the way back.
  EDCPicker->setDate(QDate::fromJulianDay(answer.edc.dayNumber() + kJulianOfDayZero));
  // On anything but OK the answer is left as the caller passed it.
  if (showModal() != Ui::ModalResult::Ok) return false;
  answer.mode = TypeRG->itemIndex();
  // The other modes leave the EDC as it came. In mode 0 the day changes and the time of day stays:
  // day 100 at 17:00 with day 103 picked becomes day 103 at 17:00.
  if (answer.mode == 0)
    answer.edc = Vexil::DateTime::GDateTime::fromParts(int(EDCPicker->date().toJulianDay() - kJulianOfDayZero),
                                                       answer.edc.msOfDay());
  return true;
}
