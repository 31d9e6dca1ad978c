/*
 * Asks for a password again after the server has refused one. askPassword() runs the dialog and
 * reports through its result whether to retry; both buttons carry their modal results, so no click
 * handler is needed.
 */
#include "AskPasswordForm.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Ui/ButtonControls.h"
#include "Ui/TextControls.h"

QPointer<TAskPasswordForm> AskPasswordForm;

TAskPasswordForm::TAskPasswordForm(QWidget* parent) : Ui::Form("AskPasswordForm", "TAskPasswordForm", parent) {
  setWindowTitle(QStringLiteral("Invalid Password"));
  Label1 = new Ui::TLabel(this, "Label1");
  Label1->setText(QStringLiteral(
      "TOLM:Server responded with \"invalid password\" message. Probably your password has been changed by "
      "Administrator. Please type correct password to try again."));
  Label1->setWordWrap(true);
  // A wrapping label has no natural width of its own, so this minimum sets how wide the fixed-size
  // dialog becomes.
  Label1->setMinimumWidth(320);
  PswCtrl = new Ui::TEdit(this, "PswCtrl");
  PswCtrl->setPasswordChar('*');
  Button1 = new Ui::TButton(this, "Button1");
  Button1->setText(QStringLiteral("Try Again"));
  Button1->setDefault(true);
  Button1->setModalResult(Ui::ModalResult::Ok);
  Button2 = new Ui::TButton(this, "Button2");
  Button2->setText(QStringLiteral("Cancel"));
  Button2->setCancel(true);
  Button2->setModalResult(Ui::ModalResult::Cancel);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto* column = new QVBoxLayout(this);
  column->addWidget(Label1);
  column->addWidget(PswCtrl);
  column->addSpacing(6);
  column->addLayout(buttons);
  column->setSizeConstraint(QLayout::SetFixedSize);
}

// A password is not kept in the control from one question to the next.
void TAskPasswordForm::formShow() {
  PswCtrl->clear();
  PswCtrl->setFocus();
  Ui::Form::formShow();
}

// The caller's string is written only on "Try Again" and stays as it was on Cancel. An empty entry
// also counts as a retry and returns true.
bool TAskPasswordForm::askPassword(std::string& password) {
  const bool retry = showModal() == Ui::ModalResult::Ok;
  // The text has to be read before the clear() below empties the control.
  if (retry) password = PswCtrl->text().toStdString();
  PswCtrl->clear();
  return retry;
}
