/*
 * Converts a variant to text, integer or double without using the locale. Conversions that cannot
 * succeed give an empty optional, or empty text from toString.
 */
#include "Variant.h"

#include <charconv>
#include <cmath>

namespace Ui {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<double> parseDouble(std::string_view s) {
  s = trimmed(s);
  // std::from_chars accepts no leading plus sign.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed, so "1,5" fails at the comma. The finite test rejects "inf"
  // and "nan", which from_chars reads.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

std::string Variant::toString() const {
  switch (fType) {
    case Type::String: return fText;
    case Type::Int: return std::to_string(fInt);
    case Type::Double: {
      char buf[64];
      // Without a precision, to_chars writes the shortest text that reads back as the same double.
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, fDouble);
      return ec == std::errc() ? std::string(buf, end) : std::string();
    }
    default: return {};
  }
}

std::optional<std::int64_t> Variant::toInt64() const {
  switch (fType) {
    case Type::Int: return fInt;
    case Type::Double:
      // The limit lies just below 2^63, about 9.22e18, so the rounded value fits the result.
      if (!std::isfinite(fDouble) || std::fabs(fDouble) > 9.2e18) return std::nullopt;
      return static_cast<std::int64_t>(std::llround(fDouble));
    case Type::String: {
      // Integers are tried first to keep all digits; "2.5" stops at the point, goes through
      // parseDouble and rounds to 3.
      std::string_view s = trimmed(fText);
      if (!s.empty() && s.front() == '+') s.remove_prefix(1);
      std::int64_t v = 0;
      auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      if (!s.empty() && ec == std::errc() && end == s.data() + s.size()) return v;
      auto d = parseDouble(fText);
      if (!d || std::fabs(*d) > 9.2e18) return std::nullopt;
      return static_cast<std::int64_t>(std::llround(*d));
    }
    default: return std::nullopt;
  }
}

std::optional<double> Variant::toDouble() const {
  switch (fType) {
    case Type::Int: return static_cast<double>(fInt);
    case Type::Double: return fDouble;
    case Type::String: return parseDouble(fText);
    default: return std::nullopt;
  }
}

}  // namespace Ui
