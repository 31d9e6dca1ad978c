#include "_assert.h"

#include <cstdio>
#include <string>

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
}  // namespace

ExAssertFailed::ExAssertFailed(const char* file, int line, const char* expression, const char* message)
    : VexilLibExceptionT<int>(assertionText(file, line, expression, message)) {}

void failAssertion(const char* file, int line, const char* expression, const char* message) {
  throw ExAssertFailed(file, line, expression, message);
}

}  // namespace Vexil::Debug
