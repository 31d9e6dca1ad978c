/*
 * Shows a failure message modally and reduces the answer to a bool: execute is true for the Yes
 * result of btnWorkOffline and false for everything else. formShow switches the connection button
 * off before the base class handles the showing, so a click does not reach its handler while it
 * stays disabled.
 */
#include "WorkOfflineForm.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "GuardedCall.h"
#include "OptionsForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

QPointer<TWorkOfflineForm> WorkOfflineForm;

TWorkOfflineForm::TWorkOfflineForm(QWidget* parent) : Ui::Form("WorkOfflineForm", "TWorkOfflineForm", parent) {
  setWindowTitle(QStringLiteral("TOLM"));
  Image1 = new Ui::TImage(this, "Image1");
  Image1->setPicture(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32).toImage());
  lblMessage = new Ui::TLabel(this, "lblMessage");
  lblMessage->setText(QStringLiteral("lblMessage"));
  lblMessage->setWordWrap(true);
  lblMessage->setMinimumWidth(320);
  btnOk = new Ui::TButton(this, "btnOk");
  btnOk->setText(QStringLiteral("Ok"));
  btnOk->setDefault(true);
  // Being both default and cancel button, it answers Enter as well as Esc, and both make execute
  // return false.
  btnOk->setCancel(true);
  btnOk->setModalResult(Ui::ModalResult::Cancel);
  btnWorkOffline = new Ui::TButton(this, "btnWorkOffline");
  btnWorkOffline->setText(QStringLiteral("&Work Offline"));
  btnWorkOffline->setModalResult(Ui::ModalResult::Yes);
  // Has no modal result set, so it is not an answer to the notice.
  btnConnectionSettings = new Ui::TButton(this, "btnConnectionSettings");
  btnConnectionSettings->setText(QStringLiteral("&Connection..."));
  QObject::connect(btnConnectionSettings, &QPushButton::clicked, this,
                   [this] { ClientProgram::guarded([this] { btnConnectionSettingsClick(); }); });

  auto* top = new QHBoxLayout;
  top->addWidget(Image1, 0, Qt::AlignTop);
  top->addSpacing(10);
  top->addWidget(lblMessage, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnWorkOffline);
  buttons->addWidget(btnConnectionSettings);
  auto* column = new QVBoxLayout(this);
  column->addLayout(top);
  column->addSpacing(8);
  column->addLayout(buttons);
  // Holds the dialog at the layout's size hint: it follows the length of the message set in
  // execute, and the user cannot resize it.
  column->setSizeConstraint(QLayout::SetFixedSize);
}

bool TWorkOfflineForm::execute(const std::string& message) {
  lblMessage->setText(QString::fromStdString(message));
  return showModal() == Ui::ModalResult::Yes;
}

void TWorkOfflineForm::formShow() {
  // The settings are fixed to the private server; the button stays off.
  btnConnectionSettings->setEnabled(false);
  Ui::Form::formShow();
}

void TWorkOfflineForm::btnConnectionSettingsClick() {
  // Does nothing when the options dialog does not exist.
  if (OptionsForm) OptionsForm->showNetworkOnly();
}
