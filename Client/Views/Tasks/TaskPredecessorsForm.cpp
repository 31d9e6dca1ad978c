/*
 * Shows the predecessor links of one task in a modal list and changes them through the shared
 * picker ComboTreeForm. show stores the task and opens the form; FormShow then fills the picker's
 * tree and the list. Add and Edit preset the picker, run it modally and pass the choice to
 * applyLink, after which the list is rebuilt from the model. editLink takes the same path without
 * showing this form. The picker's tree belongs to the current task, so it has to be refilled
 * whenever `task` changes.
 */
#include "TaskPredecessorsForm.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <vector>

#include "AppHost.h"
#include "AppMessages.h"
#include "ClientDatabaseRoot.h"
#include "ComboTreeForm.h"
#include "DbProject.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTimesheet.h"
#include "DbTodo.h"
#include "ProjectViews.h"
#include "WorkingTime.h"
#include "DbTaskLink.h"
#include "FormUtils.h"
#include "GuardedCall.h"
#include "TaskPredecessorRules.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"
#include "Ui/TreeView.h"
#include "_OdbStorage.h"

QPointer<TTaskPredecessorsForm> TaskPredecessorsForm;

namespace {

// Marks handed to the picker with its nodes, telling the task being edited from the tasks that may
// precede it.
constexpr int kTaskMark = 1;
constexpr int kOwnTaskMark = 2;
// Serves both as link type and as index in PredTypeCB, so the combo's entries must stand in link
// type order.
constexpr int kEndToStart = 2;

// Null when the database root is of another kind or has no options; taskStatusColour then uses the
// built-in colours.
const DisplayOptions* profileDisplayOptions() {
  auto* root = dynamic_cast<ClientDatabaseRoot*>(AppLogic::AppHost::current().databaseRoot());
  return root ? root->displayOptions() : nullptr;
}

Ui::TButton* predecessorsButton(QWidget* parent, const char* name, const char* caption) {
  auto* b = new Ui::TBitBtn(parent, name);
  b->setText(QString::fromUtf8(caption));
  return b;
}

}  // namespace

TTaskPredecessorsForm::TTaskPredecessorsForm(QWidget* parent)
    : Ui::Form("TaskPredecessorsForm", "TTaskPredecessorsForm", parent) {
  setWindowTitle(QStringLiteral("Task Predecessors"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  TaskNamePanel = new Ui::TPanel(this, "TaskNamePanel");
  TaskNamePanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  TaskNamePanel->setMinimumHeight(24);
  ListView = new Ui::TListView(this, "ListView");
  ListView->setViewStyle(Ui::TListView::Report);
  ListView->addColumn(QStringLiteral("Predecessor"), 200);
  ListView->addColumn(QStringLiteral("Link type"), 150);
  ListView->addColumn(QStringLiteral("Lag"), 77);
  ListView->currentView()->setIconSize(QSize(TaskDialogs::kLinkPictureWidth, TaskDialogs::kLinkPictureHeight));
  for (int i = 0; i < 8; ++i) ImageList2.add(TaskDialogs::linkBasePicture(i));
  AddBtn = predecessorsButton(this, "AddBtn", "&Add");
  EditBtn = predecessorsButton(this, "EditBtn", "&Edit");
  DelLinkBtn = predecessorsButton(this, "DelLinkBtn", "&Delete");
  CloseBtn = new Ui::TButton(this, "CloseBtn");
  CloseBtn->setText(QStringLiteral("&Close"));
  CloseBtn->setCancel(true);

  auto* buttons = new QVBoxLayout;
  for (Ui::TButton* b : {AddBtn, EditBtn, DelLinkBtn}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(CloseBtn);
  auto* body = new QHBoxLayout;
  body->addWidget(ListView, 1);
  body->addLayout(buttons);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 6, 6, 6);
  outer->addWidget(TaskNamePanel);
  outer->addLayout(body, 1);
  // Taken after the layout is filled, so that a larger minimum of the controls wins over 540 by
  // 260.
  setMinimumSize(outer->minimumSize().expandedTo(QSize(540, 260)));
  resize(minimumSize());

  using ClientProgram::guard;
  ListView->OnSelectionChanged = [this] { ClientProgram::guarded([this] { ListViewChange(); }); };
  ListView->OnDblClick = [this](int) {
    ClientProgram::guarded([this] {
      // A double click bypasses the button, so its enabled state is tested here to keep a
      // read-only list from being edited.
      if (ListView->selectedIndex() >= 0 && EditBtn->isEnabled()) EditBtnClick();
    });
  };
  connect(AddBtn, &QPushButton::clicked, this, guard([this] { AddBtnClick(); }));
  connect(EditBtn, &QPushButton::clicked, this, guard([this] { EditBtnClick(); }));
  connect(DelLinkBtn, &QPushButton::clicked, this, guard([this] { DelLinkBtnClick(); }));
  // Cancel undoes nothing: additions, edits and deletions have each run in their own transaction
  // block by then.
  connect(CloseBtn, &QPushButton::clicked, this, [this] { setModalResult(Ui::ModalResult::Cancel); });
}

TTaskPredecessorsForm::~TTaskPredecessorsForm() {
  // The test keeps the destruction of another instance from clearing the pointer to the current
  // one.
  if (TaskPredecessorsForm == this) TaskPredecessorsForm = nullptr;
}

void TTaskPredecessorsForm::show(TaskTreeNode* aTask, bool writable) {
  // Both fields must be set before showModal, because FormShow reads them while the form opens.
  task = aTask;
  canEdit = writable;
  showModal();
  // The list view and the bit buttons are enabled again for the next use.
  setEditControlsEnabled(this, true);
}

void TTaskPredecessorsForm::formShow() {
  ClientProgram::guarded([this] { FormShow(); });
  Ui::Form::formShow();
}

void TTaskPredecessorsForm::formClose(Ui::CloseAction& action) {
  ImageList1.clear();
  Ui::Form::formClose(action);
}

void TTaskPredecessorsForm::FormShow() {
  // Sets the general state first; the lines below then narrow it. The reverse order could enable
  // Edit and Delete again with no row chosen.
  setEditControlsEnabled(this, canEdit);
  EditBtn->setEnabled(false);
  DelLinkBtn->setEnabled(false);
  TaskNamePanel->setCaption(QString::fromStdString(AppLogic::appMessage(118)) +
                            (task ? QString::fromUtf8(task->name().c_str()) : QString()));
  fillTaskTree();
  // A tree of fewer than two nodes offers no task besides the edited one. This has to precede
  // fillLinkList, whose last step derives Edit and Delete from the state of Add.
  if (!ComboTreeForm || ComboTreeForm->nodesInOrder().size() < 2) AddBtn->setEnabled(false);
  fillLinkList();
}

void TTaskPredecessorsForm::fillTaskTree() {
  // Reset before the tree is cleared, so that no pointer to a node of the previous filling
  // remains.
  nodeAfterTask = nullptr;
  if (!ComboTreeForm) return;
  ComboTreeForm->TTView->clear();
  std::vector<QTreeWidgetItem*> parents;
  bool afterTaskPending = false;
  for (const TaskDialogs::TreeTask& t : TaskDialogs::projectTasksInOrder(task)) {
    // `parents` holds the node at each depth above the current one. For A (0), A1 (1), B (0), the
    // list is {A} when A1 is added, and is cut to nothing for B, which becomes a top-level node.
    parents.resize(std::size_t(t.depth));
    QTreeWidgetItem* parentNode = t.depth > 0 ? parents.back() : nullptr;
    QTreeWidgetItem* node = ComboTreeForm->addTask(parentNode, QString::fromUtf8(t.task->name().c_str()),
                                                   t.task->getId(), t.task == task ? kOwnTaskMark : kTaskMark);
    // Catches the node that follows the edited task in tree order, be it its first subtask or a
    // later task. It stays null when the edited task comes last.
    if (afterTaskPending) {
      nodeAfterTask = node;
      afterTaskPending = false;
    }
    if (t.task == task) afterTaskPending = true;
    parents.push_back(node);
  }
  ComboTreeForm->TTView->fullExpand();
}

void TTaskPredecessorsForm::fillLinkList(int select) {
  ListView->clear();
  // Read once, so that all rows are coloured for the same moment.
  const Vexil::DateTime::GDateTime now = Vexil::DateTime::GDateTime::now();
  const DisplayOptions* options = profileDisplayOptions();
  for (const TaskDialogs::LinkRow& row : TaskDialogs::linkRows(task)) {
    // A refill does not empty ImageList1, so the index returned by add is used and not the row
    // number.
    const int image = ImageList1.add(TaskDialogs::linkRowPicture(row.link, now, options));
    const int i = ListView->addItem(QString::fromStdString(row.predecessor), row.link, image);
    if (QStandardItem* item = ListView->model()->item(i, 0))
      item->setIcon(QIcon(QPixmap::fromImage(ImageList1.image(image))));
    ListView->setSubItem(i, 1, QString::fromStdString(row.type));
    ListView->setSubItem(i, 2, QString::fromStdString(row.lag));
  }
  // After the last of three rows is deleted, a `select` of 2 becomes 1; with an empty list it
  // becomes -1 and nothing is selected.
  if (select >= ListView->itemCount()) select = ListView->itemCount() - 1;
  if (select >= 0) ListView->setSelectedIndex(select);
  // Called directly so that the buttons are also right when no row gets selected.
  ListViewChange();
}

void TTaskPredecessorsForm::ListViewChange() {
  // The state of Add stands for the right to edit and for there being a task to pick, so
  // FormShow's decision carries over to the other two buttons.
  const bool on = ListView->selectedIndex() >= 0 && AddBtn->isEnabled();
  EditBtn->setEnabled(on);
  DelLinkBtn->setEnabled(on);
}

void TTaskPredecessorsForm::AddBtnClick() {
  if (!ComboTreeForm) return;
  const std::vector<QTreeWidgetItem*> nodes = ComboTreeForm->nodesInOrder();
  // When the edited task is last, the node before it is taken: with A, B and the edited C,
  // nodes[1] is B.
  QTreeWidgetItem* start = nodeAfterTask ? nodeAfterTask : (nodes.size() >= 2 ? nodes[nodes.size() - 2] : nullptr);
  if (start) ComboTreeForm->TTView->setCurrentItem(start);
  editLinkDialog(-1);
}

void TTaskPredecessorsForm::EditBtnClick() {
  // Needs a selected row, which the enabled state of Edit ensures; -1 would make editLinkDialog
  // add a link.
  const int row = ListView->selectedIndex();
  editLinkDialog(row);
  fillLinkList(row);
}

// Expects the picker to exist and its tree to be filled for `task`; both callers see to that.
void TTaskPredecessorsForm::presetFromLink(int link) {
  const TaskLink* l = TaskLinks::predecessorLink(task, std::uint32_t(link));
  if (!l) return;
  ComboTreeForm->TTView->fullExpand();
  // Nodes carry the task id in place of an object pointer, hence the comparison by number below.
  const std::uint32_t from = l->fromTask() ? l->fromTask()->getId() : 0;
  for (QTreeWidgetItem* node : ComboTreeForm->nodesInOrder())
    if (std::uint32_t(reinterpret_cast<std::uintptr_t>(Ui::TTreeView::nodeObject(node))) == from)
      ComboTreeForm->TTView->setCurrentItem(node);
  ComboTreeForm->PredTypeCB->setCurrentIndex(l->linkType());
  ComboTreeForm->LagEdit->setText(QString::fromStdString(l->lagText()));
}

void TTaskPredecessorsForm::editLinkDialog(int link) {
  if (!ComboTreeForm || !task) return;
  if (link < 0) {
    // A new link is preset as end to start without lag. These fields keep their values from the
    // last use, so they are set on every opening.
    ComboTreeForm->PredTypeCB->setCurrentIndex(kEndToStart);
    ComboTreeForm->LagEdit->setText(QStringLiteral("0d"));
  } else {
    presetFromLink(link);
  }
  if (ComboTreeForm->showModal() != Ui::ModalResult::Ok) return;
  applyPick(link);
}

void TTaskPredecessorsForm::applyPick(int link) {
  auto* predecessor = dynamic_cast<TaskTreeNode*>(task->storage()->findObject(ComboTreeForm->selectedTaskId()));
  // An id that yields no task, or the task itself, ends the edit silently, before the refill is
  // set up.
  if (!predecessor || predecessor == task) return;
  // The list is refilled whatever happens in the block, so that a rolled
  // back change shows the rows as they are; the row worked on stays chosen.
  struct Refill {
    TTaskPredecessorsForm* form;
    int row;
    // Runs on every way out from here on, an exception included, and after a refusal's message has
    // been closed.
    ~Refill() { form->fillLinkList(row); }
  } refill{this, link >= 0 ? link : ListView->selectedIndex()};
  const TaskDialogs::LinkChange r = TaskDialogs::applyLink(task, link, predecessor, ComboTreeForm->PredTypeCB->currentIndex(),
                                                           ComboTreeForm->LagEdit->text().trimmed().toStdString());
  // After an add, the selection moves to the last link: with three links now present, row 2.
  if (r != TaskDialogs::LinkChange::Done)
    refusedLink(r);
  else if (link < 0)
    refill.row = int(task->predecessorCount()) - 1;
}

void TTaskPredecessorsForm::DelLinkBtnClick() {
  const int row = ListView->selectedIndex();
  if (row < 0 || !task) return;
  if (Ui::prompts().message(AppLogic::appMessage(104), Ui::MessageKind::Confirmation, Ui::mbYes | Ui::mbNo) !=
      Ui::ModalResult::Yes)
    return;
  // Declared after the confirmation, so that answering No leaves the list as it is. The old row
  // number then selects the link that moved up, or the new last one.
  struct Refill {
    TTaskPredecessorsForm* form;
    int row;
    ~Refill() { form->fillLinkList(row); }
  } refill{this, row};
  TaskDialogs::deleteLink(task, row);
}

void TTaskPredecessorsForm::editLink(TaskTreeNode* aTask, int k, bool writable) {
  if (!writable || !aTask || !ComboTreeForm || k < 0 || std::uint32_t(k) >= aTask->predecessorCount()) return;
  task = aTask;
  // The picker may still hold another task's tree, so it is rebuilt before the link is looked up
  // in it.
  fillTaskTree();
  presetFromLink(k);
  if (ComboTreeForm->showModal() != Ui::ModalResult::Ok) return;
  auto* predecessor = dynamic_cast<TaskTreeNode*>(task->storage()->findObject(ComboTreeForm->selectedTaskId()));
  if (!predecessor || predecessor == task) return;
  const TaskDialogs::LinkChange r = TaskDialogs::applyLink(task, k, predecessor, ComboTreeForm->PredTypeCB->currentIndex(),
                                                           ComboTreeForm->LagEdit->text().trimmed().toStdString());
  if (r != TaskDialogs::LinkChange::Done) refusedLink(r);
}

void TTaskPredecessorsForm::refusedLink(TaskDialogs::LinkChange why) {
  // Anything but Duplicate counts as a bad lag, so callers must filter out Done first.
  const int number = why == TaskDialogs::LinkChange::Duplicate ? 103 : 222;
  Ui::prompts().message(AppLogic::appMessage(number), Ui::MessageKind::Error, Ui::mbOK);
}
