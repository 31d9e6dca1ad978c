// Number texts are read and written the same way whatever the user's locale:
// the number rows again under a German locale (decimal comma).
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "OperatorRows.h"
#include "VslTestSupport.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace locale_tests {

namespace {

using namespace VslTest;

class GermanLocale : public ::testing::TestWithParam<OpRow> {
protected:
  void SetUp() override {
    const char* current = std::setlocale(LC_ALL, nullptr);
    fSaved = current ? current : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
      GTEST_SKIP() << "no German locale installed";
  }
  void TearDown() override { std::setlocale(LC_ALL, fSaved.c_str()); }

private:
  std::string fSaved;
};

TEST_P(GermanLocale, SameResultAsInTheCLocale) { checkRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Numbers, GermanLocale, ::testing::ValuesIn(kNumberRows), rowName);

TEST_F(GermanLocale, FloatLiteralsKeepTheirPoint) {
  VslFixture f;
  EXPECT_EQ(f.eval("0.05 + 1.25"), "5:1.3");
  EXPECT_EQ(f.eval("1.2.5"), "5:1.5");
  EXPECT_EQ(f.eval("typeof 2,5"), "74:int");  // a comma ends the expression
}

}  // namespace

}  // namespace locale_tests
