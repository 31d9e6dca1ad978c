/*
 * Shows one progress state in controls and turns the controls back into its fields. copyState
 * fills every input, an edit may then lock some of them with restrictForEdit, and after the dialog
 * fields and stateName read the result. The lists hold the items of TaskStateFlags in their order,
 * so a list index is the field's value in both directions. The same form can serve one state after
 * another, because copyState overwrites all inputs and closing lifts the locks.
 */
#include "DescrAddForm.h"

#include <QGridLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

#include "GuardedCall.h"
#include "SmallDialogControls.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

QPointer<TDescrAddForm> DescrAddForm;

using SmallDialogControls::label;

using TaskStateFlags::Fields;

namespace {

// Items go in by position and the index is later stored as the field's value, so the order of the
// items array must match the encoding.
Ui::TComboBox* descrList(QWidget* parent, std::string_view name, const char* const* items, int count) {
  auto* c = new Ui::TComboBox(parent, name);
  c->setStyle(Ui::TComboBox::DropDownList);
  for (int i = 0; i < count; ++i) c->addItem(QString::fromUtf8(items[i]));
  return c;
}

// The descrBox stands on the right of its caption.
Ui::TCheckBox* descrBox(QWidget* parent, std::string_view name, const char* text) {
  auto* b = new Ui::TCheckBox(parent, name);
  b->setText(QString::fromUtf8(text));
  b->setLayoutDirection(Qt::RightToLeft);
  return b;
}

std::string currentText(const Ui::TComboBox* c) {
  // With no item selected the text is empty, which is what a value outside the list yields after
  // setIndex.
  return c->currentIndex() >= 0 ? c->currentText().toStdString() : std::string();
}

// A value beyond the descrList's items shows no item.
void setIndex(Ui::TComboBox* c, int i) { c->setItemIndex(i >= 0 && i < c->count() ? i : -1); }

}  // namespace

TDescrAddForm::TDescrAddForm(QWidget* parent) : Ui::Form("DescrAddForm", "TDescrAddForm", parent) {
  setWindowTitle(QStringLiteral("Description"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  Panel1 = new Ui::TPanel(this, "Panel1");
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Label1 = label(Panel1, "Label1", "Name:");
  NameEdit = new Ui::TEdit(Panel1, "NameEdit");
  NameEdit->setFixedWidth(234);
  Label2 = label(Panel1, "Label2", "Group:");
  GroupCB = descrList(Panel1, "GroupCB", TaskStateFlags::kGroupItems, TaskStateFlags::kGroupCount);
  Label3 = label(Panel1, "Label3", "Todo Category:");
  TodoCategoryCB =
      descrList(Panel1, "TodoCategoryCB", TaskStateFlags::kTodoCategoryItems, TaskStateFlags::kTodoCategoryCount);
  Label4 = label(Panel1, "Label4", "Change By:");
  ChangeByCB = descrList(Panel1, "ChangeByCB", TaskStateFlags::kChangeByItems, TaskStateFlags::kChangeByCount);
  SelByManagerChB = descrBox(Panel1, "SelByManagerChB", "Select By Manager");
  SelByUserChB = descrBox(Panel1, "SelByUserChB", "Select By User");
  RequiresApproveChB = descrBox(Panel1, "RequiresApproveChB", "Requires Approve");
  OKBtn = new Ui::TButton(Panel1, "OKBtn");
  OKBtn->setText(QStringLiteral("OK"));
  OKBtn->setDefault(true);
  // The modal results let both buttons close the dialog without a click handler; the caller learns
  // the choice from the result alone.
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
  // Spans the list and check box columns, since the name row has no check box.
  grid->addWidget(NameEdit, 0, 1, 1, 2, Qt::AlignLeft);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(GroupCB, 1, 1);
  grid->addWidget(SelByManagerChB, 1, 2, Qt::AlignRight);
  grid->addWidget(Label3, 2, 0);
  grid->addWidget(TodoCategoryCB, 2, 1);
  grid->addWidget(SelByUserChB, 2, 2, Qt::AlignRight);
  grid->addWidget(Label4, 3, 0);
  grid->addWidget(ChangeByCB, 3, 1);
  grid->addWidget(RequiresApproveChB, 3, 2, Qt::AlignRight);
  grid->addWidget(OKBtn, 0, 3);
  grid->addWidget(CancelBtn, 1, 3);
  grid->setColumnStretch(1, 1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(5, 5, 5, 5);
  outer->addWidget(Panel1);

  QWidget* order[] = {NameEdit, GroupCB, TodoCategoryCB, ChangeByCB, SelByManagerChB,
                      SelByUserChB, RequiresApproveChB, OKBtn, CancelBtn};
  // Each call links one pair, so the loop chains the whole array: name, lists, check boxes, then
  // buttons. A new input has to be added to the array to get its place in the chain.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  // Measured after the layout is filled; the hint may enlarge the dialog, but 412 by 129 is the
  // least it gets.
  setFixedSize(sizeHint().expandedTo(QSize(412, 129)));
}

TDescrAddForm::~TDescrAddForm() {
  // The global is cleared only if it points to this form, so another instance's destruction does
  // not touch it.
  if (DescrAddForm == this) DescrAddForm = nullptr;
}

void TDescrAddForm::copyState(const std::string& name, const Fields& f) {
  // The state descrList reads the item texts without showing the dialog: they
  // must be in the user's language before that.
  translateCaptions();
  NameEdit->setText(QString::fromStdString(name));
  // The three lists go through setIndex because the values may come from decoded flags and lie
  // beyond the items.
  setIndex(GroupCB, f.group);
  setIndex(TodoCategoryCB, f.todoCategory);
  setIndex(ChangeByCB, f.changeBy);
  SelByManagerChB->setChecked(f.selectByManager);
  SelByUserChB->setChecked(f.selectByUser);
  RequiresApproveChB->setChecked(f.requiresApprove);
}

Fields TDescrAddForm::fields() const {
  Fields f;
  // An empty selection has index -1 and is read as 0, the first item, so the field is never
  // negative. A state whose value was out of range thus comes back with 0 there.
  f.group = std::max(GroupCB->itemIndex(), 0);
  f.todoCategory = std::max(TodoCategoryCB->itemIndex(), 0);
  f.changeBy = std::max(ChangeByCB->itemIndex(), 0);
  f.selectByManager = SelByManagerChB->isChecked();
  f.selectByUser = SelByUserChB->isChecked();
  f.requiresApprove = RequiresApproveChB->isChecked();
  return f;
}

std::string TDescrAddForm::stateName() const { return NameEdit->text().toStdString(); }
std::string TDescrAddForm::groupText() const { return currentText(GroupCB); }
std::string TDescrAddForm::todoCategoryText() const { return currentText(TodoCategoryCB); }
std::string TDescrAddForm::changeByText() const { return currentText(ChangeByCB); }

// Only disables, so it is called for each edit before the dialog is shown. Disabled controls still
// hold their values, and fields reads them as usual.
void TDescrAddForm::restrictForEdit(bool modelInUse) {
  GroupCB->setEnabled(false);
  if (modelInUse) {
    TodoCategoryCB->setEnabled(false);
    RequiresApproveChB->setEnabled(false);
  }
}

void TDescrAddForm::formClose(Ui::CloseAction& action) {
  // Runs on closing by either button, so the locks of one edit do not carry over to the next
  // state.
  ClientProgram::guarded([this] { FormClose(); });
  Ui::Form::formClose(action);
}

void TDescrAddForm::FormClose() {
  // Enables the three controls without asking which were disabled; these are all that
  // restrictForEdit can lock.
  GroupCB->setEnabled(true);
  TodoCategoryCB->setEnabled(true);
  RequiresApproveChB->setEnabled(true);
}
