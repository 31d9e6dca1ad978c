// The main window's project commands (New, New From Template, Open, Export,
// Import, Save As Template) over the application logic. The project window
// and the template dialogs fill the hooks; until they do, a new or imported
// project is kept without a window and the dialogs answer Cancel.
#pragma once

#include <cstdint>
#include <functional>

#include "ProjectOperations.h"

class Project;
class TMainForm;

struct ProjectWindowHooks {
  std::function<Project*()> activeProject;
  std::function<bool(Project*, bool informationStep)> showProjectForm;
  std::function<void(Project*)> createProjectForm;
  std::function<bool(Project*)> showOpenProjectForm;
  std::function<void()> rebuildReopenMenu;
  // Every open view's beginUpdate and endUpdate around an export or import.
  std::function<void()> beginUpdateViews;
  std::function<void()> endUpdateViews;
  std::function<bool(AppLogic::TemplateChoice&)> chooseTemplate;
  std::function<bool(AppLogic::TemplateChoice&)> chooseTemplateFolder;
  std::function<bool(TaskTreeRoot*)> instantiateAssignments;
  std::function<Project*()> selectProject;
  std::function<void()> refreshOrgStructView;
};

// The hooks of the one main window.
ProjectWindowHooks& projectWindowHooks();
// Connects the actions to the operations.
void bindProjectCommands(TMainForm& form);
// What a Reopen item runs with the project id of its tag.
void openProjectById(std::uint32_t projectId);
