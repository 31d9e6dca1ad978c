/*
 * Builds the log-in dialog and lets it end with OK once the port text has passed checkPort; the
 * accessors then hand the fields to whoever showed it. The main window reads them after
 * showModal() to open the connection, and a restore can have host and port preset beforehand.
 */
#include <QGridLayout>
#include <QHBoxLayout>

#include "Dialogs.h"
#include "KeyFilters.h"
#include "MainWindowRules.h"
#include "MonitorMessages.h"
#include "Ui/ButtonControls.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"

namespace Monitor {

namespace {

Ui::TLabel* fieldLabel(QWidget* form, std::string_view name, const char* text, QWidget* buddy) {
  auto* label = new Ui::TLabel(form, name);
  label->setText(QString::fromUtf8(text));
  label->setBuddy(buddy);
  return label;
}

}  // namespace

TLoginForm::TLoginForm(QWidget* parent) : Ui::Form("LoginForm", "TLoginForm", parent) {
  setWindowTitle(QStringLiteral("Login"));
  NameEdit = new Ui::TEdit(this, "NameEdit");
  PaswordEdit = new Ui::TEdit(this, "PaswordEdit");
  PaswordEdit->setPasswordChar('*');
  Edit1 = new Ui::TEdit(this, "Edit1");
  Edit1->setText(QStringLiteral("localhost"));
  Edit2 = new Ui::TEdit(this, "Edit2");
  Edit2->setText(QStringLiteral("2002"));
  // The edit owns the filter, so the bare new leaks nothing; false makes it swallow Backspace too.
  new DigitKeyFilter(Edit2, false);
  Label1 = fieldLabel(this, "Label1", "User:", NameEdit);
  Label2 = fieldLabel(this, "Label2", "Password:", PaswordEdit);
  Label3 = fieldLabel(this, "Label3", "Server:", Edit1);
  Label4 = fieldLabel(this, "Label4", "Port:", Edit2);
  BitBtn2 = new Ui::TBitBtn(this, "BitBtn2");
  BitBtn2->setText(QStringLiteral("Login"));
  // No modal result is set on this button: BitBtn2Click decides how the dialog ends, so a bad port
  // can keep it open.
  BitBtn2->setDefault(true);
  BitBtn1 = new Ui::TBitBtn(this, "BitBtn1");
  BitBtn1->setText(QStringLiteral("Cancel"));
  BitBtn1->setModalResult(Ui::ModalResult::Cancel);
  BitBtn1->setCancel(true);
  QObject::connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });

  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(10);
  QLabel* labels[] = {Label1, Label2, Label3, Label4};
  QWidget* fields[] = {NameEdit, PaswordEdit, Edit1, Edit2};
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(labels[i], i, 0);
    grid->addWidget(fields[i], i, 1);
  }
  NameEdit->setMinimumWidth(220);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BitBtn2);
  buttons->addWidget(BitBtn1);
  // Row 4 lies below the field rows 0 to 3 and spans both columns.
  grid->addLayout(buttons, 4, 0, 1, 2);
  grid->setSizeConstraint(QLayout::SetFixedSize);
}

void TLoginForm::BitBtn2Click() {
  std::uint16_t port = 0;
  switch (checkPort(Edit2->text().toStdString(), port)) {
    // A port field that checkPort finds empty ends the dialog like Cancel; at the first show logIn
    // then has the main window close.
    case PortCheck::Empty: setModalResult(Ui::ModalResult::Cancel); return;
    case PortCheck::Good: setModalResult(Ui::ModalResult::Ok); return;
    default:
      // Cut to 16 bits the port would reach another service.
      Ui::prompts().message(getMessage(msgPortOutOfRange), Ui::MessageKind::Warning, Ui::mbOK);
      Edit2->setFocus();
      return;
  }
}

std::string TLoginForm::user() const { return NameEdit->text().toStdString(); }
std::string TLoginForm::password() const { return PaswordEdit->text().toStdString(); }
std::string TLoginForm::host() const { return Edit1->text().trimmed().toStdString(); }

std::uint16_t TLoginForm::port() const {
  std::uint16_t port = 0;
  // The verdict is ignored because BitBtn2Click lets nothing but a Good port end in OK; before
  // that the value need not be usable.
  checkPort(Edit2->text().toStdString(), port);
  return port;
}

void TLoginForm::presetServer(const std::string& host, std::uint16_t port) {
  Edit1->setText(QString::fromStdString(host));
  Edit2->setText(QString::number(port));
}

}  // namespace Monitor
