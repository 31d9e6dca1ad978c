// The operators of the built-in classes "int", "float" and "String", and the
// truth operations behind `and`, `or` and `not`. The class of the left
// operand chooses the operator; the operator converts the right operand.
#pragma once

#include <cstdint>

#include "Vsl/_vslvalue.h"

namespace Vexil::Vsl {

class VslRTI;
class VslClassRTI;
class VslRuntimeErrorObserver;

// Enters the operators of the three classes (the registry's constructor).
void addIntOperators(VslClassRTI& cls);
void addFloatOperators(VslClassRTI& cls);
void addStringOperators(VslClassRTI& cls);

// Both operands of class "int" (asserted); the left one receives a truth
// payload. The right payload is converted only when it decides the result.
void logicalAnd(VslValue& left, const VslValue& right);
void logicalOr(VslValue& left, const VslValue& right);
void logicalNot(VslValue& value);

// toInt32 of a payload; a non-finite floating payload never reaches the
// integer conversion and gives the conversion's "Overflow".
std::int32_t vslToInt32(const PolyVar& payload);

}  // namespace Vexil::Vsl
