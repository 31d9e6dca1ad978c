/*
 * Builds and runs the modal notice that names who holds a task or document. showHolder stores its
 * three arguments and starts the modal loop; formShow then turns them into the notice text and
 * looks up the holder's address. The address is kept in the label Adres, and a click on it goes
 * through eventFilter to AdresClick, which makes the mail link from the label's text.
 */
#include "OtherUserConnectForm.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "AppHost.h"
#include "ConnectionNotices.h"
#include "GuardedCall.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/Shell.h"
#include "Ui/TextControls.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TOtherUserConnectForm> OtherUserConnectForm;

TOtherUserConnectForm::TOtherUserConnectForm(QWidget* parent)
    : Ui::Form("OtherUserConnectForm", "TOtherUserConnectForm", parent) {
  setWindowTitle(QStringLiteral("Task Checked Out..."));
  Image1 = new Ui::TImage(this, "Image1");
  Image1->setPicture(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32).toImage());
  TaskLabel = new Ui::TLabel(this, "TaskLabel");
  TaskLabel->setText(QStringLiteral("T..."));
  TaskLabel->setWordWrap(true);
  TaskLabel->setMinimumWidth(300);
  Label1 = new Ui::TLabel(this, "Label1");
  Label1->setText(QStringLiteral("mailto:"));
  Adres = new Ui::TLabel(this, "Adres");
  Adres->setText(QStringLiteral("..."));
  Adres->setStyleSheet(QStringLiteral("color: blue"));
  Adres->setLinkStyle(true);
  // The form watches the label's mouse events itself; without this filter no click would reach
  // AdresClick.
  Adres->installEventFilter(this);
  Button1 = new Ui::TButton(this, "Button1");
  Button1->setText(QStringLiteral("OK"));
  Button1->setDefault(true);
  Button1->setCancel(true);
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  auto* mail = new QHBoxLayout;
  mail->addWidget(Label1);
  mail->addWidget(Adres, 1);
  auto* text = new QVBoxLayout;
  text->addWidget(TaskLabel);
  text->addLayout(mail);
  auto* top = new QHBoxLayout;
  top->addWidget(Image1, 0, Qt::AlignTop);
  top->addSpacing(10);
  top->addLayout(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  auto* column = new QVBoxLayout(this);
  column->addLayout(top);
  column->addSpacing(8);
  column->addLayout(buttons);
  // The dialog keeps to its layout's size hint, so it grows with a wrapped notice, shrinks when
  // the mail row is hidden, and cannot be resized by the user.
  column->setSizeConstraint(QLayout::SetFixedSize);
}

void TOtherUserConnectForm::showHolder(bool document, const std::string& holderName, const std::string& objectName) {
  fIsDocument = document;
  fHolderLogin = holderName;
  fObjectName = objectName;
  showModal();
}

void TOtherUserConnectForm::formShow() {
  const std::string notice = Views::holderNoticeText(fIsDocument, fHolderLogin, fObjectName);
  VTRACE(1, "Holder notice: %s", notice.c_str());
  TaskLabel->setText(QString::fromStdString(notice));
  const std::string address =
      ConnectionNotices::holderAddress(AppLogic::AppHost::current().databaseRoot(), fHolderLogin);
  // An unknown holder, or an address that is no plain address, gets no link.
  const bool link = !ConnectionNotices::mailLink(address).empty();
  // The text is set even when there is no link. That is harmless to the user, as the label is then
  // disabled and hidden.
  Adres->setText(QString::fromStdString(address));
  Adres->setEnabled(link);
  // Without an address the notice ends at the holder's name, not at a bare
  // "mailto:".
  Label1->setVisible(link);
  Adres->setVisible(link);
  Ui::Form::formShow();
}

void TOtherUserConnectForm::AdresClick() {
  // The link is made afresh from the shown text, so the shell gets nothing when that text yields
  // no link.
  const std::string link = ConnectionNotices::mailLink(Adres->text().toStdString());
  if (!link.empty()) Ui::shell().open(link);
}

void TOtherUserConnectForm::Button1Click() { setModalResult(Ui::ModalResult::Ok); }

bool TOtherUserConnectForm::eventFilter(QObject* watched, QEvent* event) {
  // Only a left release on the enabled label counts as a click. The event is not consumed: it
  // still goes on to the base filter.
  if (watched == Adres && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && Adres->isEnabled())
    ClientProgram::guarded([this] { AdresClick(); });
  return Ui::Form::eventFilter(watched, event);
}
