/*
 * Runs a handler and turns whatever it throws into a trace line and, for real errors, a call of
 * the installed reporter. The first matching catch wins, so the two silent endings stand before
 * the general ones.
 */
#include "GuardedCall.h"

#include <exception>

#include "_SyncAbort.h"
#include "_assert.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

namespace ClientProgram {

namespace {
// Empty until one is installed; errors are then only traced.
HandlerErrorReporter gReporter;
}  // namespace

void setHandlerErrorReporter(HandlerErrorReporter reporter) { gReporter = std::move(reporter); }

void guarded(const std::function<void()>& handler) {
  std::string error;
  try {
    handler();
    return;
  } catch (const UserAbort&) {
    VTRACE(1, "WM: Operation cancelled.");
    return;
  } catch (const Vexil::Debug::ExAssertFailed& e) {
    // The assertion hook has logged it and offered a report: no error box.
    VTRACE(1, "WM: Handler ended by a failed assertion: %s", e.message());
    return;
  } catch (const Vexil::Exceptions::ExceptionBase& e) {
    error = e.message();
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "An unexpected error occurred.";
  }
  VTRACE(1, "WM: Handler failed: %s", error.c_str());
  if (!gReporter) return;
  // The reporter may throw as well, and that must not leave this function either.
  try {
    gReporter(error);
  } catch (...) {
  }
}

}  // namespace ClientProgram
