/*
 * Builds the two history dialogs and moves the user between them. A list is filled from
 * DocHistory's rows, and the selected row is turned back into a revision index when the details
 * dialog opens over it. That dialog then steps through the revisions by itself, with the index in
 * fIndex. Both keep a plain pointer to the document, which must outlive their use of it, and
 * prepare has to run before either is shown.
 */
#include "DocHistoryForms.h"

#include "ProjectModel.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "DbTaskDocument.h"
#include "DbTask.h"
#include "DocHistoryRows.h"
#include "GuardedCall.h"
#include "SmallDialogControls.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

// The list dialog reaches the details dialog only through this second pointer, so Details does
// nothing while it is null.
QPointer<TDocHistoryForm> DocHistoryForm;
QPointer<THistoryDetailsForm> HistoryDetailsForm;

using SmallDialogControls::button;
using SmallDialogControls::label;

namespace {

// The parent owns the button, so nobody deletes it; an "&" in the text marks the shortcut letter.
Ui::TBitBtn* bitButton(QWidget* parent, const char* name, const char* text) {
  auto* b = new Ui::TBitBtn(parent, name);
  b->setText(QString::fromUtf8(text));
  return b;
}

}  // namespace

// ---- History Details...

THistoryDetailsForm::THistoryDetailsForm(QWidget* parent)
    : Ui::Form("HistoryDetailsForm", "THistoryDetailsForm", parent) {
  setWindowTitle(QStringLiteral("History Details..."));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  Bevel1 = new Ui::TBevel(this, "Bevel1");
  Bevel1->setShape(Ui::TBevel::Box);
  Label8 = label(Bevel1, "Label8", "Document:");
  Label9 = label(Bevel1, "Label9", "Version:");
  Label10 = label(Bevel1, "Label10", "Date:");
  Label7 = label(Bevel1, "Label7", "User:");
  Label11 = label(Bevel1, "Label11", "Task:");
  // The "..." texts stand only until showRevision writes the real values.
  Label1 = label(Bevel1, "Label1", "...");
  Label2 = label(Bevel1, "Label2", "...");
  Label3 = label(Bevel1, "Label3", "...");
  Label4 = label(Bevel1, "Label4", "...");
  Label6 = label(Bevel1, "Label6", "...");
  Label5 = label(this, "Label5", "Comment:");
  CommentMemo = new Ui::TMemo(this, "CommentMemo");
  CommentMemo->setReadOnly(true);
  CommentMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  CancelBtn = button(this, "CancelBtn", "&Close");
  CancelBtn->setCancel(true);
  NextBtn = button(this, "NextBtn", "&Next");
  OKBtn = button(this, "OKBtn", "&Previous");
  HelpBtn = button(this, "HelpBtn", "&Help");

  auto* grid = new QGridLayout(Bevel1);
  grid->setContentsMargins(10, 8, 10, 8);
  grid->setHorizontalSpacing(12);
  int r = 0;
  // The label numbers do not run in step: Label4 is the value beside Label7 and Label6 the one
  // beside Label11. Only the first pair names its type, which the others take over.
  for (auto [caption, value] : {std::pair{Label8, Label1}, {Label9, Label2}, {Label10, Label3}, {Label7, Label4},
                                 {Label11, Label6}}) {
    // Ignored keeps a long name from asking for more width than the fixed-size form has; the label
    // takes what the column leaves it.
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->addWidget(caption, r, 0);
    grid->addWidget(value, r++, 1);
  }
  grid->setColumnStretch(1, 1);
  auto* left = new QVBoxLayout;
  left->addWidget(Bevel1);
  left->addWidget(Label5);
  left->addWidget(CommentMemo, 1);
  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(4);
  for (Ui::TButton* b : {CancelBtn, NextBtn, OKBtn, HelpBtn}) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(12);
  row->addLayout(left, 1);
  row->addLayout(buttons);
  setFixedSize(420, 290);

  // Close is the only button here that sets a modal result; Next and Previous leave the dialog
  // open and change its contents.
  QObject::connect(CancelBtn, &QPushButton::clicked, this,
                   ClientProgram::guard([this] { setModalResult(Ui::ModalResult::Cancel); }));
  QObject::connect(NextBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { NextBtnClick(); }));
  QObject::connect(OKBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { OKBtnClick(); }));
}

// Clears the global pointer only if it names this form, so destroying another instance leaves it
// alone. This happens before the base parts go, earlier than QPointer would do it by itself.
THistoryDetailsForm::~THistoryDetailsForm() {
  if (HistoryDetailsForm == this) HistoryDetailsForm = nullptr;
}

// Blocks until the dialog closes. The index counts from 0 for the oldest revision, not from the
// top of the history list.
Ui::ModalResult THistoryDetailsForm::execute(TaskDocument* document, int index) {
  prepare(document, index);
  return showModal();
}

void THistoryDetailsForm::prepare(TaskDocument* document, int index) {
  fDocument = document;
  showRevision(index);
}

// Prepare, Next and Previous all come through here. A null document or an index out of range
// changes nothing, so fIndex and the texts keep describing the same revision.
void THistoryDetailsForm::showRevision(int index) {
  if (!fDocument || index < 0 || index >= int(fDocument->revisionCount())) return;
  fIndex = index;
  const DocRevision* revision = fDocument->revision(std::uint32_t(index));
  Label1->setText(QString::fromStdString(fDocument->name().c_str()));
  // Versions count from 1: index 0 is shown as version 1, as in the list.
  Label2->setText(QString::number(index + 1));
  Label3->setText(QString::fromStdString(DocHistory::dateText(revision->date())));
  Label4->setText(QString::fromStdString(revision->author()));
  TaskTreeNode* task = fDocument->task();
  // A document may have no task; the label is then emptied so that no earlier task name stays.
  Label6->setText(task ? QString::fromStdString(task->name().c_str()) : QString());
  CommentMemo->setPlainText(QString::fromStdString(revision->comment()));
}

void THistoryDetailsForm::NextBtnClick() {
  if (!fDocument) return;
  // The count is read again at each click, so a revision added meanwhile can be reached. With 3
  // revisions, index 1 goes to 2, and 2 stays 2 and redraws nothing.
  const int next = DocHistory::nextIndex(fIndex, int(fDocument->revisionCount()));
  if (next != fIndex) showRevision(next);
}

// Needs no document check of its own, since showRevision makes it; index 0 gives 0 again and ends
// here.
void THistoryDetailsForm::OKBtnClick() {
  const int previous = DocHistory::previousIndex(fIndex);
  if (previous != fIndex) showRevision(previous);
}

// ---- Documents History

TDocHistoryForm::TDocHistoryForm(QWidget* parent) : Ui::Form("DocHistoryForm", "TDocHistoryForm", parent) {
  setWindowTitle(QStringLiteral("Documents History"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  Bevel1 = new Ui::TBevel(this, "Bevel1");
  Bevel1->setShape(Ui::TBevel::Box);
  Bevel2 = new Ui::TBevel(this, "Bevel2");
  Bevel2->setShape(Ui::TBevel::Box);
  Label1 = label(Bevel1, "Label1", "Document:");
  DocLabel = label(Bevel1, "DocLabel", "DocLabel");
  // As in the details dialog, a long document name must not widen the row.
  DocLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  Label2 = label(Bevel2, "Label2", "History items:");
  ItemLabel = label(Bevel2, "ItemLabel", "ItemLabel");
  HistoryView = new Ui::TListView(this, "HistoryView");
  HistoryView->setViewStyle(Ui::TListView::Report);
  HistoryView->setReadOnly(true);
  HistoryView->addColumn(QStringLiteral("Version"), 50);
  HistoryView->addColumn(QStringLiteral("User"), 100);
  HistoryView->addColumn(QStringLiteral("Date"), 120);
  HistoryView->addColumn(QStringLiteral("Action"), 140);
  CancelBtn = bitButton(this, "CancelBtn", "&Close");
  CancelBtn->setCancel(true);
  DetailsBtn = bitButton(this, "DetailsBtn", "&Details");
  OKBtn = bitButton(this, "OKBtn", "&Veiw");
  HelpBtn = bitButton(this, "HelpBtn", "&Help");

  auto* doc = new QHBoxLayout(Bevel1);
  doc->setContentsMargins(8, 4, 8, 4);
  doc->addWidget(Label1);
  doc->addWidget(DocLabel, 1);
  auto* items = new QHBoxLayout(Bevel2);
  items->setContentsMargins(8, 4, 8, 4);
  items->addWidget(Label2);
  items->addWidget(ItemLabel, 1);
  auto* labels = new QHBoxLayout;
  labels->addWidget(Bevel1, 3);
  labels->addWidget(Bevel2, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (Ui::TButton* b : {static_cast<Ui::TButton*>(OKBtn), static_cast<Ui::TButton*>(DetailsBtn),
                         static_cast<Ui::TButton*>(CancelBtn), static_cast<Ui::TButton*>(HelpBtn)})
    buttons->addWidget(b);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(10, 10, 10, 10);
  column->addLayout(labels);
  column->addWidget(HistoryView, 1);
  column->addLayout(buttons);
  setFixedSize(470, 300);

  // Details follows the selection from here on; fillList sets its first state.
  HistoryView->OnSelectionChanged = [this] { DetailsActionUpdate(); };
  // The row handed over is ignored, because the action reads the selection itself. guarded runs
  // its call at once, while guard makes a handler for connect.
  HistoryView->OnDblClick = [this](int) { ClientProgram::guarded([this] { DetailsActionExecute(); }); };
  QObject::connect(DetailsBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { DetailsActionExecute(); }));
  QObject::connect(CancelBtn, &QPushButton::clicked, this,
                   ClientProgram::guard([this] { setModalResult(Ui::ModalResult::Cancel); }));
}

TDocHistoryForm::~TDocHistoryForm() {
  if (DocHistoryForm == this) DocHistoryForm = nullptr;
}

// A null document is allowed: it gives an empty name, a count of 0 and an empty list, with Details
// disabled.
void TDocHistoryForm::prepare(TaskDocument* document) {
  fDocument = document;
  DocLabel->setText(document ? QString::fromStdString(document->name().c_str()) : QString());
  ItemLabel->setText(QString::number(document ? document->revisionCount() : 0));
  fillList();
}

void TDocHistoryForm::showHistory(TaskDocument* document) {
  prepare(document);
  showModal();
}

// The rows must stay in the order historyRows gives them, because DetailsActionExecute finds the
// revision by row position alone.
void TDocHistoryForm::fillList() {
  HistoryView->clear();
  if (fDocument) {
    for (const DocHistory::Row& row : DocHistory::historyRows(*fDocument)) {
      // The item's own text is column 0, the version; sub-items 1 and 2 follow the order in which
      // the constructor added the columns.
      const int r = HistoryView->addItem(QString::fromStdString(row.version), nullptr, 0);
      HistoryView->setSubItem(r, 1, QString::fromStdString(row.user));
      HistoryView->setSubItem(r, 2, QString::fromStdString(row.date));
      HistoryView->setItemData(r, row.revisionId);
    }
  }
  // The first row gets the focus mark only: Details waits for a selection.
  if (HistoryView->itemCount() > 0) {
    QAbstractItemView* view = HistoryView->currentView();
    // NoUpdate moves the current index without touching the selection, so selectedIndex need not
    // change with it.
    view->selectionModel()->setCurrentIndex(HistoryView->model()->index(0, 0), QItemSelectionModel::NoUpdate);
  }
  // Called directly because an unchanged selection may send no notice, and the button would keep
  // the state of the previous document.
  DetailsActionUpdate();
}

void TDocHistoryForm::DetailsActionUpdate() { DetailsBtn->setEnabled(HistoryView->selectedIndex() >= 0); }

// Also reached by double click, where the button's disabled state does not help, so the selection
// is checked again. With 5 revisions, row 1 opens index 5 - 1 - 1 = 3, which is version 4.
void TDocHistoryForm::DetailsActionExecute() {
  const int row = HistoryView->selectedIndex();
  if (!fDocument || row < 0 || !HistoryDetailsForm) return;
  HistoryDetailsForm->execute(fDocument, DocHistory::revisionIndexOfRow(int(fDocument->revisionCount()), row));
}
