/*
 * Fills the table of functions through which the project window reaches check-out, rights, the
 * keyboard and document opening. The entries find their singletons and the host when they are
 * called, not when the table is built, so a table made early still follows the account and
 * document window in force later.
 */
#include "ProjectWindowServices.h"

#include "AccessRights.h"
#include "AppHost.h"
#include "DbAccounts.h"
#include "DocProcessWatch.h"
#include "OperationController.h"
#include "ProjectSideDialogs.h"
#include "SynchroLogic.h"
#include "Ui/Keyboard.h"

namespace Views {

ProjectSideDialogs::~ProjectSideDialogs() = default;
TaskPrintPreview::~TaskPrintPreview() = default;
ProjectWindowPrinter::~ProjectWindowPrinter() = default;

ProjectWindowServices ProjectWindowServices::standard() {
  ProjectWindowServices s;
  s.checkout = [](Vexil::Sync::SyncObject* o) { AppLogic::SynchroLogic::instance().checkout(o); };
  s.checkin = [](Vexil::Sync::SyncObject* o, bool keep, bool force) {
    AppLogic::SynchroLogic::instance().checkin(o, keep, force);
  };
  s.undoCheckout = [](Vexil::Sync::SyncObject* o) { AppLogic::SynchroLogic::instance().undoCheckout(o); };
  s.refreshObject = [](Vexil::Sync::SyncObject* o) { AppLogic::SynchroLogic::instance().refreshObject(o); };
  s.behaviourFlags = [] { return AppLogic::AppHost::current().behaviourFlags(); };
  s.shiftDown = [] { return Ui::isShiftKeyDown(); };
  // Without a current account the rights keep their default values; they are read anew at each
  // call, so a change of account shows at the next one.
  s.account = [] {
    WindowAccountRights rights;
    if (const Account* a = AppLogic::AppHost::current().currentAccount()) {
      rights.administrator = a->isSystemAdministrator();
      rights.viewDocuments = a->canViewDocuments();
      rights.manageProjects = a->canManageProjects();
      rights.createProjects = a->canCreateProjects();
    }
    return rights;
  };
  s.openFileDocument = [](TaskDocument* d, std::function<void()> onClosed) {
    DocProcessWatch* watch = DocProcessWatch::instance();
    // With no watcher the answer is false and onClosed is dropped uncalled.
    return watch && watch->openDocument(d, std::move(onClosed));
  };
  s.openDocumentWindow = [](TaskDocument* d) {
    if (const auto& open = programDocumentWindow()) open(d);
  };
  s.accessOf = [](Vexil::Odb::OdbObject* o) { return AppLogic::AccessRights::instance().getAccess(o); };
  s.addNodeRights = [](TaskTreeNode* n) { AppLogic::AccessRights::instance().addNodeRights(n); };
  s.clearProjectRangeAnswer = [] { AppLogic::OperationController::instance().clearProjectRangeAnswer(); };
  return s;
}

// Returns a reference to one function-local object, so assigning to the result sets the opener for
// the whole program.
std::function<void(TaskDocument*)>& ProjectWindowServices::programDocumentWindow() {
  static std::function<void(TaskDocument*)> open;
  return open;
}

}  // namespace Views
