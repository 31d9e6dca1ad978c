#include <gtest/gtest.h>

#include "_assert.h"

using namespace Vexil;

TEST(Exceptions, AssertMessageCarriesExpressionFileAndLine) {
  try {
    Debug::failAssertion("..\\COMMON\\DATABASE\\ODB\\_OdbVector", 118, "index<fSize", "");
    FAIL();
  } catch (const Debug::ExAssertFailed& e) {
    EXPECT_STREQ(e.what(),
                 "Assertion failed: index<fSize, file ..\\COMMON\\DATABASE\\ODB\\_OdbVector, line 118. ");
  }
}

TEST(Exceptions, InternalBranchDoesNotCatchUserErrors) {
  auto internal = [](auto thrower) {
    try {
      thrower();
    } catch (const Exceptions::VexilLibException&) {
      return true;
    } catch (const Exceptions::ExceptionBase&) {
      return false;
    }
    return false;
  };
  EXPECT_TRUE(internal([] { VEXIL_ASSERT(1 == 2, "x"); }));
  EXPECT_FALSE(internal([] { throw Exceptions::UserException("user"); }));
}
