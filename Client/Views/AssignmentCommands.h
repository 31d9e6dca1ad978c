// The project window's commands on a task's assignments and predecessor
// links: the dialogs that edit them, and removing the assignment or to-do
// entry of the current row.
#pragma once

namespace Views {

class ProjectWindowContext;
class TaskEditCommands;

class AssignmentCommands {
public:
  AssignmentCommands(ProjectWindowContext& window, TaskEditCommands& steps);

  void assignments();       // AsignmentAction1Execute: the current task's
  void rowAssignments();    // from an assignment or to-do row: its task becomes current
  // "Todo List": the to-do view of the account of an assignment or to-do row.
  void todoList();
  void removeAssignment();  // RemoveAssignmentExecute
  void predecessors();      // PredecessorsExecute

private:
  ProjectWindowContext& fWindow;
  TaskEditCommands& fSteps;
};

}  // namespace Views
