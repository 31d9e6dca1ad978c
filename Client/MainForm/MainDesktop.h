// The main window's side of the desktop operations: its MDI children as
// views, the factories that re-create saved views, the session and the
// saved layout of the main window.
#pragma once

#include <functional>
#include <memory>

#include "ClientSettingsPlatform.h"
#include "MainLogic.h"

class MdiApp;
class TMainForm;
namespace Ui {
class MdiChild;
}  // namespace Ui

class MainDesktop final : public AppLogic::DesktopViews {
public:
  MainDesktop(MdiApp& app, TMainForm& main);
  ~MainDesktop() override;

  // Gives a view window its desktop hooks; they live as long as the window.
  static void bind(Ui::MdiChild* window, std::unique_ptr<AppLogic::DesktopView> hooks);
  static AppLogic::DesktopView* hooksOf(const Ui::MdiChild* window);

  // Builds a project window (an MDI child of the main window) for a saved
  // entry and binds its hooks; null when no project window can be built.
  std::function<Ui::MdiChild*(Project*, ProjectFormDisplayOptions*)> ProjectWindowFactory;
  // The same for the organisation-structure window.
  std::function<Ui::MdiChild*(OrgStructFormDisplayOptions*)> OrgStructWindowFactory;
  // The same for the users and groups window.
  std::function<Ui::MdiChild*(AccountsFormDisplayOptions*)> AccountsWindowFactory;
  // The same for a to-do list view (null: its account was refused).
  std::function<Ui::MdiChild*(Account*, TodoFormDisplayOptions2*)> TodoViewFactory;
  // The same for the timesheet and approvals views.
  std::function<Ui::MdiChild*(Account*, TimesheetFormDisplayOptions2*)> TimesheetViewFactory;
  std::function<Ui::MdiChild*(ApprovalsFormDisplayOptions*)> ApprovalsViewFactory;
  // Hooks for a window opened without them (null: not a view); asked once
  // per window.
  std::function<std::unique_ptr<AppLogic::DesktopView>(Ui::MdiChild*)> HooksFor;

  int mdiChildCount() const override;
  AppLogic::DesktopView* mdiChild(int index) const override;
  void destroyView(AppLogic::DesktopView* view) override;
  AppLogic::DesktopView* openProjectWindow(Project* project, ProjectFormDisplayOptions* entry) override;
  AppLogic::DesktopView* openOrgStructView(OrgStructFormDisplayOptions* entry) override;
  AppLogic::DesktopView* openAccountsView(AccountsFormDisplayOptions* entry) override;
  AppLogic::DesktopView* openTodoView(Account* account, TodoFormDisplayOptions2* entry) override;
  AppLogic::DesktopView* openTimesheetView(Account* account, TimesheetFormDisplayOptions2* entry) override;
  AppLogic::DesktopView* openApprovalsView(ApprovalsFormDisplayOptions* entry) override;
  ClientDatabaseRoot* profileRoot() const override;
  void saveLayout() override;
  // The main window as saveLayout left it: window state, bounds and the
  // Show Documents and Show Assignments marks.
  void restoreLayout() override;
  void logoutSession() override;
  void showLoggedOut() override;

private:
  // The view of a window the factory made; null for none.
  AppLogic::DesktopView* viewOf(Ui::MdiChild* window) const;

  // A new profile's layout is the main window as it stands.
  class WindowBounds final : public ClientSettingsPlatform {
  public:
    explicit WindowBounds(const TMainForm& main) : fMain(main) {}
    FormBounds mainWindowBounds() const override;

  private:
    const TMainForm& fMain;
  };

  MdiApp& fApp;
  TMainForm& fMain;
  WindowBounds fBounds{fMain};
};
