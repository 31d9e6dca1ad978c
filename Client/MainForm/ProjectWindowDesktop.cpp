#include "ProjectWindowDesktop.h"

#include "CalendarGraph.h"
#include "ClientDatabaseRoot.h"
#include "DisplayOptions.h"
#include "FormTranslation.h"
#include "MdiApp.h"
#include "ProjectForm.h"
#include "ProjectWindowController.h"
#include "ProjectWindowOpen.h"
#include "TaskCalendarDataProvider.h"

namespace {

class ProjectWindowDesktopHooks final : public AppLogic::DesktopView {
public:
  explicit ProjectWindowDesktopHooks(TProjectForm& window) : fWindow(window) {}
  bool canClose() override { return fWindow.canClose(); }
  void onClose() override { fWindow.onClose(); }
  void saveDesktopState(ProfileDesktop& desktop) override { Views::saveProjectWindowState(fWindow, desktop); }

private:
  TProjectForm& fWindow;
};

}  // namespace

// As a window the main window opens: the user's language file, then the
// project's name as the caption.
Ui::MdiChild* openProjectWindowForDesktop(Project* project, ProjectFormDisplayOptions* entry) {
  TProjectForm* window = Views::openProjectWindow(project, entry);
  if (!window) return nullptr;
  Texts::translateForm(window);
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
  CalendarGraph::setStateColorSource(&profileStateColours);
  Views::setChartProviderFactory([](TreeGrid& grid, Project& project) {
    auto* provider = new TaskCalendarDataProvider(&grid, &project);
    Views::ChartProviderHandle handle;
    handle.provider = provider;
    handle.destroy = [provider] { delete provider; };
    handle.setLabelOptions = [provider](bool names, bool users) { provider->setLabelOptions(names, users); };
    handle.labelOptions = [provider](bool& names, bool& users) { provider->labelOptions(names, users); };
    return handle;
  });
}
