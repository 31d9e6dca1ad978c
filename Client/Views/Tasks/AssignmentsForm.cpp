/*
 * Shows a task's waiting assignments and to-do elements on two pages and lets the user add, delete
 * and change efforts. execute() sets the task, fills the lists and totals and runs the dialog
 * modally. The rows hold object IDs rather than pointers, and the handlers look the object up
 * again through the task's storage. Model changes go through TaskDialogs, after which the handlers
 * reload what may have changed. The enabled state of AddUserBtn doubles as the mark of an editable
 * showing, which the other buttons consult.
 */
#include "AssignmentsForm.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "AddUserToDoTaskForm.h"
#include "AppMessages.h"
#include "AssignmentRules.h"
#include "DbAccounts.h"
#include "ProjectModel.h"
#include "FormUtils.h"
#include "GuardedCall.h"
#include "IconsEditor.h"
#include "TodoElemPropForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"
#include "_OdbStorage.h"

QPointer<TAssignmentsForm> AssignmentsForm;

namespace {

Ui::TButton* bitButton(QWidget* parent, const char* name, const char* caption) {
  auto* b = new Ui::TBitBtn(parent, name);
  b->setText(QString::fromUtf8(caption));
  return b;
}

// A panel with its caption on the left and a value label on the right.
Ui::TLabel* effortPanel(QWidget* parent, Ui::TPanel*& panel, const char* panelName, const char* caption,
                        const char* labelName) {
  // The panel is handed back through the reference parameter and the value label as the result,
  // since the form keeps both as members.
  panel = new Ui::TPanel(parent, panelName);
  panel->setMinimumHeight(22);
  auto* title = new QLabel(QString::fromUtf8(caption), panel);
  auto* value = new Ui::TLabel(panel, labelName);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(2, 1, 2, 1);
  row->addWidget(title);
  row->addWidget(value, 1);
  return value;
}

Ui::TListView* assignmentList(QWidget* parent, const char* name, int typeWidth, bool effort) {
  auto* list = new Ui::TListView(parent, name);
  list->setViewStyle(Ui::TListView::Report);
  // The column order is what fillList writes to by number: 0 user ID, 1 name, 2 type, 3 effort.
  // The effort flag must be the same in both calls for a list, or column 3 is written without
  // existing.
  list->addColumn(QStringLiteral("User ID"), 80);
  list->addColumn(QStringLiteral("Name"), 147);
  list->addColumn(QStringLiteral("Assignment Type"), typeWidth);
  if (effort) list->addColumn(QStringLiteral("Effort"));
  return list;
}

// The rows, each with its account's picture when the shared image lists exist.
void fillList(Ui::TListView& list, const std::vector<TaskDialogs::AssignmentRow>& rows, bool effort) {
  // Repainting is held back until the list is complete, which avoids flicker while rows are added
  // one by one.
  list.setUpdatesEnabled(false);
  list.clear();
  for (const TaskDialogs::AssignmentRow& r : rows) {
    // Stays -1 when the shared icon form does not exist or the row has no account; the row then
    // appears without a picture.
    const int image = IconsEdit && r.account ? IconsEdit->getAccountImageIndex(r.account, false, 0) : -1;
    const int row = list.addItem(QString::fromUtf8(r.userId.c_str()), nullptr, image);
    // The ID is the row's only link back to the model; selectedAssignment and selectedTodo read it
    // from here.
    list.setItemData(row, r.objectId);
    list.setSubItem(row, 1, QString::fromUtf8(r.fullName.c_str()));
    list.setSubItem(row, 2, QString::fromUtf8(r.type.c_str()));
    if (effort) list.setSubItem(row, 3, QString::fromUtf8(r.effort.c_str()));
    if (image >= 0)
      if (QStandardItem* item = list.model()->item(row, 0))
        item->setIcon(QIcon(QPixmap::fromImage(IconsEdit->DImList.image(image))));
  }
  list.setUpdatesEnabled(true);
}

}  // namespace

// Creates the controls, then the layouts, then the handlers. The lists and totals stay empty until
// execute() supplies a task.
TAssignmentsForm::TAssignmentsForm(QWidget* parent) : Ui::Form("AssignmentsForm", "TAssignmentsForm", parent) {
  setWindowTitle(QStringLiteral("Assignments..."));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  Panel1 = new Ui::TPanel(this, "Panel1");
  Panel1->setFrameShadow(QFrame::Sunken);
  PageControl = new Ui::TPageControl(Panel1, "PageControl");
  TabSheet1 = new Ui::TTabSheet(PageControl, "TabSheet1");
  TabSheet1->setCaption(QStringLiteral(" Schedule "));
  UserListView = assignmentList(TabSheet1, "UserListView", 160, false);
  DelUserBtn = bitButton(TabSheet1, "DelUserBtn", "&Delete");
  TabSheet2 = new Ui::TTabSheet(PageControl, "TabSheet2");
  TabSheet2->setCaption(QStringLiteral("Active / Todo "));
  TodoLV = assignmentList(TabSheet2, "TodoLV", 120, true);
  EditBitBtn = bitButton(TabSheet2, "EditBitBtn", "&Edit Effort");
  // These calls also set Panel3 to Panel5 through the reference parameter, so they must come
  // before the totals layout that adds those panels.
  PlannedEffortLabel = effortPanel(TabSheet2, Panel3, "Panel3", " Planned Effort:", "PlannedEffortLabel");
  ActualEffortLabel = effortPanel(TabSheet2, Panel4, "Panel4", " Actual Effort:", "ActualEffortLabel");
  ETCEffortLabel = effortPanel(TabSheet2, Panel5, "Panel5", " ETC Effort:", "ETCEffortLabel");
  AddUserBtn = bitButton(Panel1, "AddUserBtn", "&Add");
  CancelBtn = new Ui::TButton(Panel1, "CancelBtn");
  CancelBtn->setText(QStringLiteral("&Close"));
  CancelBtn->setCancel(true);

  auto* schedule = new QVBoxLayout(TabSheet1);
  schedule->addWidget(UserListView, 1);
  auto* scheduleButtons = new QHBoxLayout;
  scheduleButtons->addWidget(DelUserBtn);
  scheduleButtons->addStretch(1);
  schedule->addLayout(scheduleButtons);
  auto* active = new QVBoxLayout(TabSheet2);
  active->addWidget(TodoLV, 1);
  auto* totals = new QHBoxLayout;
  totals->addWidget(EditBitBtn);
  for (Ui::TPanel* p : {Panel3, Panel4, Panel5}) totals->addWidget(p, 1);
  active->addLayout(totals);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(AddUserBtn);
  buttons->addStretch(1);
  buttons->addWidget(CancelBtn);
  auto* inner = new QVBoxLayout(Panel1);
  inner->setContentsMargins(5, 5, 5, 5);
  inner->addWidget(PageControl, 1);
  inner->addLayout(buttons);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(Panel1);
  setMinimumSize(QSize(560, 340));
  resize(minimumSize());

  using ClientProgram::guard;
  // The handlers run inside guarded or guard, so that an exception from a model change, such as
  // the refusal in checkMayAssign, is dealt with there and does not travel through Qt's event
  // loop.
  UserListView->OnSelectionChanged = [this] { ClientProgram::guarded([this] { UserListViewChange(); }); };
  TodoLV->OnSelectionChanged = [this] { ClientProgram::guarded([this] { TodoLVChange(); }); };
  TodoLV->OnDblClick = [this](int) {
    ClientProgram::guarded([this] {
      // A double click on the empty area, with no row selected, does nothing.
      if (TodoLV->selectedIndex() >= 0) EditBitBtnClick();
    });
  };
  connect(AddUserBtn, &QPushButton::clicked, this, guard([this] { AddUserBtnClick(); }));
  connect(DelUserBtn, &QPushButton::clicked, this, guard([this] { DelUserBtnClick(); }));
  connect(EditBitBtn, &QPushButton::clicked, this, guard([this] { EditBitBtnClick(); }));
  connect(CancelBtn, &QPushButton::clicked, this, [this] { setModalResult(Ui::ModalResult::Cancel); });
}

TAssignmentsForm::~TAssignmentsForm() {
  // Another instance may be the registered one, and its pointer must survive this destruction.
  if (AssignmentsForm == this) AssignmentsForm = nullptr;
}

// Prefers the wording in the add dialog's list, where the type is the item's position, so both
// dialogs name a type alike. Without that dialog, or for a number outside its list, the text comes
// from assignmentActionText.
std::string TAssignmentsForm::typeText(int type) {
  if (AddUserToDoTaskForm && type >= 0 && type < AddUserToDoTaskForm->TCB->count())
    return AddUserToDoTaskForm->TCB->itemText(type).toStdString();
  return assignmentActionText(type);
}

// execute() leaves the active page as it was, so a caller that wants the Schedule page calls this
// first.
void TAssignmentsForm::selectFirstPage() { PageControl->setActivePage(TabSheet1); }

void TAssignmentsForm::execute(TaskTreeNode* aTask, bool editable) {
  task = aTask;
  // Must come before the fill calls, because fillAssignments reads the state of AddUserBtn to
  // decide whether Delete may be enabled.
  setEditControlsEnabled(this, editable);
  EditBitBtn->setEnabled(false);
  DelUserBtn->setEnabled(false);
  // The plain caption is saved because the title gets the task's name in front: a task named
  // Design shows "Design Assignments...". formClose puts the saved one back; without that, the
  // next showing would add its name to the previous title.
  savedCaption = windowTitle();
  setWindowTitle((task ? QString::fromUtf8(task->name().c_str()) : QString()) + QStringLiteral(" ") + savedCaption);
  fillAssignments();
  fillTodos();
  showEfforts();
  EditBitBtn->setEnabled(false);
  showModal();
  // The lists and bit buttons are enabled again for the next use.
  setEditControlsEnabled(this, true);
}

void TAssignmentsForm::formClose(Ui::CloseAction& action) {
  setWindowTitle(savedCaption);
  Ui::Form::formClose(action);
}

void TAssignmentsForm::fillAssignments() {
  fillList(*UserListView, TaskDialogs::waitingAssignmentRows(task, &typeText), false);
  // Enabled with waiting assignments before a row is chosen (a press then
  // does nothing), but never in a read-only showing.
  DelUserBtn->setEnabled(task && task->assignmentCount() > 0 && AddUserBtn->isEnabled());
}

void TAssignmentsForm::fillTodos() { fillList(*TodoLV, TaskDialogs::todoRows(task, &typeText), true); }

void TAssignmentsForm::showEfforts() {
  const TaskDialogs::EffortTotals totals = TaskDialogs::effortTotals(task);
  PlannedEffortLabel->setText(QString::fromUtf8(totals.planned.c_str()));
  ActualEffortLabel->setText(QString::fromUtf8(totals.actual.c_str()));
  ETCEffortLabel->setText(QString::fromUtf8(totals.etc.c_str()));
}

void TAssignmentsForm::UserListViewChange() {
  // Both conditions are needed: a row can also be selected in a read-only showing, where Delete
  // has to stay disabled.
  DelUserBtn->setEnabled(UserListView->selectedIndex() >= 0 && AddUserBtn->isEnabled());
}

void TAssignmentsForm::TodoLVChange() {
  EditBitBtn->setEnabled(TodoLV->selectedIndex() >= 0 && AddUserBtn->isEnabled());
}

// Answers null when no row is selected, when there is no task, or when the ID belongs to an object
// of another type. Callers have to expect null.
TaskAssignment* TAssignmentsForm::selectedAssignment() const {
  const int row = UserListView->selectedIndex();
  if (row < 0 || !task) return nullptr;
  return dynamic_cast<TaskAssignment*>(task->storage()->findObject(std::uint32_t(UserListView->itemData(row))));
}

TodoElem* TAssignmentsForm::selectedTodo() const {
  const int row = TodoLV->selectedIndex();
  if (row < 0 || !task) return nullptr;
  return dynamic_cast<TodoElem*>(task->storage()->findObject(std::uint32_t(TodoLV->itemData(row))));
}

void TAssignmentsForm::AddUserBtnClick() {
  // The null checks come first, so the dialog opens only when there is a task to assign to. A
  // cancelled dialog changes no assignment and only renews the totals.
  if (!task || !AddUserToDoTaskForm || AddUserToDoTaskForm->showModal() != Ui::ModalResult::Ok) {
    showEfforts();
    return;
  }
  std::vector<Account*> accounts;
  // A chosen group takes precedence over a single account and is expanded to its members, in group
  // order. With neither chosen the list stays empty and no assignment is made.
  if (AccountGroup* group = AddUserToDoTaskForm->chosenGroup()) {
    for (std::uint32_t i = 0; i < group->memberCount(); ++i) accounts.push_back(group->memberAt(i));
  } else if (Account* account = AddUserToDoTaskForm->chosenAccount()) {
    accounts.push_back(account);
  }
  // A malformed effort is refused before anyone is assigned.
  if (!TaskDialogs::typedEffort(task, AddUserToDoTaskForm->effortText())) {
    Ui::prompts().message(AppLogic::appMessage(222), Ui::MessageKind::Error, Ui::mbOK);
    showEfforts();
    return;
  }
  TaskDialogs::AssignmentRequest request;
  request.type = AddUserToDoTaskForm->assignmentAction();
  request.effort = AddUserToDoTaskForm->effortText();
  request.notes = AddUserToDoTaskForm->noteText();
  request.recursive = AddUserToDoTaskForm->recursive();
  const bool todoMade = TaskDialogs::assignAccounts(task, accounts, request);
  // Leaves "0" in the box once a to-do element has taken the effort, so the next Add does not hand
  // it out again; if only waiting assignments were made, the typed text stays.
  AddUserToDoTaskForm->EfortEdit->setText(QString::fromStdString(request.effort));
  // Turns to the to-do page so that the new element is in view; waiting assignments alone leave
  // the page unchanged.
  if (todoMade) PageControl->setActivePage(TabSheet2);
  fillAssignments();
  fillTodos();
  showEfforts();
}

void TAssignmentsForm::DelUserBtnClick() {
  const int row = UserListView->selectedIndex();
  if (row < 0) return;
  // Read before the question is asked, as message 20 names the user whose assignment is about to
  // go.
  const std::string userId = UserListView->itemCaption(row).toStdString();
  // Only Yes deletes; closing the question keeps the assignment.
  if (Ui::prompts().message(AppLogic::appMessage(20, {userId}), Ui::MessageKind::Confirmation, Ui::mbYes | Ui::mbNo) !=
      Ui::ModalResult::Yes)
    return;
  TaskDialogs::deleteAssignment(selectedAssignment());
  fillAssignments();
  // The to-do list is reloaded too, because removing an assignment can take the account's to-do
  // elements of the task with it.
  fillTodos();
  showEfforts();
}

void TAssignmentsForm::EditBitBtnClick() {
  TodoElem* todo = selectedTodo();
  if (!todo) return;
  // Storage and IDs are copied while both objects are known to exist; after the input box neither
  // pointer may be used until its ID has been checked.
  Vexil::Odb::OdbStorage* storage = todo->storage();
  const std::uint32_t todoId = todo->getId(), taskId = task->getId();
  std::string value = TaskDialogs::plannedEffortText(todo);
  if (Ui::prompts().inputText(AppLogic::appMessage(166), AppLogic::appMessage(167), value)) {
    // Found again: the input box's event loop may let a synchronisation
    // remove the to-do or its task.
    if (!storage->isAllocated(taskId)) task = nullptr;
    todo = task && storage->isAllocated(todoId) ? dynamic_cast<TodoElem*>(storage->findObject(todoId)) : nullptr;
    // A to-do that has vanished is passed over without a message; the error appears only for a
    // text that is no duration.
    if (todo && !TaskDialogs::setPlannedEffort(todo, value))
      Ui::prompts().message(AppLogic::appMessage(222), Ui::MessageKind::Error, Ui::mbOK);
    fillTodos();
  }
  // Runs after a cancelled input too, so the totals follow changes that arrived while the box was
  // open.
  showEfforts();
}
