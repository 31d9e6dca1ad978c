// The lexer: token codes, token texts, literal values, error messages and
// positions, table-driven.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VslTestSupport.h"
#include "Vsl/_vsllexer.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace lexer_tests {

namespace {

using namespace VslTest;
using Tok = VslLexer;

// Writes code:text, then =value for a number or [content] for a string, whose token text still has
// its quotes.
std::string describe(const VslLexer& lexer) {
  const Tok::Token t = lexer.getToken();
  // The end is written without a text because the lexer still holds that of the last token there.
  if (t == Tok::tkEnd) return "-1";
  std::string s = std::to_string(t) + ":" + lexer.getTokenText().c_str();
  if (t == Tok::tkInteger) s += "=" + std::to_string(lexer.getIntValue());
  if (t == Tok::tkFloat) s += "=" + doubleText(lexer.getFloatValue());
  if (t == Tok::tkString) s += std::string("[") + lexer.getIdentifier() + "]";
  return s;
}

// Every token up to the end, blank-separated, or the error in their place.
std::string lexAll(const std::string& input) {
  std::string out;
  VslRuntimeErrorObserver observer;
  try {
    // The constructor already reads the first token, so it has to stand inside the try: the input
    // # fails here and gives ERR@0.
    VslLexer lexer(new VslStrInputStream(input.data(), static_cast<std::int32_t>(input.size())), &observer,
                   vslKeywordCount, vslKeywords);
    for (;;) {
      // Describes before advancing, since a token is already loaded; the end is written as -1
      // before the loop stops.
      if (!out.empty()) out += ' ';
      out += describe(lexer);
      if (lexer.getToken() == Tok::tkEnd) break;
      lexer.next();
    }
  } catch (const VslRuntimeException& e) {
    // Tokens read before the failure stay in the result, so a case also checks how far the lexer
    // came.
    if (!out.empty()) out += ' ';
    out += "ERR@" + std::to_string(e.getPosition()) + ":" + e.what();
  }
  return out;
}

// The input is a std::string, not a C string, so that a case can contain a NUL byte.
struct LexCase {
  const char* name;
  std::string input;
  std::string expected;
};

// Error positions are where the failing token's search began, before any blanks: the ! in "1 !"
// sits at 1 + 1 but is reported at 1. Literals are split after \xff because a following b would
// count as a hex digit. In 1.2.5 the second point drops the 2 from the fraction, which leaves 1.5.
const std::vector<LexCase> kCases = {
    // punctuation and comparisons
    {"every one-character token", "()*+,-.;={}", "40:( 41:) 42:* 43:+ 44:, 45:- 46:. 59:; 61:= 123:{ 125:} -1"},
    {"slash at the end", "1/", "135:1=1 47:/ -1"},
    {"two single slashes", "/ /", "47:/ 47:/ -1"},
    {"less at the end", "<", "131:< -1"},
    {"greater at the end", ">", "129:> -1"},
    {"two-character comparisons", "<= >= <> < >", "130:<= 128:>= 132:<> 131:< 129:> -1"},
    {"greater blank equals", "> =", "129:> 61:= -1"},
    {"greater less", "><", "129:> 131:< -1"},
    {"double equals", "==", "61:= 61:= -1"},
    // numbers
    {"zero", "0", "135:0=0 -1"},
    {"integer wraps modulo 2^32", "4294967296", "135:4294967296=0 -1"},
    {"integer read back signed", "2147483648", "135:2147483648=-2147483648 -1"},
    {"float", "1.25", "136:1.25=1.25 -1"},
    {"small float", "0.05", "136:0.05=0.05 -1"},
    {"trailing point", "5.", "136:5.=5 -1"},
    {"second point restarts the fraction", "1.2.5", "136:1.2.5=1.5 -1"},
    {"leading point", ".5", "46:. 135:5=5 -1"},
    {"number then identifier", "5h", "135:5=5 133:h -1"},
    {"wrapped integer part of a float", "4294967297.5", "136:4294967297.5=1.5 -1"},
    // identifiers and keywords
    {"all keywords", "and do else for if not or step then to typeof while xor",
     "264:and 263:do 262:else 257:for 260:if 266:not 265:or 259:step 261:then 258:to 267:typeof 256:while "
     "268:xor -1"},
    {"keywords are case-sensitive", "AND And", "133:AND 133:And -1"},
    {"keyword prefix is an identifier", "andy typeofx", "133:andy 133:typeofx -1"},
    {"underscore and digits inside", "a_1 b2_", "133:a_1 133:b2_ -1"},
    {"underscore first", "_x", "ERR@0:Invalid symbol"},
    // strings
    {"empty string", "\"\"", "134:\"\"[] -1"},
    {"unterminated string", "\"abc", "134:\"abc\"[abc] -1"},
    {"comment marks inside a string", "\"a//b\" 1", "134:\"a//b\"[a//b] 135:1=1 -1"},
    {"carriage return inside a string", "\"a\rb\"", "134:\"a\rb\"[a\rb] -1"},
    {"byte 255 inside a string", "\"a\xff" "b\"", "134:\"a\xff" "b\"[a\xff" "b] -1"},
    {"string of 512 bytes", "\"" + std::string(512, 'x') + "\"",
     "134:\"" + std::string(512, 'x') + "\"[" + std::string(512, 'x') + "] -1"},
    {"string of 513 bytes", "1 \"" + std::string(513, 'x') + "\"", "135:1=1 ERR@1:String too long"},
    // comments and blanks
    {"comment to the end", "1 // note", "135:1=1 -1"},
    {"comment ended by CR", "1 // note\r\n+ 2", "135:1=1 43:+ 135:2=2 -1"},
    {"comment not ended by LF", "1 // note\n+ 2", "135:1=1 -1"},
    {"comment only", "// nothing", "-1"},
    {"six blanks", " \t\n\v\f\r7", "135:7=7 -1"},
    {"NUL byte is no blank", std::string("1\0", 2), "135:1=1 ERR@1:Invalid symbol"},
    // invalid characters
    {"hash", "#", "ERR@0:Invalid symbol"},
    {"exclamation mark", "1 !", "135:1=1 ERR@1:Invalid symbol"},
    {"single quote", "'a'", "ERR@0:Invalid symbol"},
    {"non-ASCII letter", "\xc3\xa4", "ERR@0:Invalid symbol"},
    {"byte 255 outside a string", "\xff", "ERR@0:Invalid symbol"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of LexCase.
// Failures then show the case name instead of the raw structure.
void PrintTo(const LexCase& c, std::ostream* os) { *os << c.name; }

class LexerTable : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerTable, TokensTextsAndValues) { EXPECT_EQ(lexAll(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, LexerTable, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n;
  // GoogleTest accepts only letters, digits and underscores here, so "integer wraps modulo 2^32"
  // becomes integer_wraps_modulo_2_32. Names must still differ after the replacement. The cast
  // matters because isalnum is undefined for negative char values.
  for (char c : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
});

TEST(Lexer, PositionIsTakenBeforeBlanksAndComments) {
  const std::string input = "  1 // c\r  + x";
  VslRuntimeErrorObserver observer;
  VslLexer lexer(new VslStrInputStream(input.data(), static_cast<std::int32_t>(input.size())), &observer,
                 vslKeywordCount, vslKeywords);
  std::vector<std::int32_t> positions;
  // A position is where the previous token ended. The 1 stands at offset 2 but reports 0, the + at
  // 11 reports 3, before the comment, and the x at 13 reports 12.
  for (; lexer.getToken() != Tok::tkEnd; lexer.next()) positions.push_back(lexer.getPosition());
  // The loop leaves out the end token, whose position is the input's length, 14.
  positions.push_back(lexer.getPosition());
  EXPECT_EQ(positions, (std::vector<std::int32_t>{0, 3, 12, 14}));
}

TEST(Lexer, EndRepeatsAndKeepsTheLastTokenText) {
  const std::string input = "abc";
  VslRuntimeErrorObserver observer;
  VslLexer lexer(new VslStrInputStream(input.data(), 3), &observer, vslKeywordCount, vslKeywords);
  // The constructor has already taken abc, so the first call to next meets the end; further calls
  // must stay there without failing.
  EXPECT_EQ(lexer.next(), Tok::tkEnd);
  EXPECT_EQ(lexer.next(), Tok::tkEnd);
  EXPECT_EQ(lexer.next(), Tok::tkEnd);
  EXPECT_STREQ(lexer.getTokenText().c_str(), "abc");
  EXPECT_EQ(lexer.getPosition(), 3);
}

TEST(Lexer, LongLiteralsStaySafe) {
  // Identifiers have no length limit; fraction digits cannot turn into NaN.
  const std::string ident(10000, 'q');
  // Far longer than the 512 bytes a string literal may have, to show that the limit does not apply
  // to identifiers.
  EXPECT_EQ(lexAll(ident), "133:" + ident + " -1");
  // Ten to the power 400 is beyond the range of a double, so collecting the digits first and
  // scaling afterwards would divide infinity by infinity.
  const std::string many = "1." + std::string(400, '5');
  EXPECT_EQ(lexAll(many), "136:" + many + "=" + doubleText(1.5555555555555556) + " -1");
}

TEST(Lexer, UnsortedKeywordTableIsAnInternalError) {
  // "and" has to come before "or"; the constructor itself rejects the table, before any keyword is
  // looked up. The count passed below must match the two entries.
  const VslKeyword unsorted[] = {{"or", VslLexer::tkOr}, {"and", VslLexer::tkAnd}};
  VslRuntimeErrorObserver observer;
  EXPECT_THROW(VslLexer(new VslStrInputStream("1", 1), &observer, 2, unsorted), Vexil::Debug::ExAssertFailed);
}

TEST(Lexer, StreamStepsBackNeverBelowZeroAndSeekIsChecked) {
  VslStrInputStream stream("ab", 2);
  stream.unget();
  EXPECT_EQ(stream.tell(), 0);
  EXPECT_EQ(stream.get(), 'a');
  EXPECT_EQ(stream.get(), 'b');
  // Reading at the end returns -1 and leaves the position at 2 instead of moving past the input.
  EXPECT_EQ(stream.get(), -1);
  EXPECT_EQ(stream.tell(), 2);
  stream.seek(1);
  EXPECT_EQ(stream.get(), 'b');
  // An offset equal to the size is refused, although tell reports that same offset once all has
  // been read.
  EXPECT_THROW(stream.seek(2), Vexil::Debug::ExAssertFailed);
}

// Joining the token texts with one blank and lexing again gives the same
// tokens: the stored-formula conversion of the reports relies on it.
TEST(Lexer, TokenTextsRoundTrip) {
  for (const LexCase& c : kCases) {
    const std::string first = lexAll(c.input);
    // Cases that end in an error have no complete token list to join, so they are left out.
    if (first.find("ERR@") != std::string::npos) continue;
    std::string joined;
    VslRuntimeErrorObserver observer;
    VslLexer lexer(new VslStrInputStream(c.input.data(), static_cast<std::int32_t>(c.input.size())), &observer,
                   vslKeywordCount, vslKeywords);
    for (; lexer.getToken() != Tok::tkEnd; lexer.next()) {
      // The token text keeps a string's quotes, and an unterminated string gets its closing one,
      // so it is read back as the same string.
      joined += lexer.getTokenText().c_str();
      // Without the blank, neighbours could merge: the tokens of "> =" would become >= and those
      // of "/ /" a comment.
      joined += ' ';
    }
    EXPECT_EQ(lexAll(joined), first) << c.name;
  }
}

}  // namespace

}  // namespace lexer_tests
