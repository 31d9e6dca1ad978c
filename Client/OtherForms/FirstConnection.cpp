/*
 * Alternates dialog and attempt until an attempt returns normally or the dialog is declined.
 * Exceptions of other types than the two caught here go on to the caller.
 */
#include "FirstConnection.h"

#include "AppHost.h"
#include "_SyncAbort.h"
#include "_exceptions.h"

namespace FirstConnection {

bool run(const Steps& steps) {
  const auto log = [&](const std::string& line) {
    // The log is optional; showDialog and attempt are called unchecked and must be set.
    if (steps.log) steps.log(line);
  };
  log("TFirstTimeConnectForm::execute()");
  for (;;) {
    if (!steps.showDialog()) {
      log("User canceled first time connecting.");
      return false;
    }
    try {
      log("Setting initial network settings");
      steps.attempt();
      return true;
    } catch (const UserAbort&) {
      // Working off-line without a profile makes no sense: ask again.
    } catch (const Vexil::Exceptions::ExceptionBase& e) {
      log("Error while first time connecting.");
      AppLogic::AppHost::current().message(0, e.message(), AppLogic::BoxKind::Error, AppLogic::btOk);
    }
  }
}

}  // namespace FirstConnection
