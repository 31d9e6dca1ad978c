/*
 * Carries out the formula language's operators and enters them in the tables of the built-in
 * classes. The parser looks a token up in the class of the left operand and calls the function
 * found there, which converts the payloads, computes, and writes the outcome over the left value.
 * Arithmetic keeps the left operand's class, so 1 + 2.5 gives an int and 2.5 + 1 a float, while
 * comparisons leave an int of 1 or 0. The functions behind and, or and not stand outside the
 * tables and are called by the parser directly.
 */
#include "Vsl/_vsloperators.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "Vsl/_VslRti.h"
#include "Vsl/_vsllexer.h"
#include "_assert.h"

namespace Vexil::Vsl {

using Containers::PolyVarError;
namespace PT = Containers::PolyVarType;
using Tok = VslLexer;

// Among the numeric payloads, just the floating ones can hold an infinity or NaN, so the rest go
// straight to toInt32. The parser uses this too, for the handle of a method call.
std::int32_t vslToInt32(const PolyVar& payload) {
  const auto type = payload.getType();
  if ((type == PT::Float || type == PT::Double) && !std::isfinite(payload.toDouble()))
    throw PolyVarError("Overflow");
  return payload.toInt32();
}

namespace {

// Takes the int class from the registry, since the target may still be a float or String; and, or
// and not accept the result because its class is int.
void setTruth(VslRTI& rti, VslValue& target, bool truth) { target.setInt(rti.getIntClass(), truth ? 1 : 0); }

// "int": 32-bit two's-complement arithmetic, done unsigned so that it wraps.
template <class Op>
void intArith(VslValue& l, const VslValue& r, Op op) {
  // Both operands are read before l is overwritten. 2147483647 + 1 is 2147483648 unsigned, which
  // comes back as -2147483648.
  const auto a = static_cast<std::uint32_t>(vslToInt32(l.getValue()));
  const auto b = static_cast<std::uint32_t>(vslToInt32(r.getValue()));
  l.setInt(l.getClass(), static_cast<std::int32_t>(op(a, b)));
}

// The unnamed parameters must stay: parseBinaryLevel calls the operators of all classes through
// one function type.
void intAdd(VslRTI&, VslRuntimeErrorObserver&, VslValue& l, const VslValue& r) {
  intArith(l, r, [](std::uint32_t a, std::uint32_t b) { return a + b; });
}
void intSub(VslRTI&, VslRuntimeErrorObserver&, VslValue& l, const VslValue& r) {
  intArith(l, r, [](std::uint32_t a, std::uint32_t b) { return a - b; });
}
void intMul(VslRTI&, VslRuntimeErrorObserver&, VslValue& l, const VslValue& r) {
  intArith(l, r, [](std::uint32_t a, std::uint32_t b) { return a * b; });
}
void intDiv(VslRTI&, VslRuntimeErrorObserver& observer, VslValue& l, const VslValue& r) {
  const std::int32_t a = vslToInt32(l.getValue());
  const std::int32_t b = vslToInt32(r.getValue());
  // Both would trap the processor: report them as language errors instead.
  if (b == 0) observer.report("Division by zero");
  // The quotient would be 2147483648, one more than an int holds.
  if (a == std::numeric_limits<std::int32_t>::min() && b == -1) observer.report("Integer overflow");
  // Rounds toward zero, as C++ does: -7 / 2 gives -3.
  l.setInt(l.getClass(), a / b);
}
void intNeg(VslRTI&, VslRuntimeErrorObserver&, VslValue& v) {
  // Negating -2147483648 wraps around to the same number instead of reporting an error.
  const auto a = static_cast<std::uint32_t>(vslToInt32(v.getValue()));
  v.setInt(v.getClass(), static_cast<std::int32_t>(0u - a));
}

// Copies both numbers out before setTruth replaces l. A float on the right has been converted to
// int by then.
template <class Cmp>
void intCompare(VslRTI& rti, VslValue& l, const VslValue& r, Cmp cmp) {
  const std::int32_t a = vslToInt32(l.getValue());
  const std::int32_t b = vslToInt32(r.getValue());
  setTruth(rti, l, cmp(a, b));
}
void intLess(VslRTI& t, VslRuntimeErrorObserver&, VslValue& l, const VslValue& r) { intCompare(t, l, r, [](auto a, auto b) { return a < b; }); }
void intLessEq(VslRTI& t, VslRuntimeErrorObserver&, VslValue& l, const VslValue& r) { intCompare(t, l, r, [](auto a, auto b) { return a <= b; }); }
void intGreater(VslRTI& t, VslRuntimeErrorObserver&, VslValue& l, const VslValue& r) { intCompare(t, l, r, [](auto a, auto b) { return a > b; }); }
void intGreaterEq(VslRTI& t, VslRuntimeErrorObserver&, VslValue& l, const VslValue& r) { intCompare(t, l, r, [](auto a, auto b) { return a >= b; }); }
void intEqual(VslRTI& t, VslRuntimeErrorObserver&, VslValue& l, const VslValue& r) { intCompare(t, l, r, [](auto a, auto b) { return a == b; }); }
void intNotEqual(VslRTI& t, VslRuntimeErrorObserver&, VslValue& l, const VslValue& r) { intCompare(t, l, r, [](auto a, auto b) { return a != b; }); }

// "float": double arithmetic. A result that is not finite is reported, so no
// infinity or NaN is ever handed on (and later cut to an integer).
void setFloatResult(VslRuntimeErrorObserver& observer, VslValue& l, double x) {
  // Catches non-finite operands of + and - too, since these carry through to the result.
  if (!std::isfinite(x)) observer.report("Floating point overflow");
  l.setFloat(l.getClass(), x);
}
void floatAdd(VslRTI&, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) {
  const double a = l.getValue().toDouble();
  setFloatResult(o, l, a + r.getValue().toDouble());
}
void floatSub(VslRTI&, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) {
  const double a = l.getValue().toDouble();
  setFloatResult(o, l, a - r.getValue().toDouble());
}
void floatMul(VslRTI&, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) {
  const double a = l.getValue().toDouble();
  setFloatResult(o, l, a * r.getValue().toDouble());
}
void floatDiv(VslRTI&, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) {
  const double a = l.getValue().toDouble();
  const double b = r.getValue().toDouble();
  // Tested apart from setFloatResult so that it gets its own message; the infinity or NaN would
  // otherwise be reported as an overflow. Negative zero equals 0 and is caught as well.
  if (b == 0) o.report("Division by zero");
  setFloatResult(o, l, a / b);
}
void floatNeg(VslRTI&, VslRuntimeErrorObserver& o, VslValue& v) { setFloatResult(o, v, -v.getValue().toDouble()); }

// Compares the doubles exactly, with no tolerance: 0.1 + 0.2 = 0.3 gives 0. With a NaN operand,
// not-equal alone gives 1.
template <class Cmp>
void floatCompare(VslRTI& rti, VslValue& l, const VslValue& r, Cmp cmp) {
  const double a = l.getValue().toDouble();
  const double b = r.getValue().toDouble();
  setTruth(rti, l, cmp(a, b));
}
void floatLess(VslRTI& t, VslRuntimeErrorObserver&, VslValue& l, const VslValue& r) { floatCompare(t, l, r, [](auto a, auto b) { return a < b; }); }
void floatLessEq(VslRTI& t, VslRuntimeErrorObserver&, VslValue& l, const VslValue& r) { floatCompare(t, l, r, [](auto a, auto b) { return a <= b; }); }
void floatGreater(VslRTI& t, VslRuntimeErrorObserver&, VslValue& l, const VslValue& r) { floatCompare(t, l, r, [](auto a, auto b) { return a > b; }); }
void floatGreaterEq(VslRTI& t, VslRuntimeErrorObserver&, VslValue& l, const VslValue& r) { floatCompare(t, l, r, [](auto a, auto b) { return a >= b; }); }
void floatEqual(VslRTI& t, VslRuntimeErrorObserver&, VslValue& l, const VslValue& r) { floatCompare(t, l, r, [](auto a, auto b) { return a == b; }); }
void floatNotEqual(VslRTI& t, VslRuntimeErrorObserver&, VslValue& l, const VslValue& r) { floatCompare(t, l, r, [](auto a, auto b) { return a != b; }); }

// "String": the right payload must be a text or a number.
void requireTextOrNumber(VslRuntimeErrorObserver& observer, const VslValue& r) {
  // Tests the type of the payload, not the class of the value. The left side needs no such test to
  // be chosen; toString converts whatever it holds.
  switch (r.getValue().getType()) {
    case PT::Int16: case PT::Int32: case PT::Float: case PT::Double: case PT::Int8: case PT::UInt8:
    case PT::UInt16: case PT::UInt32: case PT::Int64: case PT::UInt64: case PT::Text:
      return;
    default:
      observer.report("'int','float' or 'String' type expression expected");
  }
}
void stringAdd(VslRTI& rti, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) {
  requireTextOrNumber(o, r);
  // A separate copy, complete before setString replaces the payload it was built from.
  const String::String joined = l.getValue().toString() + r.getValue().toString();
  l.setString(rti.getStringClass(), joined.c_str());
}
// The left class decides, so a number on the right is compared as text: "10" < 9 puts '1' before
// '9' and gives 1.
template <class Cmp>
void stringCompare(VslRTI& rti, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r, Cmp cmp) {
  requireTextOrNumber(o, r);
  // Unsigned bytes over the shorter length, then the shorter text first.
  const int c = l.getValue().toString().compare(r.getValue().toString());
  setTruth(rti, l, cmp(c));
}
void stringLess(VslRTI& t, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) { stringCompare(t, o, l, r, [](int c) { return c < 0; }); }
void stringLessEq(VslRTI& t, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) { stringCompare(t, o, l, r, [](int c) { return c <= 0; }); }
void stringGreater(VslRTI& t, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) { stringCompare(t, o, l, r, [](int c) { return c > 0; }); }
void stringGreaterEq(VslRTI& t, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) { stringCompare(t, o, l, r, [](int c) { return c >= 0; }); }
void stringEqual(VslRTI& t, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) { stringCompare(t, o, l, r, [](int c) { return c == 0; }); }
void stringNotEqual(VslRTI& t, VslRuntimeErrorObserver& o, VslValue& l, const VslValue& r) { stringCompare(t, o, l, r, [](int c) { return c != 0; }); }

bool truthOf(const VslValue& v) { return vslToInt32(v.getValue()) != 0; }

}  // namespace

// The keys must be the codes the lexer hands out, because the parser looks up its current token
// unchanged. Signs such as + and = go by their character code; the ordering signs and not-equal
// have constants of their own.
void addIntOperators(VslClassRTI& cls) {
  cls.addBinaryOperator('+', intAdd);
  cls.addBinaryOperator('-', intSub);
  cls.addBinaryOperator('*', intMul);
  cls.addBinaryOperator('/', intDiv);
  cls.addBinaryOperator(Tok::tkLess, intLess);
  cls.addBinaryOperator(Tok::tkLessEqual, intLessEq);
  cls.addBinaryOperator(Tok::tkGreater, intGreater);
  cls.addBinaryOperator(Tok::tkGreaterEqual, intGreaterEq);
  cls.addBinaryOperator('=', intEqual);
  cls.addBinaryOperator(Tok::tkNotEqual, intNotEqual);
  // Unary operators have a table of their own, so this does not displace intSub under the same
  // token.
  cls.addUnaryOperator('-', intNeg);
}

void addFloatOperators(VslClassRTI& cls) {
  cls.addBinaryOperator('+', floatAdd);
  cls.addBinaryOperator('-', floatSub);
  cls.addBinaryOperator('*', floatMul);
  cls.addBinaryOperator('/', floatDiv);
  cls.addBinaryOperator(Tok::tkLess, floatLess);
  cls.addBinaryOperator(Tok::tkLessEqual, floatLessEq);
  cls.addBinaryOperator(Tok::tkGreater, floatGreater);
  cls.addBinaryOperator(Tok::tkGreaterEqual, floatGreaterEq);
  cls.addBinaryOperator('=', floatEqual);
  cls.addBinaryOperator(Tok::tkNotEqual, floatNotEqual);
  cls.addUnaryOperator('-', floatNeg);
}

// There is no minus, times, divide or unary minus: the parser finds no function for them and
// reports the operator as not defined for String.
void addStringOperators(VslClassRTI& cls) {
  cls.addBinaryOperator('+', stringAdd);
  cls.addBinaryOperator(Tok::tkLess, stringLess);
  cls.addBinaryOperator(Tok::tkLessEqual, stringLessEq);
  cls.addBinaryOperator(Tok::tkGreater, stringGreater);
  cls.addBinaryOperator(Tok::tkGreaterEqual, stringGreaterEq);
  cls.addBinaryOperator('=', stringEqual);
  cls.addBinaryOperator(Tok::tkNotEqual, stringNotEqual);
}

// The parser has evaluated both operand expressions before this call; what && can skip is the
// conversion of the right payload. With 0 on the left, a right payload that cannot be converted
// raises no error.
void logicalAnd(VslValue& left, const VslValue& right) {
  VEXIL_ASSERT(left.IsIntType() && right.IsIntType(), "IsIntType() && r.IsIntType()");
  const bool result = truthOf(left) && truthOf(right);
  // Keeps the int class but stores a truth value, where the comparisons store the number 1 or 0.
  left.set(left.getClass(), PolyVar(result));
}

void logicalOr(VslValue& left, const VslValue& right) {
  VEXIL_ASSERT(left.IsIntType() && right.IsIntType(), "IsIntType() && r.IsIntType()");
  const bool result = truthOf(left) || truthOf(right);
  left.set(left.getClass(), PolyVar(result));
}

void logicalNot(VslValue& value) {
  VEXIL_ASSERT(value.IsIntType(), "IsIntType()");
  const bool result = !truthOf(value);
  value.set(value.getClass(), PolyVar(result));
}

}  // namespace Vexil::Vsl
