// The project window's commands on the order and the view of the task tree:
// moving a task or document among its siblings, expanding and collapsing,
// re-reading the tree, and the column commands of the header popup.
#pragma once

#include "ProjectWindowContext.h"

namespace Views {

class ProjectSideDialogs;

class OrderViewCommands {
public:
  OrderViewCommands(ProjectWindowContext& window, ProjectWindowSteps& steps, ProjectSideDialogs& dialogs);

  // Whether the current row has a neighbour of its own class above (below)
  // under the same parent: tasks move among tasks, documents among
  // documents.
  bool canMove(bool up);
  // After the parent's check-out, in one client transaction that marks the
  // parent modified, so the new order is committed and sent.
  void moveUp() { move(true); }
  void moveDown() { move(false); }

  // On the root row: every node, marks cleared; else the current row.
  void expand();
  void collapse();
  // Re-reads the local database for a project on the server; `byUser` when
  // the user chose the command (marks cleared, grid focused).
  void refresh(bool byUser);

  // The column the header popup opened on (a shown column's index).
  void hideColumn(int gridColumn);
  void moveColumn(int gridColumn, bool right);
  void columnOptions();

private:
  void move(bool up);

  ProjectWindowContext& fWindow;
  ProjectWindowSteps& fSteps;
  ProjectSideDialogs& fDialogs;
};

}  // namespace Views
