/*
 * Maintains the kinds of timesheet values: one form lists them, a second edits a single kind. The
 * list form fetches the kinds when shown and fills its rows; selecting a row loads that kind into
 * the editor, which Add and Edit then show modally. The editor checks the input and holds it in
 * its controls; after OK the list form reads them, writes to the model inside a transaction block
 * and rebuilds the rows. The editor's controls thus carry the data between the forms and must be
 * set before showModal.
 */
#include "TimesheetValueDeskrForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DbTimesheetDescr.h"
#include "FormTranslation.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "ModelHost.h"
#include "TimesheetViewRules.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

QPointer<TTimesheetValueDeskrForm> TimesheetValueDeskrForm;
QPointer<TValueDeskrEditForm> ValueDeskrEditForm;

namespace {

// Turns the memo's lines into the comma-separated form that is stored. One empty last line is
// dropped, so Red and Green followed by a line break give Red,Green; an empty line in between
// stays as an empty item and keeps later items at their index.
QString commaText(const Ui::TMemo* memo) {
  QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines.join(QLatin1Char(','));
}

// Counts by the same rule as commaText: an empty memo has 0 lines, and one final line break adds
// none.
int lineCount(const Ui::TMemo* memo) {
  QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return int(lines.size());
}

void setCommaText(Ui::TMemo* memo, const QString& items) {
  memo->setPlainText(items.isEmpty() ? QString() : items.split(QLatin1Char(',')).join(QLatin1Char('\n')));
}

}  // namespace

// ---- the editor ----

TValueDeskrEditForm::TValueDeskrEditForm(QWidget* parent)
    : Ui::Form("ValueDeskrEditForm", "TValueDeskrEditForm", parent) {
  setWindowTitle(QStringLiteral("Timesheet Value"));
  showMessage = [](const std::string& text) { Texts::showPlainMessage(text); };
  Label1 = new Ui::TLabel(this, "Label1");
  Label1->setText(QStringLiteral("&Description:"));
  DescriptionEdit = new Ui::TEdit(this, "DescriptionEdit");
  Label1->setBuddy(DescriptionEdit);
  Label2 = new Ui::TLabel(this, "Label2");
  Label2->setText(QStringLiteral("&Type:"));
  TypeCB = new Ui::TComboBox(this, "TypeCB");
  TypeCB->setStyle(Ui::TComboBox::DropDownList);
  // The order is fixed: the index is stored as the kind's type in storeFromEditor, compared with
  // the vt constants in TypeCBChange and used by fillList to name the type.
  TypeCB->addItems({QStringLiteral("Time"), QStringLiteral("Numeric"), QStringLiteral("Currency"),
                    QStringLiteral("Popup List"), QStringLiteral("Check Box")});
  Label2->setBuddy(TypeCB);
  // Connected after the items are added, because the first item of an empty combo box changes its
  // current index; TypeCBChange would then reach DecPanel, Memo and TotalChB before they are
  // created.
  QObject::connect(TypeCB, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int) { TypeCBChange(); });
  DecPanel = new Ui::TPanel(this, "DecPanel");
  DecPanel->setFrameShape(QFrame::NoFrame);
  Label3 = new Ui::TLabel(DecPanel, "Label3");
  Label3->setText(QStringLiteral("&Decimals:"));
  DecimalsEdit = new Ui::TEdit(DecPanel, "DecimalsEdit");
  DecimalsEdit->setFixedWidth(60);
  Label3->setBuddy(DecimalsEdit);
  auto* decimals = new QHBoxLayout(DecPanel);
  decimals->setContentsMargins(0, 0, 0, 0);
  decimals->addWidget(Label3);
  decimals->addWidget(DecimalsEdit);
  decimals->addStretch(1);
  DefaultChB = new Ui::TCheckBox(this, "DefaultChB");
  DefaultChB->setText(QStringLiteral("Default Value:"));
  DefaultChB->setLayoutDirection(Qt::RightToLeft);
  TotalChB = new Ui::TCheckBox(this, "TotalChB");
  TotalChB->setText(QStringLiteral("Include In Total:"));
  TotalChB->setLayoutDirection(Qt::RightToLeft);
  Memo = new Ui::TMemo(this, "Memo");
  QObject::connect(Memo, &QPlainTextEdit::textChanged, this, [this] { MemoChange(); });
  Button1 = new Ui::TButton(this, "Button1");
  Button1->setText(QStringLiteral("OK"));
  Button1->setDefault(true);
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { ClientProgram::guarded([this] { Button1Click(); }); });
  Button2 = new Ui::TButton(this, "Button2");
  Button2->setText(QStringLiteral("Cancel"));
  Button2->setCancel(true);
  Button2->setModalResult(Ui::ModalResult::Cancel);

  auto* grid = new QGridLayout(this);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(DescriptionEdit, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(TypeCB, 1, 1);
  grid->addWidget(DecPanel, 2, 0, 1, 2);
  grid->addWidget(TotalChB, 3, 0, 1, 2, Qt::AlignLeft);
  grid->addWidget(DefaultChB, 4, 0, 1, 2, Qt::AlignLeft);
  grid->addWidget(Memo, 0, 2, 5, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  buttons->addStretch(1);
  grid->addLayout(buttons, 0, 3, 5, 1);
  resize(431, 142);
  Texts::translateForm(this);
}

void TValueDeskrEditForm::formShow() {
  DescriptionEdit->setFocus();
  // Called directly, since loading a kind of the same type as before changes no index and sends no
  // signal.
  TypeCBChange();
  // The memo's contents at this point are the baseline for MemoChange: the line count an in-use
  // kind must keep and the text to go back to.
  fShownLineCount = lineCount(Memo);
  fAcceptedItems = commaText(Memo);
  fRevertingItems = false;
  Ui::Form::formShow();
}

void TValueDeskrEditForm::formClose(Ui::CloseAction& action) {
  DescriptionEdit->setFocus();
  Ui::Form::formClose(action);
}

// Shows the fields that go with the type. Hidden ones keep their contents, and storeFromEditor
// writes them whatever the type.
void TValueDeskrEditForm::TypeCBChange() {
  const int type = TypeCB->currentIndex();
  DecPanel->setVisible(type == TodoViews::vtNumeric || type == TodoViews::vtCurrency);
  Memo->setVisible(type == TodoViews::vtPopupList);
  TotalChB->setVisible(type == TodoViews::vtTime);
}

// An in-use kind keeps its number of list items: its stored values are
// indexes into them.
void TValueDeskrEditForm::MemoChange() {
  // Texts loaded by code are passed over; a change counts when the memo has the focus or its
  // typing property is set.
  if (!Memo->hasFocus() && !Memo->property("typing").toBool()) return;
  // A disabled TypeCB marks a kind in use. Shown with Red and Green, the memo may get a final line
  // break, still 2 lines, but a letter typed after it makes 3, and the last accepted text is put
  // back.
  if (!fRevertingItems && !TypeCB->isEnabled() && lineCount(Memo) != fShownLineCount) {
    // Set before the text is put back, because setCommaText sets off this handler again: the flag
    // keeps that nested call from refusing a second time, and the branch below clears it once the
    // line count fits.
    fRevertingItems = true;
    if (showMessage) showMessage(Texts::msg(239));
    setCommaText(Memo, fAcceptedItems);
  } else if (!TypeCB->isEnabled() && lineCount(Memo) == fShownLineCount) {
    fAcceptedItems = commaText(Memo);
    fRevertingItems = false;
  }
}

void TValueDeskrEditForm::Button1Click() {
  // The trimmed text goes back into the field, as storeFromEditor reads it from there after OK.
  DescriptionEdit->setText(QString::fromStdString(TodoViews::trimmed(DescriptionEdit->text().toStdString())));
  std::vector<std::string> others;
  // The edited kind is left out so that it may keep its own name; for Add, editedKind is null and
  // all existing names count.
  for (std::uint32_t i = 0; kinds && i < kinds->getCount(); ++i)
    if (TimesheetValueDescr* k = kinds->getAt(int(i)); k != editedKind) others.push_back(k->getName().c_str());
  DecimalsEdit->setText(QString::fromStdString(TodoViews::trimmed(DecimalsEdit->text().toStdString())));
  int decimals = 0;
  switch (TodoViews::valueKindRefusal(DescriptionEdit->text().toStdString(), others,
                                      DecimalsEdit->text().toStdString(), decimals)) {
    case TodoViews::ValueKindRefusal::Duplicate:
      if (showMessage) showMessage(Texts::msg(236));
      return;
    case TodoViews::ValueKindRefusal::Missing:
      if (showMessage) showMessage(Texts::msg(237));
      return;
    case TodoViews::ValueKindRefusal::NotANumber:
      if (showMessage) showMessage("'" + DecimalsEdit->text().toStdString() + "' is not a valid integer value");
      return;
    case TodoViews::ValueKindRefusal::BadDecimals:
      if (showMessage) showMessage(Texts::msg(238));
      return;
    default: break;
  }
  setModalResult(Ui::ModalResult::Ok);
}

// ---- the list ----

TTimesheetValueDeskrForm::TTimesheetValueDeskrForm(QWidget* parent)
    : Ui::Form("TimesheetValueDeskrForm", "TTimesheetValueDeskrForm", parent) {
  setWindowTitle(QStringLiteral("Timesheet Values"));
  showMessage = [](const std::string& text) { Texts::showPlainMessage(text); };
  confirm = [](const std::string& text) { return Ui::prompts().confirm(text); };
  Panel2 = new Ui::TPanel(this, "Panel2");
  Panel2->setFrameShape(QFrame::NoFrame);
  DeskrLV = new Ui::TListView(Panel2, "DeskrLV");
  DeskrLV->setViewStyle(Ui::TListView::Report);
  DeskrLV->addColumn(QStringLiteral("Description"), 145);
  DeskrLV->addColumn(QStringLiteral("Type"), 90);
  DeskrLV->addColumn(QStringLiteral("Used"), 78);
  DeskrLV->addColumn(QStringLiteral("Default Value"), 78);
  DeskrLV->addColumn(QStringLiteral("Include In Total"), 88);
  DeskrLV->OnSelectionChanged = [this] { updateButtons(); };
  DeskrLV->OnDblClick = [this](int) { ClientProgram::guarded([this] { DeskrLVDblClick(); }); };
  auto* framed = new QVBoxLayout(Panel2);
  framed->setContentsMargins(5, 5, 5, 5);
  framed->addWidget(DeskrLV);
  auto button = [this](Ui::TButton*& b, const char* name, const char* text, void (TTimesheetValueDeskrForm::*h)()) {
    b = new Ui::TButton(this, name);
    b->setText(QString::fromUtf8(text));
    QObject::connect(b, &QPushButton::clicked, this, [this, h] { ClientProgram::guarded([this, h] { (this->*h)(); }); });
  };
  button(AddBtn, "AddBtn", "&Add", &TTimesheetValueDeskrForm::AddBtnClick);
  button(EditBtn, "EditBtn", "&Edit", &TTimesheetValueDeskrForm::EditBtnClick);
  button(RemoveBtn, "RemoveBtn", "&Remove", &TTimesheetValueDeskrForm::RemoveBtnClick);
  Button1 = new Ui::TButton(this, "Button1");
  Button1->setText(QStringLiteral("&Close"));
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { close(); });
  auto* buttons = new QVBoxLayout;
  for (Ui::TButton* b : {AddBtn, EditBtn, RemoveBtn}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  auto* row = new QHBoxLayout(this);
  row->addWidget(Panel2, 1);
  row->addLayout(buttons);
  resize(585, 316);
  Texts::translateForm(this);
}

// An editor set on this form goes before the global one. With neither the result is null: fillList
// then leaves the type column empty, and Add and Edit do nothing.
TValueDeskrEditForm* TTimesheetValueDeskrForm::edit() const { return editor ? editor : ValueDeskrEditForm.data(); }

void TTimesheetValueDeskrForm::formShow() {
  fList = valueKinds ? valueKinds() : nullptr;
  fillList();
  Ui::Form::formShow();
}

void TTimesheetValueDeskrForm::fillList() {
  DeskrLV->clear();
  TValueDeskrEditForm* e = edit();
  for (std::uint32_t i = 0; fList && i < std::uint16_t(fList->getCount()); ++i) {
    TimesheetValueDescr* kind = fList->getAt(int(i));
    loadIntoEditor(kind);
    const int row = DeskrLV->addItem(QString::fromUtf8(kind->getName().c_str()), nullptr, int(kind->type()));
    DeskrLV->setItemData(row, kind->code());
    DeskrLV->setSubItem(row, 1, e ? e->TypeCB->itemText(int(kind->type())) : QString());
    DeskrLV->setSubItem(row, 2, QString::fromStdString(Texts::msg(kind->isUsed() ? 231 : 232)));
    DeskrLV->setSubItem(row, 3, kind == fList->defaultDescr() ? QStringLiteral("Yes") : QString());
    DeskrLV->setSubItem(row, 4, kind->includeInTotal() ? QStringLiteral("Yes") : QString());
  }
  // Nothing is selected after a refill; updateButtons is called directly so that Edit and Remove
  // are disabled even if the index was already -1.
  DeskrLV->setSelectedIndex(-1);
  updateButtons();
}

// The row keeps the kind's id: the kind is looked up at every use.
TimesheetValueDescr* TTimesheetValueDeskrForm::selectedKind() const {
  const int row = DeskrLV->selectedIndex();
  if (row < 0 || !fList) return nullptr;
  return fList->findById(std::uint16_t(DeskrLV->itemData(row)));
}

void TTimesheetValueDeskrForm::loadIntoEditor(TimesheetValueDescr* kind) {
  TValueDeskrEditForm* e = edit();
  if (!e || !kind) return;
  e->DescriptionEdit->setText(QString::fromUtf8(kind->getName().c_str()));
  e->TypeCB->setCurrentIndex(int(kind->type()));
  e->DecimalsEdit->setText(QString::number(kind->decimals()));
  setCommaText(e->Memo, QString::fromUtf8(kind->items().c_str()));
  e->TotalChB->setChecked(kind->includeInTotal());
}

void TTimesheetValueDeskrForm::updateButtons() {
  TimesheetValueDescr* kind = selectedKind();
  EditBtn->setEnabled(kind != nullptr);
  RemoveBtn->setEnabled(kind && !kind->isUsed());
  // EditBtnClick relies on this load: it does not fill in the name, type, decimals, items or total
  // box itself.
  if (kind) loadIntoEditor(kind);
}

void TTimesheetValueDeskrForm::DeskrLVDblClick() {
  if (EditBtn->isEnabled()) EditBtnClick();
}

// Both callers run this inside a transaction block and after OK: it needs an editor and relies on
// Button1Click having checked the name and the decimals.
void TTimesheetValueDeskrForm::storeFromEditor(TimesheetValueDescr* kind) {
  TValueDeskrEditForm* e = edit();
  kind->setName(e->DescriptionEdit->text().toUtf8().constData());
  kind->setType(std::uint32_t(std::max(0, e->TypeCB->currentIndex())));
  kind->setDecimals(std::uint8_t(e->DecimalsEdit->text().toInt()));
  kind->setItems(commaText(e->Memo).toUtf8().constData());
  kind->setIncludeInTotal(e->TotalChB->isChecked());
}

void TTimesheetValueDeskrForm::AddBtnClick() {
  TValueDeskrEditForm* e = edit();
  if (!e || !fList) return;
  // Selecting a row leaves that kind's values in the editor, and an earlier Edit may have disabled
  // TypeCB, so the fields are reset here.
  e->DescriptionEdit->clear();
  e->TypeCB->setCurrentIndex(0);
  e->DecimalsEdit->setText(QStringLiteral("0"));
  e->TypeCB->setEnabled(true);
  e->DecimalsEdit->setEnabled(true);
  e->DefaultChB->setChecked(false);
  e->Memo->setEnabled(true);
  e->Memo->clear();
  e->TotalChB->setChecked(false);
  e->editedKind = nullptr;
  e->kinds = fList;
  if (e->showModal() != Ui::ModalResult::Ok) return;
  bool full = false;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    TimesheetValueDescr* kind = fList->createDescr();
    // No kind could be created; the flag carries this out of the block, so that the message comes
    // after the transaction.
    full = kind == nullptr;
    if (full) return;
    storeFromEditor(kind);
    if (e->DefaultChB->isChecked()) fList->setDefault(kind);
  });
  if (full && showMessage) showMessage("No free timesheet value kind left");
  fillList();
}

void TTimesheetValueDeskrForm::EditBtnClick() {
  TValueDeskrEditForm* e = edit();
  TimesheetValueDescr* kind = selectedKind();
  if (!e || !kind) return;
  // The id, not the pointer, is carried across the dialog: the block looks the kind up again and
  // does nothing if it has gone by then.
  const std::uint16_t code = kind->code();
  // Locks the type of a kind in use; MemoChange takes the same disabled state as the sign to hold
  // the number of list items.
  e->TypeCB->setEnabled(!kind->isUsed());
  e->DefaultChB->setChecked(kind == fList->defaultDescr());
  e->editedKind = kind;
  e->kinds = fList;
  if (e->showModal() != Ui::ModalResult::Ok) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    TimesheetValueDescr* target = fList->findById(code);
    if (!target) return;
    // Unticking the box on the default kind hands the role to the first kind: with A, B and C and
    // B as default, A takes over. On A itself it changes nothing.
    if (target == fList->defaultDescr() && !e->DefaultChB->isChecked() && fList->getCount() > 0)
      fList->setDefault(fList->getAt(0));
    if (e->DefaultChB->isChecked()) fList->setDefault(target);
    storeFromEditor(target);
  });
  fillList();
}

void TTimesheetValueDeskrForm::RemoveBtnClick() {
  TimesheetValueDescr* kind = selectedKind();
  if (!kind) return;
  const std::uint16_t code = kind->code();
  const std::string name = DeskrLV->itemCaption(DeskrLV->selectedIndex()).toStdString();
  if (!(confirm && confirm(formatModelMessage(-1, "Are you sure you want to delete %s .", {name})))) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    TimesheetValueDescr* target = fList->findById(code);
    // Checked again: a value may have been booked since the list was filled.
    if (!target || target->isUsed()) return;
    int index = -1, mainIndex = -1;
    // Both positions are taken before the deletion and refer to the old list. For A, B and C with
    // B as default, removing B passes 3, 1 and 1 to mainKindAfterRemoval; removing C passes 3, 2
    // and 1, and the default stays.
    for (std::uint32_t i = 0; i < fList->getCount(); ++i) {
      if (fList->getAt(int(i)) == target) index = int(i);
      if (fList->getAt(int(i)) == fList->defaultDescr()) mainIndex = int(i);
    }
    const int next = TodoViews::mainKindAfterRemoval(int(fList->getCount()), index, mainIndex);
    // The default moves before the kind is deleted, so that it does not refer to a deleted one; a
    // negative next clears it.
    if (mainIndex == index) fList->setDefault(next >= 0 ? fList->getAt(next) : nullptr);
    fList->deleteDescr(target);
  });
  // Runs even if the block removed nothing, so the rows then show the kind's current Used state.
  fillList();
}
