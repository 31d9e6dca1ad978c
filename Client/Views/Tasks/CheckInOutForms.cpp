/*
 * Builds both confirmation dialogs on one base class, which creates the controls and stores the
 * show-only choice as soon as it is clicked. Each form connects its own OK button, fills the
 * controls in formShow from the fields the caller preset, and copies the ticks back to those
 * fields when showModal ends. The copy is made after Cancel as well, so the returned modal result
 * has to be checked before the ticks are used.
 */
#include "CheckInOutForms.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "CheckDialogPreferences.h"
#include "GuardedCall.h"
#include "SmallDialogControls.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

QPointer<TCheckInForm> CheckInForm;
QPointer<TCheckOutForm> CheckOutForm;

using SmallDialogControls::button;
using SmallDialogControls::label;
using SmallDialogControls::profileOptions;

// Leaves fOk without a click handler: the derived constructors publish it under their own name and
// connect it. KeepCheckoutChB stays null for check-out, so shared code tests it before use.
TCheckFormBase::TCheckFormBase(const char* name, const char* className, bool checkIn, QWidget* parent)
    : Ui::Form(name, className, parent), fCheckIn(checkIn) {
  setWindowTitle(checkIn ? QStringLiteral("Check In") : QStringLiteral("Check Out"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  Image1 = new Ui::TImage(this, "Image1");
  Image1->setPicture(QApplication::style()
                         ->standardIcon(checkIn ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown)
                         .pixmap(32, 32)
                         .toImage());
  Image1->setFixedSize(32, 32);
  Label1 = label(this, "Label1", checkIn ? "&Check In" : "&Check Out");
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  NameLabel = label(this, "NameLabel", "NameLabel");
  // A long name is cut off rather than widening the dialog.
  NameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  RecursiveChB = new Ui::TCheckBox(this, "RecursiveChB");
  RecursiveChB->setText(QStringLiteral("&Recursive"));
  if (checkIn) {
    KeepCheckoutChB = new Ui::TCheckBox(this, "KeepCheckoutChB");
    KeepCheckoutChB->setText(QStringLiteral("&Keep checked out"));
  }
  ShowonlyChB = new Ui::TCheckBox(this, "ShowonlyChB");
  ShowonlyChB->setText(QStringLiteral("&Only show  this dialog when the Shift key is down !"));
  fOk = button(this, checkIn ? "OKBtn" : "OkBtn", "OK");
  fOk->setDefault(true);
  // The caption keeps its accelerator mark; the label shows it underlined.
  Label1->setBuddy(fOk);
  CancelBtn = button(this, "CancelBtn", "Cancel");
  CancelBtn->setCancel(true);
  HelpBtn = button(this, "HelpBtn", "&Help");

  auto* left = new QVBoxLayout;
  left->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  head->addWidget(Image1, 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->addWidget(Label1);
  names->addWidget(NameLabel);
  head->addLayout(names, 1);
  left->addLayout(head);
  left->addWidget(RecursiveChB);
  if (KeepCheckoutChB) left->addWidget(KeepCheckoutChB);
  left->addStretch(1);
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(4);
  for (Ui::TButton* b : {fOk, CancelBtn, HelpBtn}) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  top->addLayout(left, 1);
  top->addLayout(buttons);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(10, 10, 10, 8);
  outer->addLayout(top, 1);
  outer->addWidget(ShowonlyChB);
  // Measured while the Recursive box still counts in the layout, so hiding it later does not
  // change the dialog's size. The larger value wins in each direction: a hint of 340 by 170 gives
  // 360 by 170.
  setFixedSize(sizeHint().expandedTo(QSize(360, 150)));

  QObject::connect(CancelBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { CancelBtnClick(); }));
  // clicked: only the user's own ticks reach the profile, not the show's.
  QObject::connect(ShowonlyChB, &QCheckBox::clicked, this, ClientProgram::guard([this] { ShowonlyChBClick(); }));
}

void TCheckFormBase::showFields(const std::string& objectName, bool recursiveVisible, bool recursive) {
  NameLabel->setText(QString::fromStdString(objectName));
  // Starts unticked at each showing, so a choice to keep an object checked out is not carried over
  // to the next one.
  if (KeepCheckoutChB) KeepCheckoutChB->setChecked(false);
  RecursiveChB->setChecked(recursive);
  RecursiveChB->setVisible(recursiveVisible);
  // The box says the opposite of the profile bit: it is ticked when the dialog is not shown
  // without Shift, which is also the answer when there is no profile.
  ShowonlyChB->setChecked(!CheckDialogPreferences::showWithoutShift(profileOptions(), fCheckIn));
}

void TCheckFormBase::ShowonlyChBClick() {
  // The Recursive tick is taken as it stands at this click; changing that box later does not touch
  // the profile until this one is clicked again.
  CheckDialogPreferences::storeShowOnly(profileOptions(), fCheckIn, ShowonlyChB->isChecked(),
                                        RecursiveChB->isChecked());
}

// A show-only click made before cancelling is already in the profile and is not taken back.
void TCheckFormBase::CancelBtnClick() { setModalResult(Ui::ModalResult::Cancel); }

// ---- Check In

TCheckInForm::TCheckInForm(QWidget* parent) : TCheckFormBase("CheckInForm", "TCheckInForm", true, parent) {
  OKBtn = fOk;
  QObject::connect(OKBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { OKBtnClick(); }));
}

TCheckInForm::~TCheckInForm() {
  if (CheckInForm == this) CheckInForm = nullptr;
}

Ui::ModalResult TCheckInForm::showModal() {
  // Returns once the dialog has closed; the controls still exist then, so their ticks can be read.
  const Ui::ModalResult result = Ui::Form::showModal();
  // The caller reads the ticks; the hidden Recursive box still carries its tick.
  recursive = RecursiveChB->isChecked();
  keepCheckedOut = KeepCheckoutChB->isChecked();
  return result;
}

void TCheckInForm::formShow() {
  // The qualified name picks the dialog's preset field, since plain objectName would also match
  // QObject's method. The fields are filled before the base class goes on with the showing.
  ClientProgram::guarded([this] { showFields(CheckInDialog::objectName, recursiveVisible, recursive); });
  Ui::Form::formShow();
}

void TCheckInForm::OKBtnClick() { setModalResult(Ui::ModalResult::Ok); }

// ---- Check Out

TCheckOutForm::TCheckOutForm(QWidget* parent) : TCheckFormBase("CheckOutForm", "TCheckOutForm", false, parent) {
  OkBtn = fOk;
  QObject::connect(OkBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { OkBtnClick(); }));
}

TCheckOutForm::~TCheckOutForm() {
  if (CheckOutForm == this) CheckOutForm = nullptr;
}

Ui::ModalResult TCheckOutForm::showModal() {
  const Ui::ModalResult result = Ui::Form::showModal();
  // This overwrites the caller's preset, so a next showing without a new preset starts with the
  // tick left here.
  recursive = RecursiveChB->isChecked();
  return result;
}

void TCheckOutForm::formShow() {
  // The name is shown with a full stop in this form: "Plan" appears as "Plan."
  ClientProgram::guarded([this] { showFields(CheckOutDialog::objectName + ".", recursiveVisible, recursive); });
  Ui::Form::formShow();
}

void TCheckOutForm::OkBtnClick() { setModalResult(Ui::ModalResult::Ok); }
