/*
 * Keeps a class pointer and a payload as one value. The setters replace both members together, and
 * none checks that the payload suits the class.
 */
#include "Vsl/_vslvalue.h"

#include "Vsl/_VslRti.h"

namespace Vexil::Vsl {

VslValue::VslValue(const VslRTI& registry) : fClass(registry.getIntClass()), fValue(0) {}

void VslValue::assign(const VslValue& other) {
  if (this == &other) return;
  fClass = other.fClass;
  fValue = other.fValue;
}

void VslValue::setInt(const VslClassRTI* cls, std::int32_t n) {
  fClass = cls;
  fValue = PolyVar(n);
}

void VslValue::setFloat(const VslClassRTI* cls, double x) {
  fClass = cls;
  fValue = PolyVar(x);
}

void VslValue::setString(const VslClassRTI* cls, const char* text) {
  fClass = cls;
  fValue = PolyVar(text);
}

void VslValue::set(const VslClassRTI* cls, const PolyVar& payload) {
  fClass = cls;
  fValue = payload;
}

// A value without a class is neither int nor float: the null test comes first, so fClass is not
// followed.
bool VslValue::IsIntType() const noexcept { return fClass && fClass->getKind() == VslClassRTI::kindInt; }

bool VslValue::IsFloatType() const noexcept { return fClass && fClass->getKind() == VslClassRTI::kindFloat; }

}  // namespace Vexil::Vsl
