/*
 * Runs a handler and turns whatever it throws into one trace line and one error box; should
 * showing the box throw as well, that exception is swallowed.
 */
#include "HandlerGuard.h"

#include <exception>
#include <string>

#include "Ui/Prompts.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Monitor {

void guarded(const std::function<void()>& handler) {
  std::string error;
  try {
    handler();
    return;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "An unexpected error occurred.";
  }
  VTRACE(1, "Handler failed: %s", error.c_str());
  try {
    Ui::prompts().message(error, Ui::MessageKind::Error, Ui::mbOK);
  } catch (...) {
  }
}

}  // namespace Monitor
