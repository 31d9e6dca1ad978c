#include "ProjectWindowDesktop.h"

#include "FormTranslation.h"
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

void installProjectWindowChart() {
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
