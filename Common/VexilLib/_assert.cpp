#include "_assert.h"

#include <cstdio>
#include <string>

#include "_debug.h"

namespace Vexil::Debug {

namespace {
std::string assertionText(const char* file, int line, const char* expression, const char* message) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, "Assertion failed: %s, file %s, line %d. ", expression ? expression : "",
                file ? file : "", line);
  std::string text(buf);
  if (message) text += message;
  return text;
}

// The log lines of a failed check, in the order support reads them: the
// failure, this thread's breadcrumbs, then the tracer's own report and hook.
void traceFailure(const char* file, int line, const char* expression, const char* message) {
  DebugTracer& tracer = currentTracer();
  tracer.location(file, line);
  tracer.message("!!! Assertion failed: %s. ", expression);
  tracer.message("%s", message);  // user text, never a format
  tracer.endLine();
  tracer.location(file, line);
  tracer.message("[DTRACE stack follows]");
  tracer.endLine();
  tracer.dumpDTrace();
  tracer.location(file, line);
  tracer.message("[DTRACE stack end]");
  tracer.endLine();
  tracer.assertionFailed(file, line, expression, message);
}
}  // namespace

ExAssertFailed::ExAssertFailed(const char* file, int line, const char* expression, const char* message)
    : VexilLibExceptionT<int>(assertionText(file, line, expression, message)) {}

void failAssertion(const char* file, int line, const char* expression, const char* message) {
  if (!file) file = "";
  if (!expression) expression = "";
  if (!message) message = "";
  try {
    traceFailure(file, line, expression, message);
  } catch (...) {
    // Logging trouble must not take the place of the assertion itself.
  }
  throw ExAssertFailed(file, line, expression, message);
}

}  // namespace Vexil::Debug
