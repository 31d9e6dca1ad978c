/*
 * Builds and runs a modal question about one task, with one box that is the answer and another
 * that is a stored preference. ask keeps the task name in fTaskName and shows the form; formShow
 * then loads both boxes from the profile and the name from that field, so each showing starts
 * afresh. OK stores the preference and sets the modal result, and only after that does ask read
 * the answer box.
 */
#include "RecursiveStateChangeForm.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "AppHost.h"
#include "ClientDatabaseRoot.h"
#include "GuardedCall.h"
#include "SmallDialogControls.h"
#include "QuestionPreferences.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

QPointer<TRecursiveStateChangeForm> RecursiveStateChangeForm;

using SmallDialogControls::button;
using SmallDialogControls::profileOptions;

TRecursiveStateChangeForm::TRecursiveStateChangeForm(QWidget* parent)
    : Ui::Form("RecursiveStateChangeForm", "TRecursiveStateChangeForm", parent) {
  setWindowTitle(QStringLiteral("Recursive..."));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  Panel5 = new Ui::TPanel(this, "Panel5");
  Panel5->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Image1 = new Ui::TImage(Panel5, "Image1");
  Image1->setPicture(QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(16, 16).toImage());
  Image1->setFixedSize(15, 16);
  NameLabel = new Ui::TLabel(Panel5, "NameLabel");
  NameLabel->setText(QStringLiteral("Task:"));
  Label1 = new Ui::TLabel(Panel5, "Label1");
  Label1->setText(QStringLiteral("..."));
  // The layout ignores the width of the text: the label takes the room left in its row, and a long
  // task name doesn't widen the dialog.
  Label1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  RecursiveChB = new Ui::TCheckBox(Panel5, "RecursiveChB");
  RecursiveChB->setText(QStringLiteral("&Recursive"));
  ShowonlyChB = new Ui::TCheckBox(Panel5, "ShowonlyChB");
  ShowonlyChB->setText(QStringLiteral("&Only show  this dialog when the Shift key is down !"));
  OKBtn = button(Panel5, "OKBtn", "OK");
  OKBtn->setDefault(true);
  CancelBtn = button(Panel5, "CancelBtn", "Cancel");
  CancelBtn->setCancel(true);
  HelpBtn = button(Panel5, "HelpBtn", "&Help");

  auto* name = new QHBoxLayout;
  name->setSpacing(6);
  name->addWidget(Image1);
  name->addWidget(NameLabel);
  name->addWidget(Label1, 1);
  auto* left = new QVBoxLayout;
  left->setSpacing(10);
  left->addLayout(name);
  left->addWidget(RecursiveChB);
  left->addStretch(1);
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(4);
  for (Ui::TButton* b : {OKBtn, CancelBtn, HelpBtn}) buttons->addWidget(b);
  auto* top = new QHBoxLayout;
  top->addLayout(left, 1);
  top->addLayout(buttons);
  auto* inner = new QVBoxLayout(Panel5);
  inner->setContentsMargins(9, 8, 8, 6);
  inner->addLayout(top, 1);
  inner->addWidget(ShowonlyChB);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  outer->addWidget(Panel5);
  setTabOrder(RecursiveChB, OKBtn);
  setTabOrder(OKBtn, CancelBtn);
  setTabOrder(CancelBtn, HelpBtn);
  setTabOrder(HelpBtn, ShowonlyChB);
  // Comes after the layouts are filled, since the hint is worked out from them. Each dimension
  // takes the larger value: a hint of 300×120 gives 364×120.
  setFixedSize(sizeHint().expandedTo(QSize(364, 97)));

  QObject::connect(OKBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { OKBtnClick(); }));
  QObject::connect(CancelBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { CancelBtnClick(); }));
}

// The global is cleared while the form is still whole; QPointer by itself lets go only during the
// destruction of the base classes. Another instance leaves the global alone.
TRecursiveStateChangeForm::~TRecursiveStateChangeForm() {
  if (RecursiveStateChangeForm == this) RecursiveStateChangeForm = nullptr;
}

// `recursive` is written only on OK, so a cancelled question leaves the caller's value as it was.
bool TRecursiveStateChangeForm::ask(const std::string& taskName, bool& recursive) {
  fTaskName = taskName;
  if (showModal() != Ui::ModalResult::Ok) return false;
  recursive = RecursiveChB->isChecked();
  return true;
}

void TRecursiveStateChangeForm::formShow() {
  ClientProgram::guarded([this] { FormShow(); });
  Ui::Form::formShow();
}

void TRecursiveStateChangeForm::FormShow() {
  const ProfileOptions* options = profileOptions();
  // The box is the inverse of the stored bit. Without a profile the reader answers false, so this
  // box comes up ticked and the one below unticked.
  ShowonlyChB->setChecked(!QuestionPreferences::showStateChangeDialog(options));
  RecursiveChB->setChecked(QuestionPreferences::recursiveStateChange(options));
  Label1->setText(QString::fromStdString(fTaskName));
}

void TRecursiveStateChangeForm::OKBtnClick() {
  // Stored before the result is set: if storing throws, this click doesn't end the dialog with OK.
  QuestionPreferences::storeShowStateChangeDialog(profileOptions(), !ShowonlyChB->isChecked());
  setModalResult(Ui::ModalResult::Ok);
}

void TRecursiveStateChangeForm::CancelBtnClick() { setModalResult(Ui::ModalResult::Cancel); }
