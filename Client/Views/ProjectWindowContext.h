// What the project window's commands need of the window they run in. The
// window's controller implements ProjectWindowContext (its state: project,
// current row, grid, chart, provider); the task-editing commands implement
// ProjectWindowSteps (the check-out step and the tree edits every changing
// command shares). Command groups take both by reference, so each group
// tests over a real grid and provider with a small fake of the window.
#pragma once

#include <cstdint>
#include <vector>

class CalendarGraph;
class Project;
class TaskDocument;
class TaskTreeNode;
class TreeGrid;
class TreeGridDataProvider;
namespace Vexil::Sync {
class SyncObject;
}

namespace Views {

// Kind of the selected row of the task tree grid.
enum RowKind : int { rkTask = 0, rkDocument = 1, rkAssignment = 2, rkGroup = 3 };

class ProjectWindowContext {
public:
  virtual ~ProjectWindowContext();

  virtual Project* project() const = 0;
  // The task of the selected row (the tree's root for the root row); for a
  // document row the document's task.
  virtual TaskTreeNode* currentTask() const = 0;
  virtual void setCurrentTask(TaskTreeNode* task) = 0;
  virtual TaskDocument* currentDocument() const = 0;
  virtual void setCurrentDocument(TaskDocument* document) = 0;
  virtual int rowKind() const = 0;

  virtual TreeGrid& grid() = 0;
  // Null while the window shows no chart (a test, a tree-only copy).
  virtual CalendarGraph* chart() = 0;
  virtual TreeGridDataProvider& provider() = 0;
  // True for a list or subtree window: nothing may be changed in it.
  virtual bool readOnlyGrid() const = 0;

  // Working list the group commands fill and read.
  virtual std::vector<TaskTreeNode*>& selection() = 0;

  // Whether the object (a task, or a document's task) may be changed, in
  // the given shown column or any (-1); updates the grid's read-only flag.
  virtual bool canEditCell(Vexil::Sync::SyncObject* object, int column) = 0;
  // Rebuilds the grid's rows and gives it the focus.
  virtual void focusGrid() = 0;
  // Shows the menus of the current row kind.
  virtual void updateMenus() = 0;

  // Takes the grid's cell as the selection: current task, document, row
  // kind, menus and the grid's read-only flag (updateMenus unless replaced).
  virtual void gridSelectCell(int column, int row);
  // Applies the fixed column kinds to the grid's columns again (nothing
  // unless replaced).
  virtual void setupColumns();
};

class ProjectWindowSteps {
public:
  virtual ~ProjectWindowSteps();

  // True when the object (task, document or root) is checked out by the
  // current account and the change may go on.
  virtual bool checkOutForChange(Vexil::Sync::SyncObject* object, bool showDialog, bool askConfirm,
                                 bool notifyHolder) = 0;
  // Inserts a new node (or `existing`) under `parent` at `index` (-1 appends).
  virtual void insertTask(TaskTreeNode* parent, std::int32_t index, TaskTreeNode* existing) = 0;
  virtual void checkInSubtree(TaskTreeNode* node, bool keepCheckedOut) = 0;
  virtual void checkOutSubtree(TaskTreeNode* node) = 0;
  // A check-out taken for a change that then failed goes back, so that
  // teammates are not told the object is held.
  virtual void giveBack(Vexil::Sync::SyncObject* object) = 0;
};

}  // namespace Views
