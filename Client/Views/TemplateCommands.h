// The project window's "Save As Template" and "Insert Task From Template":
// a task with its subtree copied into a template folder, and a template
// copied under the current task with its assignments given to people.
#pragma once

#include <cstdint>
#include <functional>

class TaskTreeNode;

namespace Views {

class ProjectWindowContext;
class ProjectWindowSteps;
class TemplateDialogs;

class TemplateCommands {
public:
  // properties: the window's task properties command on its current task.
  TemplateCommands(ProjectWindowContext& window, ProjectWindowSteps& steps, TemplateDialogs& dialogs,
                   std::function<void()> properties);

  // SaveAsTemplateActionExecute: the current task into the chosen folder.
  void saveAsTemplate();
  // InsertFromTemplateActionExecute: the chosen template under the current
  // task; a plain new sub-task when none is chosen. A missing account for
  // an assignment rolls everything back silently.
  void insertFromTemplate();

  // Sets templateHasAssignments when a task of the subtree has template
  // assignments; never clears it.
  void scanTemplateAssignments(TaskTreeNode* node);
  bool templateHasAssignments() const { return fTemplateHasAssignments != 0; }

private:
  ProjectWindowContext& fWindow;
  ProjectWindowSteps& fSteps;
  TemplateDialogs& fDialogs;
  std::function<void()> fProperties;
  std::uint8_t fTemplateHasAssignments = 0;
};

}  // namespace Views
