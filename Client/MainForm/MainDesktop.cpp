/*
 * Presents the main window's MDI children to the desktop logic as views, and saves and restores
 * the window's own layout. A child's hooks sit in a holder object parented to that child; mdiChild
 * looks them up and makes them on first request. The open functions pass a saved entry to a
 * factory and turn the resulting window into its view by the same path. Layout work goes through
 * the profile of the logged-in user and does nothing when there is none.
 */
#include "MainDesktop.h"

#include <QMdiSubWindow>

#include "ClientDatabaseRoot.h"
#include "DesktopLayouts.h"
#include "MainForm.h"
#include "MainFormOptions.h"
#include "MdiApp.h"
#include "Ui/Action.h"
#include "Ui/MdiChild.h"
#include "Ui/Menus.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace {

// Holds a window's hooks as a child object, so they go with the window.
class HooksHolder final : public QObject {
public:
  HooksHolder(QObject* window, std::unique_ptr<AppLogic::DesktopView> hooks)
      : QObject(window), fHooks(std::move(hooks)) {
    setObjectName(QStringLiteral("desktopHooks"));
  }
  AppLogic::DesktopView* hooks() const { return fHooks.get(); }

private:
  std::unique_ptr<AppLogic::DesktopView> fHooks;
};

// A window that is its own view (the document window) keeps its own hooks;
// the window is the hooks' owner, so they only pass the calls on.
class OwnHooks final : public AppLogic::DesktopView {
public:
  explicit OwnHooks(AppLogic::DesktopView& view) : fView(view) {}
  bool canClose() override { return fView.canClose(); }
  void onClose() override { fView.onClose(); }
  void saveDesktopState(ProfileDesktop& desktop) override { fView.saveDesktopState(desktop); }

private:
  AppLogic::DesktopView& fView;
};

// Every MDI child takes part in the desktop: one with hooks of its own kind
// gets those, one that is its own view passes the calls to itself, any other
// closes without a question and is not saved.
std::unique_ptr<AppLogic::DesktopView> fallbackHooks(Ui::MdiChild* window) {
  // OwnHooks holds only a reference, so deleting the hooks never deletes the window.
  if (auto* own = dynamic_cast<AppLogic::DesktopView*>(window)) return std::make_unique<OwnHooks>(*own);
  return std::make_unique<AppLogic::DesktopView>();
}

FormBounds boundsOf(const TMainForm& main) {
  FormBounds b;
  // 1 is minimized, 2 maximized, 0 neither, the same codes restoreLayout reads back. Minimized is
  // tested first, so a maximized window that was then minimized is stored as 1.
  b.windowState = main.isMinimized() ? 1 : main.isMaximized() ? 2 : 0;
  const QRect r = main.geometry();
  b.top = r.y();
  b.left = r.x();
  b.height = r.height();
  b.width = r.width();
  return b;
}

}  // namespace

MainDesktop::MainDesktop(MdiApp& app, TMainForm& main) : fApp(app), fMain(main) {
  install(this);
  ClientSettingsPlatform::install(&fBounds);
}

MainDesktop::~MainDesktop() {
  // fBounds is a member, so the settings side has to drop its pointer before this object dies. The
  // desktop is withdrawn only if it is still the current one; another that replaced it stays
  // installed.
  ClientSettingsPlatform::install(nullptr);
  if (current() == this) install(nullptr);
}

FormBounds MainDesktop::WindowBounds::mainWindowBounds() const { return boundsOf(fMain); }

void MainDesktop::bind(Ui::MdiChild* window, std::unique_ptr<AppLogic::DesktopView> hooks) {
  // The window owns the holder as its parent, so no pointer is kept here. Bind a window once:
  // hooksOf stops at the first holder it finds.
  new HooksHolder(window, std::move(hooks));
}

AppLogic::DesktopView* MainDesktop::hooksOf(const Ui::MdiChild* window) {
  if (!window) return nullptr;
  // No meta-object of its own: found by its C++ type, not by qobject_cast.
  for (QObject* child : window->children())
    if (auto* holder = dynamic_cast<HooksHolder*>(child)) return holder->hooks();
  return nullptr;
}

int MainDesktop::mdiChildCount() const { return fMain.mdiChildCount(); }

AppLogic::DesktopView* MainDesktop::mdiChild(int index) const {
  Ui::MdiChild* window = fMain.mdiChild(index);
  AppLogic::DesktopView* hooks = hooksOf(window);
  // HooksFor is asked first; if it is unset or returns null, the fallback supplies hooks, so an
  // existing window is never without a view. Binding them means the next call finds the same
  // object instead of making another.
  if (!hooks && window) {
    std::unique_ptr<AppLogic::DesktopView> made = HooksFor ? HooksFor(window) : nullptr;
    if (!made) made = fallbackHooks(window);
    // Taken before the move, which leaves made empty.
    hooks = made.get();
    bind(window, std::move(made));
  }
  return hooks;
}

void MainDesktop::destroyView(AppLogic::DesktopView* view) {
  for (int i = 0; i < fMain.mdiChildCount(); ++i) {
    Ui::MdiChild* window = fMain.mdiChild(i);
    // Compares with hooksOf, not mdiChild, so the search makes no hooks for the windows it passes
    // over.
    if (hooksOf(window) != view) continue;
    // The sub-window takes the view with it.
    if (QMdiSubWindow* sub = window->subWindow())
      delete sub;
    else
      delete window;
    // The search ends here because the deletion changes the child list, and the hooks that view
    // pointed to are gone with their window.
    return;
  }
}

AppLogic::DesktopView* MainDesktop::openProjectWindow(Project* project, ProjectFormDisplayOptions* entry) {
  if (!ProjectWindowFactory) return nullptr;
  return viewOf(ProjectWindowFactory(project, entry));
}

AppLogic::DesktopView* MainDesktop::openOrgStructView(OrgStructFormDisplayOptions* entry) {
  return OrgStructWindowFactory ? viewOf(OrgStructWindowFactory(entry)) : nullptr;
}

AppLogic::DesktopView* MainDesktop::openAccountsView(AccountsFormDisplayOptions* entry) {
  return AccountsWindowFactory ? viewOf(AccountsWindowFactory(entry)) : nullptr;
}

AppLogic::DesktopView* MainDesktop::openTodoView(Account* account, TodoFormDisplayOptions2* entry) {
  return TodoViewFactory ? viewOf(TodoViewFactory(account, entry)) : nullptr;
}

AppLogic::DesktopView* MainDesktop::openTimesheetView(Account* account, TimesheetFormDisplayOptions2* entry) {
  return TimesheetViewFactory ? viewOf(TimesheetViewFactory(account, entry)) : nullptr;
}

AppLogic::DesktopView* MainDesktop::openApprovalsView(ApprovalsFormDisplayOptions* entry) {
  return ApprovalsViewFactory ? viewOf(ApprovalsViewFactory(entry)) : nullptr;
}

AppLogic::DesktopView* MainDesktop::viewOf(Ui::MdiChild* window) const {
  // A null window ends the loop at once. Going through mdiChild gives hooks to a window the
  // factory left without them; a window that is not among the main window's children answers null.
  for (int i = 0; window && i < fMain.mdiChildCount(); ++i)
    if (fMain.mdiChild(i) == window) return mdiChild(i);
  return nullptr;
}

ClientDatabaseRoot* MainDesktop::profileRoot() const { return fApp.isLoggedIn() ? fApp.clientRoot() : nullptr; }

void MainDesktop::saveLayout() {
  VTRACE(1, "TMainForm::saveLayout()");
  ClientDatabaseRoot* root = profileRoot();
  if (!root || !root->profileOptions()) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    AppLogic::saveDesktop();
    ProfileDesktop* desktop = root->profileDesktop();
    MainFormDisplayOptions* layout = desktop ? desktop->mainForm() : nullptr;
    if (!layout) return;
    layout->setFromForm(boundsOf(fMain));
    // Both bits are cleared and then set from the menu marks, so the other flags keep their stored
    // value. With Show Documents checked and Show Assignments not, only the first bit comes back;
    // a missing menu item counts as unchecked.
    std::uint8_t flags = layout->menuFlags() & ~(MainFormDisplayOptions::kShowDocuments |
                                                 MainFormDisplayOptions::kShowAssignments);
    if (Ui::TMenuItem* item = fMain.menuItem("ShowDocuments"); item && item->checked())
      flags |= MainFormDisplayOptions::kShowDocuments;
    if (Ui::TMenuItem* item = fMain.menuItem("ShowAssignments"); item && item->checked())
      flags |= MainFormDisplayOptions::kShowAssignments;
    layout->setMenuFlags(flags);
  });
}

void MainDesktop::restoreLayout() {
  ClientDatabaseRoot* root = profileRoot();
  ProfileDesktop* desktop = root ? root->profileDesktop() : nullptr;
  const MainFormDisplayOptions* layout = desktop ? desktop->mainForm() : nullptr;
  if (!layout) return;
  const FormBounds b = layout->bounds();
  // Bounds without a positive size leave the window where it stands; the state and the marks are
  // still applied.
  if (b.width > 0 && b.height > 0) fMain.setGeometry(b.left, b.top, b.width, b.height);
  // The window's own state (TMainForm::windowState() is what its rules see).
  const Qt::WindowStates state = fMain.QWidget::windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
  // Both bits were cleared above, so a stored 0 also brings a maximized window back to normal.
  fMain.setWindowState(b.windowState == 2 ? state | Qt::WindowMaximized
                       : b.windowState == 1 ? state | Qt::WindowMinimized
                                            : state);
  if (Ui::TMenuItem* item = fMain.menuItem("ShowDocuments"))
    item->setChecked(layout->menuFlags() & MainFormDisplayOptions::kShowDocuments);
  if (Ui::TMenuItem* item = fMain.menuItem("ShowAssignments"))
    item->setChecked(layout->menuFlags() & MainFormDisplayOptions::kShowAssignments);
  VTRACE(1, "TMainForm: layout restored: state %u, %dx%d at %d,%d, marks %u", unsigned(b.windowState), b.width,
         b.height, b.left, b.top, unsigned(layout->menuFlags()));
}

void MainDesktop::logoutSession() {
  fApp.logout();
  armProfileTimers(fMain, fApp);  // nobody logged in: both off
}

void MainDesktop::showLoggedOut() {
  fMain.setWindowTitle(QStringLiteral("TOLM:client 3.0"));
  // An action or menu item the window does not have is passed over.
  for (const char* name : {"ProjectNewAction", "ProjectOpenAction"})
    if (Ui::Action* action = fMain.action(name)) action->setEnabled(false);
  if (Ui::TMenuItem* reopen = fMain.menuItem("ReopenMI")) reopen->setEnabled(false);
}
