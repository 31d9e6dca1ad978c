// The server's change counter as the client keeps it: 8 bytes, low word
// then high word, compared as one unsigned 64-bit number. Stored in images
// and sent on the wire in this form.
#pragma once

#include <cstdint>

namespace Vexil::Sync {

#pragma pack(push, 1)
struct SyncTimeStamp {
  // What a cache starts with and falls back to after a server restore.
  static constexpr std::uint64_t kDefault = 4;

  std::uint32_t low = std::uint32_t(kDefault);
  std::uint32_t high = 0;

  static SyncTimeStamp of(std::uint64_t value) {
    SyncTimeStamp s;
    s.low = std::uint32_t(value);
    s.high = std::uint32_t(value >> 32);
    return s;
  }
  std::uint64_t value() const { return (std::uint64_t(high) << 32) | low; }

  friend bool operator==(const SyncTimeStamp& a, const SyncTimeStamp& b) { return a.value() == b.value(); }
  friend bool operator<(const SyncTimeStamp& a, const SyncTimeStamp& b) { return a.value() < b.value(); }
};
#pragma pack(pop)
static_assert(sizeof(SyncTimeStamp) == 8 && alignof(SyncTimeStamp) == 1);

}  // namespace Vexil::Sync
