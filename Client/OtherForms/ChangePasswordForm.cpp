/*
 * Lets the logged-in user replace their own password. Button1Click() has the three entries checked
 * against the current account, then either shows the matching message and starts over through
 * reset(), or passes the new password to SynchroLogic and closes with Ok.
 */
#include "ChangePasswordForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "AppHost.h"
#include "ConnectionNotices.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "SynchroLogic.h"
#include "Ui/ButtonControls.h"
#include "Ui/TextControls.h"

QPointer<TChangePasswordForm> ChangePasswordForm;

TChangePasswordForm::TChangePasswordForm(QWidget* parent)
    : Ui::Form("ChangePasswordForm", "TChangePasswordForm", parent) {
  setWindowTitle(QStringLiteral("Password"));
  const auto edit = [this](const char* name) {
    auto* e = new Ui::TEdit(this, name);
    e->setPasswordChar('*');
    e->setMinimumWidth(180);
    return e;
  };
  // Creation order gives Qt's default tab order: old password, new password, repeat. The edits
  // must also exist before the labels, which take them as buddies.
  OldPaswordEdit = edit("OldPaswordEdit");
  PaswordEdit = edit("PaswordEdit");
  AgainEdit = edit("AgainEdit");
  const auto label = [this](const char* name, const char* text, QWidget* buddy) {
    auto* l = new Ui::TLabel(this, name);
    l->setText(QString::fromUtf8(text));
    l->setBuddy(buddy);
    return l;
  };
  Label1 = label("Label1", "&Old Password:", OldPaswordEdit);
  Label2 = label("Label2", "&New Password:", PaswordEdit);
  Label3 = label("Label3", "&Type Again:", AgainEdit);
  Button1 = new Ui::TButton(this, "Button1");
  Button1->setText(QStringLiteral("OK"));
  Button1->setDefault(true);
  // No modal result is set on this button, since the dialog may close with Ok only after the
  // handler has succeeded.
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { ClientProgram::guarded([this] { Button1Click(); }); });
  Button2 = new Ui::TButton(this, "Button2");
  Button2->setText(QStringLiteral("Cancel"));
  Button2->setCancel(true);
  Button2->setModalResult(Ui::ModalResult::Cancel);

  auto* grid = new QGridLayout;
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(OldPaswordEdit, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(PaswordEdit, 1, 1);
  grid->addWidget(Label3, 2, 0);
  grid->addWidget(AgainEdit, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto* column = new QVBoxLayout(this);
  column->addLayout(grid);
  column->addSpacing(8);
  column->addLayout(buttons);
  column->setSizeConstraint(QLayout::SetFixedSize);
}

// Runs before each showing and after each refused check, so an attempt starts with nothing left
// from the one before.
void TChangePasswordForm::reset() {
  PaswordEdit->clear();
  AgainEdit->clear();
  OldPaswordEdit->clear();
  OldPaswordEdit->setFocus();
}

void TChangePasswordForm::formShow() {
  reset();
  Ui::Form::formShow();
}

void TChangePasswordForm::Button1Click() {
  using namespace ConnectionNotices;
  AppLogic::AppHost& host = AppLogic::AppHost::current();
  const PasswordCheck check = checkPasswordChange(host.currentAccount(), OldPaswordEdit->text().toStdString(),
                                                  PaswordEdit->text().toStdString(), AgainEdit->text().toStdString());
  if (check != PasswordCheck::Ok) {
    // One number selects both the message's identity and its text, so the two cannot drift apart.
    const int number = messageOf(check);
    host.message(number, Texts::msg(number), AppLogic::BoxKind::Error, AppLogic::btOk);
    reset();
    return;
  }
  // A failure inside leaves the dialog open; the block rolled back.
  AppLogic::SynchroLogic::instance().changePassword(PaswordEdit->text().toStdString());
  // Reached only when changePassword() returned normally; an exception skips it and is left to the
  // guarded() call around the handler.
  setModalResult(Ui::ModalResult::Ok);
}
