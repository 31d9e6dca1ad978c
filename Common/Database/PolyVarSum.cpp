/*
 * Adds two variants by branching on the left operand's type and then checking the right one, so
 * swapping the operands can change the type of the result.
 */
#include "PolyVarSum.h"

#include "_assert.h"

using Vexil::Containers::PolyVar;
namespace T = Vexil::Containers::PolyVarType;

namespace {

bool isSigned(std::uint16_t t) { return t == T::Int8 || t == T::Int16 || t == T::Int32 || t == T::Int64; }
bool isUnsigned(std::uint16_t t) {
  // Bool counts as an unsigned integer, so flags add up as 64-bit numbers.
  return t == T::UInt8 || t == T::UInt16 || t == T::UInt32 || t == T::UInt64 || t == T::Bool;
}
bool isReal(std::uint16_t t) { return t == T::Float || t == T::Double; }
bool isInteger(std::uint16_t t) { return isSigned(t) || isUnsigned(t); }

}  // namespace

PolyVar addPolyVars(const PolyVar& a, const PolyVar& b) {
  const std::uint16_t l = a.getType();
  const std::uint16_t r = b.getType();
  // Empties must go first, as no branch below takes one on the left; two empties give an empty.
  if (l == T::Empty) return b;
  if (r == T::Empty) return a;
  // The left side picks the signedness: Int32 5 plus UInt8 3 gives a signed 8, the reverse order
  // an unsigned 8.
  if (isSigned(l)) {
    if (isInteger(r)) return PolyVar(static_cast<long long>(a.toInt64() + b.toInt64()));
    return PolyVar(a.toDouble() + b.toDouble());
  }
  if (isReal(l)) return PolyVar(a.toDouble() + b.toDouble());
  if (isUnsigned(l)) {
    if (isInteger(r)) return PolyVar(static_cast<unsigned long long>(a.toUInt64() + b.toUInt64()));
    return PolyVar(a.toDouble() + b.toDouble());
  }
  if (l == T::Duration) {
    VEXIL_ASSERT(r == T::Duration || r == T::DateTime, "r.type==vtGTimeDuration || r.type==vtGDateTime");
    if (r == T::Duration) return PolyVar(a.toGTimeDuration() + b.toGTimeDuration());
    // Swapped so that the date is the one moved by the span.
    return PolyVar(b.toGDateTime() + a.toGTimeDuration());
  }
  if (l == T::DateTime) {
    VEXIL_ASSERT(r == T::Duration, "r.type==vtGTimeDuration");
    return PolyVar(a.toGDateTime() + b.toGTimeDuration());
  }
  ::Vexil::Debug::failAssertion(__FILE__, __LINE__, "0", "Internal error. Contact developer.");
}
