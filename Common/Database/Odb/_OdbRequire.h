// ODB_REQUIRE(condition, text): an assertion whose logged expression is the
// fixed text the storage's diagnostics have always shown, and
// ODB_REQUIRE_MSG with a message. Private to the object database's units.
#pragma once

#include "_assert.h"

#define ODB_REQUIRE_MSG(condition, text, message)                         \
  do {                                                                    \
    if (!(condition)) [[unlikely]]                                        \
      ::Vexil::Debug::failAssertion(__FILE__, __LINE__, (text), (message)); \
  } while (0)

#define ODB_REQUIRE(condition, text) ODB_REQUIRE_MSG(condition, text, "")
