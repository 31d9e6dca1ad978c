// Operator rows whose results pass through number texts; shared by the
// operator suite and the locale suite, which runs them under a German locale.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VslTestSupport.h"

namespace VslTest {

// One formula with its expected outcome. The left operand's class usually decides the conversion:
// "1 + 2.7" cuts 2.7 to 2 and gives int 3, while "2.7 + 1" stays float 3.7.
struct OpRow {
  const char* formula;
  const char* cls;  // "" when the evaluation fails
  // In the form of VslFixture::eval: "5:3.5" is payload type 5 with value 3.5; failures read
  // "ERR@..." or "POLY:...".
  const char* expected;
};

// Found by GoogleTest through argument-dependent lookup, so it must stay in the namespace of
// OpRow.
inline void PrintTo(const OpRow& r, std::ostream* os) { *os << r.formula; }

// Test names allow no operators or quotes, so the index stands in for the formula; inserting a row
// renames those after it.
inline std::string rowName(const ::testing::TestParamInfo<OpRow>& info) {
  return "row" + std::to_string(info.index);
}

inline void checkRow(const OpRow& row) {
  VslFixture f;
  EXPECT_EQ(f.eval(row.formula), row.expected) << row.formula;
  // A failing formula has no class, and classOf would only return the error text.
  if (*row.cls) {
    EXPECT_EQ(f.classOf(row.formula), row.cls) << row.formula;
  }
}

inline const std::vector<OpRow> kNumberRows = {
    {"1 + 2.7", "int", "3:3"},
    {"2.7 + 1", "float", "5:3.7"},
    {"1 = 1.5", "int", "3:1"},
    {"1.5 = 1", "int", "3:0"},
    {"7 / 2", "int", "3:3"},
    {"-7 / 2", "int", "3:-3"},
    {"7.0 / 2", "float", "5:3.5"},
    {"1 + \"2\"", "int", "3:3"},
    {"1 + \"2.9\"", "int", "3:3"},
    {"1.5 * \"2\"", "float", "5:3"},
    {"x + \"0.25\"", "float", "5:2.75"},
    {"\"a\" + 1", "String", "74:a1"},
    {"\"a\" + 2.5", "String", "74:a2.5"},
    {"s + x", "String", "74:abc2.5"},
    {"s + 1.5", "String", "74:abc1.5"},
    {"\"abc\" < \"abd\"", "int", "3:1"},
    {"\"ab\" < \"abc\"", "int", "3:1"},
    {"\"B\" < \"a\"", "int", "3:1"},
    {"2 < 3", "int", "3:1"},
    {"2.5 < 3.0", "int", "3:1"},
    {"(2 < 3) + 1", "int", "3:2"},
    {"1.5 * (2 < 3)", "float", "5:1.5"},
    {"1.5 * (1 and 1)", "", "POLY:Invalid PolyVar conversion"},
    {"x + 1", "float", "5:3.5"},
    {"d * 2", "Duration", "76:0d 16:00:00.000"},
    {"d / 3", "Duration", "76:0d 02:40:00.000"},
    {"t + \"5h\"", "Date", "75:2024-03-01 15:00:00.000"},
    {"t + \"1.5h\"", "Date", "75:2024-03-01 11:30:00.000"},
    {"t + \"0.25 h\"", "Date", "75:2024-03-01 10:15:00.000"},
    {"d > \"7.5h\"", "int", "3:1"},
};

}  // namespace VslTest
