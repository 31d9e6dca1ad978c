// Where the client build keeps a synchronised blob's data and change marks
// in the blob's file (the server build has a layout of its own):
//
//   0 .. 511                         the header (_SyncBlobFormat.h); its last
//                                    416 bytes mark blocks 0 .. 3327
//   512 .. 0xCFFFFF                  data offsets 0 .. 0xCFFDFF
//   0xD00000 + k * 0x8001000         SL system block k (4096 bytes): the
//                                    marks of blocks 3328 + 32768k onwards
//   0xD01000 + k * 0x8001000         the next 0x8000000 data bytes
//
// A mark is bit n % 32 of little-endian word n / 32 of its bitmap. The file
// ends at the file position of the data size, never inside an SL block.
// Every sum is taken in 64 bits: file positions reach 0x7FC0E0FF.
#pragma once

#include <cstdint>

#include "_SyncBlobFormat.h"

namespace Vexil::Sync::ClientBlobLayout {

using SyncBlobFormat::MAX_DATA_SIZE;

constexpr std::uint32_t kHeaderBlocks = 3328;        // blocks marked in the header
constexpr std::uint32_t kHeaderBitmapBytes = 416;
constexpr std::uint32_t kBlocksPerSysBlock = 32768;  // marks in one SL block
constexpr std::uint32_t kSysBlockWords = 1024;
constexpr std::uint32_t kFirstSysData = 0xCFFE00;    // data offset behind SL block 0
constexpr std::uint32_t kDataPerSysBlock = 0x8000000;
constexpr std::int64_t kFirstSysBlockPos = 0xD00000;
constexpr std::int64_t kSysBlockStride = 0x8001000;
// SL blocks 0 .. 15 lie below MAX_DATA_SIZE.
constexpr std::uint32_t kMaxSysBlocks = 16;

// The file position of data offset a; -1 beyond MAX_DATA_SIZE.
constexpr std::int64_t dataPosToFilePos(std::uint64_t a) {
  if (a > MAX_DATA_SIZE) return -1;
  if (a < kFirstSysData) return std::int64_t(a) + 512;
  return std::int64_t(a) + 512 + 4096 * std::int64_t(1 + (a - kFirstSysData) / kDataPerSysBlock);
}

// The data offset at file position p; -1 inside the header or an SL block,
// or past 0x7FFFFFFF.
constexpr std::int64_t filePosToDataPos(std::int64_t p) {
  if (p < 512 || p > 0x7FFFFFFF) return -1;
  if (p < kFirstSysBlockPos) return p - 512;
  if ((p - kFirstSysBlockPos) % kSysBlockStride < 4096) return -1;
  return p - 512 - 4096 * (1 + (p - kFirstSysBlockPos) / kSysBlockStride);
}

// The block whose marks a 4 KB file block holds; -1 for an SL block and for
// file blocks from 0x80000 on.
constexpr std::int64_t fileBlockToDataBlock(std::uint32_t b) {
  if (b >= 0x80000) return -1;
  if (b < 0xD00) return b;
  if ((b - 0xD00) % 0x8001 == 0) return -1;
  return std::int64_t(b) - 1 - (b - 0xD00) / 0x8001;
}

// The data bytes from offset a that lie in the file with no SL block between
// them.
constexpr std::uint32_t bytesToNextSysBlock(std::uint64_t a) {
  if (a >= 0x7FBFDF00) return 0;
  if (a < kFirstSysData) return std::uint32_t(kFirstSysData - a);
  return std::uint32_t(kDataPerSysBlock - (a - kFirstSysData) % kDataPerSysBlock);
}

constexpr std::int64_t slSysBlockFilePos(std::uint32_t k) { return kFirstSysBlockPos + std::int64_t(k) * kSysBlockStride; }

static_assert(dataPosToFilePos(0) == 512 && dataPosToFilePos(0xCFFDFF) == 0xCFFFFF);
static_assert(dataPosToFilePos(0xCFFE00) == 0xD01000);
static_assert(dataPosToFilePos(MAX_DATA_SIZE) == 0x7FC0E0FF && dataPosToFilePos(std::uint64_t(MAX_DATA_SIZE) + 1) == -1);
static_assert(filePosToDataPos(0xD01000) == 0xCFFE00 && filePosToDataPos(0xD00FFF) == -1);
static_assert(filePosToDataPos(0x7FC0E0FF) == MAX_DATA_SIZE);
static_assert(fileBlockToDataBlock(0xD00) == -1 && fileBlockToDataBlock(0xD01) == 3328);
static_assert(bytesToNextSysBlock(0xCFFE00 - 10) == 10 && bytesToNextSysBlock(0xCFFE00) == 0x8000000);

}  // namespace Vexil::Sync::ClientBlobLayout
