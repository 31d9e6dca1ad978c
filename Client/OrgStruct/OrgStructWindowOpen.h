// The organisation-structure window on the main window: opened by the
// "&Organization Structure..." action (shown again when it is open),
// re-created from a saved desktop entry, and given its desktop hooks.
#pragma once

#include <memory>

#include "MainLogic.h"

namespace Ui {
class MdiChild;
class MdiFrame;
}

// The open window shown, else a new one in the frame.
void showOrgStructWindow(Ui::MdiFrame& frame);
// The window for a saved entry (during the restore it takes the entry's
// state, bounds and page); null when it cannot be built.
Ui::MdiChild* openOrgStructWindowForDesktop(Ui::MdiFrame& frame, OrgStructFormDisplayOptions* entry);
// Hooks for the organisation-structure window; null for any other window.
std::unique_ptr<AppLogic::DesktopView> desktopHooksOfOrgStructWindow(Ui::MdiChild* window);
