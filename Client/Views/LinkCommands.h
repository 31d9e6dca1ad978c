// Linking and unlinking two tasks marked in the project window's task tree:
// the row where the marking started is the predecessor.
#pragma once

class TaskTreeNode;

namespace Views {

class ProjectWindowContext;
class TaskEditCommands;

class LinkCommands {
public:
  LinkCommands(ProjectWindowContext& window, TaskEditCommands& steps);

  void link();    // LinkerExecute
  void unlink();  // UnlinkAction1Execute

private:
  // The row's task when it is the project tree's root or lies below it.
  TaskTreeNode* taskOfRow(int row) const;
  bool isMarked(int row) const;
  // Both tasks checked out for the change, with the user asked.
  bool checkOutPair(TaskTreeNode* first, TaskTreeNode* second);

  ProjectWindowContext& fWindow;
  TaskEditCommands& fSteps;
};

}  // namespace Views
