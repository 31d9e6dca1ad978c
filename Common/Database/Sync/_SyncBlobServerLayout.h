// Where the server build keeps a synchronised blob's data and block stamps
// in the blob's file (the client build has a layout of its own):
//
//   0 .. 511               the header (_SyncBlobFormat.h); its last 416 bytes
//                          hold the stamps of data blocks 0 .. 51
//   512 .. 0x33FFF         data bytes 0 .. 212479
//   0x34000                SL block 0: stamps of data blocks 52 .. 563
//   0x35000 .. 0x234FFF    data bytes 212480 .. 2309631
//   0x235000               TL block 0: the newest stamp of SL blocks 0 .. 511
//   0x236000 + (s-1) * 0x201000      SL block s (1 <= s <= 511), then its 2 MB
//   0x40235000             TL block 1 (SL blocks 512 ..)
//   0x40236000 + (s-512) * 0x201000  SL block s (s >= 512), then its 2 MB
//
// A stamp is 8 bytes, low word first. Data block 0 holds data bytes 0 to
// 3583, data block k >= 1 bytes 4096k - 512 to 4096k + 3583 (as in the
// client build: _SyncBlobFormat.h).
#pragma once

#include <cstdint>

#include "_SyncBlobFormat.h"

namespace Vexil::Sync::ServerBlobLayout {

constexpr std::uint32_t kHeaderStamps = 52;
constexpr std::uint32_t kStampsPerSysBlock = 512;
constexpr std::uint32_t kFirstSlData = 212480;      // data behind SL block 0
constexpr std::uint32_t kFirstTlData = 2309632;     // data behind TL block 0
constexpr std::uint32_t kSecondTlData = 1073954304; // data behind TL block 1
constexpr std::uint32_t kFileBlockLimit = 524288;
// The largest data size of the server build; a write is cut there.
constexpr std::uint32_t kMaxDataSize = 2143280895;

// The file position of data position d.
constexpr std::int64_t dataPosToFilePos(std::uint64_t d) {
  if (d < kFirstSlData) return std::int64_t(d) + 512;
  if (d < kFirstTlData) return std::int64_t(d) + 4608;
  std::int64_t p = std::int64_t(d) + 4608 + std::int64_t((d + 1884672) >> 21) * 4096;
  if (d >= kSecondTlData) p += 4096;
  return p;
}

// The data bytes from d that follow each other in the file.
constexpr std::uint32_t bytesToNextSysBlock(std::uint64_t d) {
  if (d < kFirstSlData) return std::uint32_t(kFirstSlData - d);
  if (d < kFirstTlData) return std::uint32_t(kFirstTlData - d);
  const std::uint64_t run = 1u << 21;
  return std::uint32_t(run - (d - kFirstTlData) % run);
}

constexpr std::int64_t slFilePos(std::uint32_t s) {
  if (s == 0) return 0x34000;
  if (s < 512) return 0x236000 + std::int64_t(s - 1) * 0x201000;
  return 0x40236000 + std::int64_t(s - 512) * 0x201000;
}
constexpr std::int64_t tlFilePos(std::uint32_t t) { return t == 0 ? 0x235000 : 0x40235000; }

// The data block a 4 KB file block holds; -1 for a system block (SL, TL,
// the free one) and from file block 524288 on.
constexpr std::int64_t fileBlockToDataBlock(std::uint32_t b) {
  if (b >= kFileBlockLimit) return -1;
  if (b < 52) return b;
  if (b == 52) return -1;
  if (b < 565) return b - 1;
  if (b == 565) return -1;
  std::uint32_t base = 566, first = 1;
  if (b >= 262709) {
    if (b == 262709) return -1;
    base = 262710;
    first = 512;
  }
  const std::uint32_t s = first + (b - base) / 513;
  const std::uint32_t k = (b - base) % 513;
  if (k == 0) return -1;
  return std::int64_t(52) + std::int64_t(512) * s + (k - 1);
}

// The SL block and entry of data block k >= 52, and the TL block and entry.
constexpr std::uint32_t slOf(std::uint32_t k) { return (k - kHeaderStamps) / kStampsPerSysBlock; }
constexpr std::uint32_t slEntryOf(std::uint32_t k) { return (k - kHeaderStamps) % kStampsPerSysBlock; }
constexpr std::uint32_t tlOf(std::uint32_t s) { return s / kStampsPerSysBlock; }
constexpr std::uint32_t tlEntryOf(std::uint32_t s) { return s % kStampsPerSysBlock; }

static_assert(dataPosToFilePos(0) == 512 && dataPosToFilePos(212479) == 0x33FFF);
static_assert(dataPosToFilePos(212480) == 0x35000 && dataPosToFilePos(2309631) == 0x234FFF);
static_assert(dataPosToFilePos(2309632) == 0x237000);
static_assert(dataPosToFilePos(1073954304) == 0x40237000);
static_assert(slFilePos(1) == 0x236000 && slFilePos(511) + 0x201000 == 0x40235000);
static_assert(fileBlockToDataBlock(0) == 0 && fileBlockToDataBlock(53) == 52 && fileBlockToDataBlock(564) == 563);
static_assert(fileBlockToDataBlock(566) == -1 && fileBlockToDataBlock(567) == 564);
static_assert(fileBlockToDataBlock(0x236000 / 4096 + 513) == -1);
static_assert(fileBlockToDataBlock(262709) == -1 && fileBlockToDataBlock(262710) == -1);
static_assert(fileBlockToDataBlock(262711) == 52 + 512 * 512);
static_assert(fileBlockToDataBlock(dataPosToFilePos(kSecondTlData) / 4096) == SyncBlobFormat::blockOf(kSecondTlData));
static_assert(dataPosToFilePos(kMaxDataSize) <= 0x7FFFFFFF);

}  // namespace Vexil::Sync::ServerBlobLayout
