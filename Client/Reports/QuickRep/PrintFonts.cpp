/*
 * Builds the fonts of printed pages from stored or window-library fonts; both overloads share one
 * height rule and differ in how they read weight and style.
 */
#include "PrintFonts.h"

namespace {
QFont withPixelHeight(const std::string& face, int height, double sy) {
  QFont q(QString::fromStdString(face.empty() ? Ui::defaultFontName() : face));
  // Negative: character height; positive: cell height (about 4/5 of it text).
  int px = height < 0 ? -height : (height > 0 ? height * 4 / 5 : 11);
  // At a scale of 3, a height of -13 gives 39 pixels and a height of 20 gives 16 * 3 = 48.
  px = static_cast<int>(px * sy);
  q.setPixelSize(px > 0 ? px : 1);
  return q;
}
}  // namespace

QFont scaledFont(const LogFontDescription& font, double sy) {
  QFont q = withPixelHeight(font.faceName, font.height, sy);
  // A weight outside 1 to 1000 leaves the font's default.
  if (font.weight > 0 && font.weight <= 1000) q.setWeight(QFont::Weight(font.weight));
  q.setItalic(font.italic != 0);
  q.setUnderline(font.underline != 0);
  q.setStrikeOut(font.strikeOut != 0);
  return q;
}

QFont scaledFont(const Ui::Font& font, double sy) {
  QFont q = withPixelHeight(font.name, font.height, sy);
  q.setBold(font.style & Ui::fsBold);
  q.setItalic(font.style & Ui::fsItalic);
  q.setUnderline(font.style & Ui::fsUnderline);
  q.setStrikeOut(font.style & Ui::fsStrikeOut);
  return q;
}
