/*
 * Edits a stored custom view through working copies. Showing the form loads the view's fields into
 * the controls, workColumns and sortColumns; the columns dialog changes only workColumns; OK
 * gathers everything and writes it back in one transaction block. The view is looked up again by
 * id at each of these steps, so setView must run before the form is shown, and a view that has
 * gone ends the dialog as a cancel.
 */
#include "TodoViewEditForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "CustomViewRules.h"
#include "GuardedCall.h"
#include "ProjectViews.h"
#include "Ui/ButtonControls.h"
#include "Ui/TextControls.h"
#include "UniGridColsForm.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TTodoViewEditForm> TodoViewEditForm;

namespace {

// The position in this list is the filter number that is loaded and stored, for example 2 for
// "This week", so reordering the entries would change the meaning of saved views.
const char* const kViewFilterItems[] = {"All",        "Current",    "This week", "Next week",
                                    "This month", "Next month", "Archive"};

Ui::TLabel* viewEditLabel(QWidget* parent, const char* name, const char* text, QWidget* buddy) {
  auto* l = new Ui::TLabel(parent, name);
  l->setText(QString::fromUtf8(text));
  l->setBuddy(buddy);
  return l;
}

Ui::TComboBox* dropDownList(QWidget* parent, const char* name) {
  auto* c = new Ui::TComboBox(parent, name);
  c->setStyle(Ui::TComboBox::DropDownList);
  return c;
}

}  // namespace

TTodoViewEditForm::TTodoViewEditForm(QWidget* parent) : Ui::Form("TodoViewEditForm", "TTodoViewEditForm", parent) {
  setWindowTitle(QStringLiteral("Todo List View"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  NameEdit = new Ui::TEdit(this, "NameEdit");
  Label2 = viewEditLabel(this, "Label2", "&Name:", NameEdit);
  FiltrCB = dropDownList(this, "FiltrCB");
  for (const char* item : kViewFilterItems) FiltrCB->addItem(QString::fromUtf8(item));
  Label3 = viewEditLabel(this, "Label3", "&Tasks Filter", FiltrCB);
  SortColCB = dropDownList(this, "SortColCB");
  Label1 = viewEditLabel(this, "Label1", "&Sort Column", SortColCB);
  SortRG = new Ui::TRadioGroup(this, "SortRG");
  SortRG->setColumns(2);
  SortRG->setItems({QStringLiteral("&Ascending"), QStringLiteral("&Descending")});
  ColsBtn = new Ui::TButton(this, "ColsBtn");
  ColsBtn->setText(QStringLiteral("&Customize Columns && List Options"));
  OKBtn = new Ui::TButton(this, "OKBtn");
  OKBtn->setText(QStringLiteral("OK"));
  OKBtn->setDefault(true);
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setCancel(true);
  // Only Cancel has a fixed modal result. OK gets its result in OKBtnClick, which knows whether
  // the view could still be stored.
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);

  auto* grid = new QGridLayout;
  grid->addWidget(Label2, 0, 0);
  grid->addWidget(NameEdit, 0, 1, 1, 3);
  grid->addWidget(Label3, 1, 0);
  grid->addWidget(FiltrCB, 1, 1);
  grid->addWidget(Label1, 1, 2);
  grid->addWidget(SortColCB, 1, 3);
  grid->addWidget(SortRG, 2, 2, 1, 2);
  grid->addWidget(ColsBtn, 2, 0, 1, 2, Qt::AlignBottom);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addStretch(1);
  auto* outer = new QHBoxLayout(this);
  outer->addLayout(grid, 1);
  outer->addLayout(buttons);
  setFixedSize(sizeHint().expandedTo(QSize(497, 113)));

  using ClientProgram::guard;
  connect(SortColCB, &QComboBox::currentIndexChanged, this, guard([this] { SortColCBChange(); }));
  connect(ColsBtn, &QPushButton::clicked, this, guard([this] { ColsBtnClick(); }));
  connect(OKBtn, &QPushButton::clicked, this, guard([this] { OKBtnClick(); }));
}

TTodoViewEditForm::~TTodoViewEditForm() {
  // Cleared only when it points to this form, so destroying another instance leaves the global
  // pointer alone.
  if (TodoViewEditForm == this) TodoViewEditForm = nullptr;
}

void TTodoViewEditForm::formShow() {
  // The controls are filled before the base class handles the show.
  ClientProgram::guarded([this] { FormShow(); });
  Ui::Form::formShow();
}

void TTodoViewEditForm::setView(TodoCustomView* target) {
  // A null target clears both id and storage, which makes view() return null. The storage is a
  // plain pointer and must stay alive while the form uses it.
  fViewId = target ? target->getId() : 0;
  fStorage = target ? target->storage() : nullptr;
}

TodoCustomView* TTodoViewEditForm::view() const {
  if (!fStorage || !fViewId || !fStorage->isAllocated(fViewId)) return nullptr;
  return dynamic_cast<TodoCustomView*>(fStorage->findObject(fViewId));
}

void TTodoViewEditForm::FormShow() {
  columnsAccepted = false;
  TodoCustomView* view = this->view();
  // The controls keep their previous contents here; OK then closes the form as a cancel.
  if (!view) return;
  const CustomViewRules::TodoViewFields fields = CustomViewRules::fieldsOf(*view);
  NameEdit->setText(QString::fromStdString(fields.name));
  // A filter outside the list shows no selection. With seven entries a stored 9 becomes -1, and OK
  // then stores 0, "All", unless the user picks another.
  FiltrCB->setItemIndex(fields.filter >= 0 && fields.filter < FiltrCB->count() ? fields.filter : -1);
  SortRG->setItemIndex(fields.descending ? 1 : 0);
  workColumns = fields.columns;
  // Kept apart from workColumns, because the columns dialog may change that copy while the entries
  // of the sort box still follow this order.
  sortColumns = fields.columns.columns;
  SortColCB->clear();
  // "<None>" takes item 0, so the column at index i of sortColumns is item i + 1.
  SortColCB->addItem(QStringLiteral("<None>"));
  for (const CombiGrid::ColState& c : sortColumns) SortColCB->addItem(QString::fromStdString(c.caption));
  SortColCB->setItemIndex(CustomViewRules::sortItemOf(sortColumns, fields.sortColumnId));
  // Called directly because selecting an item that is already current need not raise a change
  // signal.
  SortColCBChange();
}

// Both "<None>" (0) and no selection (-1) disable the direction, which has no meaning without a
// sort column.
void TTodoViewEditForm::SortColCBChange() { SortRG->setEnabled(SortColCB->itemIndex() > 0); }

void TTodoViewEditForm::ColsBtnClick() {
  CombiGridColumnsDialog* dialog = columnsDialog ? columnsDialog : CombiGridColumnsDialog::applicationDialog();
  if (!dialog) return;
  // The dialog's search hint is for grids: it shows none here.
  auto* columnsForm = dynamic_cast<TUniGridColsForm*>(dialog);
  // The dialog may be shared with the grids, so its hint is put back after the call.
  const QString hint = columnsForm ? columnsForm->StatusBar->text() : QString();
  if (columnsForm) columnsForm->StatusBar->setText(QString());
  CombiGridColumnsExchange copy = workColumns;
  columnsAccepted = dialog->execute(copy);
  // A later cancel sets columnsAccepted to false but keeps the columns accepted earlier in the
  // same showing.
  if (columnsAccepted) workColumns = std::move(copy);
  if (columnsForm) columnsForm->StatusBar->setText(hint);
}

void TTodoViewEditForm::OKBtnClick() {
  if (!view()) {
    setModalResult(Ui::ModalResult::Cancel);
    return;
  }
  CustomViewRules::TodoViewFields fields;
  fields.name = NameEdit->text().toStdString();
  fields.filter = std::max(FiltrCB->itemIndex(), 0);
  // The item index is resolved against sortColumns, the list that filled the box, and not against
  // workColumns.
  fields.sortColumnId = CustomViewRules::sortColumnIdOf(sortColumns, SortColCB->itemIndex());
  fields.descending = SortRG->itemIndex() > 0;
  fields.columns = workColumns;
  // A view removed meanwhile takes nothing.
  bool gone = false;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // Looked up again inside the block, since the check at the top ran before the block began. The
    // result leaves through gone, which decides between Ok and Cancel.
    TodoCustomView* view = this->view();
    gone = !view;
    if (!gone) CustomViewRules::storeFields(*view, fields);
  });
  setModalResult(gone ? Ui::ModalResult::Cancel : Ui::ModalResult::Ok);
}
