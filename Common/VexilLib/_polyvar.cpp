/*
 * Copies, moves and converts a tagged value whose type tag tells how to read a small block of raw
 * bytes. A text value owns a heap string, so copying duplicates it and moving hands the pointer
 * over, leaving the source empty. Numeric reads widen to 64 bits first, signed or unsigned, and
 * the narrower reads then check the range of that result. A conversion that has no meaning for the
 * stored type, text without a number, and a value out of range each throw PolyVarError.
 */
#include "_polyvar.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <limits>

namespace Vexil::Containers {

using DateTime::GDateTime;
using DateTime::GTimeDuration;

namespace {

const char kInvalidConversion[] = "Invalid PolyVar conversion";
const char kInvalidNumber[] = "Invalid numeric format";
const char kOverflow[] = "Overflow";

// Being noreturn, it can stand as the default branch of the conversion switches without a return
// value after it.
[[noreturn]] void fail(const char* message) { throw PolyVarError(message); }

// Number texts never follow the user's locale (the window layer sets it at
// start): parsing and printing use the "C" rules explicitly.
locale_t cLocale() {
  // Created once, on first use, and kept for the life of the process. Only parsing needs it: the
  // printing below uses std::to_chars, which ignores locales.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

// A decimal integer prefix read by the C rules for base 10: leading white
// space, an optional sign, digits. The magnitude saturates well above 32 bits.
struct DecimalPrefix {
  // Tells a real "0" from text with no digits, since both leave the magnitude at 0.
  bool digitsRead = false;
  bool negative = false;
  uint64_t magnitude = 0;
};

DecimalPrefix readDecimal(const char* s) {
  DecimalPrefix p;
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  // One sign at most is taken: in "+-5" the minus stops the digit loop at once, so no digits are
  // read.
  if (*s == '+' || *s == '-') p.negative = *s++ == '-';
  for (; *s >= '0' && *s <= '9'; ++s) {
    p.digitsRead = true;
    // Past 2^40 further digits are consumed but not added, so the magnitude stays below about
    // 1.1e13 and cannot wrap 64 bits, yet still exceeds both 32-bit limits. Text after the digits
    // is ignored: "12abc" gives 12.
    if (p.magnitude < (uint64_t(1) << 40)) p.magnitude = p.magnitude * 10 + uint64_t(*s - '0');
  }
  return p;
}

// The 32-bit C library's strtol(text, 0, 10): saturates at the int32 limits.
int32_t textToLong32(const char* text) {
  const DecimalPrefix p = readDecimal(text);
  if (!p.digitsRead) fail(kInvalidNumber);
  // A magnitude of 2^31 takes the limit branch too, because 2147483648 does not fit an int32_t
  // before it is negated.
  if (p.negative)
    return p.magnitude >= uint64_t(1) << 31 ? std::numeric_limits<int32_t>::min() : -int32_t(p.magnitude);
  return p.magnitude > uint64_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                      : int32_t(p.magnitude);
}

// The 32-bit strtoul(text, 0, 10): saturates at 4294967295; a minus sign
// negates in unsigned arithmetic ("-1" is 4294967295).
uint32_t textToULong32(const char* text) {
  const DecimalPrefix p = readDecimal(text);
  if (!p.digitsRead) fail(kInvalidNumber);
  // The limit is tested before the sign, so "-4294967296" gives 4294967295 rather than 0, while
  // "-5" gives 4294967291.
  if (p.magnitude > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  const uint32_t m = uint32_t(p.magnitude);
  return p.negative ? uint32_t(0u - m) : m;
}

double textToDouble(const char* text) {
  char* end = nullptr;
  const double v = strtod_l(text, &end, cLocale());
  // An unmoved end pointer is the only sign of failure, as 0.0 is also a valid result. A numeric
  // prefix is enough: "1.5x" gives 1.5.
  if (end == text) fail(kInvalidNumber);
  return v;
}

// Truncation towards zero is only defined inside the target range; NaN and
// infinities fail every comparison below.
int64_t realToInt64(double v) {
  // The upper bound is exclusive because 2^63 itself does not fit; the largest int64_t has no
  // exact double and would round up to 2^63.
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) fail(kOverflow);
  return int64_t(v);
}

uint64_t realToUInt64(double v) {
  // Negative fractions fail as well: -0.5 throws instead of truncating to 0.
  if (!(v >= 0.0 && v < 18446744073709551616.0)) fail(kOverflow);
  return uint64_t(v);
}

// to_chars writes no terminating NUL, so the length comes from the returned end pointer. 100 bytes
// is ample for the 20 characters a 64-bit integer can need.
template <class T>
String::String integerText(T v) {
  char buf[100];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return String::String(buf, int(r.ptr - buf));
}

// printf "%g" in the "C" locale.
String::String realText(double v) {
  // Six significant digits make this lossy: 1234567.0 prints as "1.23457e+06", and reading that
  // text back gives 1234570.
  char buf[100];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  return String::String(buf, int(r.ptr - buf));
}

}  // namespace

// Never returns null: a null text becomes an allocated empty string. The copy assignment relies on
// this to recognise a text value. The result must go back through release(), which pairs delete[]
// with the new[] here.
char* StandardStringContainer::duplicate(const char* text) {
  if (!text) text = "";
  const size_t n = std::strlen(text) + 1;
  char* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}

void StandardStringContainer::release(char* text) { delete[] text; }

template <class SC>
void PolyVarT<SC>::releaseText() {
  // Marking the value Empty after the release keeps a second call from freeing the same text.
  // Other types own nothing and are left as they are for the caller to overwrite.
  if (fType == PolyVarType::Text) {
    SC::release(text());
    clear(PolyVarType::Empty);
  }
}

template <class SC>
PolyVarT<SC>::PolyVarT(const PolyVarT& other) : fType(other.fType) {
  if (other.fType == PolyVarType::Text)
    putText(SC::duplicate(other.text()));
  else
    std::memcpy(fValue, other.fValue, sizeof fValue);
}

template <class SC>
PolyVarT<SC>::PolyVarT(PolyVarT&& other) noexcept : fType(other.fType) {
  // The bytes include the text pointer, so both objects hold it until the source is emptied;
  // without that step both would release it.
  std::memcpy(fValue, other.fValue, sizeof fValue);
  other.clear(PolyVarType::Empty);
}

template <class SC>
PolyVarT<SC>& PolyVarT<SC>::operator=(const PolyVarT& other) {
  if (this == &other) return *this;
  // Copy first: the old text goes only once the new value is in hand.
  char* copy = other.fType == PolyVarType::Text ? SC::duplicate(other.text()) : nullptr;
  releaseText();
  // Non-null exactly when the source is a text, even an empty one.
  if (copy) {
    putText(copy);
  } else {
    fType = other.fType;
    std::memcpy(fValue, other.fValue, sizeof fValue);
  }
  return *this;
}

template <class SC>
PolyVarT<SC>& PolyVarT<SC>::operator=(PolyVarT&& other) noexcept {
  // Without this check a self-move would free its own text and end up Empty.
  if (this == &other) return *this;
  releaseText();
  fType = other.fType;
  std::memcpy(fValue, other.fValue, sizeof fValue);
  other.clear(PolyVarType::Empty);
  return *this;
}

// Date-times and durations have no text form here and throw. Small integers are widened before
// printing, so they appear as numbers.
template <class SC>
String::String PolyVarT<SC>::toString() const {
  switch (fType) {
    case PolyVarType::Empty: return String::String("");
    case PolyVarType::Int16: return integerText(get<int16_t>());
    case PolyVarType::Int32: return integerText(get<int32_t>());
    case PolyVarType::Float: return realText(double(get<float>()));
    case PolyVarType::Double: return realText(get<double>());
    case PolyVarType::Bool: return integerText(unsigned(get<uint8_t>()));
    case PolyVarType::Int8: return integerText(int(get<int8_t>()));
    case PolyVarType::UInt8: return integerText(unsigned(get<uint8_t>()));
    case PolyVarType::UInt16: return integerText(get<uint16_t>());
    // Printed as signed, as the stored texts have always shown them.
    case PolyVarType::UInt32: return integerText(int32_t(get<uint32_t>()));
    case PolyVarType::Int64: return integerText(get<int64_t>());
    // Signed here too: 18446744073709551615 prints as "-1".
    case PolyVarType::UInt64: return integerText(int64_t(get<uint64_t>()));
    case PolyVarType::Text: return String::String(text());
    default: fail(kInvalidConversion);
  }
}

// Unlike the integer reads, this one rejects Bool. 64-bit integers beyond 2^53 may be rounded:
// 9007199254740993 becomes 9007199254740992.
template <class SC>
double PolyVarT<SC>::toDouble() const {
  switch (fType) {
    case PolyVarType::Int16: return get<int16_t>();
    case PolyVarType::Int32: return get<int32_t>();
    case PolyVarType::Float: return get<float>();
    case PolyVarType::Double: return get<double>();
    case PolyVarType::Int8: return get<int8_t>();
    case PolyVarType::UInt8: return get<uint8_t>();
    case PolyVarType::UInt16: return get<uint16_t>();
    case PolyVarType::UInt32: return get<uint32_t>();
    case PolyVarType::Int64: return double(get<int64_t>());
    case PolyVarType::UInt64: return double(get<uint64_t>());
    case PolyVarType::Text: return textToDouble(text());
    default: fail(kInvalidConversion);
  }
}

// The common step behind the narrower signed reads and toBool(). Text goes through the 32-bit
// parser, so "3000000000" yields 2147483647 even at this width. A UInt64 from 2^63 up comes out
// negative.
template <class SC>
int64_t PolyVarT<SC>::toInt64() const {
  switch (fType) {
    case PolyVarType::Int16: return get<int16_t>();
    case PolyVarType::Int32: return get<int32_t>();
    case PolyVarType::Float: return realToInt64(get<float>());
    case PolyVarType::Double: return realToInt64(get<double>());
    case PolyVarType::Bool: return get<uint8_t>();
    case PolyVarType::Int8: return get<int8_t>();
    case PolyVarType::UInt8: return get<uint8_t>();
    case PolyVarType::UInt16: return get<uint16_t>();
    case PolyVarType::UInt32: return get<uint32_t>();
    case PolyVarType::Int64: return get<int64_t>();
    case PolyVarType::UInt64: return int64_t(get<uint64_t>());
    case PolyVarType::Text: return textToLong32(text());
    default: fail(kInvalidConversion);
  }
}

// The common step behind the narrower unsigned reads. A stored Int16 of -1 becomes 2^64-1, which
// toUInt32() then refuses with Overflow, whereas the text "-1" becomes 4294967295 and passes.
template <class SC>
uint64_t PolyVarT<SC>::toUInt64() const {
  switch (fType) {
    // Signed kinds give their two's-complement bits.
    case PolyVarType::Int16: return uint64_t(int64_t(get<int16_t>()));
    case PolyVarType::Int32: return uint64_t(int64_t(get<int32_t>()));
    case PolyVarType::Float: return realToUInt64(get<float>());
    case PolyVarType::Double: return realToUInt64(get<double>());
    case PolyVarType::Bool: return get<uint8_t>();
    case PolyVarType::Int8: return uint64_t(int64_t(get<int8_t>()));
    case PolyVarType::UInt8: return get<uint8_t>();
    case PolyVarType::UInt16: return get<uint16_t>();
    case PolyVarType::UInt32: return get<uint32_t>();
    case PolyVarType::Int64: return uint64_t(get<int64_t>());
    case PolyVarType::UInt64: return get<uint64_t>();
    case PolyVarType::Text: return textToULong32(text());
    default: fail(kInvalidConversion);
  }
}

namespace {
// Text "70000" read as int16_t arrives as 70000, exceeds 32767 and throws.
template <class T>
T signedInRange(int64_t v) {
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) fail(kOverflow);
  return T(v);
}
// No lower bound is needed: negative integers arrive as huge values and fail the upper one.
template <class T>
T unsignedInRange(uint64_t v) {
  if (v > std::numeric_limits<T>::max()) fail(kOverflow);
  return T(v);
}
}  // namespace

template <class SC>
int32_t PolyVarT<SC>::toInt32() const {
  return signedInRange<int32_t>(toInt64());
}
template <class SC>
int16_t PolyVarT<SC>::toInt16() const {
  return signedInRange<int16_t>(toInt64());
}
template <class SC>
int8_t PolyVarT<SC>::toInt8() const {
  return signedInRange<int8_t>(toInt64());
}
template <class SC>
uint32_t PolyVarT<SC>::toUInt32() const {
  return unsignedInRange<uint32_t>(toUInt64());
}
template <class SC>
uint16_t PolyVarT<SC>::toUInt16() const {
  return unsignedInRange<uint16_t>(toUInt64());
}
template <class SC>
uint8_t PolyVarT<SC>::toUInt8() const {
  return unsignedInRange<uint8_t>(toUInt64());
}

// Reals are truncated first, so 0.5 is false. Text must start with a number: "0" is false, and
// "true" throws.
template <class SC>
bool PolyVarT<SC>::toBool() const {
  return toInt64() != 0;
}

// Accepts the exact type only; neither numbers nor text are converted to a date.
template <class SC>
GDateTime PolyVarT<SC>::toGDateTime() const {
  if (fType != PolyVarType::DateTime) fail(kInvalidConversion);
  return get<GDateTime>();
}

template <class SC>
GTimeDuration PolyVarT<SC>::toGTimeDuration() const {
  if (fType != PolyVarType::Duration) fail(kInvalidConversion);
  return get<GTimeDuration>();
}

// The member bodies above are visible only in this source file, so a different string container
// needs its own instantiation line here to link.
template class PolyVarT<StandardStringContainer>;

}  // namespace Vexil::Containers
