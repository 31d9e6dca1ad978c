// The project commands' window side in the program: project windows opened,
// found and brought up in the main window's MDI area, the Reopen menu's
// items and the views' update brackets around an export or import.
#include "MainFormProjectWindows.h"

#include "MainForm.h"
#include "MainFormProjectCommands.h"
#include "MainWindowRulesChild.h"
#include "ProjectForm.h"
#include "ProjectWindowOpen.h"
#include "Ui/MdiChild.h"

namespace {

using AppLogic::MainWindowChild;

// The first project window over the project; null when none.
Ui::MdiChild* findProjectForm(TMainForm& form, Project* project) {
  for (int i = 0; i < form.mdiChildCount(); ++i)
    if (auto* window = dynamic_cast<TProjectForm*>(form.mdiChild(i)); window && window->project() == project)
      return window;
  return nullptr;
}

template <class Step>
void forEachView(TMainForm& form, Step step) {
  for (int i = 0; i < form.mdiChildCount(); ++i)
    if (auto* view = dynamic_cast<MainWindowChild*>(form.mdiChild(i))) step(*view);
}

}  // namespace

void bindProjectWindows(TMainForm& form) {
  TMainForm* f = &form;
  ProjectWindowHooks& h = projectWindowHooks();
  h.activeProject = [f]() -> Project* {
    auto* view = dynamic_cast<MainWindowChild*>(f->activeMdiChild());
    return view ? view->childProject() : nullptr;
  };
  h.createProjectForm = [](Project* project) { Views::openProjectWindow(project); };
  // The project information step comes with the properties dialog; until
  // then a new project keeps its window.
  h.showProjectForm = [](Project* project, bool) {
    Views::openProjectWindow(project);
    return true;
  };
  h.showOpenProjectForm = [f](Project* project) {
    Ui::MdiChild* window = findProjectForm(*f, project);
    if (window) window->activate();
    return window != nullptr;
  };
  h.rebuildReopenMenu = [f] { f->rebuildReopenMenu(); };
  h.beginUpdateViews = [f] { forEachView(*f, [](MainWindowChild& v) { v.beginUpdate(); }); };
  h.endUpdateViews = [f] { forEachView(*f, [](MainWindowChild& v) { v.endUpdate(); }); };
  form.OnOpenProject = [](std::uint32_t projectId) { openProjectById(projectId); };
}
