/*
 * Builds a project window, puts it into the main window's MDI area and shows it, and passes the
 * saving of a window's layout on to the form itself.
 */
#include "ProjectWindowOpen.h"

#include <QApplication>

#include "DesktopLayouts.h"
#include "ProjectForm.h"
#include "Ui/MdiFrame.h"

namespace Views {

namespace {

// The client's main window: the MDI frame among the top-level windows.
Ui::MdiFrame* mainFrame() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* frame = dynamic_cast<Ui::MdiFrame*>(w); frame && w->objectName() == "MainForm") return frame;
  return nullptr;
}

}  // namespace

TProjectForm* openProjectWindow(Project* project, ProjectFormDisplayOptions* options) {
  auto* window = new TProjectForm(project, options);
  // Without a main frame the window is shown all the same, on its own.
  if (Ui::MdiFrame* frame = mainFrame()) frame->addChild(window);
  window->showForm();
  return window;
}

ProjectFormDisplayOptions* saveProjectWindowState(TProjectForm& window, ProfileDesktop& desktop) {
  return window.saveDesktopState(desktop);
}

}  // namespace Views
