/*
 * Renumbers the children of a task by position and, on request, their whole subtrees. The command
 * asks the dialog about the current task first, then does all the numbering in one transaction
 * block inside a grid-only window update.
 */
#include "PbsRegeneration.h"

#include <string>

#include "DbTask.h"
#include "ProjectModel.h"
#include "DbTaskLists.h"
#include "DbProject.h"
#include "ProjectSideDialogs.h"
#include "TreeGrid.h"
#include "WindowUpdate.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Views {

void regeneratePbs(TaskTreeNode* task, bool recursive) {
  for (int i = 0; i < task->subNodeCount(); ++i) {
    TaskTreeNode* sub = task->subNode(i);
    if (!sub) continue;
    // The number follows the slot index, so a null slot leaves a gap: with the second of three
    // null, the numbers are 1 and 3.
    sub->setPbs(std::to_string(i + 1).c_str());
    if (recursive && sub->subNodeCount() > 0) regeneratePbs(sub, true);
  }
}

PbsRegeneration::PbsRegeneration(ProjectWindowContext& window, ProjectSideDialogs& dialogs)
    : fWindow(window), fDialogs(dialogs) {}

void PbsRegeneration::run() {
  TaskTreeNode* task = fWindow.currentTask();
  if (!task) return;
  bool recursive = false;
  if (!fDialogs.regeneratePbs(task->name().c_str(), recursive)) return;
  WindowUpdate update(fWindow, WindowUpdate::kGridOnly);
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { regeneratePbs(task, recursive); });
  update.close();
}

}  // namespace Views
