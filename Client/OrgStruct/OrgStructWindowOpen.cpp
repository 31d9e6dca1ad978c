/*
 * Opens the organisation-structure window or brings the existing one forward, keeping to a single
 * instance through the global OrgStructForm. A menu call and a desktop restore share one creation
 * path, and the restore also passes a saved entry. The hooks then let the desktop code close and
 * save the window through a general interface.
 */
#include "OrgStructWindowOpen.h"

#include "FormTranslation.h"
#include "OrgStructForm.h"
#include "Ui/MdiFrame.h"
#include "Ui/WaitCursor.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace {

// Forwards to the window by reference, so a hooks object must not outlive its window.
class OrgStructDesktopHooks final : public AppLogic::DesktopView {
public:
  explicit OrgStructDesktopHooks(TOrgStructForm& window) : fWindow(window) {}
  bool canClose() override { return fWindow.canClose(); }
  void onClose() override { fWindow.onClose(); }
  void saveDesktopState(ProfileDesktop& desktop) override { fWindow.saveDesktopState(desktop); }

private:
  TOrgStructForm& fWindow;
};

TOrgStructForm* open(Ui::MdiFrame& frame, OrgStructFormDisplayOptions* entry) {
  auto* window = entry ? new TOrgStructForm(nullptr, entry) : new TOrgStructForm(nullptr);
  // Set before the window is shown, so a call arriving during showing finds it.
  OrgStructForm = window;
  Texts::translateForm(window);
  frame.addChild(window);
  window->showForm();
  return window;
}

}  // namespace

void showOrgStructWindow(Ui::MdiFrame& frame) {
  VTRACE(1, "OrgStructActionExecute()");
  Ui::WaitCursor hourglass;
  if (OrgStructForm) {
    OrgStructForm->showForm();
    OrgStructForm->activate();
    return;
  }
  open(frame, nullptr);
}

Ui::MdiChild* openOrgStructWindowForDesktop(Ui::MdiFrame& frame, OrgStructFormDisplayOptions* entry) {
  // At most one: a second saved entry brings the open window forward.
  if (OrgStructForm) return OrgStructForm;
  return open(frame, entry);
}

std::unique_ptr<AppLogic::DesktopView> desktopHooksOfOrgStructWindow(Ui::MdiChild* window) {
  if (auto* form = dynamic_cast<TOrgStructForm*>(window)) return std::make_unique<OrgStructDesktopHooks>(*form);
  return nullptr;
}
