/*
 * Makes peer text printable in one pass: printable ASCII and whole valid UTF-8 sequences are
 * copied, and every other byte becomes a four-character \xNN. Both public functions share this
 * loop and differ only in quoting.
 */
#include "PeerText.h"

#include <cstdio>

namespace TolmServer {

namespace {

// The length of the valid UTF-8 sequence at `at` (1 to 4), or 0.
std::size_t utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t n = 0;
  unsigned lowest = 0;
  // C0 and C1 could only begin overlong two-byte forms, so starting at C2 lets `lowest` stay 0
  // here.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (at + n > text.size()) return 0;
  // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for n = 2, 3 or 4. E2 82 AC gives
  // 0x2, then 0x82, then 0x20AC.
  unsigned code = lead & (0x3F >> (n - 1));
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
  if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return n;
}

std::string escaped(std::string_view text, bool quoting) {
  std::string out;
  out.reserve(text.size() + 2);
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7F) {
      if (quoting && (c == '"' || c == '\\')) out += '\\';
      out += char(c);
      ++at;
      continue;
    }
    if (const std::size_t n = c >= 0x80 ? utf8Length(text, at) : 0) {
      out.append(text.substr(at, n));
      at += n;
      continue;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(c));
    out += hex;
    // Only one byte is consumed, so a valid sequence right after a broken lead is still
    // recognised.
    ++at;
  }
  return out;
}

}  // namespace

std::string shownText(std::string_view text) { return escaped(text, false); }

std::string logField(std::string_view text) { return '"' + escaped(text, true) + '"'; }

}  // namespace TolmServer
