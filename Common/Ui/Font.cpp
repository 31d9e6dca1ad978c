/*
 * Converts font heights in pixels to points and back through a multiply-divide with a 64-bit
 * product.
 */
#include "Font.h"

#include <cstdint>

namespace Ui {

const char* defaultFontName() { return "DejaVu Sans"; }

int mulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  std::int64_t p = static_cast<std::int64_t>(a) * b;
  bool negative = (p < 0) != (c < 0);
  std::int64_t ap = p < 0 ? -p : p;
  std::int64_t ac = c < 0 ? -static_cast<std::int64_t>(c) : c;
  // Half the divisor rounds the magnitude: height -11 gives (792 + 48) / 96 = 8.
  std::int64_t q = (ap + ac / 2) / ac;
  return static_cast<int>(negative ? -q : q);
}

int Font::size() const { return -mulDiv(height, 72, kPixelsPerInch); }

void Font::setSize(int points) { height = -mulDiv(points, kPixelsPerInch, 72); }

}  // namespace Ui
