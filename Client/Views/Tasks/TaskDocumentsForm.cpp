/*
 * Shows the documents attached to a task, or to one element when that is set, and lets the user
 * add, rename, duplicate, delete and inspect them. Commands that add or remove documents first
 * make sure the task is checked out, then change the document list and rebuild the rows. Rows
 * carry object ids rather than pointers. Since a prompt can stay open while the data changes,
 * delete and duplicate note the ids beforehand and look the objects up again through findAgain.
 * lastObjectId follows the object last worked on.
 */
#include "TaskDocumentsForm.h"

#include "ProjectModel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "AppHost.h"
#include "AppMessages.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DocHistoryForms.h"
#include "FormUtils.h"
#include "GuardedCall.h"
#include "OtherUserConnectForm.h"
#include "SmallDialogControls.h"
#include "Ui/Action.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/Menus.h"
#include "Ui/Prompts.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TTaskDocumentsForm> TaskDocumentsForm;

using SmallDialogControls::button;
using AppLogic::AppHost;

namespace {

Ui::TBitBtn* documentsButton(QWidget* parent, const char* name, const char* text) {
  auto* b = new Ui::TBitBtn(parent, name);
  b->setText(QString::fromUtf8(text));
  return b;
}

Ui::Action* action(QObject* owner, const char* name, const char* caption, std::function<void()> run) {
  auto* a = new Ui::Action(owner, name);
  a->setCaption(QString::fromUtf8(caption));
  a->setCategory(QStringLiteral("Doc"));
  // The callback is moved into the action, which then owns it, and runs inside guarded like the
  // directly connected clicks.
  a->OnExecute = [run = std::move(run)](Ui::Action&) { ClientProgram::guarded(run); };
  return a;
}

}  // namespace

TTaskDocumentsForm::TTaskDocumentsForm(QWidget* parent) : Ui::Form("TaskDocumentsForm", "TTaskDocumentsForm", parent) {
  setWindowTitle(QStringLiteral("Task Documents"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  DocListView = new Ui::TListView(this, "DocListView");
  DocListView->setViewStyle(Ui::TListView::Report);
  DocListView->addColumn(QStringLiteral("Name"), 200);
  DocListView->addColumn(QStringLiteral("Type"), 153);
  AddBtn = documentsButton(this, "AddBtn", "&Add");
  DelDocBtn = documentsButton(this, "DelDocBtn", "&Delete");
  RenameBtn = documentsButton(this, "RenameBtn", "&Rename");
  DocHistoryBtn = documentsButton(this, "DocHistoryBtn", "&History");
  CloseBtn = button(this, "CloseBtn", "&Close");
  CloseBtn->setCancel(true);
  Button1 = button(this, "Button1", "D&uplicate");

  AddFileDocAction = action(this, "AddFileDocAction", "From &File...", [this] { AddFileDocActionExecute(); });
  AddTemplateDocAction =
      action(this, "AddTemplateDocAction", "From &Template...", [this] { AddTemplateDocActionExecute(); });
  Delete = action(this, "Delete", "&Delete", [this] { DeleteExecute(); });
  Rename = action(this, "Rename", "&Rename", [this] { RenameExecute(); });
  History = action(this, "History", "&History", [this] { HistoryExecute(); });
  AddPopupMenu = new Ui::TPopupMenu(this, "AddPopupMenu");
  FromFile1 = new Ui::TMenuItem(this, "FromFile1");
  FromFile1->setBoundAction(AddFileDocAction);
  FromTemplate1 = new Ui::TMenuItem(this, "FromTemplate1");
  FromTemplate1->setBoundAction(AddTemplateDocAction);
  AddPopupMenu->add(FromFile1);
  AddPopupMenu->add(FromTemplate1);

  auto* buttons = new QVBoxLayout;
  buttons->setSpacing(4);
  for (Ui::TButton* b : {static_cast<Ui::TButton*>(AddBtn), static_cast<Ui::TButton*>(DelDocBtn),
                         static_cast<Ui::TButton*>(RenameBtn), static_cast<Ui::TButton*>(DocHistoryBtn), Button1})
    buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(CloseBtn);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(10);
  row->addWidget(DocListView, 1);
  row->addLayout(buttons);
  setFixedSize(480, 260);

  QObject::connect(AddBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { AddBtnClick(); }));
  // These buttons go through their actions, so a button and its action share one handler.
  QObject::connect(DelDocBtn, &QPushButton::clicked, Delete, [this] { Delete->execute(); });
  QObject::connect(RenameBtn, &QPushButton::clicked, Rename, [this] { Rename->execute(); });
  QObject::connect(DocHistoryBtn, &QPushButton::clicked, History, [this] { History->execute(); });
  QObject::connect(Button1, &QPushButton::clicked, this, ClientProgram::guard([this] { Button1Click(); }));
  QObject::connect(CloseBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { CloseBtnClick(); }));
  // One handler serves the three actions because DeleteUpdate sets them all together, along with
  // their buttons and Duplicate.
  for (Ui::Action* a : {Delete, Rename, History}) a->OnUpdate = [this](Ui::Action&) { DeleteUpdate(); };
  DocListView->OnSelectionChanged = [this] { DeleteUpdate(); };
  DocListView->OnItemChanged = [this](int r) { ClientProgram::guarded([this, r] { DocListViewEdited(r); }); };

  // Does nothing while the form that names the holder does not exist.
  services.showHolder = [](const std::string& holder, const std::string& taskName) {
    if (OtherUserConnectForm) OtherUserConnectForm->showHolder(false, holder, taskName);
  };
  // By default no template is chosen, so the template command ends without a change until the
  // owner installs a real chooser.
  chooseTemplate = [](TemplatePick&) { return false; };
}

TTaskDocumentsForm::~TTaskDocumentsForm() {
  if (TaskDocumentsForm == this) TaskDocumentsForm = nullptr;
}

void TTaskDocumentsForm::formShow() {
  ClientProgram::guarded([this] { FormShow(); });
  Ui::Form::formShow();
}

void TTaskDocumentsForm::FormShow() {
  setWindowTitle(element ? QStringLiteral("Attached Documents") : QStringLiteral("Task Documents"));
  // Has to come before DeleteUpdate, which takes the enabled state of AddBtn as the sign that
  // editing is allowed.
  setEditControlsEnabled(this, editable);
  Rename->setEnabled(false);
  Delete->setEnabled(false);
  History->setEnabled(false);
  // Starts as the task's id, or 0 without a task, until a command puts a document's id here.
  lastObjectId = task ? task->getId() : 0;
  fillList();
  DeleteUpdate();
}

void TTaskDocumentsForm::fillList() {
  // Repainting is held back while the rows are rebuilt.
  DocListView->setUpdatesEnabled(false);
  DocListView->clear();
  const int image = element ? 3 : 0;
  // Sorting works on this local vector, not on the stored order. Names that differ only in case
  // compare equal and keep their stored order, as the sort is stable.
  std::vector<TaskDocument*> documents = list().documents();
  // Sorted by caption, as the list keeps its rows.
  std::stable_sort(documents.begin(), documents.end(), [](TaskDocument* a, TaskDocument* b) {
    return QString::fromStdString(a->name().c_str()).compare(QString::fromStdString(b->name().c_str()),
                                                             Qt::CaseInsensitive) < 0;
  });
  for (TaskDocument* d : documents) {
    const int r = DocListView->addItem(QString::fromStdString(d->name().c_str()), nullptr, image);
    DocListView->setSubItem(r, 1, QString::fromStdString(d->typeName()));
    // The id is what selectedDocument and DocListViewEdited use to find the document, so a row's
    // position has no meaning of its own.
    DocListView->setItemData(r, d->getId());
  }
  DocListView->setUpdatesEnabled(true);
}

TaskDocument* TTaskDocumentsForm::selectedDocument() const {
  const int row = DocListView->selectedIndex();
  if (row < 0 || !task) return nullptr;
  // The cast gives null when the id belongs to an object of another type, so callers have to test
  // the result.
  return dynamic_cast<TaskDocument*>(task->storage()->findObject(std::uint32_t(DocListView->itemData(row))));
}

void TTaskDocumentsForm::AddBtnClick() {
  // The button's lower left corner in screen coordinates, so that the menu opens just below it.
  const QPoint at = AddBtn->mapToGlobal(QPoint(0, AddBtn->height()));
  AddPopupMenu->popup(at.x(), at.y());
}

void TTaskDocumentsForm::AddFileDocActionExecute() {
  // Checked before the file dialog opens, so the user does not pick files for a task that cannot
  // be changed.
  if (!TaskDocuments::ensureTaskCheckedOut(task, services)) return;
  Ui::FileDialogOptions options;
  options.caption = "Add Document from File";
  options.filter = "All Files|*.*";
  options.multiSelect = true;
  const std::vector<std::string> paths = Ui::prompts().openFiles(options);
  if (paths.empty()) return;
  TaskDocuments::DocumentList documents = list();
  // The destructor refills the list on the way out even when addFiles throws, so files added
  // before the failure still appear.
  struct Refill {
    TTaskDocumentsForm* form;
    ~Refill() { form->fillList(); }
  } refill{this};
  // An id of 0 leaves lastObjectId as it was.
  if (const std::uint32_t id = TaskDocuments::addFiles(documents, paths, services)) lastObjectId = id;
}

void TTaskDocumentsForm::AddTemplateDocActionExecute() {
  if (!TaskDocuments::ensureTaskCheckedOut(task, services)) return;
  TemplatePick pick;
  // A missing chooser, a declined choice and a pick without a document all end here with nothing
  // changed.
  if (!chooseTemplate || !chooseTemplate(pick) || !pick.document) return;
  TaskDocuments::DocumentList documents = list();
  TaskDocuments::addFromTemplate(documents, *pick.document, pick.name);
  fillList();
}

void TTaskDocumentsForm::RenameExecute() {
  const int row = DocListView->selectedIndex();
  // This only opens the caption for editing; the new text arrives later in DocListViewEdited
  // through OnItemChanged.
  if (row >= 0) DocListView->editCaption(row);
}

void TTaskDocumentsForm::DocListViewEdited(int row) {
  if (!task || row < 0) return;
  const std::uint32_t id = std::uint32_t(DocListView->itemData(row));
  auto* document = dynamic_cast<TaskDocument*>(task->storage()->findObject(id));
  if (!document) return;
  const std::string text = DocListView->itemCaption(row).toStdString();
  // By now the row already shows the typed text. If the change fails, the catch block puts the
  // stored name back so that list and model agree.
  try {
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      document->setName(text.c_str());
      // Reached only after setName has succeeded, so a refused name does not move lastObjectId.
      lastObjectId = id;
    });
  } catch (...) {
    // The model refused: the row shows the stored name again.
    DocListView->setSubItem(row, 0, QString::fromStdString(document->name().c_str()));
    // Passed on to the guarded call around this handler, which would otherwise never learn of the
    // failure.
    throw;
  }
}

// Ids are kept instead of pointers because they can be tested after the objects are gone. 0 stands
// for no task or no element.
TTaskDocumentsForm::Picked TTaskDocumentsForm::pick(const TaskDocument& document) const {
  return {document.storage(), task ? task->getId() : 0, element ? element->getId() : 0, document.getId()};
}

TaskDocument* TTaskDocumentsForm::findAgain(const Picked& picked) {
  Vexil::Odb::OdbStorage* storage = picked.storage;
  const auto live = [storage](std::uint32_t id) { return id && storage->isAllocated(id); };
  // The element is tested only if there was one. When the task or element is gone, both members
  // are cleared so that later code does not use dangling pointers.
  if (!live(picked.task) || (picked.element && !live(picked.element))) {
    VTRACE(1, "The documents' task or element is gone.");
    task = nullptr;
    element = nullptr;
    return nullptr;
  }
  // If just the document is gone, the result is null but the task and element stay set.
  return live(picked.document) ? dynamic_cast<TaskDocument*>(storage->findObject(picked.document)) : nullptr;
}

void TTaskDocumentsForm::DeleteExecute() {
  if (!TaskDocuments::ensureTaskCheckedOut(task, services)) return;
  TaskDocument* document = selectedDocument();
  if (!document) return;
  // Taken while the document is known to exist, before the message box gives others time to change
  // it.
  const Picked picked = pick(*document);
  // Only Yes deletes; closing the box keeps the document.
  if (AppHost::current().message(5, AppLogic::appMessage(5, {document->name().c_str()}),
                                 AppLogic::BoxKind::Information,
                                 AppLogic::btYes | AppLogic::btNo) != AppLogic::Answer::Yes)
    return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // Looked up inside the transaction block, next to the removal that depends on it. If it is
    // gone, the return leaves only the lambda, and the list is still refilled below.
    TaskDocument* live = findAgain(picked);
    if (!live) return;
    // The id is read before the removal, while the object can still be used.
    lastObjectId = live->getId();
    TaskDocuments::DocumentList documents = list();
    documents.remove(live);
  });
  fillList();
}

void TTaskDocumentsForm::Button1Click() {
  if (!TaskDocuments::ensureTaskCheckedOut(task, services)) return;
  TaskDocument* document = selectedDocument();
  if (!document) return;
  const Picked picked = pick(*document);
  // The prompt starts with the current name, and the same variable then names the copy.
  std::string name = document->name().c_str();
  if (!Ui::prompts().inputText("", AppLogic::appMessage(178), name)) return;
  // If the document vanished during the prompt, nothing is copied, but the refill still brings the
  // rows up to date.
  if (TaskDocument* live = findAgain(picked)) {
    TaskDocuments::DocumentList documents = list();
    TaskDocuments::duplicate(documents, *live, name);
  }
  fillList();
}

void TTaskDocumentsForm::HistoryExecute() {
  TaskDocument* document = selectedDocument();
  // Showing the history asks for no checkout.
  if (document && DocHistoryForm) DocHistoryForm->showHistory(document);
}

void TTaskDocumentsForm::DeleteUpdate() {
  // Needs both a selected row and editing allowed, so History is also off in a form that is not
  // editable.
  const bool on = DocListView->selectedIndex() >= 0 && AddBtn->isEnabled();
  Delete->setEnabled(on);
  Rename->setEnabled(on);
  History->setEnabled(on);
  DelDocBtn->setEnabled(on);
  RenameBtn->setEnabled(on);
  DocHistoryBtn->setEnabled(on);
  Button1->setEnabled(on);
}

// Cancel undoes nothing here: renaming and deleting have already run in transaction blocks of
// their own.
void TTaskDocumentsForm::CloseBtnClick() { setModalResult(Ui::ModalResult::Cancel); }
