/*
 * Writes a list of strings as one comma text and reads it back. join quotes whatever split would
 * cut or drop, so splitting a joined list returns the same items.
 */
#include "CommaText.h"

namespace CommaText {

namespace {

// The cast keeps bytes above 127 from counting as blanks where char is signed. NUL is left out
// because it ends the text in split.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' ' && c != '\0'; }

bool needsQuotes(std::string_view item) {
  // An empty item is quoted too: unquoted, a last empty item would be lost.
  if (item.empty()) return true;
  for (char c : item)
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',') return true;
  return false;
}

}  // namespace

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    const std::string& item = items[i];
    if (!needsQuotes(item)) {
      out += item;
      continue;
    }
    out += '"';
    for (char c : item) {
      // The item a"b is written as "a""b".
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> items;
  std::size_t p = 0;
  const std::size_t n = text.size();
  auto skipBlanks = [&] {
    while (p < n && isBlank(text[p])) ++p;
  };
  skipBlanks();
  while (p < n && text[p] != '\0') {
    std::string item;
    if (text[p] == '"') {
      // A quoted item ends at a single quote; a doubled one stands for itself.
      ++p;
      while (p < n) {
        if (text[p] == '"') {
          if (p + 1 < n && text[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      const std::size_t start = p;
      while (p < n && static_cast<unsigned char>(text[p]) > ' ' && text[p] != ',') ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    skipBlanks();
    // The comma is optional after a blank but holds a place when doubled: a b,,c gives a, b, an
    // empty item and c. A comma at the very end adds no item.
    if (p < n && text[p] == ',') {
      ++p;
      skipBlanks();
    }
  }
  return items;
}

}  // namespace CommaText
