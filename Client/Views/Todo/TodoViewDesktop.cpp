/*
 * Adapts a window to the desktop interface by casting it to the shared base form and wrapping it
 * in an object that forwards the save.
 */
#include "TodoViewDesktop.h"

namespace {

class TodoViewDesktopHooks final : public AppLogic::DesktopView {
public:
  explicit TodoViewDesktopHooks(TTodoAndTimesheetBaseForm& view) : fView(view) {}
  void saveDesktopState(ProfileDesktop& desktop) override { fView.saveDesktopState(desktop); }

private:
  // Not owned: the hooks must not outlive the window.
  TTodoAndTimesheetBaseForm& fView;
};

}  // namespace

std::unique_ptr<AppLogic::DesktopView> desktopHooksOfTodoView(Ui::MdiChild* window) {
  if (auto* view = dynamic_cast<TTodoAndTimesheetBaseForm*>(window)) return std::make_unique<TodoViewDesktopHooks>(*view);
  return nullptr;
}
