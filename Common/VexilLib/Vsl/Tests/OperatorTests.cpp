// Every operator of every built-in and host class, with the conversions of
// the right operand, the truth operations and the text forms of durations and
// dates. Fixture: n int 7, x float 2.5, s String "abc", d Duration 8 h,
// t Date 2024-03-01 10:00, t2 Date 2024-02-28 12:00; the provider answers
// p int 5, q float 0.5, inf float infinity, weird an "int" holding the text "x".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OperatorRows.h"
#include "VslTestSupport.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace operator_tests {

namespace {

using namespace VslTest;

// Rows of arithmetic and text results; the locale suite runs them again.
const std::vector<OpRow> kOtherRows = {
    // "int" with every right operand
    {"7 + 2", "int", "3:9"},
    {"7 - 9", "int", "3:-2"},
    {"6 * 7", "int", "3:42"},
    {"7 / -2", "int", "3:-3"},
    {"-n", "int", "3:-7"},
    {"2 <= 2", "int", "3:1"},
    {"3 > 2", "int", "3:1"},
    {"2 >= 3", "int", "3:0"},
    {"2 <> 3", "int", "3:1"},
    {"2 = 3", "int", "3:0"},
    {"n + p", "int", "3:12"},
    {"1 + x", "int", "3:3"},
    {"2147483647 + 1", "int", "3:-2147483648"},
    {"-2147483647 - 2", "int", "3:2147483647"},
    {"65536 * 65536", "int", "3:0"},
    {"-2147483648", "int", "3:-2147483648"},
    {"1 + \"x\"", "", "POLY:Invalid numeric format"},
    {"1 + s", "", "POLY:Invalid numeric format"},
    {"1 + d", "", "POLY:Invalid PolyVar conversion"},
    {"2 * d", "", "POLY:Invalid PolyVar conversion"},
    {"1 + t", "", "POLY:Invalid PolyVar conversion"},
    {"1 + \"3000000000\"", "int", "3:-2147483648"},  // the text saturates as a 32-bit strtol
    {"1 + inf", "", "POLY:Overflow"},
    {"inf = 1", "int", "3:0"},
    // sound outcomes where the processor would trap
    {"1 / 0", "", "ERR@5:Division by zero"},
    {"7 / (1 - 1)", "", "ERR@11:Division by zero"},
    {"-2147483648 / -1", "", "ERR@16:Integer overflow"},
    // "float"
    {"x - 1", "float", "5:1.5"},
    {"x * 2", "float", "5:5"},
    {"x / 2", "float", "5:1.25"},
    {"-x", "float", "5:-2.5"},
    {"x < 3", "int", "3:1"},
    {"x <= 2.5", "int", "3:1"},
    {"x > 3", "int", "3:0"},
    {"x >= 2.5", "int", "3:1"},
    {"x = 2.5", "int", "3:1"},
    {"x <> 2.5", "int", "3:0"},
    {"x + q", "float", "5:3"},
    {"x + \"abc\"", "", "POLY:Invalid numeric format"},
    {"x + d", "", "POLY:Invalid PolyVar conversion"},
    {"1.0 / 0", "", "ERR@7:Division by zero"},
    {"x / 0.0", "", "ERR@7:Division by zero"},
    {"inf + 1", "", "ERR@7:Floating point overflow"},
    {"-inf", "", "ERR@4:Floating point overflow"},
    {"inf > 1", "int", "3:1"},
    // "String"
    {"s + n", "String", "74:abc7"},
    {"s + s", "String", "74:abcabc"},
    {"s = \"abc\"", "int", "3:1"},
    {"s <> \"abc\"", "int", "3:0"},
    {"s >= \"abc\"", "int", "3:1"},
    {"s <= \"ab\"", "int", "3:0"},
    {"s > \"ab\"", "int", "3:1"},
    {"\"\xff\" > \"a\"", "int", "3:1"},
    {"s = (1 < 2)", "int", "3:0"},
    {"s + d", "", "ERR@5:'int','float' or 'String' type expression expected"},
    {"s < t", "", "ERR@5:'int','float' or 'String' type expression expected"},
    {"s + (1 and 1)", "", "ERR@13:'int','float' or 'String' type expression expected"},
    {"s + v", "", "ERR@5:'int','float' or 'String' type expression expected"},
    {"s - 1", "", "ERR@1:operator - is not defined for type String"},
    {"s * 2", "", "ERR@1:operator * is not defined for type String"},
    {"s / 2", "", "ERR@1:operator / is not defined for type String"},
    {"-s", "", "ERR@2:operator - is not defined for type String"},
    // truth operations: class "int" with a truth payload
    {"1 and 1", "int", "11:1"},
    {"1 < 2 and 3 < 4", "int", "11:1"},
    {"0 or 0", "int", "11:0"},
    {"0 or 2", "int", "11:1"},
    {"not 0", "int", "11:1"},
    {"not 5", "int", "11:0"},
    {"0 and weird", "int", "11:0"},
    {"1 and weird", "", "POLY:Invalid numeric format"},
    {"1 or weird", "int", "11:1"},
    {"0 or weird", "", "POLY:Invalid numeric format"},
    {"(1 and 1) + 1", "int", "3:2"},
    // "Duration"
    {"d + d", "Duration", "76:0d 16:00:00.000"},
    {"d * 1.5", "Duration", "76:0d 12:00:00.000"},
    {"d * 3", "Duration", "76:1d 00:00:00.000"},
    {"d / x", "Duration", "76:0d 03:12:00.000"},
    {"d + \"5h\"", "Duration", "76:0d 13:00:00.000"},
    {"d - \"10h\"", "Duration", "76:-1d 22:00:00.000"},
    {"-d", "Duration", "76:-1d 16:00:00.000"},
    {"d = \"8h\"", "int", "3:1"},
    {"d > \"7.5h\"", "int", "3:1"},
    {"d < \"24h\"", "int", "3:1"},
    {"d >= d", "int", "3:1"},
    {"d <> \"8 h\"", "int", "3:0"},
    {"d <= \"1h\"", "int", "3:0"},
    {"d * \"2\"", "", "ERR@7:Duration can not be multipled by String"},
    {"d / d", "", "ERR@5:Duration can not be multipled by Duration"},
    {"d * (1 and 1)", "", "POLY:Invalid PolyVar conversion"},
    {"d + 5", "", "ERR@5:'5' is not a valid duration expression. Correct format is Nh for N hours (e.g. 5h)"},
    {"d + t", "", "POLY:Invalid PolyVar conversion"},
    {"d / 0", "", "ERR@5:Division by zero"},
    {"d * inf", "", "ERR@7:Duration out of range"},
    {"d * 2000000000.0 * 4.0", "", "ERR@22:Duration out of range"},
    // "Date"
    {"t + d", "Date", "75:2024-03-01 18:00:00.000"},
    {"t - d", "Date", "75:2024-03-01 02:00:00.000"},
    {"t - \"24h\"", "Date", "75:2024-02-29 10:00:00.000"},
    {"t - t2", "Duration", "76:1d 22:00:00.000"},
    {"t2 - t", "Duration", "76:-2d 02:00:00.000"},
    {"t > \"29/02/2024\"", "int", "3:1"},
    {"t = \"01/03/2024\"", "int", "3:0"},
    {"t - \"10h\" = \"1/3/2024\"", "int", "3:1"},
    {"t2 < \" 1/3/2024 \"", "int", "3:1"},
    {"t >= t2", "int", "3:1"},
    {"t <= t2", "int", "3:0"},
    {"t <> t2", "int", "3:1"},
    {"t < \"31/02/2024\"", "", "ERR@16:'31/02/2024' is not a valid date expression. Correct format is dd/mm/yyyy"},
    {"t < \"2024-03-01\"", "", "ERR@16:'2024-03-01' is not a valid date expression. Correct format is dd/mm/yyyy"},
    {"t > 5", "", "ERR@5:'5' is not a valid date expression. Correct format is dd/mm/yyyy"},
    {"t > d", "", "POLY:Invalid PolyVar conversion"},
    {"t * 2", "", "ERR@1:operator * is not defined for type Date"},
    {"t / 2", "", "ERR@1:operator / is not defined for type Date"},
    {"-t", "", "ERR@2:operator - is not defined for type Date"},
    {"t + d * 2000000000.0 * 3.221", "", "ERR@28:Date out of range"},
    // the duration text form
    {"t + \"5 h\"", "Date", "75:2024-03-01 15:00:00.000"},
    {"t + \" 5h\"", "Date", "75:2024-03-01 15:00:00.000"},
    {"t + \"-2h\"", "Date", "75:2024-03-01 08:00:00.000"},
    {"t + \"+2h\"", "Date", "75:2024-03-01 12:00:00.000"},
    {"t + \".5h\"", "Date", "75:2024-03-01 10:30:00.000"},
    {"t + \"5h more words\"", "Date", "75:2024-03-01 15:00:00.000"},
    {"t + \"5hours\"",
     "", "ERR@12:'5hours' is not a valid duration expression. Correct format is Nh for N hours (e.g. 5h)"},
    {"t + 5", "", "ERR@5:'5' is not a valid duration expression. Correct format is Nh for N hours (e.g. 5h)"},
    {"t + \"5\"", "", "ERR@7:'5' is not a valid duration expression. Correct format is Nh for N hours (e.g. 5h)"},
    {"t + \"h\"", "", "ERR@7:'h' is not a valid duration expression. Correct format is Nh for N hours (e.g. 5h)"},
    {"t + \"infh\"",
     "", "ERR@10:'infh' is not a valid duration expression. Correct format is Nh for N hours (e.g. 5h)"},
    {"t + \"0x10h\"",
     "", "ERR@11:'0x10h' is not a valid duration expression. Correct format is Nh for N hours (e.g. 5h)"},
    {"t + \"1e300h\"", "", "ERR@12:Duration out of range"},
    {"t + \"1e400h\"", "", "ERR@12:Duration out of range"},
};

// Holds no state of its own. checkRow builds a new VslFixture for each row, so registry, variables
// and provider count start afresh and the order of rows does not matter.
class OperatorTable : public ::testing::TestWithParam<OpRow> {};

// The class is checked apart from the payload because the two can differ: "1 and 1" has class int,
// yet its payload is of type 11, not the 3 of ordinary int results.
TEST_P(OperatorTable, ResultClassAndPayload) { checkRow(GetParam()); }

// Both instantiations number their rows from 0 through rowName, so the prefixes Numbers and Others
// must differ to keep the full test names unique.
INSTANTIATE_TEST_SUITE_P(Numbers, OperatorTable, ::testing::ValuesIn(kNumberRows), rowName);
// These rows run only here. A row whose result depends on reading or writing a decimal point
// belongs in kNumberRows if it is to be run under the German locale as well.
INSTANTIATE_TEST_SUITE_P(Others, OperatorTable, ::testing::ValuesIn(kOtherRows), rowName);

// The operands are chosen so that the two parts of a duration disagree: a has more days, b has
// more milliseconds. A comparison that looked at the milliseconds first, or at them alone, would
// answer 0.
TEST(Operators, DurationsCompareDaysFirst) {
  VslFixture f;
  const std::string text = "a > b";
  // The parser is built by hand because VslFixture::eval declares a fixed set of variables and has
  // no way to add a and b.
  VslParser parser(new VslStrInputStream(text.data(), static_cast<std::int32_t>(text.size())), *f.rti);
  // Exactly one day: 1 day and 0 milliseconds. Variables have to be declared before evaluate,
  // which looks the names up while it reads the formula.
  parser.declareVariable("a", f.rti->findClass("Duration"), PolyVar(GTimeDuration::fromParts(1, 0)));
  // One millisecond short of a day: 24 * 60 * 60 * 1000 is 86400000, so 86399999 is the largest
  // millisecond part that does not carry into the day count.
  parser.declareVariable("b", f.rti->findClass("Duration"), PolyVar(GTimeDuration::fromParts(0, 86399999)));
  // Type 3 is the int payload of a comparison and 1 means true, so a counts as the longer
  // duration.
  EXPECT_EQ(payloadText(parser.evaluate()), "3:1");
}

// A product beyond the range of double must end in a language error. Without that check the
// formula would yield infinity as if it were an ordinary float result.
TEST(Operators, FloatOverflowIsReportedNotPassedOn) {
  VslFixture f;
  std::string text = "1.0";
  // Each factor adds eight decimal digits. After 38 factors the product is 1e304, still below the
  // double maximum of about 1.8e308; the 39th would make it 1e312, so 40 factors are enough to
  // overflow.
  for (int i = 0; i < 40; ++i) text += " * 100000000.0";
  const std::string r = f.eval(text);
  // Only the text after the first colon is compared, which drops the "ERR@<position>" part, so the
  // test does not depend on where in the long chain the overflow is noticed. The whole outcome is
  // still printed on failure.
  EXPECT_EQ(r.substr(r.find(':') + 1), "Floating point overflow") << r;
}

// The difference of two dates is a Duration, so the subtraction needs a class that this host never
// registered itself. The bare registry matters here: the one from makeReportRegistry already holds
// both classes.
TEST(Operators, DateSubtractionWithoutDurationClassIsNoCrash) {
  // A host registering only "Date" still gets "Duration".
  VslRTI rti;
  // Has to come before the findClass("Date") calls below, which would otherwise find no class for
  // the two variables.
  registerDateClass(rti);
  const std::string text = "a - b";
  // The 5 is the length of "a - b" and must follow the text if the formula is changed.
  VslParser parser(new VslStrInputStream(text.data(), 5), rti);
  parser.declareVariable("a", rti.findClass("Date"), PolyVar(kT));
  parser.declareVariable("b", rti.findClass("Date"), PolyVar(kT2));
  // 2024 is a leap year: from 28 February 12:00 to 29 February 12:00 is one day, and from there to
  // 1 March 10:00 another 22 hours. A common year would give only 22 hours.
  EXPECT_EQ(payloadText(parser.evaluate()), "76:1d 22:00:00.000");
}

// Calls the truth operations directly. In a formula a float operand ends in a language error with
// a position, as the rows of ParserTests.cpp expect, so the assertion guards callers in C++ code
// rather than users who type formulas.
TEST(Operators, TruthOperationsAssertIntOperands) {
  VslRTI rti;
  // Both values start as int zero. i stays that way and serves as the valid operand.
  VslValue i(rti), fl(rti);
  // Sets class and payload together, which makes fl the one operand of the wrong class.
  fl.setFloat(rti.getFloatClass(), 1.0);
  // The float stands on the right here and on the left in the next check, so between them the two
  // calls cover both operand positions. The int zero on the left does not excuse the right operand
  // from the check.
  EXPECT_THROW(logicalAnd(i, fl), Vexil::Debug::ExAssertFailed);
  EXPECT_THROW(logicalOr(fl, i), Vexil::Debug::ExAssertFailed);
  EXPECT_THROW(logicalNot(fl), Vexil::Debug::ExAssertFailed);
}

}  // namespace

}  // namespace operator_tests
