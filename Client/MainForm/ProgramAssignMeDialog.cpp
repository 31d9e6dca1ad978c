/*
 * Answers the Assign Me command through the shared AssignMeForm, which keeps its texts between
 * showings until clearEntries resets them.
 */
#include "ProgramAssignMeDialog.h"

#include "AssignMeForm.h"
#include "TDateTimeQt.h"
#include "Ui/DateTimePicker.h"
#include "Ui/TextControls.h"

ProgramAssignMeDialog& programAssignMeDialog() {
  static ProgramAssignMeDialog dialog;
  return dialog;
}

bool ProgramAssignMeDialog::ask(Vexil::DateTime::GDateTime now, Views::AssignMeEntry& entry) {
  if (!AssignMeForm) return false;
  AssignMeForm->EDCPicker->setDateTime(toQDateTime(TDateTime(now.toTDateTime())));
  if (AssignMeForm->showModal() != Ui::ModalResult::Ok) return false;
  entry.effortText = AssignMeForm->EfortEdit->text().toStdString();
  entry.notes = AssignMeForm->TodoMemo->toPlainText().toStdString();
  // The date goes back through TDateTime, the reverse of the way it was put in; entry is written
  // only after Ok, so a cancel leaves it unchanged.
  entry.edc = Vexil::DateTime::GDateTime::fromTDateTime(fromQDateTime(AssignMeForm->EDCPicker->dateTime()).value());
  return true;
}

void ProgramAssignMeDialog::clearEntries() {
  if (!AssignMeForm) return;
  AssignMeForm->EfortEdit->setText(QStringLiteral("0"));
  AssignMeForm->TodoMemo->clear();
}
