// The main window's project commands without their widgets: a new project
// (blank or from a project template), the project file's export and import,
// opening a project with the recent-project list, and saving a project as a
// project template. The windows and dialogs they need come through
// ProjectWindows, message boxes through AppHost.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ClientDatabaseRoot;
class Project;
class TaskTreeNode;
class TaskTreeRoot;
namespace Vexil::Sync {
class SyncObject;
}

namespace AppLogic {

// The template dialog's fields as the operations read them.
struct TemplateChoice {
  // New project: the template picked; saving: the folder node picked (its
  // project-template list receives the copy).
  Project* selectedTemplate = nullptr;
  Vexil::Sync::SyncObject* selectedObject = nullptr;
  std::string name;                 // NameEdit
  bool includeDocuments = false;    // IncDocCB
  bool includeLinks = false;        // IncLinkCB
  bool includeAssignments = false;  // IncAssCB
  bool asIndividuals = false;       // IndivRB (else GroupRB)
  // Saving: same-named templates of the folder the user agreed to replace;
  // they are deleted in the block that stores the new one.
  std::vector<Vexil::Sync::SyncObject*> replaced;
};

// What the operations need of the main window and its dialogs.
class ProjectWindows {
public:
  virtual ~ProjectWindows() = default;
  // A project window over the project; with informationStep the project
  // information dialog follows in its new-project mode. False when the user
  // cancelled that dialog (the window is then closed).
  virtual bool showProjectForm(Project* project, bool informationStep) = 0;
  // A project window over the project, without the information step.
  virtual void createProjectForm(Project* project) = 0;
  // Brings the open window over the project to the front; false when none.
  virtual bool showOpenProjectForm(Project* project) = 0;
  // Checks "Show Documents" and "Show Assignments" for the next window.
  virtual void checkShowDocumentsAndAssignments() {}
  virtual void rebuildReopenMenu() {}
  // The template dialog in its new-project mode; false unless OK.
  virtual bool chooseTemplate(TemplateChoice&) { return false; }
  // The template dialog saving a project template (name preset); false unless OK.
  virtual bool chooseTemplateFolder(TemplateChoice&) { return false; }
  // The "Instantiate Assignment" dialog over the template's tasks.
  virtual bool instantiateAssignments(TaskTreeRoot*) { return false; }
  // The select-project dialog; null when cancelled.
  virtual Project* selectProject() { return nullptr; }
  // Shows the organisation structure's new templates when it is open.
  virtual void refreshOrgStructView() {}
};

class ProjectOperations {
public:
  explicit ProjectOperations(ProjectWindows& windows);

  // "<user>'s Project <n>" or a copy of a template; null when nothing was
  // made or the copy was given up.
  Project* newProject(bool fromTemplate);
  // Writes the project file; an existing file is replaced.
  void exportProject(Project* project, const std::string& path);
  // The file's project as a new local project, shown with its information
  // step; null when the user cancelled that step (the copy is deleted).
  Project* importProject(const std::string& path);
  // 0: the user picks the project.
  void openProject(std::uint32_t projectId);
  void saveProjectAsTemplate(Project* project);

  // The server id an exported file records (the connection's).
  std::array<std::uint8_t, 16> serverUuid{};
  // The current account's right on a project (AccessRights unless replaced).
  std::function<std::uint32_t(Project*)> accessOf;

private:
  ProjectWindows& fWindows;
};

// Takes every entry equal to the id out of the recent-project list.
void RemoveFromLOP(std::uint32_t projectId);
// Puts the id first in the recent-project list, which keeps at most 10.
void addRecentProject(std::uint32_t projectId);
// Sets *found when the node or a node below it has a to-do entry or, in a
// template, a template assignment; never clears it.
void hasTodoEntries(TaskTreeNode* node, bool* found);

}  // namespace AppLogic
