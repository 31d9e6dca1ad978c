// The shut-down credentials and the integrity switch.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Dialogs.h"
#include "MonitorMessages.h"
#include "Ui/ButtonControls.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"

namespace Monitor {

namespace {

// The row is made without a parent. It must be added to another layout, which then owns it, as
// both callers do with addLayout().
QHBoxLayout* buttonRow(QWidget* ok, QWidget* cancel) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

}  // namespace

// Both buttons carry their modal result, so this dialog closes without a click handler. The
// entries are read afterwards through user() and password().
TUserNamePaswordForm::TUserNamePaswordForm(QWidget* parent)
    : Ui::Form("UserNamePaswordForm", "TUserNamePaswordForm", parent) {
  setWindowTitle(QStringLiteral("Stoping Tolm Server"));
  Edit1 = new Ui::TEdit(this, "Edit1");
  Edit1->setMinimumWidth(220);
  PaswordEdit = new Ui::TEdit(this, "PaswordEdit");
  PaswordEdit->setPasswordChar('*');
  Label1 = new Ui::TLabel(this, "Label1");
  Label1->setText(QStringLiteral("User:"));
  Label1->setBuddy(Edit1);
  Label2 = new Ui::TLabel(this, "Label2");
  Label2->setText(QStringLiteral("Password:"));
  Label2->setBuddy(PaswordEdit);
  Button1 = new Ui::TButton(this, "Button1");
  Button1->setText(QStringLiteral("OK"));
  Button1->setDefault(true);
  Button1->setModalResult(Ui::ModalResult::Ok);
  Button2 = new Ui::TButton(this, "Button2");
  Button2->setText(QStringLiteral("Cancel"));
  Button2->setModalResult(Ui::ModalResult::Cancel);
  Button2->setCancel(true);
  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(10);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Edit1, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(PaswordEdit, 1, 1);
  // Row 2, spanning both columns, so the buttons align with the right edge of the whole grid and
  // not with one column.
  grid->addLayout(buttonRow(Button1, Button2), 2, 0, 1, 2);
  grid->setSizeConstraint(QLayout::SetFixedSize);
}

// The form is reused, so the last password is wiped at each showing while the user name stays.
// With a name already there, the focus goes straight to the password.
void TUserNamePaswordForm::formShow() {
  PaswordEdit->clear();
  if (!Edit1->text().isEmpty()) PaswordEdit->setFocus();
  Ui::Form::formShow();
}

std::string TUserNamePaswordForm::user() const { return Edit1->text().toStdString(); }
// The text is still there after the dialog closes, since it is cleared only on the next showing.
std::string TUserNamePaswordForm::password() const { return PaswordEdit->text().toStdString(); }

TIntegrityOptionsForm::TIntegrityOptionsForm(QWidget* parent)
    : Ui::Form("IntegrityOptionsForm", "TIntegrityOptionsForm", parent) {
  setWindowTitle(QStringLiteral("Check Integrity Options"));
  Label1 = new Ui::TLabel(this, "Label1");
  Label1->setText(QStringLiteral(
      "Warning! Disabling database integrity active checks can result in database corruption due to system "
      "failure. Disable integrity checks only if you experience performance degradation and conflicts with "
      "third party software."));
  Label1->setWordWrap(true);
  // A wrapped label has no natural width. Fixing it gives the text a definite height, from which
  // the fixed-size layout takes the size of the dialog.
  Label1->setFixedWidth(380);
  StateChB = new Ui::TCheckBox(this, "StateChB");
  StateChB->setText(QStringLiteral("&Disable database integrity active checks."));
  // Ticked from the start, so pressing OK at once leads to the confirmation question in
  // Button1Click().
  StateChB->setChecked(true);
  Button1 = new Ui::TButton(this, "Button1");
  Button1->setText(QStringLiteral("OK"));
  Button1->setDefault(true);
  Button2 = new Ui::TButton(this, "Button2");
  Button2->setText(QStringLiteral("Cancel"));
  Button2->setModalResult(Ui::ModalResult::Cancel);
  Button2->setCancel(true);
  // Unlike OK in the credentials dialog, Button1 has no modal result: its click handler may have
  // to keep the dialog open.
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  auto* column = new QVBoxLayout(this);
  column->addWidget(Label1);
  column->addSpacing(6);
  column->addWidget(StateChB);
  column->addSpacing(6);
  column->addLayout(buttonRow(Button1, Button2));
  column->setSizeConstraint(QLayout::SetFixedSize);
}

// With the box ticked, any answer but Yes leaves the dialog open and unchanged. With the box clear
// there is nothing to confirm, and it closes with Ok at once.
void TIntegrityOptionsForm::Button1Click() {
  if (StateChB->isChecked() &&
      Ui::prompts().message(getMessage(msgConfirmDisableIntegrity), Ui::MessageKind::Warning, Ui::mbYesNo) !=
          Ui::ModalResult::Yes)
    return;
  setModalResult(Ui::ModalResult::Ok);
}

}  // namespace Monitor
