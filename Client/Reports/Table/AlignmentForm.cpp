/*
 * Builds a dialog of fixed size with two groups of five choices, one for each direction, and two
 * buttons that end it with an Ok or a Cancel result. The choice stays in the groups for the caller
 * to read.
 */
#include "AlignmentForm.h"

#include "Ui/ButtonControls.h"

QPointer<TAlignmentForm> AlignmentForm;

TAlignmentForm::TAlignmentForm(QWidget* parent) : Ui::Form("AlignmentForm", "TAlignmentForm", parent) {
  setWindowTitle(QStringLiteral("Alignment"));
  setFixedSize(269, 174);
  HorRG = new Ui::TRadioGroup(this, "HorRG");
  HorRG->setTitle(QStringLiteral("Horizonal"));
  HorRG->setItems({"&No change", "&Left sides", "&Centers", "&Right sides", "&Space equally"});
  HorRG->setItemIndex(0);
  HorRG->setGeometry(4, 5, 127, 130);
  VerRG = new Ui::TRadioGroup(this, "VerRG");
  VerRG->setTitle(QStringLiteral("Vertical"));
  VerRG->setItems({"&No change", "&Tops", "&Centers", "&Bottums", "&Space equally"});
  VerRG->setItemIndex(0);
  VerRG->setGeometry(137, 5, 128, 130);
  Button1 = new Ui::TButton(this, "Button1");
  Button1->setText(QStringLiteral("OK"));
  Button1->setDefault(true);
  Button1->setGeometry(106, 143, 75, 25);
  setButtonResult(Button1, Ui::ModalResult::Ok);
  Button2 = new Ui::TButton(this, "Button2");
  Button2->setText(QStringLiteral("Cancel"));
  Button2->setCancel(true);
  Button2->setGeometry(190, 143, 75, 25);
  setButtonResult(Button2, Ui::ModalResult::Cancel);
}

TAlignmentForm::~TAlignmentForm() {
  // Only the form the shared pointer refers to clears it, so destroying another instance leaves
  // that form reachable.
  if (AlignmentForm == this) AlignmentForm = nullptr;
}
