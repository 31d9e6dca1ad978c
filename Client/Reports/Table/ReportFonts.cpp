/*
 * Builds a cell font from a stored description, keeping the name or height of a new Ui::Font where
 * the stored one is empty or zero.
 */
#include "ReportFonts.h"

Ui::Font reportFontOf(const LogFontDescription& stored) {
  Ui::Font font;
  if (!stored.faceName.empty()) font.name = stored.faceName;
  if (stored.height != 0) font.height = stored.height;
  // Semi-bold and heavier print bold.
  if (stored.weight >= 600) font.style |= Ui::fsBold;
  if (stored.italic) font.style |= Ui::fsItalic;
  if (stored.underline) font.style |= Ui::fsUnderline;
  if (stored.strikeOut) font.style |= Ui::fsStrikeOut;
  return font;
}
