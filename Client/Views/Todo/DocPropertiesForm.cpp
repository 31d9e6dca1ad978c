/*
 * Lets the user edit a document's name, reference and description and writes them back in one
 * transaction. setDocument() keeps only an id and a storage, formShow() loads the fields through
 * fill(), and BitBtn1Click() looks the document up again before writing. The modified flag links
 * these steps: text changes set it, except while fill() is at work, and without it OK writes
 * nothing.
 */
#include "DocPropertiesForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "DbTaskDocument.h"
#include "ProjectModel.h"
#include "DbTimesheet.h"
#include "FormTranslation.h"
#include "FormUtils.h"
#include "GuardedCall.h"
#include "TodoAndTimesheetBaseForm.h"
#include "TodoRowObjects.h"
#include "Ui/ButtonControls.h"
#include "Ui/TextControls.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TDocPropertiesForm> DocPropertiesForm;

// Connects all text fields to one change handler and translates the form last, once every control
// exists.
TDocPropertiesForm::TDocPropertiesForm(QWidget* parent)
    : Ui::Form("DocPropertiesForm", "TDocPropertiesForm", parent) {
  setWindowTitle(QStringLiteral("Document Properties"));
  auto edit = [this](const char* name, bool editable) {
    auto* e = new Ui::TEdit(this, name);
    e->setReadOnly(!editable);
    e->setMinimumWidth(240);
    return e;
  };
  auto label = [this](const char* name, const char* text, QWidget* buddy) {
    auto* l = new Ui::TLabel(this, name);
    l->setText(QString::fromUtf8(text));
    l->setBuddy(buddy);
    return l;
  };
  // Created in tab order.
  NameEdit = edit("NameEdit", true);
  TypeEdit = edit("TypeEdit", false);
  VersionEdit = edit("VersionEdit", false);
  StatusEdit = edit("StatusEdit", false);
  RefEdit = edit("RefEdit", true);
  DescriptionMemo = new Ui::TMemo(this, "DescriptionMemo");
  DescriptionMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  DescriptionMemo->setFixedHeight(90);
  Label1 = label("Label1", "&Name:", NameEdit);
  Label3 = label("Label3", "&Type:", TypeEdit);
  Label2 = label("Label2", "&Version:", VersionEdit);
  Label6 = label("Label6", "&Status:", StatusEdit);
  Label5 = label("Label5", "&Reference:", RefEdit);
  Label4 = label("Label4", "&Description:", DescriptionMemo);
  BitBtn1 = new Ui::TBitBtn(this, "BitBtn1");
  BitBtn1->setText(QStringLiteral("OK"));
  BitBtn1->setDefault(true);
  QObject::connect(BitBtn1, &QPushButton::clicked, this, [this] { ClientProgram::guarded([this] { BitBtn1Click(); }); });
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setCancel(true);
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);
  HelpBtn = new Ui::TButton(this, "HelpBtn");
  HelpBtn->setText(QStringLiteral("Help"));

  auto* grid = new QGridLayout;
  int row = 0;
  // Label and field share a row because the counter goes up only after the field is placed: Name
  // lands in row 0, Type in 1, and so on to Description in 5.
  for (auto [l, w] : {std::pair<QWidget*, QWidget*>{Label1, NameEdit}, {Label3, TypeEdit}, {Label2, VersionEdit},
                      {Label6, StatusEdit}, {Label5, RefEdit}, {Label4, DescriptionMemo}}) {
    grid->addWidget(l, row, 0, Qt::AlignTop);
    grid->addWidget(w, row++, 1);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(HelpBtn);
  auto* column = new QVBoxLayout(this);
  column->addLayout(grid);
  column->addSpacing(6);
  column->addLayout(buttons);
  column->setSizeConstraint(QLayout::SetFixedSize);

  // setText() raises the same textChanged signal as typing does, so the handler checks fFilling at
  // each change to tell the two apart.
  auto changed = [this] {
    if (!fFilling) modified = true;
  };
  for (Ui::TEdit* e : {NameEdit, TypeEdit, VersionEdit, StatusEdit, RefEdit})
    QObject::connect(e, &QLineEdit::textChanged, this, changed);
  QObject::connect(DescriptionMemo, &QPlainTextEdit::textChanged, this, changed);
  Texts::translateForm(this);
}

void TDocPropertiesForm::formShow() {
  fill();
  Ui::Form::formShow();
}

// The form can be shown again, so a read-only showing must leave nothing behind: the edit controls
// are enabled and readOnly returns to false. A caller has to set readOnly again before each
// showing that needs it.
void TDocPropertiesForm::formClose(Ui::CloseAction& action) {
  setEditControlsEnabled(this, true);
  readOnly = false;
  Ui::Form::formClose(action);
}

// A null target is stored as id 0 with no storage; fill() then leaves the field texts untouched.
void TDocPropertiesForm::setDocument(TaskDocument* target) {
  fDocumentId = target ? target->getId() : 0;
  fStorage = target ? target->storage() : nullptr;
}

TaskDocument* TDocPropertiesForm::document() const { return TodoViews::liveDocument(fStorage, fDocumentId); }

// The controls are disabled before the document is looked up, so a read-only showing is locked
// even when the document is gone.
void TDocPropertiesForm::fill() {
  if (readOnly) setEditControlsEnabled(this, false);
  TaskDocument* document = this->document();
  if (!document) return;
  fFilling = true;
  NameEdit->setText(QString::fromUtf8(document->name().c_str()));
  VersionEdit->setText(QString::number(document->revisionCount()));
  TypeEdit->setText(QString::fromStdString(document->typeName()));
  StatusEdit->setText(QString::fromStdString(TTodoAndTimesheetBaseForm::documentStateName(document)));
  DescriptionMemo->setPlainText(QString::fromStdString(document->description()));
  RefEdit->setText(QString::fromStdString(document->reference()));
  fFilling = false;
  modified = false;
}

// With no edit made, or no document left, OK ends as Cancel. A caller can therefore take Ok to
// mean that the fields were written.
void TDocPropertiesForm::BitBtn1Click() {
  if (!modified || !document()) {
    setModalResult(Ui::ModalResult::Cancel);
    return;
  }
  // All three are written together; a refusal rolls them all back and the
  // dialog stays open with the user's input. A document gone meanwhile
  // takes nothing.
  bool gone = false;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // Looked up once more inside the transaction, as the check above may be out of date by now;
    // gone carries the answer out of the lambda.
    TaskDocument* document = this->document();
    gone = !document;
    if (gone) return;
    document->setName(NameEdit->text().toUtf8().constData());
    document->setDescription(DescriptionMemo->toPlainText().toUtf8().constData());
    document->setReference(RefEdit->text().toUtf8().constData());
  });
  // An exception leaving the block skips this line, so the modal result stays unset and the dialog
  // remains open.
  setModalResult(gone ? Ui::ModalResult::Cancel : Ui::ModalResult::Ok);
}
