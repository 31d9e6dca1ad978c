// A small tagged value for edited cell values: empty, text, integer or real.
// Conversions of a text are locale-independent; a text that is not a number
// fails the numeric conversions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Ui {

class Variant {
public:
  enum class Type { Empty, String, Int, Double };

  Variant() = default;
  Variant(std::string s) : fType(Type::String), fText(std::move(s)) {}
  Variant(const char* s) : fType(Type::String), fText(s ? s : "") {}
  Variant(std::int64_t v) : fType(Type::Int), fInt(v) {}
  Variant(int v) : fType(Type::Int), fInt(v) {}
  Variant(double v) : fType(Type::Double), fDouble(v) {}

  Type type() const { return fType; }
  bool isEmpty() const { return fType == Type::Empty; }

  std::string toString() const;
  std::optional<std::int64_t> toInt64() const;  // a real is rounded to nearest
  std::optional<double> toDouble() const;

private:
  Type fType = Type::Empty;
  std::string fText;
  std::int64_t fInt = 0;
  double fDouble = 0;
};

}  // namespace Ui
