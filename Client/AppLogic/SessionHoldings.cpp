#include "SessionHoldings.h"

#include "AccessRights.h"
#include "TimesheetAccessManager.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

SessionHoldings& SessionHoldings::instance() {
  static SessionHoldings holdings;
  return holdings;
}

void SessionHoldings::add(std::function<void()> drop) { fOthers.push_back(std::move(drop)); }

void SessionHoldings::drop() {
  VTRACE(1, "SessionHoldings::drop()");
  AccessRights::instance().setAccount(nullptr);
  // The managers end their blocks while their objects are still there.
  TimesheetAccessManager::closeAll();
  for (const auto& other : fOthers) other();
}

}  // namespace AppLogic
