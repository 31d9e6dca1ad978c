// Globally unique ids in the Windows byte layout (u32, u16, u16, 8 bytes),
// which is also how the common encoding carries them. New ids are version 4
// (random) from the kernel's random source.
#pragma once

#include <cstdint>

namespace Vexil::Platforms {

#pragma pack(push, 1)
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};

  // A fresh version-4 id. Throws VexilLibException when the random source fails.
  static Guid generate();

  bool isNull() const;
  friend bool operator==(const Guid& a, const Guid& b);
  friend bool operator!=(const Guid& a, const Guid& b) { return !(a == b); }
};
#pragma pack(pop)
static_assert(sizeof(Guid) == 16, "Guid is stored and sent as 16 bytes");

// Text form "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case: exactly 36
// characters and a NUL are written to `out`.
void guidToText(const Guid& guid, char out[37]);

// Reads the 36-character text form (either case), optionally in braces.
// Returns false and leaves `guid` untouched when the text is not an id.
bool textToGuid(const char* text, Guid& guid);

}  // namespace Vexil::Platforms
