// The header of a synchronised blob file, the same in the client and the
// server build: 512 bytes at the start of the blob's file, then the data.
//
//   0   8  signature "ODBBSYNC"
//   8   u16 header size (512)
//   10  u8  file kind (the client writes 1, the server 0; never checked)
//   11  u8  0
//   12  u32 checksum: the 128 little-endian words, this one included, add up
//           to 0 from kChecksumSeed
//   16  4   zero
//   20  u32 data size
//   24  72  zero
//   96  416 the build's block bookkeeping (the client: change marks)
//
// Data offset a lies in block (a + 512) / 4096: blocks are counted as if the
// header were directly followed by the data.
#pragma once

#include <cstdint>
#include <cstring>

namespace Vexil::Sync::SyncBlobFormat {

constexpr char kSignature[8] = {'O', 'D', 'B', 'B', 'S', 'Y', 'N', 'C'};
constexpr std::uint32_t kHeaderSize = 512;
constexpr std::uint32_t kBlockSize = 4096;
constexpr std::uint32_t kHeaderSizeOffset = 8;
constexpr std::uint32_t kKindOffset = 10;
constexpr std::uint32_t kChecksumOffset = 12;
constexpr std::uint32_t kDataSizeOffset = 20;
constexpr std::uint32_t kBookkeepingOffset = 96;
constexpr std::uint8_t kClientKind = 1;
constexpr std::uint8_t kServerKind = 0;
// The sum every header's words start from.
constexpr std::uint32_t kChecksumSeed = 0x41534F52;
// The largest data size of a synchronised blob.
constexpr std::uint32_t MAX_DATA_SIZE = 0x7FBFDEFF;

inline std::uint32_t getU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline void setU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

// The seed plus every word of the header.
inline std::uint32_t headerSum(const std::uint8_t* header) {
  std::uint32_t sum = kChecksumSeed;
  for (std::uint32_t i = 0; i < kHeaderSize; i += 4) sum += getU32(header + i);
  return sum;
}

// Sets the checksum word so that the header adds up to 0.
inline void sealHeader(std::uint8_t* header) {
  setU32(header + kChecksumOffset, 0);
  setU32(header + kChecksumOffset, 0u - headerSum(header));
}

inline bool headerIsValid(const std::uint8_t* header) {
  return std::memcmp(header, kSignature, sizeof kSignature) == 0 && headerSum(header) == 0;
}

// A new header of an empty content (not sealed).
inline void initHeader(std::uint8_t* header, std::uint8_t kind) {
  std::memset(header, 0, kHeaderSize);
  std::memcpy(header, kSignature, sizeof kSignature);
  header[kHeaderSizeOffset] = std::uint8_t(kHeaderSize);
  header[kHeaderSizeOffset + 1] = std::uint8_t(kHeaderSize >> 8);
  header[kKindOffset] = kind;
}

inline std::uint32_t dataSize(const std::uint8_t* header) { return getU32(header + kDataSizeOffset); }
inline void setDataSize(std::uint8_t* header, std::uint32_t size) { setU32(header + kDataSizeOffset, size); }

// The block of data offset a.
constexpr std::uint32_t blockOf(std::uint64_t a) { return std::uint32_t((a + 512) / kBlockSize); }
// The number of blocks of a content of `size` bytes (none for 0).
constexpr std::uint32_t blockCount(std::uint32_t size) {
  return size == 0 ? 0 : std::uint32_t((std::uint64_t(size) + 4607) / kBlockSize);
}
// The first data offset of block b.
constexpr std::uint32_t blockStart(std::uint32_t b) { return b == 0 ? 0 : b * kBlockSize - 512; }

static_assert(blockOf(3583) == 0 && blockOf(3584) == 1);
static_assert(blockCount(1) == 1 && blockCount(3584) == 1 && blockCount(3585) == 2 && blockCount(10000) == 3);

}  // namespace Vexil::Sync::SyncBlobFormat
