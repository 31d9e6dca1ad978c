// "Auto-Regenerate PBS": the sub-tasks of the current task numbered 1, 2,
// 3 ... in tree order, optionally through the whole subtree.
#pragma once

#include "ProjectWindowContext.h"

namespace Views {

class ProjectSideDialogs;

// Numbers the task's descendants (the task keeps its own number); inside
// the caller's transaction.
void regeneratePbs(TaskTreeNode* task, bool recursive);

class PbsRegeneration {
public:
  PbsRegeneration(ProjectWindowContext& window, ProjectSideDialogs& dialogs);
  void run();

private:
  ProjectWindowContext& fWindow;
  ProjectSideDialogs& fDialogs;
};

}  // namespace Views
