/*
 * Runs the commands that insert, remove, edit, check in and check out tasks in the project window.
 * The insert commands pick a parent and a position and meet in insertTask, which checks the parent
 * out before anything is created. checkOutForChange is the gate they share with removal and
 * check-out: it tests rights, holder, confirmation and dialog in turn. The check-out dialog object
 * is shared and its recursiveVisible flag also steers that gate, so these commands set it before
 * calling. Model changes run in transaction blocks.
 */
#include "TaskEditCommands.h"

#include <string>

#include "AppHost.h"
#include "Holder.h"
#include "DbProject.h"
#include "ProjectModel.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "GroupCommands.h"
#include "Messages.h"
#include "ProfileOptions.h"
#include "PlanningSetters.h"
#include "ProjectEditDialogs.h"
#include "SynchroLogic.h"
#include "TaskRemovalNote.h"
#include "TreeGrid.h"
#include "WorkingTime.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Views {

using AppLogic::Answer;
using Vexil::DateTime::GDateTime;
using Vexil::Sync::SyncCheckoutable;
using Vexil::Sync::SyncObject;

namespace {

std::string nameOf(SyncObject* object) {
  if (auto* named = dynamic_cast<InProjCheckoutable*>(object)) return named->name().c_str();
  return {};
}

Answer ask(int number, const std::string& text, AppLogic::BoxKind kind) {
  return AppLogic::AppHost::current().message(number, text, kind, AppLogic::btYes | AppLogic::btNo);
}

template <class Body>
void inBlock(Body&& body) {
  Vexil::Sync::runTransactBlock(vexilDbgGroup, body);
}

}  // namespace

TaskEditCommands::TaskEditCommands(ProjectWindowContext& window, ProjectEditDialogs& dialogs,
                                   ProjectWindowServices services)
    : fWindow(window), fDialogs(dialogs), fServices(std::move(services)) {}

TaskEditCommands::~TaskEditCommands() = default;

std::uint8_t TaskEditCommands::behaviourFlags() const { return fServices.flags(); }

// ------------------------------------------------------------ shared steps

void TaskEditCommands::notifyHolder(SyncObject* object) {
  auto* held = dynamic_cast<InProjCheckoutable*>(object);
  fDialogs.otherUserConnect().showHolder(fWindow.rowKind() == rkDocument,
                                         AppLogic::holderName(held), nameOf(object));
}

// True means the current account holds the object afterwards, whether it did before or took it
// now. False covers a row that may not be edited, another holder, a No and a cancelled dialog;
// only another holder is announced, and only with notify set.
bool TaskEditCommands::checkOutForChange(SyncObject* object, bool showDialog, bool askConfirm, bool notify) {
  // The caller can only rule the dialog out: a true showDialog survives if Shift is down or the
  // profile flag is set, a false one stays false.
  if (!isShiftKeyDown() && !(behaviourFlags() & ProfileOptions::kShowCheckoutDialog)) showDialog = false;
  if (!fWindow.canEditCell(object, -1)) return false;
  auto* checkoutable = dynamic_cast<SyncCheckoutable*>(object);
  if (!checkoutable) return false;
  CheckOutDialog& dialog = fDialogs.checkOut();
  // With the Recursive option on offer the early exits are skipped, so an object already held
  // still gets the dialog and its subtree can follow; another holder then shows up as the
  // exception from checkout.
  if (!dialog.recursiveVisible) {
    if (checkoutable->isCheckedOutByCurrentAccount()) return true;
    if (checkoutable->isCheckedOut()) {
      if (notify) notifyHolder(object);
      return false;
    }
  }
  if (askConfirm &&
      ask(3, Texts::formatMessage(3, {nameOf(object)}), AppLogic::BoxKind::Information) != Answer::Yes)
    return false;
  if (showDialog) {
    dialog.objectName = nameOf(object);
    if (dialog.showModal() != Ui::ModalResult::Ok) return false;
  }
  if (checkoutable->isCheckedOutByCurrentAccount()) return true;
  try {
    // The holder may have changed since the test above, so the refusal from checkout decides;
    // other exceptions go on to the caller.
    fServices.checkout(object);
  } catch (const AppLogic::SynchroLogic::AlreadyCheckoutError&) {
    if (notify) {
      // The object is fetched again before its holder is named, as the local copy may still show
      // it as free.
      if (fServices.refreshObject) fServices.refreshObject(object);
      fWindow.provider().refresh();
      notifyHolder(object);
    }
    return false;
  }
  return true;
}

std::int32_t TaskEditCommands::insertionIndex(const TaskTreeNode* parent, std::uint32_t currentId) {
  return parent ? parent->indexOfSubNode(currentId) : -1;
}

void TaskEditCommands::insertTask(TaskTreeNode* parent, std::int32_t index, TaskTreeNode* existing) {
  if (!parent) return;
  if (fServices.clearProjectRangeAnswer) fServices.clearProjectRangeAnswer();
  // The flag has to be off here, or checkOutForChange would not stop early at a parent already
  // held and would ask for confirmation again.
  fDialogs.checkOut().recursiveVisible = false;
  if (!checkOutForChange(parent, false, true, true)) {
    fWindow.focusGrid();
    return;
  }
  if (existing)
    insertExisting(parent, existing);
  else
    insertNew(parent, index);
}

void TaskEditCommands::insertExisting(TaskTreeNode* parent, TaskTreeNode* existing) {
  TreeGrid& grid = fWindow.grid();
  {
    WindowUpdate update(fWindow);
    inBlock([&] {
      parent->addSubNode(existing);
      if (fServices.addNodeRights) fServices.addNodeRights(existing);
    });
    update.close(existing->getId());
  }
  grid.expand(grid.findRow(parent->getId()) + 1);
  grid.selectId(existing->getId());
}

// The task is created in a transaction of its own and the dialog then edits it; a cancelled dialog
// therefore needs a second transaction that deletes it again.
void TaskEditCommands::insertNew(TaskTreeNode* parent, std::int32_t index) {
  TaskInformationDialog& dialog = fDialogs.taskInformation();
  TaskTreeNode* node = nullptr;
  GDateTime start, end;
  inBlock([&] {
    node = new (parent->storage()) TaskTreeNode();
    // With three sub-tasks, indexes 0 to 3 insert, 3 meaning the end; -1 or 4 falls through to
    // addSubNode.
    if (index >= 0 && index <= parent->subNodeCount())
      parent->insertSubNode(index, node);
    else
      parent->addSubNode(node);
    const WorkingTime* calendar = parent->getProject() ? parent->getProject()->workingTime() : nullptr;
    GDateTime intervalStart, intervalEnd;
    start = AppLogic::newTaskStart(parent);
    end = start;
    if (calendar) {
      // Searching backward from the start of the next day finds the last working interval up to
      // then: for a start on Monday at 9 and work until 17, the end becomes Monday 17:00. Without
      // a calendar the end stays equal to the start.
      calendar->findWorkingIntervalBackward(GDateTime::fromParts(start.dayNumber() + 1, 0), intervalStart,
                                            intervalEnd);
      end = intervalEnd;
    }
    dialog.defaultStart = start;
    dialog.defaultEnd = end;
    if (fServices.addNodeRights) fServices.addNodeRights(node);
  });

  dialog.selectFirstPage();
  const std::uint32_t nodeId = node->getId();
  Ui::ModalResult result = Ui::ModalResult::Cancel;
  {
    WindowUpdate update(fWindow);
    // With "Show Properties Dialog When New Task Adding." off the dialog
    // saves the new task without showing itself, through the planning logic.
    result = dialog.show(node, true, true);
    if (result != Ui::ModalResult::Ok) {
      inBlock([&] { node->deleteThis(); });
      return;  // the update closes with the row current before
    }
    update.close(nodeId);
  }
  TreeGrid& grid = fWindow.grid();
  grid.expand(grid.findRow(parent->getId()) + 1);
  grid.selectId(nodeId);
}

void TaskEditCommands::giveBack(SyncObject* object) {
  auto* c = dynamic_cast<SyncCheckoutable*>(object);
  if (!c || !c->isCheckedOutByCurrentAccount() || !fServices.undoCheckout) return;
  try {
    fServices.undoCheckout(object);
  } catch (const std::exception& e) {
    // The refusal is what the user hears; the check-out stays for Check In.
    VTRACE(1, "The check-out of %s was not given back: %s", nameOf(object).c_str(), e.what());
  }
}

void TaskEditCommands::checkInIfMine(SyncObject* object, bool keep) {
  auto* c = dynamic_cast<SyncCheckoutable*>(object);
  if (c && c->isCheckedOutByCurrentAccount()) fServices.checkin(object, keep, false);
}

// Handles what lies below the node, not the node itself: its documents first, then each sub-task
// with its own subtree. Items the current account does not hold are skipped, but the walk still
// goes below them.
void TaskEditCommands::checkInSubtree(TaskTreeNode* node, bool keep) {
  if (!node) return;
  for (std::uint32_t i = 0; i < node->documentCount(); ++i) checkInIfMine(node->document(i), keep);
  for (int i = 0; i < node->subNodeCount(); ++i) {
    TaskTreeNode* child = node->subNode(i);
    if (!child) continue;
    checkInIfMine(child, keep);
    checkInSubtree(child, keep);
  }
}

// A refused sub-task does not end the walk; the items below it are still tried.
void TaskEditCommands::checkOutSubtree(TaskTreeNode* node) {
  if (!node) return;
  // Items held by others or not writable are passed over silently.
  for (std::uint32_t i = 0; i < node->documentCount(); ++i) checkOutForChange(node->document(i), false, false, false);
  for (int i = 0; i < node->subNodeCount(); ++i) {
    TaskTreeNode* child = node->subNode(i);
    if (!child) continue;
    checkOutForChange(child, false, false, false);
    checkOutSubtree(child);
  }
}

// ---------------------------------------------------------------- commands

void TaskEditCommands::insertNewTask() {
  if (fWindow.readOnlyGrid()) return;
  TaskTreeNode* current = fWindow.currentTask();
  TaskTreeNode* parent = current ? current->parent() : nullptr;
  if (!parent) return;  // the root row has no siblings
  // Passing the current task's own index puts the new task in its place, ahead of it.
  insertTask(parent, insertionIndex(parent, current->getId()), nullptr);
}

void TaskEditCommands::insertNewSubtask() {
  TaskTreeNode* current = fWindow.currentTask();
  if (!current) return;
  TreeGrid& grid = fWindow.grid();
  grid.fHighlightMarks = false;
  struct Restore {
    TreeGrid& grid;
    // Runs on each way out, exceptions included; it sets true and does not bring back an earlier
    // value.
    ~Restore() { grid.fHighlightMarks = true; }
  } restore{grid};
  insertTask(current, -1, nullptr);
}

void TaskEditCommands::appendTopLevelTask() {
  Project* project = fWindow.project();
  if (fWindow.readOnlyGrid() || !project) return;
  insertTask(project->taskTreeRoot(), -1, nullptr);
}

// Document rows and a multi-selection go to the removeDocument and removeGroup hooks, which may be
// unset; the root task has no parent and is not removed.
void TaskEditCommands::remove() {
  if (fWindow.rowKind() == rkDocument) {
    if (removeDocument) removeDocument();
    return;
  }
  if (fWindow.grid().fMultiSelect) {
    if (removeGroup) removeGroup();
    return;
  }
  TaskTreeNode* task = fWindow.currentTask();
  TaskTreeNode* parent = task ? task->parent() : nullptr;
  if (!parent) return;
  fDialogs.checkOut().recursiveVisible = false;
  // The parent is needed as well, since removing the task changes its list of sub-tasks; after a
  // refusal for the parent the task is not tried.
  if (!checkOutForChange(parent, false, true, true) || !checkOutForChange(task, false, true, true)) {
    fWindow.focusGrid();
    return;
  }
  // The task goes whatever row of it is current (an assignment row too):
  // the question names it, and the time its to-dos hold goes with it.
  std::string text = Texts::msg(0) + "\"" + nameOf(task) + "\"?";
  if (const std::string note = AppLogic::removedTimeNote({task}); !note.empty()) text += "\n" + note;
  if (ask(0, text, AppLogic::BoxKind::Confirmation) != Answer::Yes) return;

  // The update lasts to the end of the function, so it closes after the parent has become the
  // current task.
  WindowUpdate update(fWindow, WindowUpdate::kFreezeChart);
  inBlock([&] { task->deleteThis(); });
  // The removed task must not stay the window's current one.
  fWindow.setCurrentTask(parent);
}

void TaskEditCommands::properties() {
  TaskTreeNode* task = fWindow.currentTask();
  if (fWindow.grid().row() == 1) {
    Project* project = task && task->getProject() ? task->getProject() : fWindow.project();
    if (!project) return;
    ProjectInfoDialog& dialog = fDialogs.projectInfo();
    dialog.hideDefaultView = false;
    dialog.show(project, fWindow.readOnlyGrid());
    return;
  }
  if (!task || !task->parent()) return;
  TaskInformationDialog& dialog = fDialogs.taskInformation();
  dialog.hasSubtasks = fWindow.provider().getChildCount(task->getId()) > 0;
  WindowUpdate update(fWindow);
  dialog.selectFirstPage();
  dialog.show(task, false, fWindow.canEditCell(task, -1));
}

void TaskEditCommands::checkIn() {
  // A document row stands for its document, as Check Out there takes it.
  if (fWindow.rowKind() == rkDocument) {
    if (checkInDocument) checkInDocument();
    return;
  }
  TaskTreeNode* task = fWindow.currentTask();
  if (!task) return;
  CheckInDialog& dialog = fDialogs.checkIn();
  dialog.recursiveVisible = task->subNodeCount() > 0 || task->documentCount() > 0;

  const bool administrator = fServices.rights().administrator;
  // An administrator can check in a task held by another account after a warning, with force set.
  // This path ends here whatever the answer and leaves the subtree alone.
  if (task->isCheckedOut() && !task->isCheckedOutByCurrentAccount() && administrator) {
    const std::string text = Texts::formatMessage(105, {nameOf(task), AppLogic::holderName(task)});
    if (ask(105, text, AppLogic::BoxKind::Warning) == Answer::Yes) {
      WindowUpdate update(fWindow);
      fServices.checkin(task, dialog.keepCheckedOut, true);
    }
    return;
  }

  const std::uint8_t flags = behaviourFlags();
  dialog.recursive = (flags & ProfileOptions::kRecursiveCheckinCheckout) != 0;
  if (isShiftKeyDown() || (flags & ProfileOptions::kShowCheckinDialog)) {
    dialog.objectName = nameOf(task);
    dialog.keepCheckedOut = false;
    if (dialog.showModal() != Ui::ModalResult::Ok) return;
  }
  WindowUpdate update(fWindow);
  const bool keep = dialog.keepCheckedOut;
  inBlock([&] {
    // checkInSubtree starts below the task, so the task itself is handled here; if it is not held,
    // the subtree can still be checked in.
    if (task->isCheckedOutByCurrentAccount()) fServices.checkin(task, keep, false);
    if (dialog.recursive) checkInSubtree(task, keep);
  });
}

void TaskEditCommands::checkOut() {
  fWindow.provider().refresh();
  TreeGrid& grid = fWindow.grid();
  const int row = grid.row();
  Project* project = fWindow.project();
  if (!project || row < 1 || row >= grid.rowCount()) return;
  // Grid rows count from 1 and row ids from 0, so grid row 5 has the id at index 4.
  Vexil::Odb::OdbObject* rowObject = project->storage()->findObject(grid.getRowId(row - 1));
  // An assignment or to-do row stands for its task: that is what is checked out.
  if (isAssignmentRowObject(rowObject)) rowObject = taskOfAssignment(rowObject);
  auto* object = dynamic_cast<SyncObject*>(rowObject);
  if (!object) return;

  CheckOutDialog& dialog = fDialogs.checkOut();
  // The Recursive option belongs to this run only.
  struct Hide {
    CheckOutDialog& dialog;
    // Runs on exceptions too; a flag left on would switch off the early exits in checkOutForChange
    // for later callers that do not set it.
    ~Hide() { dialog.recursiveVisible = false; }
  } hide{dialog};
  auto* task = dynamic_cast<TaskTreeNode*>(object);
  if (task) {
    fWindow.setCurrentTask(task);
    dialog.recursiveVisible = row == 1 || task->subNodeCount() > 0 || task->documentCount() > 0;
  } else {
    dialog.recursiveVisible = false;
  }
  const std::uint8_t flags = behaviourFlags();
  dialog.recursive = (flags & ProfileOptions::kRecursiveCheckinCheckout) != 0;
  const bool show = isShiftKeyDown() || (flags & ProfileOptions::kShowCheckoutDialog);

  WindowUpdate update(fWindow);
  grid.collapse(row);
  // The subtree is tried only once the object itself is held; recursiveVisible is still on then,
  // so for items of other accounts the checkout call gives the refusal.
  if (checkOutForChange(object, show, false, true) && task && dialog.recursive)
    inBlock([&] { checkOutSubtree(task); });
}

}  // namespace Views
