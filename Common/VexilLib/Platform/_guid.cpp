/*
 * Makes random 128-bit ids and converts them to and from hex text. Generation fills a whole Guid
 * with kernel random bytes and then overwrites the few bits that mark the version and variant.
 * Parsing builds a local Guid and assigns the caller's one only after the last digit has been
 * accepted.
 */
#include "Platform/_guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "_exceptions.h"

namespace Vexil::Platforms {

namespace {

// getrandom may deliver fewer bytes than asked, so the loop advances by what it got until the
// buffer is full. A call interrupted by a signal is repeated; any other error throws.
void fillRandom(void* buffer, size_t size) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    ssize_t got = getrandom(p, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Exceptions::VexilLibException(std::string("Cannot create a unique id: ") +
                                          std::strerror(errno));
    }
    p += got;
    size -= static_cast<size_t>(got);
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits; false on any other character.
bool readHex(const char*& p, int digits, uint32_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i) {
    // The terminating NUL is no hex digit, so a text that ends early stops here.
    int v = hexValue(*p);
    if (v < 0) return false;
    value = (value << 4) | static_cast<uint32_t>(v);
    ++p;
  }
  return true;
}

}  // namespace

Guid Guid::generate() {
  Guid g;
  fillRandom(&g, sizeof g);
  // RFC 4122 version 4, variant 10xx; data3 holds the version in its top nibble.
  g.data3 = static_cast<uint16_t>((g.data3 & 0x0FFF) | 0x4000);
  // Forces the top two bits to 10 and keeps the other six: 0xFF becomes 0xBF, 0x05 becomes 0x85.
  g.data4[0] = static_cast<uint8_t>((g.data4[0] & 0x3F) | 0x80);
  return g;
}

bool Guid::isNull() const {
  static const Guid zero;
  return *this == zero;
}

bool operator==(const Guid& a, const Guid& b) { return std::memcmp(&a, &b, sizeof(Guid)) == 0; }

void guidToText(const Guid& g, char out[37]) {
  std::snprintf(out, 37, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned>(g.data1), static_cast<unsigned>(g.data2),
                static_cast<unsigned>(g.data3), g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
}

bool textToGuid(const char* text, Guid& guid) {
  if (!text) return false;
  size_t len = std::strlen(text);
  bool braced = len == 38 && text[0] == '{' && text[37] == '}';
  if (len != 36 && !braced) return false;
  const char* p = braced ? text + 1 : text;
  Guid g;
  uint32_t v = 0;
  if (!readHex(p, 8, v) || *p++ != '-') return false;
  g.data1 = v;
  if (!readHex(p, 4, v) || *p++ != '-') return false;
  g.data2 = static_cast<uint16_t>(v);
  if (!readHex(p, 4, v) || *p++ != '-') return false;
  g.data3 = static_cast<uint16_t>(v);
  for (int i = 0; i < 8; ++i) {
    // The fourth dash comes after the second byte of data4, so it is consumed inside the loop.
    if (i == 2 && *p++ != '-') return false;
    if (!readHex(p, 2, v)) return false;
    g.data4[i] = static_cast<uint8_t>(v);
  }
  guid = g;
  return true;
}

}  // namespace Vexil::Platforms
