// Upper bounds for lengths and sizes that arrive on an object stream. A peer
// (or a damaged archive) decides these numbers, so every one is checked
// against a limit before anything is allocated, read or placed; a value
// above its limit counts as a broken stream (OdbStreamError).
//
// The limits are process-wide and meant to be set at start-up (a server may
// take them from its settings).
#pragma once

#include <cstdint>

namespace Vexil::Odb {

struct OdbStreamLimits {
  // A `str` value (protocol texts, persistent strings).
  std::uint32_t maxStringLength = 1u << 20;
  // A class name in front of an object.
  std::uint32_t maxClassNameLength = 256;
  // A raw-data block received for a raw-data or string member.
  std::uint32_t maxRawBlockSize = 64u << 20;
  // The element bytes of one received vector (size x element size).
  std::uint64_t maxVectorBytes = 64u << 20;
  // Blob contents received with an object; positions stay 32-bit signed.
  std::uint32_t maxBlobSize = 0x7FFFFFFFu;

  // The limits in force.
  static OdbStreamLimits current();
  static void set(const OdbStreamLimits& limits);
};

}  // namespace Vexil::Odb
