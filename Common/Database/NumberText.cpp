/*
 * Reads and writes numbers with from_chars and to_chars, which ignore the locale. The scanners
 * work on a copy of the caller's position and store it back at the end, so successive calls can
 * walk through one text.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>

namespace NumberText {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool scanNumber(std::string_view text, std::size_t& pos, double& value) {
  std::size_t i = pos;
  while (i < text.size() && isBlank(text[i])) ++i;
  const std::size_t begin = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  }
  // Refuses a lone sign or point, while ".5" and "5." pass. From here on text[begin] is known to
  // exist.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && isDigit(text[j])) {
      while (j < text.size() && isDigit(text[j])) ++j;
      // Only an exponent with digits is taken in; for "2e+" the number ends before the 'e'.
      i = j;
    }
  }
  // from_chars takes no leading '+'.
  const std::size_t from = text[begin] == '+' ? begin + 1 : begin;
  double parsed = 0;
  const auto result = std::from_chars(text.data() + from, text.data() + i, parsed);
  // from_chars leaves its result untouched when out of range, so the value is set here: "1e-999"
  // gives 0 and "-1e999" gives minus infinity.
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond the double range: zero for a huge negative exponent, else the
    // sign's infinity.
    const std::string_view number = text.substr(from, i - from);
    const std::size_t e = number.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
    parsed = tiny ? 0.0 : HUGE_VAL;
    if (text[begin] == '-') parsed = -parsed;
  } else if (result.ec != std::errc()) {
    return false;
  }
  value = parsed;
  pos = i;
  return true;
}

std::string scanWord(std::string_view text, std::size_t& pos, std::size_t maxLength) {
  std::size_t i = pos;
  while (i < text.size() && isBlank(text[i])) ++i;
  const std::size_t begin = i;
  while (i < text.size() && !isBlank(text[i]) && i - begin < maxLength) ++i;
  pos = i;
  return std::string(text.substr(begin, i - begin));
}

std::string formatTwoDecimals(double value) {
  // The largest double has 309 digits before the point; with sign, point and two decimals that is
  // 313 characters.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  std::string text(buffer, result.ec == std::errc() ? result.ptr : buffer);
  // Zeros are stripped only behind a point, so "100.00" becomes "100" and not "1".
  if (text.find('.') != std::string::npos) {
    while (text.size() > 1 && text.back() == '0') text.pop_back();
    if (text.size() > 1 && text.back() == '.') text.pop_back();
  }
  return text;
}

}  // namespace NumberText
