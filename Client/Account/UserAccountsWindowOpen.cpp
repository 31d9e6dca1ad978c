/*
 * Keeps at most one users and groups window: UserAccountsForm points to the open one, and both
 * entry points test it before they reach open(), which creates it. A null entry means the user
 * asked for the window; otherwise the saved entry goes to the constructor. The hooks class passes
 * the desktop's calls on to the window.
 */
#include "UserAccountsWindowOpen.h"

#include "FormTranslation.h"
#include "UserAccountsForm.h"
#include "Ui/MdiFrame.h"
#include "Ui/WaitCursor.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace {

class UserAccountsDesktopHooks final : public AppLogic::DesktopView {
public:
  explicit UserAccountsDesktopHooks(TUserAccountsForm& window) : fWindow(window) {}
  bool canClose() override { return fWindow.canClose(); }
  void onClose() override { fWindow.onClose(); }
  void saveDesktopState(ProfileDesktop& desktop) override { fWindow.saveDesktopState(desktop); }

private:
  // Borrowed: the hooks must not outlive the window.
  TUserAccountsForm& fWindow;
};

TUserAccountsForm* open(Ui::MdiFrame& frame, AccountsFormDisplayOptions* entry) {
  auto* window = entry ? new TUserAccountsForm(nullptr, entry) : new TUserAccountsForm(nullptr);
  // Set before the window is shown, so a request arriving meanwhile finds this one.
  UserAccountsForm = window;
  Texts::translateForm(window);
  frame.addChild(window);
  window->showForm();
  return window;
}

}  // namespace

void showUserAccountsWindow(Ui::MdiFrame& frame) {
  VTRACE(1, "UserAccountsActionExecute()");
  Ui::WaitCursor hourglass;
  if (UserAccountsForm) {
    UserAccountsForm->showForm();
    UserAccountsForm->activate();
    return;
  }
  open(frame, nullptr);
}

Ui::MdiChild* openUserAccountsWindowForDesktop(Ui::MdiFrame& frame, AccountsFormDisplayOptions* entry) {
  // At most one: a second saved entry brings the open window forward.
  if (UserAccountsForm) return UserAccountsForm;
  return open(frame, entry);
}

std::unique_ptr<AppLogic::DesktopView> desktopHooksOfUserAccountsWindow(Ui::MdiChild* window) {
  if (auto* form = dynamic_cast<TUserAccountsForm*>(window)) return std::make_unique<UserAccountsDesktopHooks>(*form);
  return nullptr;
}
