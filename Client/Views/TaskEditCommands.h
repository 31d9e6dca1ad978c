// The project window's commands that change the task tree or the check-out
// state of its objects (insert, remove, properties, check-in, check-out),
// and the steps every changing command of the window shares: the check-out
// before a change, inserting a node, and the recursive check-in and
// check-out of a subtree. The form calls one public method per action.
#pragma once

#include <cstdint>
#include <functional>

#include "ProjectWindowContext.h"
#include "ProjectWindowServices.h"
#include "WindowUpdate.h"

namespace Views {

class ProjectEditDialogs;

class TaskEditCommands : public ProjectWindowSteps {
public:
  TaskEditCommands(ProjectWindowContext& window, ProjectEditDialogs& dialogs,
                   ProjectWindowServices services = ProjectWindowServices::standard());
  ~TaskEditCommands() override;

  // ---- shared steps ----
  bool checkOutForChange(Vexil::Sync::SyncObject* object, bool showDialog, bool askConfirm,
                         bool notifyHolder) override;
  void insertTask(TaskTreeNode* parent, std::int32_t index, TaskTreeNode* existing) override;
  void checkInSubtree(TaskTreeNode* node, bool keepCheckedOut) override;
  void checkOutSubtree(TaskTreeNode* node) override;
  void giveBack(Vexil::Sync::SyncObject* object) override;
  // Shift held asks for the dialog a command would otherwise skip.
  bool isShiftKeyDown() const { return fServices.shift(); }

  // ---- commands ----
  void insertNewTask();     // InsertnewtaskAExecute: before the current task
  void insertNewSubtask();  // InsertnewsubtaskAExecute: last child of the current task
  void appendTopLevelTask();
  void remove();            // RemoveAExecute
  void properties();        // PropertiesAExecute
  void checkIn();           // CheckinAExecute
  void checkOut();          // CheckoutAExecute

  // Where a new task goes to stand before `current` among the parent's
  // children: its position, or -1 (append) when it is not found there.
  static std::int32_t insertionIndex(const TaskTreeNode* parent, std::uint32_t currentId);

  // Remove on a document row and on a marked group run these commands;
  // Check In on a document row checks the document in.
  std::function<void()> removeDocument;
  std::function<void()> checkInDocument;
  std::function<void()> removeGroup;

  ProjectWindowContext& window() { return fWindow; }
  ProjectEditDialogs& dialogs() { return fDialogs; }
  ProjectWindowServices& services() { return fServices; }
  std::uint8_t behaviourFlags() const;

private:
  void notifyHolder(Vexil::Sync::SyncObject* object);
  void checkInIfMine(Vexil::Sync::SyncObject* object, bool keep);
  void insertExisting(TaskTreeNode* parent, TaskTreeNode* existing);
  void insertNew(TaskTreeNode* parent, std::int32_t index);

  ProjectWindowContext& fWindow;
  ProjectEditDialogs& fDialogs;
  ProjectWindowServices fServices;
};

}  // namespace Views
