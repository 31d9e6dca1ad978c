// The commands on the rows the user has marked in the project window's task
// tree: check-in, check-out and removal of the whole group, each in one
// client transaction block so the group commits or rolls back as a unit.
#pragma once

#include <cstdint>

class TaskTreeNode;
namespace Vexil::Odb {
class OdbObject;
}

namespace Views {

class ProjectWindowContext;
class TaskEditCommands;

class GroupCommands {
public:
  GroupCommands(ProjectWindowContext& window, TaskEditCommands& steps);

  void groupCheckIn();   // GroupCheckinExecute
  void groupCheckOut();  // GroupCheckoutnExecute
  void groupDelete();    // GroupDeleteExecute

private:
  bool isMarked(int row) const;
  Vexil::Odb::OdbObject* rowObject(int row) const;
  // Whether the row's objects may be removed: checked out as one object
  // each, silently.
  bool checkOutForRemoval(int row, Vexil::Odb::OdbObject* object);

  ProjectWindowContext& fWindow;
  TaskEditCommands& fSteps;
};

// Assignment and to-do rows.
bool isAssignmentRowObject(const Vexil::Odb::OdbObject* object);
// The task an assignment or to-do entry belongs to; null for other objects.
TaskTreeNode* taskOfAssignment(Vexil::Odb::OdbObject* object);

}  // namespace Views
