// A value of the formula language: its class, an entry of the registry, and
// its payload. The class chooses the operators; the payload holds the data.
#pragma once

#include <cstdint>

#include "_polyvar.h"

namespace Vexil::Vsl {

class VslClassRTI;
class VslRTI;

using Containers::PolyVar;

class VslValue {
public:
  // The integer 0 of class "int": every fresh operand starts so.
  explicit VslValue(const VslRTI& registry);
  // No class and an empty payload (a variable entry before it is set).
  VslValue() = default;
  VslValue(const VslValue&) = default;
  VslValue& operator=(const VslValue&) = default;

  void assign(const VslValue& other);
  void setInt(const VslClassRTI* cls, std::int32_t n);
  void setFloat(const VslClassRTI* cls, double x);
  void setString(const VslClassRTI* cls, const char* text);
  void set(const VslClassRTI* cls, const PolyVar& payload);

  const VslClassRTI* getClass() const noexcept { return fClass; }
  const PolyVar& getValue() const noexcept { return fValue; }
  // Test the class's kind, not the payload.
  bool IsIntType() const noexcept;
  bool IsFloatType() const noexcept;

private:
  const VslClassRTI* fClass = nullptr;
  PolyVar fValue;
};

}  // namespace Vexil::Vsl
