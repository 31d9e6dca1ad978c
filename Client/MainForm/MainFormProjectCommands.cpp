/*
 * Connects the main window's project commands to ProjectOperations, which does the work. When an
 * operation needs a window or a choice from the user, it calls back through MainWindowProjects,
 * which mostly forwards to the shared hook table. bindProjectCommands creates both objects
 * together, ties them to the window's life and keeps a global pointer to them, which
 * openProjectById uses.
 */
#include "MainFormProjectCommands.h"

#include <cstring>

#include "AppOptions.h"
#include "ConnectionIdentity.h"
#include "ProjectModel.h"
#include "GuardedCall.h"
#include "MainForm.h"
#include "MainFormRemoveRefresh.h"
#include "MdiApp.h"
#include "Ui/Action.h"
#include "Ui/Menus.h"
#include "Ui/Prompts.h"

namespace {

// The main window's side of the operations, through the hooks.
class MainWindowProjects final : public AppLogic::ProjectWindows {
public:
  explicit MainWindowProjects(TMainForm& form) : fForm(form) {}

  bool showProjectForm(Project* project, bool informationStep) override {
    auto& h = projectWindowHooks();
    // An unset hook counts as accepted here, so an operation goes on without the form. The other
    // questions answer false or null when their hook is unset.
    return h.showProjectForm ? h.showProjectForm(project, informationStep) : true;
  }
  void createProjectForm(Project* project) override {
    if (auto& h = projectWindowHooks(); h.createProjectForm) h.createProjectForm(project);
  }
  bool showOpenProjectForm(Project* project) override {
    auto& h = projectWindowHooks();
    return h.showOpenProjectForm && h.showOpenProjectForm(project);
  }
  // Always ticks the two View menu items and never clears them. It works on the menu directly, not
  // through a hook.
  void checkShowDocumentsAndAssignments() override {
    for (const char* name : {"ShowDocuments", "ShowAssignments"})
      if (Ui::TMenuItem* item = fForm.menuItem(name)) item->setChecked(true);
  }
  void rebuildReopenMenu() override {
    if (auto& h = projectWindowHooks(); h.rebuildReopenMenu) h.rebuildReopenMenu();
  }
  bool chooseTemplate(AppLogic::TemplateChoice& choice) override {
    auto& h = projectWindowHooks();
    return h.chooseTemplate && h.chooseTemplate(choice);
  }
  bool chooseTemplateFolder(AppLogic::TemplateChoice& choice) override {
    auto& h = projectWindowHooks();
    return h.chooseTemplateFolder && h.chooseTemplateFolder(choice);
  }
  bool instantiateAssignments(TaskTreeRoot* tree) override {
    auto& h = projectWindowHooks();
    return h.instantiateAssignments && h.instantiateAssignments(tree);
  }
  Project* selectProject() override {
    auto& h = projectWindowHooks();
    return h.selectProject ? h.selectProject() : nullptr;
  }
  void refreshOrgStructView() override {
    if (auto& h = projectWindowHooks(); h.refreshOrgStructView) h.refreshOrgStructView();
  }

private:
  TMainForm& fForm;
};

// The order of the members matters: operations is constructed with a reference to windows, so
// windows must be declared first. It is then also destroyed last.
struct Commands {
  explicit Commands(TMainForm& form) : windows(form), operations(windows) {}
  MainWindowProjects windows;
  AppLogic::ProjectOperations operations;
};

// The commands of the most recently bound window; null before the first binding and again after
// that window is destroyed.
Commands* gCommands = nullptr;

Project* activeProject() {
  auto& h = projectWindowHooks();
  return h.activeProject ? h.activeProject() : nullptr;
}

// The views hold no stale rows while a project comes or goes.
class ViewsUpdating {
public:
  ViewsUpdating() {
    if (auto& h = projectWindowHooks(); h.beginUpdateViews) h.beginUpdateViews();
  }
  // Runs on every way out of the scope, including an exception from the operation, so each begin
  // gets its end.
  ~ViewsUpdating() {
    if (auto& h = projectWindowHooks(); h.endUpdateViews) h.endUpdateViews();
  }
  // A copy would end the update a second time.
  ViewsUpdating(const ViewsUpdating&) = delete;
  ViewsUpdating& operator=(const ViewsUpdating&) = delete;
};

// The server id the connection remembered, for the exported file.
void takeServerUuid(AppLogic::ProjectOperations& operations) {
  // Cleared first, because the operations object is reused between exports. If one of the checks
  // below fails, the id is left all zero and no earlier value remains.
  operations.serverUuid.fill(0);
  MdiApp* app = MdiApp::instance();
  if (!app || !app->options() || !app->options()->networkOptions()) return;
  AppLogic::NetworkOptionsIdentity identity(app->options()->networkOptions());
  if (identity.hasServerUuid()) std::memcpy(operations.serverUuid.data(), identity.serverUuid(), 16);
}

// The views are held only once a path has been chosen, so cancelling the dialog leaves them alone.
// With no active project nothing happens.
void exportActive(AppLogic::ProjectOperations& operations) {
  Project* project = activeProject();
  if (!project) return;
  Ui::FileDialogOptions dialog;
  dialog.caption = "Export Project";
  dialog.filter = "TOLM Project Files|*.tpj|All Files|*.*";
  dialog.fileName = project->name().c_str();
  dialog.defaultExt = "tpj";
  dialog.overwritePrompt = true;
  const std::optional<std::string> path = Ui::prompts().saveFile(dialog);
  if (!path) return;
  takeServerUuid(operations);
  ViewsUpdating updating;
  operations.exportProject(project, *path);
}

void importChosen(AppLogic::ProjectOperations& operations) {
  Ui::FileDialogOptions dialog;
  dialog.caption = "Import Project";
  dialog.filter = "TOLM Project Files|*.tpj|All Files (*.*)|*.*";
  dialog.defaultExt = "tpj";
  const std::vector<std::string> paths = Ui::prompts().openFiles(dialog);
  if (paths.empty()) return;
  ViewsUpdating updating;
  // Only the first chosen file is imported, even if the dialog returns several.
  operations.importProject(paths.front());
}

}  // namespace

// One table for the whole program. The hooks are tested at each call, so they can be filled in
// after the commands are bound.
ProjectWindowHooks& projectWindowHooks() {
  static ProjectWindowHooks hooks;
  return hooks;
}

void bindProjectCommands(TMainForm& form) {
  // Lives as long as the window's actions.
  auto* commands = new Commands(form);
  gCommands = commands;
  // The signal comes from the QObject destructor, when the TMainForm part is already gone, so
  // nothing in this handler may use the form. The pointer is compared first because another window
  // may have been bound in the meantime.
  QObject::connect(&form, &QObject::destroyed, [commands] {
    if (gCommands == commands) gCommands = nullptr;
    delete commands;
  });
  AppLogic::ProjectOperations& ops = commands->operations;
  // A name that isn't in the action list is skipped silently.
  auto bind = [&form](const char* name, std::function<void()> body) {
    if (Ui::Action* a = form.action(name))
      a->OnExecute = [body = std::move(body)](Ui::Action&) { ClientProgram::guarded(body); };
  };
  bind("ProjectNewAction", [commands] {
    commands->operations.newProject(false);
    // Runs after newProject returns, whether or not a project was created.
    commands->windows.rebuildReopenMenu();
  });
  bind("ProjectNewFromTempAction", [commands] {
    commands->operations.newProject(true);
    commands->windows.rebuildReopenMenu();
  });
  // Passes 0 because no particular project is meant; openProjectById supplies a real id.
  bind("ProjectOpenAction", [&ops] { ops.openProject(0); });
  bind("ProjectExportAction", [&ops] { exportActive(ops); });
  bind("ProjectImportAction", [&ops] { importChosen(ops); });
  bind("ProjectSaveAsTemplateAction", [&ops] {
    if (Project* project = activeProject()) ops.saveProjectAsTemplate(project);
  });
  // The rest of the main window's commands.
  bindRemoveRefreshCommands(form);
}

// Lets other code open a project through the same operations object as the menu. Does nothing
// while no window is bound.
void openProjectById(std::uint32_t projectId) {
  if (gCommands) gCommands->operations.openProject(projectId);
}
