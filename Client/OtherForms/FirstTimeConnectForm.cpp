/*
 * Shows the login and server dialog of a first connection and drives it through repeated attempts.
 * The constructor builds the controls with default texts; execute then locks the inputs, puts in
 * the port it is given and hands three callbacks to FirstConnection::run. That loop shows this
 * same form again after a failed attempt, so its contents stay in place between tries.
 */
#include "FirstTimeConnectForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "FirstConnection.h"
#include "Ui/ButtonControls.h"
#include "Ui/TextControls.h"
#include "Ui/UpDown.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TFirstTimeConnectForm> FirstTimeConnectForm;

TFirstTimeConnectForm::TFirstTimeConnectForm(QWidget* parent)
    : Ui::Form("FirstTimeConnectForm", "TFirstTimeConnectForm", parent) {
  setWindowTitle(QStringLiteral("First Time Connecting"));
  Label3 = new Ui::TLabel(this, "Label3");
  Label3->setText(QStringLiteral(
      "TOLM Client needs to connect to Server to retrieve initial database. Please provide your login, password "
      "and server name/port below. Contact your Server administrator for details."));
  Label3->setWordWrap(true);
  // The text wraps, so this width decides how many lines it takes and with that the height of the
  // fixed-size dialog.
  Label3->setMinimumWidth(340);
  NameEdit = new Ui::TEdit(this, "NameEdit");
  NameEdit->setText(QStringLiteral("Admin"));
  PasswordEdit = new Ui::TEdit(this, "PasswordEdit");
  PasswordEdit->setPasswordChar('*');
  ServerEdit = new Ui::TEdit(this, "ServerEdit");
  ServerEdit->setText(QStringLiteral("127.0.0.1"));
  PortEdit = new Ui::TEdit(this, "PortEdit");
  PortEdit->setText(QStringLiteral("2000"));
  PortEdit->setFixedWidth(80);
  UpDown1 = new Ui::TUpDown(this, "UpDown1");
  // The private server's port may lie above the design range.
  UpDown1->setRange(1, 65535);
  UpDown1->setPosition(2000);
  // Ties the arrows to the port field after range and position are set, so both start out at 2000.
  UpDown1->setAssociate(PortEdit);
  // The labels are made after the inputs because each one needs its input as buddy.
  const auto label = [this](const char* name, const char* text, QWidget* buddy) {
    auto* l = new Ui::TLabel(this, name);
    l->setText(QString::fromUtf8(text));
    l->setBuddy(buddy);
    return l;
  };
  Label1 = label("Label1", "User:", NameEdit);
  Label2 = label("Label2", "Password:", PasswordEdit);
  Label14 = label("Label14", "Server:", ServerEdit);
  Label15 = label("Label15", "Port:", PortEdit);
  ConnectBtn = new Ui::TButton(this, "ConnectBtn");
  ConnectBtn->setText(QStringLiteral("Connect"));
  ConnectBtn->setDefault(true);
  ConnectBtn->setModalResult(Ui::ModalResult::Ok);
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setCancel(true);
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);

  auto* port = new QHBoxLayout;
  port->setSpacing(0);
  port->addWidget(PortEdit);
  port->addWidget(UpDown1);
  port->addStretch(1);
  auto* grid = new QGridLayout;
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(NameEdit, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(PasswordEdit, 1, 1);
  grid->addWidget(Label14, 2, 0);
  grid->addWidget(ServerEdit, 2, 1);
  grid->addWidget(Label15, 3, 0);
  grid->addLayout(port, 3, 1);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ConnectBtn);
  buttons->addWidget(CancelBtn);
  auto* column = new QVBoxLayout(this);
  column->addWidget(Label3);
  column->addSpacing(6);
  column->addLayout(grid);
  column->addSpacing(8);
  column->addLayout(buttons);
  // The layout holds the window at its size hint, so the user cannot resize it.
  column->setSizeConstraint(QLayout::SetFixedSize);
}

// Blocks until an attempt succeeds, giving true, or the user cancels, giving false. The inputs
// stay disabled afterwards, as nothing here enables them again.
bool TFirstTimeConnectForm::execute(std::uint16_t privatePort, const std::function<void()>& attempt) {
  // The connection always goes to the private server on this computer.
  NameEdit->setEnabled(false);
  PasswordEdit->setEnabled(false);
  ServerEdit->setEnabled(false);
  UpDown1->setPosition(privatePort);
  // Taken back from UpDown1 rather than from privatePort, so the field and the arrows show the
  // same number.
  PortEdit->setText(QString::number(UpDown1->position()));
  PortEdit->setEnabled(false);
  UpDown1->setEnabled(false);
  FirstConnection::Steps steps;
  // Anything but Ok counts as giving up, including closing the window. The callback holds this
  // form, which is fine because run returns before execute does.
  steps.showDialog = [this] { return showModal() == Ui::ModalResult::Ok; };
  // The attempt gets no arguments from the dialog; whatever it needs must already be in the
  // caller's function.
  steps.attempt = attempt;
  // The line is passed as an argument to "%s", so a percent sign in it is not read as a format.
  steps.log = [](const std::string& line) { VTRACE(1, "%s", line.c_str()); };
  return FirstConnection::run(steps);
}
