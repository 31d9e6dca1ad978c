// PolyVarT: one value of one of fifteen kinds with its type code (the
// numeric codes are the OLE Automation variant numbers), converting between
// kinds on request. Record table fields, timesheet values, report columns and
// script values pass through it. A text value owns a private NUL-terminated
// copy made by the string container policy.
#pragma once

#include <cstdint>
#include <cstring>

#include "_datetime.h"
#include "_movable.h"
#include "_string.h"

namespace Vexil::Containers {

class PolyVarError : public Exceptions::VexilLibExceptionT<int> {
public:
  using VexilLibExceptionT<int>::VexilLibExceptionT;
};

// Type codes; no other code is ever stored.
namespace PolyVarType {
inline constexpr uint16_t Empty = 0;
inline constexpr uint16_t Int16 = 2;
inline constexpr uint16_t Int32 = 3;
inline constexpr uint16_t Float = 4;
inline constexpr uint16_t Double = 5;
inline constexpr uint16_t Bool = 11;
inline constexpr uint16_t Int8 = 16;
inline constexpr uint16_t UInt8 = 17;
inline constexpr uint16_t UInt16 = 18;
inline constexpr uint16_t UInt32 = 19;
inline constexpr uint16_t Int64 = 20;
inline constexpr uint16_t UInt64 = 21;
inline constexpr uint16_t Text = 74;
inline constexpr uint16_t DateTime = 75;
inline constexpr uint16_t Duration = 76;

// A number of any width, whole or not.
inline constexpr bool isNumber(uint16_t type) { return (type >= Int16 && type <= Double) || (type >= Int8 && type <= UInt64); }
}  // namespace PolyVarType

// Text policy: a private heap copy per value.
struct StandardStringContainer {
  // A NUL-terminated copy; null gives an empty text.
  static char* duplicate(const char* text);
  static void release(char* text);
};

template <class StringContainer>
class PolyVarT {
public:
  PolyVarT() { clear(PolyVarType::Empty); }
  PolyVarT(short v) { put(PolyVarType::Int16, v); }
  PolyVarT(int v) { put(PolyVarType::Int32, v); }
  PolyVarT(float v) { put(PolyVarType::Float, v); }
  PolyVarT(double v) { put(PolyVarType::Double, v); }
  PolyVarT(bool v) { put(PolyVarType::Bool, static_cast<unsigned char>(v ? 1 : 0)); }
  PolyVarT(signed char v) { put(PolyVarType::Int8, v); }
  PolyVarT(unsigned char v) { put(PolyVarType::UInt8, v); }
  PolyVarT(unsigned short v) { put(PolyVarType::UInt16, v); }
  PolyVarT(unsigned int v) { put(PolyVarType::UInt32, v); }
  // long and long long are both 64-bit here; either spelling gives the
  // 64-bit kinds.
  PolyVarT(long v) { put(PolyVarType::Int64, static_cast<int64_t>(v)); }
  PolyVarT(long long v) { put(PolyVarType::Int64, static_cast<int64_t>(v)); }
  PolyVarT(unsigned long v) { put(PolyVarType::UInt64, static_cast<uint64_t>(v)); }
  PolyVarT(unsigned long long v) { put(PolyVarType::UInt64, static_cast<uint64_t>(v)); }
  PolyVarT(const char* text) { putText(StringContainer::duplicate(text)); }
  template <class Scheme>
  PolyVarT(const String::BasicStringT<char, Scheme>& text) : PolyVarT(text.c_str()) {}
  PolyVarT(const DateTime::GDateTime& v) { put(PolyVarType::DateTime, v); }
  PolyVarT(const DateTime::GTimeDuration& v) { put(PolyVarType::Duration, v); }

  PolyVarT(const PolyVarT& other);
  // Takes the other's value (and text); the other is left empty.
  PolyVarT(PolyVarT&& other) noexcept;
  PolyVarT& operator=(const PolyVarT& other);
  PolyVarT& operator=(PolyVarT&& other) noexcept;
  ~PolyVarT() { releaseText(); }

  uint16_t getType() const { return fType; }

  // Every conversion throws PolyVarError and leaves the value unchanged when
  // it fails.
  String::String toString() const;
  double toDouble() const;
  int64_t toInt64() const;
  uint64_t toUInt64() const;
  int32_t toInt32() const;
  int16_t toInt16() const;
  int8_t toInt8() const;
  uint32_t toUInt32() const;
  uint16_t toUInt16() const;
  uint8_t toUInt8() const;
  bool toBool() const;
  DateTime::GDateTime toGDateTime() const;
  DateTime::GTimeDuration toGTimeDuration() const;
  operator DateTime::GTimeDuration() const { return toGTimeDuration(); }

private:
  template <class T>
  T get() const {
    static_assert(sizeof(T) <= sizeof(fValue));
    T v;
    std::memcpy(&v, fValue, sizeof v);
    return v;
  }
  template <class T>
  void put(uint16_t type, const T& v) {
    static_assert(sizeof(T) <= sizeof(fValue));
    clear(type);
    std::memcpy(fValue, &v, sizeof v);
  }
  void clear(uint16_t type) {
    fType = type;
    std::memset(fValue, 0, sizeof fValue);
  }
  void putText(char* text) { put(PolyVarType::Text, text); }
  char* text() const { return get<char*>(); }
  void releaseText();

  uint16_t fType;
  unsigned char fValue[8];
};

extern template class PolyVarT<StandardStringContainer>;
using PolyVar = PolyVarT<StandardStringContainer>;
static_assert(sizeof(PolyVar) == 10);

}  // namespace Vexil::Containers

namespace Vexil {
// The text is a heap block, never inside the value itself.
template <class SC>
struct is_bitwise_movable<Containers::PolyVarT<SC>> : std::true_type {};
}  // namespace Vexil
