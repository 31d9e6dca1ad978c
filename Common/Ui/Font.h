// A font as the window library describes it: the height follows the sign rule
// (negative = character height in pixels, positive = cell height), the size in
// points is derived from it at a fixed 96 pixels per inch.
#pragma once

#include <string>

#include "Color.h"

namespace Ui {

constexpr int kPixelsPerInch = 96;

enum FontStyle : unsigned {
  fsBold = 1,
  fsItalic = 2,
  fsUnderline = 4,
  fsStrikeOut = 8,
};
using FontStyles = unsigned;

const char* defaultFontName();

struct Font {
  std::string name = defaultFontName();
  int height = -11;
  FontStyles style = 0;
  Color color = Colors::clWindowText;

  int size() const;           // points, rounded as the window library does
  void setSize(int points);   // sets a negative (character) height
  friend bool operator==(const Font&, const Font&) = default;
};

// a * b / c rounded to the nearest integer, halves away from zero.
int mulDiv(int a, int b, int c);

}  // namespace Ui
