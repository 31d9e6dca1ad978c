// Differential test: 10,000 generated expressions (fixed seed) evaluated by the
// parser and by a small independent reference evaluator over the expression
// tree. It models wrapping 32-bit integers, truth payloads of the logic
// operators, the left-operand rule with float literals mixed in, and the
// errors, so precedence, associativity and payload-type mistakes show up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VslTestSupport.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace differential_tests {

namespace {

using namespace VslTest;

// --- expression trees -------------------------------------------------------

enum class Kind { IntLit, FloatLit, Binary, Neg, Not };

// Neg and Not keep their operand in left and leave right null; only Binary fills both. A node owns
// its children, so dropping the root frees the tree.
struct Node {
  Kind kind;
  std::string op;           // Binary: + - * / = <> < <= > >= and or
  std::string text;         // literals as written
  std::uint32_t intBits = 0;  // IntLit: value modulo 2^32
  double floatValue = 0;    // FloatLit
  std::unique_ptr<Node> left, right;
};

// Binding levels, loosest first.
int levelOf(const std::string& op) {
  // Both logic operators share one level and group from the left: 1 or 0 and 0 means (1 or 0) and
  // 0, which is 0.
  if (op == "and" || op == "or") return 0;
  if (op == "+" || op == "-") return 2;
  if (op == "*" || op == "/") return 3;
  return 1;  // comparisons
}
// Must stay above each binary level: it forces parentheses around a binary operand of a unary
// operator and around a product on the right of * or /.
constexpr int kFactorLevel = 4;

// Literals and unary nodes count as factors, so they can stand as an operand without parentheses.
int levelOf(const Node& n) { return n.kind == Kind::Binary ? levelOf(n.op) : kFactorLevel; }

class Rng {
public:
  explicit Rng(std::uint64_t seed) : fState(seed) {}
  std::uint32_t next() {
    fState = fState * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(fState >> 33);
  }
  // The bound must not be zero; callers pass constants or the length of a filled table.
  std::uint32_t below(std::uint32_t n) { return next() % n; }

private:
  std::uint64_t fState;
};

struct FloatLiteral {
  const char* text;
  double value;
};
// These values are exact in binary, so the reference needs no decimal conversion of its own. The
// 0.0 entry makes float division by zero reachable.
const FloatLiteral kFloats[] = {{"0.5", 0.5}, {"1.25", 1.25}, {"2.5", 2.5}, {"3.0", 3.0}, {"10.75", 10.75}, {"0.0", 0.0}};
// Arithmetic operators are listed twice, which gives them 8 of the 16 chances against 6 for
// comparisons and 2 for logic.
const char* const kBinaryOps[] = {"+", "-", "*", "/", "+", "-", "*", "/", "=", "<>", "<", "<=", ">", ">=", "and", "or"};

std::unique_ptr<Node> generate(Rng& rng, int depth) {
  auto n = std::make_unique<Node>();
  // With no depth left only literals can be picked, which ends the recursion. Otherwise literals
  // have two chances in ten, each unary operator one and binary operators six.
  const std::uint32_t pick = depth <= 0 ? rng.below(2) : rng.below(10);
  if (pick == 0 || pick == 1) {
    if (rng.below(8) == 0) {
      const FloatLiteral& f = kFloats[rng.below(sizeof kFloats / sizeof kFloats[0])];
      n->kind = Kind::FloatLit;
      n->text = f.text;
      n->floatValue = f.value;
    } else {
      static const char* const big[] = {"2147483647", "2147483648", "4294967295", "65536", "100000"};
      n->kind = Kind::IntLit;
      n->text = rng.below(12) == 0 ? big[rng.below(5)] : std::to_string(rng.below(21));
      std::uint32_t bits = 0;
      // Wraps modulo 2^32 as the lexer does: 4294967295 becomes all one bits, later read as -1,
      // and 2147483648 becomes the smallest int.
      for (char c : n->text) bits = bits * 10u + static_cast<std::uint32_t>(c - '0');
      n->intBits = bits;
    }
  } else if (pick == 2) {
    n->kind = Kind::Neg;
    n->left = generate(rng, depth - 1);
  } else if (pick == 3) {
    n->kind = Kind::Not;
    n->left = generate(rng, depth - 1);
  } else {
    n->kind = Kind::Binary;
    n->op = kBinaryOps[rng.below(sizeof kBinaryOps / sizeof kBinaryOps[0])];
    // Two statements fix the order of the draws, left subtree before right, so the seed determines
    // the tree.
    n->left = generate(rng, depth - 1);
    n->right = generate(rng, depth - 1);
  }
  return n;
}

// --- printing with random blanks, comments and redundant parentheses --------

std::string blanks(Rng& rng) {
  // A comment always starts after a blank: "/" followed by "//" would read as one comment.
  static const char* const choices[] = {" ", " ", " ", "  ", "\t", "\n", "\r\n", " // note\r", " //x y\n z\r "};
  // No choice is empty, so "not" cannot run into the word after it. Both comments end with a
  // carriage return, because a line feed alone would leave the following tokens inside the
  // comment.
  return choices[rng.below(sizeof choices / sizeof choices[0])];
}

// Declared ahead because print and printAt call each other.
std::string print(const Node& n, Rng& rng);

std::string printAt(const Node& n, int minLevel, Rng& rng) {
  // Parentheses are required when the node binds more loosely than its place allows; without them
  // the parser would build a different tree from the one the reference evaluates.
  const bool needed = levelOf(n) < minLevel;
  if (needed || rng.below(12) == 0) return "(" + blanks(rng) + print(n, rng) + blanks(rng) + ")";
  return print(n, rng);
}

std::string print(const Node& n, Rng& rng) {
  switch (n.kind) {
    case Kind::IntLit:
    case Kind::FloatLit:
      return n.text;
    case Kind::Neg:
      return "-" + blanks(rng) + printAt(*n.left, kFactorLevel, rng);
    case Kind::Not:
      return "not" + blanks(rng) + printAt(*n.left, kFactorLevel, rng);
    case Kind::Binary: {
      const int level = levelOf(n.op);
      // The right side asks for one level more because operators group from the left: 10 - (4 - 3)
      // keeps its parentheses, while (10 - 4) - 3 may be printed without them.
      return printAt(*n.left, level, rng) + blanks(rng) + n.op + blanks(rng) + printAt(*n.right, level + 1, rng);
    }
  }
  return "";
}

// --- the reference evaluator ------------------------------------------------

enum class Cls { Int, Float };
// Kept apart from the class because an int may carry a Bool payload, which prints differently and
// cannot become a double.
enum class Payload { I32, Dbl, Bool };

// Only the member that payload selects holds the value; the others stay at zero.
struct Ref {
  Cls cls = Cls::Int;
  Payload payload = Payload::I32;
  std::int32_t i = 0;
  double d = 0;
  bool b = false;
};

struct RefError {
  std::string text;  // as the implementation's outcome reads
};

std::int32_t toI32(const Ref& v) {
  switch (v.payload) {
    case Payload::I32: return v.i;
    case Payload::Bool: return v.b ? 1 : 0;
    case Payload::Dbl: {
      const double t = std::trunc(v.d);
      // Tested after truncation, so 2147483647.9 still passes as 2147483647. A cast of a double
      // outside the range would be undefined behaviour.
      if (t < -2147483648.0 || t > 2147483647.0) throw RefError{"POLY:Overflow"};
      return static_cast<std::int32_t>(t);
    }
  }
  return 0;
}

double toDbl(const Ref& v) {
  switch (v.payload) {
    case Payload::I32: return v.i;
    case Payload::Dbl: return v.d;
    // Makes 1.5 * (1 and 1) an error, while 1.5 * (2 < 3) gives 1.5, since comparisons yield an
    // I32 payload.
    case Payload::Bool: throw RefError{"POLY:Invalid PolyVar conversion"};
  }
  return 0;
}

Ref intValue(std::int32_t i) { return Ref{Cls::Int, Payload::I32, i, 0, false}; }
Ref truth(bool b) { return Ref{Cls::Int, Payload::Bool, 0, 0, b}; }

std::int32_t wrap(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

Ref evaluate(const Node& n) {
  switch (n.kind) {
    case Kind::IntLit:
      return intValue(wrap(n.intBits));
    case Kind::FloatLit:
      return Ref{Cls::Float, Payload::Dbl, 0, n.floatValue, false};
    case Kind::Neg: {
      const Ref v = evaluate(*n.left);
      // Subtracting as unsigned lets the smallest int negate to itself without signed overflow. A
      // truth operand turns into a plain integer here.
      if (v.cls == Cls::Int) return intValue(wrap(0u - static_cast<std::uint32_t>(toI32(v))));
      return Ref{Cls::Float, Payload::Dbl, 0, -toDbl(v), false};
    }
    case Kind::Not: {
      const Ref v = evaluate(*n.left);
      if (v.cls != Cls::Int) throw RefError{"ERR:'int' type expression expected on the right of 'not' or -"};
      return truth(toI32(v) == 0);
    }
    case Kind::Binary:
      break;
  }
  const std::string& op = n.op;
  const Ref l = evaluate(*n.left);
  if (op == "and" || op == "or") {
    // The left class is tested before the right side is evaluated, so when both sides are wrong
    // the left error is the one reported.
    if (l.cls != Cls::Int) throw RefError{"ERR:'int' type expression expected on the left side of 'and'/'or'"};
    // There is no short circuit: 0 and 1 / 0 still ends in a division by zero.
    const Ref r = evaluate(*n.right);
    if (r.cls != Cls::Int) throw RefError{"ERR:'int' type expression expected on the right side of 'and'/'or'"};
    return op == "and" ? truth(toI32(l) != 0 && toI32(r) != 0) : truth(toI32(l) != 0 || toI32(r) != 0);
  }
  const Ref r = evaluate(*n.right);
  const bool comparison = levelOf(op) == 1;
  // The left operand's class decides the arithmetic: 1 + 2.7 truncates to 1 + 2 and gives 3, while
  // 2.7 + 1 is computed as floats.
  if (l.cls == Cls::Int) {
    const std::int32_t a = toI32(l);
    const std::int32_t b = toI32(r);
    const auto ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
    if (op == "+") return intValue(wrap(ua + ub));
    if (op == "-") return intValue(wrap(ua - ub));
    if (op == "*") return intValue(wrap(ua * ub));
    if (op == "/") {
      // The divisor has already been truncated, so 7 / 0.5 is a division by zero too.
      if (b == 0) throw RefError{"ERR:Division by zero"};
      // This quotient does not fit in 32 bits and is undefined in C++, so it must be caught before
      // the division below.
      if (a == INT32_MIN && b == -1) throw RefError{"ERR:Integer overflow"};
      return intValue(a / b);
    }
    if (comparison) {
      const bool t = op == "=" ? a == b : op == "<>" ? a != b : op == "<" ? a < b : op == "<=" ? a <= b
                   : op == ">" ? a > b : a >= b;
      return intValue(t ? 1 : 0);
    }
  } else {
    const double a = toDbl(l);
    const double b = toDbl(r);
    if (comparison) {
      const bool t = op == "=" ? a == b : op == "<>" ? a != b : op == "<" ? a < b : op == "<=" ? a <= b
                   : op == ">" ? a > b : a >= b;
      return intValue(t ? 1 : 0);
    }
    // Comes before the finiteness test, which would otherwise report the same case as an overflow.
    if (op == "/" && b == 0) throw RefError{"ERR:Division by zero"};
    const double x = op == "+" ? a + b : op == "-" ? a - b : op == "*" ? a * b : a / b;
    if (!std::isfinite(x)) throw RefError{"ERR:Floating point overflow"};
    return Ref{Cls::Float, Payload::Dbl, 0, x, false};
  }
  return Ref{};
}

// Fills cls for a value and clears it for an error, which tells the test to skip its typeof check.
// The payload number leads the text, so a right value with the wrong payload still counts as a
// mismatch.
std::string referenceOutcome(const Node& n, std::string& cls) {
  try {
    const Ref v = evaluate(n);
    cls = v.cls == Cls::Int ? "int" : "float";
    switch (v.payload) {
      case Payload::I32: return "3:" + std::to_string(v.i);
      case Payload::Dbl: return "5:" + doubleText(v.d);
      case Payload::Bool: return std::string("11:") + (v.b ? "1" : "0");
    }
  } catch (const RefError& e) {
    cls.clear();
    return e.text;
  }
  return "";
}

// The implementation's outcome without the error position.
std::string implementationOutcome(VslRTI& rti, const std::string& text) {
  // Prefixes mirror those in RefError, so both outcomes compare as plain strings. An exception of
  // another type is not caught and fails the test.
  try {
    VslParser parser(new VslStrInputStream(text.data(), static_cast<std::int32_t>(text.size())), rti);
    return payloadText(parser.evaluate());
  } catch (const VslRuntimeException& e) {
    return std::string("ERR:") + e.what();
  } catch (const PolyVarError& e) {
    return std::string("POLY:") + e.what();
  }
}

TEST(Differential, GeneratedExpressionsAgreeWithTheReference) {
  Rng rng(20240301);
  VslRTI rti;
  int errors = 0, mismatches = 0;
  for (int i = 0; i < 10000; ++i) {
    const auto tree = generate(rng, 1 + static_cast<int>(rng.below(6)));
    const std::string text = print(*tree, rng);
    std::string expectedClass;
    const std::string expected = referenceOutcome(*tree, expectedClass);
    const std::string actual = implementationOutcome(rti, text);
    if (expected.rfind("ERR", 0) == 0 || expected.rfind("POLY", 0) == 0) ++errors;
    if (actual != expected) {
      // Prints only the first ten mismatches, while the count goes on for the final check.
      if (++mismatches <= 10) ADD_FAILURE() << "case " << i << ": " << text << "\n  expected " << expected << "\n  actual   " << actual;
      continue;
    }
    if (!expectedClass.empty()) {
      // The parentheses make typeof cover the whole expression. Comments inside the text are
      // already ended, so they cannot swallow the closing one.
      const std::string typed = implementationOutcome(rti, "typeof (" + text + ")");
      EXPECT_EQ(typed, "74:" + expectedClass) << "case " << i << ": " << text;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The generator reaches the error paths as well as the values.
  EXPECT_GT(errors, 300);
  // Leaves more than 3000 cases that yield a value, so agreement cannot rest on errors alone.
  EXPECT_LT(errors, 7000);
}

}  // namespace

}  // namespace differential_tests
