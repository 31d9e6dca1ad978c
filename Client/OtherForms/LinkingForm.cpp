/*
 * Asks for the type and lag of a link between two named tasks. The caller sets task1Label and
 * task2Label and calls showModal, which copies them to the screen, runs the dialog and, after OK,
 * leaves the answers in linkType and lag. Showing the form resets both inputs, so nothing carries
 * over from an earlier use.
 */
#include "LinkingForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "GuardedCall.h"
#include "SmallDialogControls.h"
#include "Ui/ButtonControls.h"
#include "Ui/TextControls.h"

QPointer<TLinkingForm> LinkingForm;

using SmallDialogControls::label;
using SmallDialogControls::button;

TLinkingForm::TLinkingForm(QWidget* parent) : Ui::Form("LinkingForm", "TLinkingForm", parent) {
  setWindowTitle(QStringLiteral("Linking"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  Label1 = label(this, "Label1", "From:");
  Task1Label = label(this, "Task1Label", "...");
  Label2 = label(this, "Label2", "To:");
  Task2Label = label(this, "Task2Label", "...");
  Label3 = label(this, "Label3", "Lag:");
  LagEdit = new Ui::TEdit(this, "LagEdit");
  Label4 = label(this, "Label4", "Predecessor:");
  PredTypeCB = new Ui::TComboBox(this, "PredTypeCB");
  PredTypeCB->setStyle(Ui::TComboBox::DropDownList);
  // Entries are added in the order of the type numbers, so the list index is the link type.
  // showModal relies on this when it returns itemIndex as linkType.
  for (int type = 0; type < kLinkTypeCount; ++type) PredTypeCB->addItem(QString::fromUtf8(linkTypeText(type)));
  // Long task names are cut off rather than widening the dialog.
  for (Ui::TLabel* name : {Task1Label, Task2Label}) name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  OKBtn = button(this, "OKBtn", "OK");
  OKBtn->setDefault(true);
  CancelBtn = button(this, "CancelBtn", "Cancel");
  CancelBtn->setCancel(true);
  HelpBtn = button(this, "HelpBtn", "&Help");
  DelBtn = button(this, "DelBtn", "&Delete");

  auto* fields = new QGridLayout;
  fields->setHorizontalSpacing(8);
  fields->setVerticalSpacing(6);
  fields->addWidget(Label1, 0, 0);
  fields->addWidget(Task1Label, 0, 1);
  fields->addWidget(Label2, 1, 0);
  fields->addWidget(Task2Label, 1, 1);
  fields->addWidget(Label3, 2, 0);
  fields->addWidget(LagEdit, 2, 1);
  fields->addWidget(Label4, 3, 0);
  fields->addWidget(PredTypeCB, 3, 1);
  fields->setColumnStretch(1, 1);
  fields->setRowStretch(4, 1);
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(4);
  for (Ui::TButton* b : {OKBtn, CancelBtn, HelpBtn, DelBtn}) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(12);
  row->addLayout(fields, 1);
  row->addLayout(buttons);
  setFixedSize(353, 156);

  QObject::connect(OKBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { OKBtnClick(); }));
  QObject::connect(CancelBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { CancelBtnClick(); }));
}

TLinkingForm::~TLinkingForm() {
  // Another instance may be the one registered globally, so only a pointer to this form is
  // cleared.
  if (LinkingForm == this) LinkingForm = nullptr;
}

// The names must be set before the base call, which returns only once the dialog has ended. After
// Cancel linkType and lag keep their earlier values, so the caller has to check the result first.
// The lag is handed over as typed, without being parsed here.
Ui::ModalResult TLinkingForm::showModal() {
  Task1Label->setText(QString::fromStdString(task1Label));
  Task2Label->setText(QString::fromStdString(task2Label));
  const Ui::ModalResult result = Ui::Form::showModal();
  if (result == Ui::ModalResult::Ok) {
    linkType = PredTypeCB->itemIndex();
    lag = LagEdit->text().toStdString();
  }
  return result;
}

void TLinkingForm::formShow() {
  // The defaults go in before the base class continues with showing.
  ClientProgram::guarded([this] { FormActivate(); });
  Ui::Form::formShow();
}

void TLinkingForm::FormActivate() {
  // Index 2 refers to the list filled in the constructor; a change to the order of the link types
  // changes this default too.
  PredTypeCB->setItemIndex(2);
  LagEdit->setText(QStringLiteral("0"));
}

// Only the result is set here. The inputs are read afterwards in showModal, while the widgets
// still exist.
void TLinkingForm::OKBtnClick() { setModalResult(Ui::ModalResult::Ok); }

void TLinkingForm::CancelBtnClick() { setModalResult(Ui::ModalResult::Cancel); }
