/*
 * Writes a list of strings as one comma-separated text and reads it back. The writer quotes an
 * item that holds any character at which the reader would stop or change its mode, so a joined
 * list splits into the same items again.
 */
#include "CommaText.h"

namespace {

// Takes an unsigned char, so that bytes from 0x80 up, as in UTF-8 letters, do not turn negative
// and count as separators.
bool isSeparator(unsigned char c) { return c <= ' '; }

bool needsQuotes(const std::string& item) {
  for (unsigned char c : item)
    if (c <= ' ' || c == '"' || c == ',') return true;
  return false;
}

}  // namespace

std::string joinCommaText(const std::vector<std::string>& items) {
  // Without the quotes one empty item would give an empty text, which reads back as no items.
  if (items.size() == 1 && items[0].empty()) return "\"\"";
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) text += ',';
    const std::string& item = items[i];
    if (!needsQuotes(item)) {
      text += item;
      continue;
    }
    text += '"';
    for (char c : item) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

std::vector<std::string> splitCommaText(const std::string& text) {
  std::vector<std::string> items;
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skipSeparators = [&] {
    while (i < n && isSeparator(static_cast<unsigned char>(text[i]))) ++i;
  };
  skipSeparators();
  while (i < n) {
    std::string item;
    if (text[i] == '"') {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          // A doubled quote stands for one: "a""b" reads as a"b. A quote that is not closed takes
          // the rest of the text.
          if (i + 1 < n && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      while (i < n && text[i] != ',' && !isSeparator(static_cast<unsigned char>(text[i]))) item += text[i++];
    }
    items.push_back(item);
    skipSeparators();
    if (i < n && text[i] == ',') {
      ++i;
      skipSeparators();
      // A comma at the end leaves an empty last item.
      if (i >= n) items.emplace_back();
    }
  }
  return items;
}
