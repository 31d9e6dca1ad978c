// The parser: precedence, associativity, typeof, declared variables, the
// provider of unknown names, every message with its position, nesting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VslTestSupport.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace parser_tests {

namespace {

using namespace VslTest;

// Holds std::string rather than const char* because some rows are built at run time, such as the
// literal of 600 letters and the name of 100.
struct ParseRow {
  std::string formula;
  std::string expected;
};

void PrintTo(const ParseRow& r, std::ostream* os) { *os << r.formula; }

// Results show the grouping: "3 > 2 > 1" is (3 > 2) > 1, so 1 > 1 gives 0. "not 1 = 0" is (not 1)
// = 0; its payload type 3 comes from the comparison, where not (1 = 0) would give type 11. Parser
// messages carry the end of the last token consumed: "1 + zz * 2" reports 6, just after zz. An
// invalid symbol is reported where reading of that token began, before blanks: "1 +  #" gives 3.
const std::vector<ParseRow> kRows = {
    // precedence and associativity
    {"1 + 2 * 3", "3:7"},
    {"(1 + 2) * 3", "3:9"},
    {"10 - 4 - 3", "3:3"},
    {"8 / 4 / 2", "3:1"},
    {"3 > 2 > 1", "3:0"},
    {"1 < 2 = 1", "3:1"},
    {"-2 * 3", "3:-6"},
    {"- -2", "3:2"},
    {"-(2 + 3) * 2", "3:-10"},
    {"not 1 = 0", "3:1"},
    {"1 or 0 and 0", "11:0"},
    {"0 and 0 or 1", "11:1"},
    {"1 < 2 and 3 < 4", "11:1"},
    {"2 + 3 > 4 and 1", "11:1"},
    // typeof
    {"typeof 1", "74:int"},
    {"typeof 1.5", "74:float"},
    {"typeof \"x\"", "74:String"},
    {"typeof (1 < 2)", "74:int"},
    {"typeof (1 and 1)", "74:int"},
    {"typeof typeof 1", "74:String"},
    {"typeof d", "74:Duration"},
    {"typeof t", "74:Date"},
    {"typeof (t - t2)", "74:Duration"},
    {"typeof p", "74:int"},
    {"typeof -x", "74:float"},
    {"typeof 1 + 1", "74:int1"},
    // the rest after a complete expression is not read
    {"1 + 2 3", "3:3"},
    {"1 xor 0", "3:1"},
    {"7 )", "3:7"},
    {"1 + 2 #", "ERR@5:Invalid symbol"},
    // input that begins no expression
    {"", "3:0"},
    {"   ", "3:0"},
    {"// only a note", "3:0"},
    {")", "3:0"},
    {"while", "3:0"},
    // parser messages with their positions
    {"1 +", "ERR@3:Expression expected"},
    {"1 *", "ERR@3:Expression expected"},
    {"1 <", "ERR@3:Expression expected"},
    {"1 and", "ERR@5:Expression expected"},
    {"-", "ERR@1:Expression expected"},
    {"not", "ERR@3:Expression expected"},
    {"typeof", "ERR@6:Expression expected"},
    {"(1", "ERR@2:) expected"},
    {"(1 2)", "ERR@2:) expected"},
    {"()", "ERR@1:Expression expected after ("},
    {"(", "ERR@1:Expression expected after ("},
    {"-\"a\"", "ERR@4:operator - is not defined for type String"},
    {"\"a\" * 2", "ERR@3:operator * is not defined for type String"},
    {"1 and 2.5", "ERR@9:'int' type expression expected on the right side of 'and'/'or'"},
    {"2.5 and 1", "ERR@3:'int' type expression expected on the left side of 'and'/'or'"},
    {"s or 1", "ERR@1:'int' type expression expected on the left side of 'and'/'or'"},
    {"not 1.5", "ERR@7:'int' type expression expected on the right of 'not' or -"},
    {"not s", "ERR@5:'int' type expression expected on the right of 'not' or -"},
    {"1 +  #", "ERR@3:Invalid symbol"},
    {"\"" + std::string(600, 'a') + "\"", "ERR@0:String too long"},
    // names
    {"n", "3:7"},
    {"p * 2", "3:10"},
    {"q", "5:0.5"},
    {"zz", "ERR@2:Identifier unknown: zz"},
    {"1 + zz * 2", "ERR@6:Identifier unknown: zz"},
    {"zz.len()", "ERR@2:Identifier unknown: zz"},
    {"p.len()", "ERR@1:Identifier unknown: p"},
    {"x.5", "ERR@2:Method identifier expected"},
    {"x.", "ERR@2:Method identifier expected"},
    {"x.len()", "ERR@5:Undefined float::len"},
    {"n.size", "ERR@6:Undefined int::size"},
    {"s.len()", "POLY:Invalid numeric format"},
    {"d.len()", "POLY:Invalid PolyVar conversion"},
    {"bad", "PROVIDER"},
    {"1 + bad", "PROVIDER"},
    {std::string(100, 'k'), "ERR@100:Identifier unknown: " + std::string(100, 'k')},
};

class ParserTable : public ::testing::TestWithParam<ParseRow> {};

TEST_P(ParserTable, Evaluates) {
  VslFixture f;
  EXPECT_EQ(f.eval(GetParam().formula), GetParam().expected);
}

// rowName accepts only OpRow parameters, so the same index naming is repeated here for ParseRow.
INSTANTIATE_TEST_SUITE_P(Rows, ParserTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return "row" + std::to_string(info.index); });

// The caller owns the returned parser; the tests below put it in a unique_ptr at once.
VslParser* parserOver(const std::string& text, VslRTI& rti) {
  return new VslParser(new VslStrInputStream(text.data(), static_cast<std::int32_t>(text.size())), rti);
}

TEST(Parser, LexicalErrorInTheFirstTokenComesFromTheConstructor) {
  VslRTI rti;
  // evaluate is not called inside the block, so the exception can only come from building the
  // stream or the parser, which reads its first token on construction.
  try {
    VslParser parser(new VslStrInputStream("# 1", 3), rti);
    FAIL() << "no exception";
  } catch (const VslRuntimeException& e) {
    EXPECT_STREQ(e.what(), "Invalid symbol");
    EXPECT_EQ(e.getPosition(), 0);
  }
}

TEST(Parser, DeclaredNameWinsAndTheProviderIsAskedAtEveryUse) {
  VslFixture f;
  // The provider would answer n with -1 and the sum would be -2; 14 and a call count of 0 show
  // that the declared 7 was used.
  EXPECT_EQ(f.eval("n + n"), "3:14");
  EXPECT_EQ(f.provider.calls, 0);
  EXPECT_EQ(f.eval("p + p + p"), "3:15");
  // One call for each use of p, so answers are not remembered between uses.
  EXPECT_EQ(f.provider.calls, 3);
  // Both operands of and/or are always evaluated.
  EXPECT_EQ(f.eval("0 and p"), "11:0");
  // The count runs on across eval calls on the same fixture: 3 from before plus 1 for the right
  // operand of "0 and p".
  EXPECT_EQ(f.provider.calls, 4);
}

// No provider is set on this parser, so an undeclared name goes straight to the language error,
// positioned at the end of the name.
TEST(Parser, NamesWithoutProviderAreUnknown) {
  VslRTI rti;
  const std::string text = "1 + p";
  VslParser parser(new VslStrInputStream(text.data(), 5), rti);
  try {
    parser.evaluate();
    FAIL() << "no exception";
  } catch (const VslRuntimeException& e) {
    EXPECT_STREQ(e.what(), "Identifier unknown: p");
    EXPECT_EQ(e.getPosition(), 5);
  }
}

TEST(Parser, DeclaringTwiceKeepsTheSecond) {
  VslRTI rti;
  // Uses both halves of the declaration: typeof shows the class and the second a the payload. The
  // first declaration would give "int1", the second gives "Stringz".
  const std::string text = "typeof a + a";
  std::unique_ptr<VslParser> parser(parserOver(text, rti));
  parser->declareVariable("a", rti.getIntClass(), PolyVar(1));
  parser->declareVariable("a", rti.getStringClass(), PolyVar("z"));
  EXPECT_EQ(payloadText(parser->evaluate()), "74:Stringz");
}

// The token that ends an expression is kept for the next call: the first evaluate stops at 3, the
// second begins with it and gives 3 * 4. At the end of input the result is the int zero, as for an
// empty formula.
TEST(Parser, SecondEvaluateContinuesWhereTheFirstStopped) {
  VslRTI rti;
  std::unique_ptr<VslParser> parser(parserOver("1 + 2 3 * 4", rti));
  EXPECT_EQ(payloadText(parser->evaluate()), "3:3");
  EXPECT_EQ(payloadText(parser->evaluate()), "3:12");
  EXPECT_EQ(payloadText(parser->evaluate()), "3:0");
}

TEST(Parser, PayloadOfTheDeclaredVariableIsCopied) {
  VslRTI rti;
  std::unique_ptr<VslParser> parser(parserOver("w + \"!\"", rti));
  {
    // Goes out of scope before evaluate runs, so a parser that kept only a reference would read a
    // destroyed value.
    PolyVar text("temporary");
    parser->declareVariable("w", rti.getStringClass(), text);
  }
  EXPECT_EQ(payloadText(parser->evaluate()), "74:temporary!");
}

// Nesting is bounded: a clear language error instead of a stack overflow.
TEST(Parser, NestingIsBounded) {
  VslFixture f;
  const int limit = VslParser::kMaxNesting;
  // Exactly the limit is still accepted; the next check adds one more parenthesis and must fail.
  EXPECT_EQ(f.eval(std::string(limit, '(') + "1" + std::string(limit, ')')), "3:1");
  EXPECT_EQ(f.eval(std::string(limit + 1, '(') + "1" + std::string(limit + 1, ')')),
            "ERR@" + std::to_string(limit) + ":Expression too complex");
  // Signs count as levels too. The expected 1 relies on kMaxNesting being even; an odd number of
  // signs would give -1.
  EXPECT_EQ(f.eval(std::string(limit, '-') + "1"), "3:1");
  std::string nots;
  for (int i = 0; i < limit + 1; ++i) nots += "not ";
  // The last "not" accepted is number limit. It starts at 4 * (limit - 1) and is three characters
  // long, so it ends at 4 * limit - 1.
  EXPECT_EQ(f.eval(nots + "1"), "ERR@" + std::to_string(4 * limit - 1) + ":Expression too complex");
  std::string typeofs;
  // Assumes that kMaxNesting stays below 1000.
  for (int i = 0; i < 1000; ++i) typeofs += "typeof ";
  EXPECT_NE(f.eval(typeofs + "1").find("Expression too complex"), std::string::npos);
  // The missing closing parentheses do not matter, since the depth error comes long before the end
  // of the text.
  EXPECT_NE(f.eval(std::string(200000, '(')).find("Expression too complex"), std::string::npos);
  // The depth is given back: a long flat chain is no nesting.
  std::string flat = "0";
  // Each pair closes before the next one opens. If levels were not given back, 2000 pairs would
  // pass the limit.
  for (int i = 0; i < 2000; ++i) flat += " + (1)";
  EXPECT_EQ(f.eval(flat), "3:2000");
}

}  // namespace

}  // namespace parser_tests
