/*
 * Binds the project window's services to the application's singletons and brackets the screen
 * update of a command. The callables from standard() are what the commands go through for
 * check-out, check-in, refreshing, account rights and behaviour flags. A WindowUpdate puts the
 * grid into update mode on construction and takes it out in close(), or in its destructor when a
 * command leaves early.
 */
#include "TaskEditServices.h"

#include "AccessRights.h"
#include "AppHost.h"
#include "CalendarGraph.h"
#include "DbAccounts.h"
#include "ProjectWindowContext.h"
#include "SynchroLogic.h"
#include "TreeGrid.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Views {

TaskEditServices TaskEditServices::standard() {
  TaskEditServices s;
  // The lambdas capture nothing and look their singleton up when called, so a change of the
  // current account is seen without building the services again.
  s.checkout = [](Vexil::Sync::SyncObject* o) { AppLogic::SynchroLogic::instance().checkout(o); };
  s.checkin = [](Vexil::Sync::SyncObject* o, bool keep, bool force) {
    AppLogic::SynchroLogic::instance().checkin(o, keep, force);
  };
  s.refreshObject = [](Vexil::Sync::SyncObject* o) { AppLogic::SynchroLogic::instance().refreshObject(o); };
  s.behaviourFlags = [] { return AppLogic::AppHost::current().behaviourFlags(); };
  s.account = [] {
    AccountRights rights;
    // Without a current account the rights stay as AccountRights initialises them.
    if (const Account* a = AppLogic::AppHost::current().currentAccount()) {
      rights.administrator = a->isSystemAdministrator();
      rights.viewDocuments = a->canViewDocuments();
      rights.manageProjects = a->canManageProjects();
    }
    return rights;
  };
  s.addNodeRights = [](TaskTreeNode* node) { AppLogic::AccessRights::instance().addNodeRights(node); };
  return s;
}

WindowUpdate::WindowUpdate(ProjectWindowContext& window, unsigned flags) : fWindow(window), fFlags(flags) {
  fWindow.grid().beginUpdate(true);
  if ((fFlags & kFreezeChart) && fWindow.chart()) fWindow.chart()->freeze();
}

void WindowUpdate::close(std::uint32_t selectId) {
  if (!fOpen) return;
  // Cleared before the work, so that the destructor does not run endUpdate a second time after an
  // explicit close, even one that threw.
  fOpen = false;
  fWindow.grid().endUpdate(selectId);
  if (!(fFlags & kNoFocus)) fWindow.focusGrid();
  if (CalendarGraph* chart = fWindow.chart()) {
    if (fFlags & kFreezeChart) chart->unfreeze();
    chart->refresh();
  }
}

WindowUpdate::~WindowUpdate() {
  // On the way out of a failed command the grid must not stay disabled.
  try {
    close();
  } catch (const std::exception& e) {
    VTRACE(1, "WindowUpdate: closing the update failed (%s)", e.what());
  } catch (...) {
    VTRACE(1, "WindowUpdate: closing the update failed");
  }
}

void refreshChart(ProjectWindowContext& window) {
  if (CalendarGraph* chart = window.chart()) chart->refresh();
}

}  // namespace Views
