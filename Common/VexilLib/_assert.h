// VEXIL_ASSERT(condition, message): the assertion check every unit uses. A
// failed check writes the failure and the breadcrumbs to the log through the
// current tracer, runs the assertion hook and throws ExAssertFailed.
#pragma once

#include "_exceptions.h"

namespace Vexil::Debug {

class ExAssertFailed : public Exceptions::VexilLibExceptionT<int> {
public:
  ExAssertFailed(const char* file, int line, const char* expression, const char* message);
};

// Logs the failure and throws; never returns.
[[noreturn]] void failAssertion(const char* file, int line, const char* expression,
                                const char* message);

}  // namespace Vexil::Debug

#define VEXIL_ASSERT(condition, message)                                           \
  do {                                                                             \
    if (!(condition)) [[unlikely]]                                                 \
      ::Vexil::Debug::failAssertion(__FILE__, __LINE__, #condition, (message));    \
  } while (0)
