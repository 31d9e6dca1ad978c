#include "TodoViewServices.h"

#include "AccessRights.h"
#include "AppHost.h"
#include "ClientDatabaseRoot.h"
#include "DisplayOptions.h"
#include "DocProcessWatch.h"
#include "MainLogic.h"
#include "ProjectModel.h"
#include "SynchroLogic.h"

namespace TodoViews {

TodoViewServices TodoViewServices::standard() {
  TodoViewServices s;
  s.currentAccount = [] { return AppLogic::AppHost::current().currentAccount(); };
  s.databaseRoot = [] { return AppLogic::AppHost::current().databaseRoot(); };
  s.offline = [] { return AppLogic::SynchroLogic::instance().isOffline(); };
  s.connected = [] { return AppLogic::SynchroLogic::instance().isConnected(); };
  s.markReadSeconds = [] {
    AppLogic::DesktopViews* views = AppLogic::DesktopViews::current();
    ClientDatabaseRoot* root = views ? views->profileRoot() : nullptr;
    DisplayOptions* options = root ? root->displayOptions() : nullptr;
    return options ? int(options->markReadSeconds()) : int(DisplayOptions::kDefaultMarkReadSeconds);
  };
  s.documentWatched = [](const TaskDocument* d) {
    DocProcessWatch* watch = DocProcessWatch::instance();
    return watch && watch->isWatched(d);
  };
  s.writeAccess = [](TaskTreeNode* task) {
    return task && AppLogic::AccessRights::instance().getAccess(task) == AppLogic::AccessRights::oarWrite;
  };
  s.showMessage = [](const std::string& text) {
    AppLogic::AppHost::current().message(0, text, AppLogic::BoxKind::Information, AppLogic::btOk);
  };
  s.confirm = [](int number, const std::string& text) {
    return AppLogic::AppHost::current().message(number, text, AppLogic::BoxKind::Confirmation,
                                                AppLogic::btYes | AppLogic::btNo) == AppLogic::Answer::Yes;
  };
  s.reportError = [](const std::string& text) {
    AppLogic::AppHost::current().message(0, text, AppLogic::BoxKind::Error, AppLogic::btOk);
  };
  return s;
}

}  // namespace TodoViews
