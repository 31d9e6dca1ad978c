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

ProjectWindowServices defaultProjectWindowServices() {
  ProjectWindowServices s;
  s.rights = [] {
    DocStateRights r;
    if (const Account* a = AppLogic::AppHost::current().currentAccount()) {
      r.systemAdministrator = a->isSystemAdministrator();
      r.manageProjects = a->canManageProjects();
      r.createProjects = a->canCreateProjects();
    }
    return r;
  };
  s.canViewDocuments = [] {
    const Account* a = AppLogic::AppHost::current().currentAccount();
    return a && a->canViewDocuments();
  };
  s.shiftDown = [] { return Ui::isShiftKeyDown(); };
  s.showCheckInDialog = [] { return false; };
  s.checkin = [](Vexil::Sync::SyncObject* o, bool keep, bool force) {
    AppLogic::SynchroLogic::instance().checkin(o, keep, force);
  };
  s.openFileDocument = [](TaskDocument* d, std::function<void()> onClosed) {
    DocProcessWatch* watch = DocProcessWatch::instance();
    return watch && watch->openDocument(d, std::move(onClosed));
  };
  s.openDocumentWindow = [](TaskDocument*) {};
  s.accessOf = [](Vexil::Odb::OdbObject* o) { return AppLogic::AccessRights::instance().getAccess(o); };
  s.addNodeRights = [](TaskTreeNode* n) { AppLogic::AccessRights::instance().addNodeRights(n); };
  s.clearProjectRangeAnswer = [] { AppLogic::OperationController::instance().clearProjectRangeAnswer(); };
  return s;
}

}  // namespace Views
