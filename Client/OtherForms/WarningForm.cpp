/*
 * Puts a question with three answers in a modal dialog and keeps the user's Shift-key preference
 * in the profile. ask sets the text and returns the modal result; it shows the question whatever
 * the preference says, so honouring that is left to the caller. formShow reloads the box from the
 * profile, and a later toggle by the user goes through CheckBox1Click straight back to it.
 * fShowing tells the two apart.
 */
#include "WarningForm.h"

#include <QApplication>
#include <algorithm>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "AppHost.h"
#include "ClientDatabaseRoot.h"
#include "GuardedCall.h"
#include "SmallDialogControls.h"
#include "QuestionPreferences.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

QPointer<TWarningForm> WarningForm;

using SmallDialogControls::profileOptions;

namespace {

Ui::TBitBtn* warningButton(QWidget* parent, std::string_view name, const char* text, Ui::ModalResult result) {
  auto* b = new Ui::TBitBtn(parent, name);
  b->setText(QString::fromUtf8(text));
  b->setModalResult(result);
  return b;
}

}  // namespace

TWarningForm::TWarningForm(QWidget* parent) : Ui::Form("WarningForm", "TWarningForm", parent) {
  setWindowTitle(QStringLiteral("Warning !"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  Image1 = new Ui::TImage(this, "Image1");
  Image1->setPicture(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32).toImage());
  Image1->setFixedSize(32, 32);
  WarningLabel = new Ui::TLabel(this, "WarningLabel");
  WarningLabel->setText(QStringLiteral("...        "));
  WarningLabel->setWordWrap(true);
  WarningLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  WarningLabel->setMinimumHeight(40);
  CheckBox1 = new Ui::TCheckBox(this, "CheckBox1");
  CheckBox1->setText(QStringLiteral("Only tell me about it when the Shift key is down !"));
  BitBtn1 = warningButton(this, "BitBtn1", "&Yes", Ui::ModalResult::Yes);
  BitBtn1->setDefault(true);
  BitBtn2 = warningButton(this, "BitBtn2", "Yes to &All", Ui::ModalResult::YesToAll);
  BitBtn3 = warningButton(this, "BitBtn3", "&Cancel", Ui::ModalResult::Cancel);
  BitBtn3->setCancel(true);

  auto* text = new QVBoxLayout;
  text->setSpacing(8);
  text->addWidget(WarningLabel, 1);
  text->addWidget(CheckBox1);
  auto* top = new QHBoxLayout;
  top->setSpacing(14);
  top->addWidget(Image1, 0, Qt::AlignTop);
  top->addLayout(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (Ui::TBitBtn* b : {BitBtn1, BitBtn2, BitBtn3}) buttons->addWidget(b);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(9, 8, 9, 8);
  column->addLayout(top, 1);
  column->addLayout(buttons);
  setTabOrder(CheckBox1, BitBtn1);
  setTabOrder(BitBtn1, BitBtn2);
  // Measured while the label still holds its short placeholder, so the question's length does not
  // affect the width. A hint of 300 gives 349, a hint of 400 gives 400.
  setTabOrder(BitBtn2, BitBtn3);
  // The width is the dialog's; a long question makes it taller, never cut.
  setFixedWidth(std::max(349, sizeHint().width()));
  setMinimumHeight(123);

  // A click of the user's (not the setting on show) stores the box.
  QObject::connect(CheckBox1, &QCheckBox::toggled, this, [this] {
    if (!fShowing) ClientProgram::guarded([this] { CheckBox1Click(); });
  });
}

// Clears the global only if it refers to this dialog; another instance registered there stays
// reachable.
TWarningForm::~TWarningForm() {
  if (WarningForm == this) WarningForm = nullptr;
}

// The text must be set before adjustSize, which fits the height to the wrapped question.
Ui::ModalResult TWarningForm::ask(const std::string& text) {
  WarningLabel->setText(QString::fromStdString(text));
  adjustSize();
  return showModal();
}

// The box is filled before the base class handles the showing.
void TWarningForm::formShow() {
  ClientProgram::guarded([this] { FormShow(); });
  Ui::Form::formShow();
}

void TWarningForm::FormShow() {
  // setChecked emits toggled synchronously when the state changes. Without the flag, merely
  // loading the preference would store it again.
  fShowing = true;
  CheckBox1->setChecked(QuestionPreferences::rangeWarningShiftOnly(profileOptions()));
  fShowing = false;
}

void TWarningForm::CheckBox1Click() {
  QuestionPreferences::storeRangeWarningShiftOnly(profileOptions(), CheckBox1->isChecked());
}
