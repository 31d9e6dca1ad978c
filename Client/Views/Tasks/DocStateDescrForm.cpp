/*
 * Holds one document state in a small modal form and hands it back as plain values. copyState
 * fills the controls, OK or Cancel only ends the dialog, and the getters read whatever the
 * controls hold at that moment. They do not know how the dialog ended, so the caller must look at
 * the modal result before using them.
 */
#include "DocStateDescrForm.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "SmallDialogControls.h"
#include "TaskStateFlags.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

QPointer<TDocStateDescrForm> DocStateDescrForm;

using SmallDialogControls::label;

namespace {

// The box stands on the right of its caption.
Ui::TCheckBox* box(QWidget* parent, std::string_view name, const char* text) {
  auto* b = new Ui::TCheckBox(parent, name);
  b->setText(QString::fromUtf8(text));
  b->setLayoutDirection(Qt::RightToLeft);
  return b;
}

}  // namespace

TDocStateDescrForm::TDocStateDescrForm(QWidget* parent)
    : Ui::Form("DocStateDescrForm", "TDocStateDescrForm", parent) {
  setWindowTitle(QStringLiteral("DocStateDescrForm"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  Panel1 = new Ui::TPanel(this, "Panel1");
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Label1 = label(Panel1, "Label1", "Name:");
  NameEdit = new Ui::TEdit(Panel1, "NameEdit");
  NameEdit->setMinimumWidth(200);
  Label4 = label(Panel1, "Label4", "Change By:");
  ChangeByCB = new Ui::TComboBox(Panel1, "ChangeByCB");
  // Without free text the item index is the whole value of this list.
  ChangeByCB->setStyle(Ui::TComboBox::DropDownList);
  // The position in kChangeByItems is the number kept in changeBy, so reordering these items would
  // change the meaning of the states already described.
  for (const char* item : TaskStateFlags::kChangeByItems) ChangeByCB->addItem(QString::fromUtf8(item));
  SelByManagerChB = box(Panel1, "SelByManagerChB", "Select By Manager");
  SelByUserChB = box(Panel1, "SelByUserChB", "Select By User");
  OKBtn = new Ui::TButton(Panel1, "OKBtn");
  OKBtn->setText(QStringLiteral("OK"));
  OKBtn->setDefault(true);
  // The button closes the dialog by its modal result alone; no handler runs and nothing is
  // checked.
  OKBtn->setModalResult(Ui::ModalResult::Ok);
  CancelBtn = new Ui::TButton(Panel1, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setCancel(true);
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);

  auto* grid = new QGridLayout(Panel1);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(5);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(NameEdit, 0, 1, 1, 2);
  grid->addWidget(Label4, 1, 0);
  grid->addWidget(ChangeByCB, 1, 1);
  grid->addWidget(SelByManagerChB, 1, 2, Qt::AlignRight);
  grid->addWidget(SelByUserChB, 2, 2, Qt::AlignRight);
  grid->addWidget(OKBtn, 0, 3);
  grid->addWidget(CancelBtn, 1, 3);
  grid->setColumnStretch(1, 1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(5, 5, 5, 5);
  outer->addWidget(Panel1);

  // Chains each control to the one before it, five links for six controls; a new control needs its
  // place in this array.
  QWidget* order[] = {NameEdit, ChangeByCB, SelByManagerChB, SelByUserChB, OKBtn, CancelBtn};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  // Taken after the layout is filled, since the size hint depends on it; the form is at least 380
  // by 100.
  setFixedSize(sizeHint().expandedTo(QSize(380, 100)));
}

TDocStateDescrForm::~TDocStateDescrForm() {
  // Another instance must not clear the pointer to the shared one.
  if (DocStateDescrForm == this) DocStateDescrForm = nullptr;
}

void TDocStateDescrForm::copyState(const std::string& name, const StateModelRules::DocFields& f) {
  // The state list reads the change-by texts without showing the dialog.
  translateCaptions();
  NameEdit->setText(QString::fromStdString(name));
  // A number outside the list selects nothing instead of a wrong item: with 3 items, 2 is selected
  // but 3 gives -1. changeByText is then empty.
  ChangeByCB->setItemIndex(f.changeBy >= 0 && f.changeBy < ChangeByCB->count() ? f.changeBy : -1);
  SelByManagerChB->setChecked(f.selectByManager);
  SelByUserChB->setChecked(f.selectByUser);
}

// No selection (-1) is read as 0, the first item, so changeBy is never negative here.
StateModelRules::DocFields TDocStateDescrForm::fields() const {
  StateModelRules::DocFields f;
  f.selectByManager = SelByManagerChB->isChecked();
  f.selectByUser = SelByUserChB->isChecked();
  f.changeBy = std::max(ChangeByCB->itemIndex(), 0);
  return f;
}

// The text is returned as typed, neither trimmed nor checked for being empty.
std::string TDocStateDescrForm::stateName() const { return NameEdit->text().toStdString(); }

std::string TDocStateDescrForm::changeByText() const {
  return ChangeByCB->currentIndex() >= 0 ? ChangeByCB->currentText().toStdString() : std::string();
}
