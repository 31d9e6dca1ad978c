/*
 * Checks the library's exception classes and its assertion macro: the text an exception carries,
 * how long text is cut, and which catch branch receives which class.
 */
#include <gtest/gtest.h>

#include <string>

#include "_assert.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace exception_tests {

using namespace Vexil;

// A null message and an empty one give the same text, including the blank after the line number.
TEST(Exceptions, AssertMessageCarriesExpressionFileAndLine) {
  struct Case {
    const char* message;
    const char* expected;
  } cases[] = {
      {"", "Assertion failed: index<fSize, file ..\\COMMON\\DATABASE\\ODB\\_OdbVector, line 118. "},
      {nullptr, "Assertion failed: index<fSize, file ..\\COMMON\\DATABASE\\ODB\\_OdbVector, line 118. "},
      {"Invalid class size in new operator! Check compiler options...",
       "Assertion failed: index<fSize, file ..\\COMMON\\DATABASE\\ODB\\_OdbVector, line 118. Invalid class size in new "
       "operator! Check compiler options..."},
  };
  for (const Case& c : cases) {
    Debug::ExAssertFailed e("..\\COMMON\\DATABASE\\ODB\\_OdbVector", 118, "index<fSize", c.message);
    EXPECT_STREQ(e.what(), c.expected);
    EXPECT_STREQ(e.message(), c.expected);
  }
}

TEST(Exceptions, OverlongAssertTextIsCutNotOverrun) {
  std::string expression(3000, 'e');
  Debug::ExAssertFailed e("f.cpp", 1, expression.c_str(), "tail");
  std::string what = e.what();
  // The part before the message is cut at 1023 characters, here within the long expression, and
  // the message is added after the cut, so its 4 characters survive and the total is 1027.
  EXPECT_EQ(what.size(), 1023u + 4u);
  EXPECT_EQ(what.substr(what.size() - 4), "tail");
}

TEST(Exceptions, CopyKeepsTheMessage) {
  Exceptions::UserException original("archive damaged");
  Exceptions::UserException copy(original);
  EXPECT_STREQ(copy.what(), "archive damaged");
  EXPECT_EQ(copy.helpContext(), 0);
  // A null text is stored as an empty string, so what() can be used without a null check.
  Exceptions::ExceptionBase nullText(static_cast<const char*>(nullptr));
  EXPECT_STREQ(nullText.what(), "");
}

TEST(Exceptions, InternalBranchDoesNotCatchUserErrors) {
  // Handlers are tried in order, so the derived class has to come before ExceptionBase, which
  // would otherwise catch both kinds.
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
  EXPECT_TRUE(internal([] { throw Exceptions::VexilLibException("bad value"); }));
  EXPECT_FALSE(internal([] { throw Exceptions::UserException("user"); }));
}

TEST(Exceptions, PassingCheckMakesNoCall) {
  int evaluated = 0;
  // The condition has a side effect to show that the macro evaluates it exactly once.
  EXPECT_NO_THROW(VEXIL_ASSERT(++evaluated == 1, "once"));
  EXPECT_EQ(evaluated, 1);
}

}  // namespace exception_tests
