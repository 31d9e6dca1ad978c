/*
 * Builds a modal dialog that shows a task's name in bold above one check box and ends with OK or
 * Cancel. The caller sets taskName, shows the form and reads the box afterwards; nothing here
 * touches the task. Each showing runs formShow, which refills the label from taskName, so the name
 * has to be set first.
 */
#include "RegeneratePBSForm.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

QPointer<TRegeneratePBSForm> RegeneratePBSForm;

TRegeneratePBSForm::TRegeneratePBSForm(QWidget* parent)
    : Ui::Form("RegeneratePBSForm", "TRegeneratePBSForm", parent) {
  setWindowTitle(QStringLiteral("Auto-Regenerate PBS..."));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  Bevel1 = new Ui::TBevel(this, "Bevel1");
  Label1 = new Ui::TLabel(Bevel1, "Label1");
  Label1->setText(QStringLiteral("Task:"));
  NameLabel = new Ui::TLabel(Bevel1, "NameLabel");
  QFont bold = NameLabel->font();
  bold.setBold(true);
  NameLabel->setFont(bold);
  RecursiveCB = new Ui::TCheckBox(Bevel1, "RecursiveCB");
  RecursiveCB->setText(QStringLiteral("Regenerate Recursive"));
  Button1 = new Ui::TButton(this, "Button1");
  Button1->setText(QStringLiteral("OK"));
  Button1->setDefault(true);
  Button1->setModalResult(Ui::ModalResult::Ok);
  Button2 = new Ui::TButton(this, "Button2");
  Button2->setText(QStringLiteral("Cancel"));
  Button2->setCancel(true);
  Button2->setModalResult(Ui::ModalResult::Cancel);

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(Label1);
  nameRow->addWidget(NameLabel, 1);
  auto* framed = new QVBoxLayout(Bevel1);
  framed->addLayout(nameRow);
  framed->addWidget(RecursiveCB);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(Bevel1);
  outer->addStretch(1);
  outer->addLayout(buttons);
  // In each direction the larger of the layout's own minimum and 300 by 130 wins, so a layout that
  // needs more room is not cut off.
  setMinimumSize(outer->minimumSize().expandedTo(QSize(300, 130)));
  resize(minimumSize());

  connect(Button1, &QPushButton::clicked, this, [this] { setModalResult(Ui::ModalResult::Ok); });
  connect(Button2, &QPushButton::clicked, this, [this] { setModalResult(Ui::ModalResult::Cancel); });
}

TRegeneratePBSForm::~TRegeneratePBSForm() {
  // Cleared only when the global refers to this instance, so destroying another instance leaves it
  // alone.
  if (RegeneratePBSForm == this) RegeneratePBSForm = nullptr;
}

void TRegeneratePBSForm::formShow() {
  // The label and box are set before the base class handles the showing.
  FormShow();
  Ui::Form::formShow();
}

void TRegeneratePBSForm::FormShow() {
  NameLabel->setText(QString::fromStdString(taskName));
  RecursiveCB->setChecked(false);
}
