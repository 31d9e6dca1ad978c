// One task and its subtree for the tree grid: the window built on a single
// task to print it. The task is the top row, an ordinary task row; levels
// count from it. Its check-box details cannot be switched here and its
// custom details cannot be typed into.
#pragma once

#include "ProjectTreeDataProvider.h"

class TaskTreeDataProvider : public ProjectTreeDataProvider {
public:
  explicit TaskTreeDataProvider(TaskTreeNode* task);

  TaskTreeNode* topTask() const { return fTopTask; }

  // The filter this provider follows. The window's filter combo writes
  // fFilterMode, which a printed task ignores: it shows its whole subtree.
  std::int32_t fOwnFilterMode = fmAll;

protected:
  TaskTreeNode* topNode(int) const override { return fTopTask; }
  std::int32_t effectiveFilterMode() const override { return fOwnFilterMode; }
  bool topRowShowsProject() const override { return false; }
  bool customDetailsEditable() const override { return false; }

private:
  TaskTreeNode* fTopTask;
};
