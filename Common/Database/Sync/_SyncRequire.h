// SYNC_REQUIRE(condition, text): an assertion whose logged expression is the
// fixed text the layer's diagnostics have always shown.
#pragma once

#include "_assert.h"

#define SYNC_REQUIRE_MSG(condition, text, message)                        \
  do {                                                                    \
    if (!(condition)) [[unlikely]]                                        \
      ::Vexil::Debug::failAssertion(__FILE__, __LINE__, (text), (message)); \
  } while (0)

#define SYNC_REQUIRE(condition, text) SYNC_REQUIRE_MSG(condition, text, "")
