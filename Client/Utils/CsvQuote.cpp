/*
 * Builds the quoted field in one pass over the text, so that a"b becomes "a""b" and an empty text
 * becomes two quotes.
 */
#include "CsvQuote.h"

std::string csvQuote(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  for (char c : text) {
    if (c == '\n') {
      quoted += ' ';
    } else {
      if (c == '"') quoted += '"';
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}
