/*
 * Joins project windows to the desktop handling and to the Gantt chart. The desktop part opens a
 * window for a project and wraps an open one so that its closing and saving can be driven without
 * knowing its type. The chart part installs three callbacks: one edits a link, one supplies the
 * bar colours and one makes the data provider for a grid.
 */
#include "ProjectWindowDesktop.h"

#include "AccessRights.h"
#include "CalendarGraph.h"
#include "ClientDatabaseRoot.h"
#include "DisplayOptions.h"
#include "FormTranslation.h"
#include "MainForm.h"
#include "MdiApp.h"
#include "ProjectForm.h"
#include "ProjectModel.h"
#include "ProjectWindowController.h"
#include "ProjectWindowOpen.h"
#include "TaskCalendarDataProvider.h"
#include "TaskPredecessorsForm.h"
#include "TreeGrid.h"
#include "WindowUpdate.h"

namespace {

// Holds only a reference, so the hooks must not be used after their window is destroyed.
class ProjectWindowDesktopHooks final : public AppLogic::DesktopView {
public:
  explicit ProjectWindowDesktopHooks(TProjectForm& window) : fWindow(window) {}
  bool canClose() override { return fWindow.canClose(); }
  void onClose() override { fWindow.onClose(); }
  void saveDesktopState(ProfileDesktop& desktop) override { Views::saveProjectWindowState(fWindow, desktop); }

private:
  TProjectForm& fWindow;
};

// Link k of the successor through the task picker, when the logged-in
// account may change the task; then every window of its project shows the
// plan the change left.
void editChartLink(Vexil::Odb::OdbObject* successor, int k) {
  auto* task = dynamic_cast<TaskTreeNode*>(successor);
  if (!task || !TaskPredecessorsForm) return;
  auto& accessOf = Views::projectWindowHost().accessOf;
  // The window host's own access function goes first, and the general access rights answer only
  // when none is set. Any right other than oarWrite passes false to editLink.
  const std::uint32_t right = accessOf ? accessOf(task) : AppLogic::AccessRights::instance().getAccess(task);
  TaskPredecessorsForm->editLink(task, k, right == AppLogic::AccessRights::oarWrite);
  Project* project = task->getProject();
  // Several windows may show the same project, so all children are searched. The refresh runs
  // whether or not the link was changed, and without a main window the loop ends at once.
  for (int i = 0; MainForm && i < MainForm->mdiChildCount(); ++i)
    if (auto* window = dynamic_cast<TProjectForm*>(MainForm->mdiChild(i)); window && window->project() == project) {
      window->controller().grid().invalidate();
      Views::refreshChart(window->controller());
    }
}

}  // namespace

// As a window the main window opens: the user's language file, then the
// project's name as the caption.
Ui::MdiChild* openProjectWindowForDesktop(Project* project, ProjectFormDisplayOptions* entry) {
  TProjectForm* window = Views::openProjectWindow(project, entry);
  if (!window) return nullptr;
  Texts::translateForm(window);
  // The caption is set after the translation so that the project's name is what stays in the
  // title.
  window->updateCaption();
  return window;
}

std::unique_ptr<AppLogic::DesktopView> desktopHooksOfProjectWindow(Ui::MdiChild* window) {
  if (auto* form = dynamic_cast<TProjectForm*>(window)) return std::make_unique<ProjectWindowDesktopHooks>(*form);
  return nullptr;
}

namespace {

// The bars' colours by progress state: the profile's Gantt state colours,
// the built-in ones without a profile.
CalendarGraph::StateColorTable profileStateColours() {
  // Each colour is chosen by itself: if the profile held 3 colours and the table 5, entries 0 to 2
  // would come from the profile and 3 and 4 from the defaults. When nobody is logged in, root and
  // display stay null and the whole table is defaults.
  CalendarGraph::StateColorTable table;
  MdiApp* app = MdiApp::instance();
  ClientDatabaseRoot* root = app && app->isLoggedIn() ? app->clientRoot() : nullptr;
  const DisplayOptions* display = root ? root->displayOptions() : nullptr;
  for (std::uint32_t i = 0; i < table.size(); ++i)
    table[i] = display && i < display->ganttStateColours().size() ? display->ganttStateColours()[i]
                                                                   : DisplayOptions::kGanttStateDefaults[i];
  return table;
}

}  // namespace

void installProjectWindowChart() {
  CalendarGraph::setPredecessorsDialog(&editChartLink);
  CalendarGraph::setStateColorSource(&profileStateColours);
  Views::setChartProviderFactory([](TreeGrid& grid, Project& project) {
    // The provider is a plain pointer shared by the handle's functions. Whoever holds the handle
    // has to call destroy once, and none of the other functions after it.
    auto* provider = new TaskCalendarDataProvider(&grid, &project);
    Views::ChartProviderHandle handle;
    handle.provider = provider;
    handle.destroy = [provider] { delete provider; };
    handle.setLabelOptions = [provider](bool names, bool users) { provider->setLabelOptions(names, users); };
    handle.labelOptions = [provider](bool& names, bool& users) { provider->labelOptions(names, users); };
    return handle;
  });
}
