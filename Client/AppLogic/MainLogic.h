// The main window's logic for the set of open views as a whole: saving it
// into the profile and re-creating it after log-in, closing every view, and
// logging out. Free functions on the user-interface thread; the main window
// and the views are reached through DesktopViews, which the frame implements
// (tests fake it).
#pragma once

class Account;
class AccountsFormDisplayOptions;
class ApprovalsFormDisplayOptions;
class ClientDatabaseRoot;
class OrgStructFormDisplayOptions;
class ProfileDesktop;
class Project;
class ProjectFormDisplayOptions;
class TimesheetFormDisplayOptions2;
class TodoFormDisplayOptions2;

namespace AppLogic {

// One open MDI view of the main window.
class DesktopView {
public:
  virtual ~DesktopView();
  virtual bool canClose() { return true; }
  virtual void onClose() {}
  // Appends the view's entry to the saved desktop.
  virtual void saveDesktopState(ProfileDesktop& desktop);
};

// The main window, its views and the session as these operations need them.
class DesktopViews {
public:
  virtual ~DesktopViews();

  // ---- the open MDI children, index 0 the active one ----
  virtual int mdiChildCount() const = 0;
  // Null for a child that is not a view.
  virtual DesktopView* mdiChild(int index) const = 0;
  // Deletes the view at once; it has run its onClose.
  virtual void destroyView(DesktopView* view) = 0;

  // ---- the views a saved entry re-creates (each becomes the active child;
  // a singleton view is stored in its program-wide pointer). Null: this
  // kind of view cannot be built here, and the entry is passed over. ----
  virtual DesktopView* openProjectWindow(Project* project, ProjectFormDisplayOptions* entry) = 0;
  virtual DesktopView* openAccountsView(AccountsFormDisplayOptions* entry);
  virtual DesktopView* openApprovalsView(ApprovalsFormDisplayOptions* entry);
  virtual DesktopView* openTodoView(Account* account, TodoFormDisplayOptions2* entry);
  virtual DesktopView* openTimesheetView(Account* account, TimesheetFormDisplayOptions2* entry);
  virtual DesktopView* openOrgStructView(OrgStructFormDisplayOptions* entry);

  // ---- the session and the main window ----
  // The open profile's root; null when nobody is logged in.
  virtual ClientDatabaseRoot* profileRoot() const = 0;
  // Stores the main window's layout and, through saveDesktop, the views'.
  virtual void saveLayout() = 0;
  // Sets the main window's state, bounds and marks from the saved layout.
  virtual void restoreLayout() {}
  // Closes the profile and disconnects (the application object's log-out).
  virtual void logoutSession() = 0;
  // The logged-out main window: bare caption, New, Open and Reopen disabled.
  virtual void showLoggedOut() = 0;

  static DesktopViews* current();
  // Null uninstalls; the caller keeps ownership.
  static void install(DesktopViews* views);
};

// Re-creates the saved views after log-in, the top one last. A restore
// that never ended (its mark still set) or one that fails empties the
// saved desktop, so it is never tried again.
void restoreDesktop();
// Empties the saved desktop and lets every view, from the active one on,
// append its entry.
void saveDesktop();
// True while restoreDesktop re-creates views (they take their saved bounds).
bool isDesktopRestoring();
// For a view built outside restoreDesktop as if restored (tests).
void setDesktopRestoring(bool on);

bool canCloseMdiChildForms();
void onCloseMdiChildForms();
// Closes every view when each agrees; false (nothing closed) on a refusal.
// A nested call, and any call once the main window has closed, is true.
bool closeMdiChildForms();
// Set while closeMdiChildForms runs and for good once the main window has
// closed: a view closing then neither asks canClose nor runs onClose again.
bool closingMdiChildren();
void setClosingMdiChildren(bool on);

// Saves the layout and the desktop, closes the views and logs out; a view
// refusing to close keeps the user logged in.
void logout();

}  // namespace AppLogic
