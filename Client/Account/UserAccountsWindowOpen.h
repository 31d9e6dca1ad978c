// The users and groups window on the main window: opened by the
// "&User Accounts..." action (shown again when it is open), re-created from
// a saved desktop entry, and given its desktop hooks.
#pragma once

#include <memory>

#include "MainLogic.h"

namespace Ui {
class MdiChild;
class MdiFrame;
}  // namespace Ui

// The open window shown, else a new one in the frame.
void showUserAccountsWindow(Ui::MdiFrame& frame);
// The window for a saved entry (during the restore it takes the entry's
// state, bounds and page).
Ui::MdiChild* openUserAccountsWindowForDesktop(Ui::MdiFrame& frame, AccountsFormDisplayOptions* entry);
// Hooks for the users and groups window; null for any other window.
std::unique_ptr<AppLogic::DesktopView> desktopHooksOfUserAccountsWindow(Ui::MdiChild* window);
