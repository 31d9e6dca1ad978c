// Opening a project window from outside the window: the main window's open
// command and the desktop restore use these, so neither needs the form's
// header. A window opened with saved display options reapplies the saved view
// at once and, when shown during a desktop restore, its saved window state
// and bounds.
#pragma once

class Project;
class ProfileDesktop;
class ProjectFormDisplayOptions;
class TProjectForm;

namespace Views {

// Builds the project window for the project (the saved layout may be null),
// adds it to the main window's MDI area when there is one, and shows it.
// The window frees itself when closed; the options stay the caller's.
TProjectForm* openProjectWindow(Project* project, ProjectFormDisplayOptions* options = nullptr);

// The desktop restore's flag (AppLogic's), read by a window as it is built:
// a restored one skips the initial expansion of the tree and takes its saved
// state and bounds.
void setRestoringDesktop(bool on);
bool restoringDesktop();

// The window's layout as a new record in the desktop's storage, appended to
// its saved forms. Runs inside the caller's client transaction.
ProjectFormDisplayOptions* saveProjectWindowState(TProjectForm& window, ProfileDesktop& desktop);

}  // namespace Views
