/*
 * Builds the log-in dialog and lets the user try again until a log-in succeeds or the dialog is
 * cancelled. Each showing refills the user list from the profiles in the application options and
 * preselects the initial user, so that name has to be set before the dialog is shown. Pressing
 * Login hands the name and password to logIn, whose outcome decides whether the dialog ends with
 * Ok or stays open for another try.
 */
#include "LoginForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>

#include "AppOptions.h"
#include "GuardedCall.h"
#include "LoginLogic.h"
#include "MdiApp.h"
#include "Pictures.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

TLoginForm::TLoginForm(MdiApp& app, QWidget* parent) : Ui::Form("LoginForm", "TLoginForm", parent), fApp(app) {
  setWindowTitle(QStringLiteral("Login"));
  Image1 = new Ui::TImage(this, "Image1");
  Image1->setPicture(loginPicture(48));
  UserCb = new Ui::TComboBox(this, "UserCb");
  UserCb->setEditable(true);
  UserCb->setMinimumWidth(220);
  PaswordEdit = new Ui::TEdit(this, "PaswordEdit");
  PaswordEdit->setPasswordChar('*');
  Label1 = new Ui::TLabel(this, "Label1");
  Label1->setText(QStringLiteral("&User:"));
  Label1->setBuddy(UserCb);
  Label2 = new Ui::TLabel(this, "Label2");
  Label2->setText(QStringLiteral("&Password:"));
  Label2->setBuddy(PaswordEdit);
  Bevel1 = new Ui::TBevel(this, "Bevel1");
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  // Has no modal result of its own, unlike Cancel: the dialog ends with Ok only when BitBtn2Click
  // sets it after a successful log-in.
  BitBtn2 = new Ui::TBitBtn(this, "BitBtn2");
  BitBtn2->setText(QStringLiteral("Login"));
  BitBtn2->setDefault(true);
  BitBtn1 = new Ui::TBitBtn(this, "BitBtn1");
  BitBtn1->setText(QStringLiteral("Cancel"));
  BitBtn1->setModalResult(Ui::ModalResult::Cancel);
  BitBtn1->setCancel(true);
  QObject::connect(BitBtn2, &QPushButton::clicked, this, [this] { ClientProgram::guarded([this] { BitBtn2Click(); }); });

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(UserCb, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(PaswordEdit, 1, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(Image1, 0, Qt::AlignTop);
  top->addSpacing(12);
  top->addLayout(grid, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BitBtn2);
  buttons->addWidget(BitBtn1);
  auto* column = new QVBoxLayout(this);
  column->addLayout(top);
  column->addWidget(Bevel1);
  column->addLayout(buttons);
  column->setSizeConstraint(QLayout::SetFixedSize);
}

void TLoginForm::formShow() {
  UserCb->clear();
  // -1 means no match yet. With profiles ann, bob, bob and initial user bob, it stops at 1, the
  // first match; with an unknown initial user it stays -1 and entry 0 is picked.
  int selected = -1;
  AppOptions* options = fApp.options();
  for (std::uint32_t i = 0; i < options->profileCount(); ++i) {
    const std::string name = options->profileAt(i)->userName();
    if (selected < 0 && name == fInitialUser) selected = int(i);
    UserCb->addItem(QString::fromStdString(name));
  }
  if (UserCb->count() > 0) UserCb->setCurrentIndex(selected < 0 ? 0 : selected);
  PaswordEdit->setFocus();
  Ui::Form::formShow();
}

void TLoginForm::BitBtn2Click() {
  const std::string user = UserCb->currentText().toStdString();
  switch (ClientProgram::logIn(fApp, user, PaswordEdit->text().toStdString())) {
    case ClientProgram::LoginOutcome::Ok: setModalResult(Ui::ModalResult::Ok); return;
    case ClientProgram::LoginOutcome::WrongPassword: PaswordEdit->setFocus(); return;
    case ClientProgram::LoginOutcome::Declined:
    case ClientProgram::LoginOutcome::NoLocalData: UserCb->setFocus(); return;
    // Refills the list from the profiles, which also puts the selection back to the initial user
    // or the first entry.
    case ClientProgram::LoginOutcome::NotAllowed: formShow(); return;
  }
}
