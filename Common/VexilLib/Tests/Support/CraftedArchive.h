// Vsa archives built byte by byte, so a test can make the ones the writer
// never would: blocks that expand far beyond their size, an LZW block that
// stands for more than one block of its file, thousands of records.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Storage/_lzw.h"
#include "Storage/_vsafile.h"
#include "_streams.h"

namespace Vexil::Testing {

class CraftedArchive {
public:
  using Bytes = std::vector<std::uint8_t>;
  struct Block {
    std::uint32_t type;
    Bytes data;
  };

  // One LZW block of the bytes, however many they are.
  static Block lzwBlock(const Bytes& plain) {
    Storage::LZWCompressor compressor;
    Bytes out(plain.size() + 64);
    const int n = compressor.compress(plain.data(), int(plain.size()), out.data(), int(out.size()));
    out.resize(std::size_t(n));
    return {Storage::Vsa::kBlockLzw, out};
  }
  static Block storedBlock(const Bytes& plain) { return {Storage::Vsa::kBlockStored, plain}; }

  // A record of `bytes` zero bytes in honest blocks, each a few hundred
  // bytes that expand to a whole block: about 170 times its own size.
  CraftedArchive& addZeros(const std::string& storedName, std::uint64_t bytes) {
    static const Block full = lzwBlock(Bytes(Storage::Vsa::kBlockMax, 0));
    std::vector<Block> blocks;
    for (; bytes >= Storage::Vsa::kBlockMax; bytes -= Storage::Vsa::kBlockMax) blocks.push_back(full);
    if (bytes) blocks.push_back(lzwBlock(Bytes(std::size_t(bytes), 0)));
    return add(storedName, blocks);
  }

  CraftedArchive& add(const std::string& storedName, const std::vector<Block>& blocks) {
    Bytes record(8, 0);
    std::uint32_t payload = 0;
    for (const Block& b : blocks) payload += 4 + std::uint32_t(b.data.size());
    put32(record, 0, payload);
    record[6] = std::uint8_t(storedName.size());
    record[7] = std::uint8_t(storedName.size() >> 8);
    record.insert(record.end(), storedName.begin(), storedName.end());
    for (const Block& b : blocks) {
      const std::size_t at = record.size();
      record.resize(at + 4);
      put32(record, at, std::uint32_t(b.data.size() - 1) | b.type << 17);
      record.insert(record.end(), b.data.begin(), b.data.end());
    }
    unsigned phase = 0;
    const std::uint32_t sum = Streams::addDwordChecksum(record.data(), unsigned(record.size()), 0, phase);
    const std::size_t at = record.size();
    record.resize(at + 4);
    put32(record, at, Storage::Vsa::kChecksumSeed - sum);
    fBytes.insert(fBytes.end(), record.begin(), record.end());
    return *this;
  }

  // Empty records, as many as asked: each costs 13 bytes and a name.
  CraftedArchive& addEmptyFiles(const std::string& prefix, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) add(prefix + std::to_string(i), {});
    return *this;
  }

  const Bytes& bytes() const { return fBytes; }
  void writeTo(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(fBytes.data()), std::streamsize(fBytes.size()));
  }

private:
  static void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
  }

  // The header of an archive without a user-data record.
  Bytes fBytes{0x56, 0x53, 0x41, 0xAA, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00,
               0x54, 0xEE, 0x51, 0xAB, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
};

// The peak resident memory of this process since the last reset, in bytes;
// -1 when the system does not tell (no /proc, or no reset allowed).
inline long long resetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear ? 0 : -1;
}
inline long long peakMemory() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  return -1;
}

}  // namespace Vexil::Testing
