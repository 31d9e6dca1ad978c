/*
 * Runs check-in, check-out and deletion over the marked rows of the project window's grid, and
 * tells assignment and to-do rows from the rest. Each command settles its questions first, then
 * walks the rows inside one transaction block, finding each object by its row id. Deletion does
 * its check-outs before the block and clears the mark of a refused row, so the grid's marks carry
 * the decision from one loop to the next.
 */
#include "GroupCommands.h"

#include <set>
#include <string>

#include "AppHost.h"
#include "DbProject.h"
#include "DbTaskDocument.h"
#include "Messages.h"
#include "ProfileOptions.h"
#include "ProjectEditDialogs.h"
#include "ProjectModel.h"
#include "ProjectWindowContext.h"
#include "TaskRemovalNote.h"
#include "TaskEditCommands.h"
#include "TreeGrid.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Views {

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncCheckoutable;
using Vexil::Sync::SyncObject;

// Null is allowed here and in taskOfAssignment: dynamic_cast passes it through, giving false here
// and no task there.
bool isAssignmentRowObject(const OdbObject* object) {
  return dynamic_cast<const TaskAssignment*>(object) || dynamic_cast<const TodoElem*>(object);
}

TaskTreeNode* taskOfAssignment(OdbObject* object) {
  if (auto* a = dynamic_cast<TaskAssignment*>(object)) return a->task();
  if (auto* t = dynamic_cast<TodoElem*>(object)) return t->getTask();
  return nullptr;
}

GroupCommands::GroupCommands(ProjectWindowContext& window, TaskEditCommands& steps)
    : fWindow(window), fSteps(steps) {}

bool GroupCommands::isMarked(int row) const {
  const TreeGrid& grid = fWindow.grid();
  // Row 1 has its mark at index 0. For row 0 the index wraps to the largest size_t, so row >= 1 is
  // tested before it is used.
  const std::size_t i = std::size_t(row - 1);
  return row >= 1 && i < grid.fMarks.size() && grid.fMarks[i] != TreeGrid::kNotMarked;
}

OdbObject* GroupCommands::rowObject(int row) const {
  Project* project = fWindow.project();
  if (!project) return nullptr;
  // The row is not checked here; callers ask isMarked first, which rejects rows below 1.
  return project->storage()->findObject(fWindow.grid().getRowId(row - 1));
}

void GroupCommands::groupCheckIn() {
  CheckInDialog& dialog = fSteps.dialogs().checkIn();
  dialog.recursiveVisible = true;
  const std::uint8_t flags = fSteps.behaviourFlags();
  if (fSteps.isShiftKeyDown() || (flags & ProfileOptions::kShowCheckinDialog)) {
    dialog.objectName = Texts::getMessage(164);
    dialog.keepCheckedOut = false;
    dialog.recursive = (flags & ProfileOptions::kRecursiveCheckinCheckout) != 0;
    if (dialog.showModal() != Ui::ModalResult::Ok) return;
  }
  // Read from the dialog object whether or not it was shown; without a showing these are the
  // values it already held.
  const bool keep = dialog.keepCheckedOut;
  const bool recursive = dialog.recursive;

  WindowUpdate update(fWindow);
  TreeGrid& grid = fWindow.grid();
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    for (int r = 1; r < grid.rowCount(); ++r) {
      if (!isMarked(r)) continue;
      OdbObject* object = rowObject(r);
      if (!object || isAssignmentRowObject(object)) continue;
      auto* c = dynamic_cast<SyncCheckoutable*>(object);
      // Only what this account holds is checked in, never by force. A task it does not hold can
      // still have its subtree checked in below.
      if (c && c->isCheckedOutByCurrentAccount()) fSteps.services().checkin(c, keep, false);
      if (auto* task = dynamic_cast<TaskTreeNode*>(object)) {
        fWindow.setCurrentTask(task);
        if (recursive) fSteps.checkInSubtree(task, keep);
      }
    }
  });
}

void GroupCommands::groupCheckOut() {
  fWindow.provider().refresh();
  CheckOutDialog& dialog = fSteps.dialogs().checkOut();
  // The Recursive option is this command's own; later commands run without it.
  struct Hide {
    CheckOutDialog& dialog;
    // Done in a destructor so that Cancel, an exception and the normal end all reset the option.
    ~Hide() { dialog.recursiveVisible = false; }
  } hide{dialog};
  dialog.recursiveVisible = true;
  const std::uint8_t flags = fSteps.behaviourFlags();
  if (fSteps.isShiftKeyDown() || (flags & ProfileOptions::kShowCheckoutDialog)) {
    dialog.objectName = Texts::getMessage(164);
    dialog.recursive = (flags & ProfileOptions::kRecursiveCheckinCheckout) != 0;
    if (dialog.showModal() != Ui::ModalResult::Ok) return;
  }
  const bool recursive = dialog.recursive;

  WindowUpdate update(fWindow);
  TreeGrid& grid = fWindow.grid();
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    for (int r = 1; r < grid.rowCount(); ++r) {
      if (!isMarked(r)) continue;
      OdbObject* object = rowObject(r);
      if (!object || isAssignmentRowObject(object)) continue;
      // The result is not used: a refused row does not stop the rows after it, nor the task's own
      // subtree.
      fSteps.checkOutForChange(dynamic_cast<SyncObject*>(object), false, false, false);
      if (auto* task = dynamic_cast<TaskTreeNode*>(object)) {
        fWindow.setCurrentTask(task);
        if (recursive) fSteps.checkOutSubtree(task);
      }
    }
  });
}

bool GroupCommands::checkOutForRemoval(int row, OdbObject* object) {
  if (isAssignmentRowObject(object)) {
    // An assignment or to-do entry goes only with write access to its task,
    // checked out for the change.
    TaskTreeNode* task = taskOfAssignment(object);
    return task && fWindow.canEditCell(task, -1) && fSteps.checkOutForChange(task, false, true, true);
  }
  // Other rows need both the object and its parent checked out. The project exists here, since
  // rowObject gives no object without one.
  const std::uint32_t parentId = fWindow.provider().getParent(fWindow.grid().getRowId(row - 1));
  OdbObject* parent = fWindow.project()->storage()->findObject(parentId);
  return fSteps.checkOutForChange(dynamic_cast<SyncObject*>(object), false, false, false) &&
         fSteps.checkOutForChange(dynamic_cast<SyncObject*>(parent), false, false, false);
}

void GroupCommands::groupDelete() {
  TreeGrid& grid = fWindow.grid();
  int marked = 0;
  for (int r = 1; r < grid.rowCount(); ++r) marked += isMarked(r);
  // A marked task under another marked task goes with that one: its time
  // is told once.
  std::set<TaskTreeNode*> markedTasks;
  for (int r = 1; r < grid.rowCount(); ++r)
    if (auto* task = isMarked(r) ? dynamic_cast<TaskTreeNode*>(rowObject(r)) : nullptr) markedTasks.insert(task);
  std::vector<TaskTreeNode*> tasks;
  for (TaskTreeNode* task : markedTasks) {
    bool under = false;
    // Climbs through all ancestors, marked or not. With A and its grandchild C marked but B
    // between them not, C still counts as under A and only A is kept.
    for (TaskTreeNode* up = task->parent(); up && !under; up = up->parent()) under = markedTasks.count(up) != 0;
    if (!under) tasks.push_back(task);
  }
  std::string text = Texts::formatMessage(6, {std::to_string(marked)});
  if (const std::string note = AppLogic::removedTimeNote(tasks); !note.empty()) text += "\n" + note;
  if (AppLogic::AppHost::current().message(6, text, AppLogic::BoxKind::Warning, AppLogic::btYes | AppLogic::btNo) !=
      AppLogic::Answer::Yes)
    return;

  fSteps.dialogs().checkOut().recursiveVisible = false;
  for (int r = 1; r < grid.rowCount(); ++r) {
    if (!isMarked(r)) continue;
    OdbObject* object = rowObject(r);
    // The deleting loop looks only at marks, so a row that could not be checked out is left out by
    // clearing its mark.
    if (!object || !checkOutForRemoval(r, object)) grid.fMarks[std::size_t(r - 1)] = TreeGrid::kNotMarked;
  }

  WindowUpdate update(fWindow, WindowUpdate::kFreezeChart);
  TreeGridDataProvider& provider = fWindow.provider();
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // The row index also moves on inside the loop, past the rows below a deleted task. For a task
    // whose level() is 1, following rows of provider level 3 or more are skipped and one of level
    // 2 ends the skip. getRowId(r) there reads the row after grid row r.
    for (int r = 1; r < grid.rowCount(); ++r) {
      if (!isMarked(r)) continue;
      OdbObject* object = rowObject(r);
      if (!object) continue;
      if (isAssignmentRowObject(object)) {
        delete object;
      } else if (auto* task = dynamic_cast<TaskTreeNode*>(object)) {
        // The rows below the task (its sub-tasks, documents and assignments)
        // go with it.
        while (r < grid.rowCount() - 1 && provider.getLevel(grid.getRowId(r)) > int(task->level()) + 1) ++r;
        // Done while the task still exists, so that the window is not left with a deleted task as
        // its current one.
        if (task == fWindow.currentTask()) fWindow.setCurrentTask(task->parent());
        task->deleteThis();
      } else if (auto* document = dynamic_cast<TaskDocument*>(object)) {
        if (TaskTreeNode* owner = document->task()) owner->removeDocumentById(document->getId());
      }
    }
  });
}

}  // namespace Views
