#include "FatalEnding.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

#include "Forms/BugAgentForms.h"
#include "_assert.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

namespace ClientProgram {

namespace {

std::string className(const std::exception& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && plain ? plain.get() : mangled;
}

// The beep and the notice; the program cannot go on after it.
void showTerminateNotice() {
  if (!BugAgentTerminateAppForm) createBugAgentForms();
  BugAgentTerminateAppForm->execute();
  destroyBugAgentForms();
}

}  // namespace

int runToFatalEnding(const std::function<int()>& body) {
  try {
    return body();
  } catch (const Vexil::Debug::ExAssertFailed& e) {
    // Already logged and offered as a report by the assertion hook.
    VTRACE(1, "WM: Assertion failed detected: %s. Terminating app.", e.message());
  } catch (const std::exception& e) {
    VTRACE(1, "WM: Exception class '%s' detected, message=%s. Terminating app.", className(e).c_str(), e.what());
  }
  showTerminateNotice();
  return 0;
}

}  // namespace ClientProgram
