// The project window on the desktop: opened from a saved entry during the
// restore, and given the desktop hooks whoever opened it.
#pragma once

#include <memory>

#include "MainLogic.h"

namespace Ui {
class MdiChild;
}

// The window for the project with the saved layout; during a restore it
// takes the entry's state and bounds.
Ui::MdiChild* openProjectWindowForDesktop(Project* project, ProjectFormDisplayOptions* entry);
// Hooks for a project window; null for any other window.
std::unique_ptr<AppLogic::DesktopView> desktopHooksOfProjectWindow(Ui::MdiChild* window);
// Project windows get their Gantt chart over the task calendar provider,
// with the profile's bar colours; a press on a chart's link edits that
// link through the task picker.
void installProjectWindowChart();
