/*
 * Computes CRC-32C checksums, with the SSE4.2 instruction where the processor has it and with
 * lookup tables otherwise. Both routes work on the inverted running value and give the same
 * result, so checksums can be compared across machines.
 */
#include "_Crc32c.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace Vexil::Odb {

namespace {

// Bit-reversed form, to match the right shifts below; the SSE4.2 instruction uses the same
// polynomial.
constexpr std::uint32_t kPolynomial = 0x82F63B78u;

// Eight tables: eight bytes per step.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables makeTables() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1u) ? kPolynomial : 0u);
    t[0][i] = c;
  }
  // t[k][i] is the effect of byte i followed by k zero bytes, derived by pushing one more zero
  // byte through t[0].
  for (std::uint32_t i = 0; i < 256; ++i)
    for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
  return t;
}

constexpr Tables kTables = makeTables();

std::uint32_t crcTable(std::uint32_t crc, const unsigned char* p, std::size_t n) noexcept {
  while (n >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);  // little-endian hosts only, as the log's own fields
    // The running value folds into the first four bytes. The first byte has seven after it in the
    // step, hence table 7; the last uses table 0.
    word ^= crc;
    crc = kTables[7][word & 0xFF] ^ kTables[6][(word >> 8) & 0xFF] ^ kTables[5][(word >> 16) & 0xFF] ^
          kTables[4][(word >> 24) & 0xFF] ^ kTables[3][(word >> 32) & 0xFF] ^ kTables[2][(word >> 40) & 0xFF] ^
          kTables[1][(word >> 48) & 0xFF] ^ kTables[0][word >> 56];
    p += 8;
    n -= 8;
  }
  while (n--) crc = (crc >> 8) ^ kTables[0][(crc ^ *p++) & 0xFFu];
  return crc;
}

#if defined(__x86_64__)
// The target attribute allows the intrinsics in a build for plain x86-64, so call this only after
// kHasCrcInstruction is checked.
__attribute__((target("sse4.2"))) std::uint32_t crcHardware(std::uint32_t crc, const unsigned char* p,
                                                            std::size_t n) noexcept {
  std::uint64_t c = crc;
  while (n >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    c = _mm_crc32_u64(c, word);
    p += 8;
    n -= 8;
  }
  std::uint32_t c32 = static_cast<std::uint32_t>(c);
  while (n--) c32 = _mm_crc32_u8(c32, *p++);
  return c32;
}

// Set while static objects are made: the features must be read first.
const bool kHasCrcInstruction = [] {
  // Before this initializer runs the flag is zero, so an earlier static constructor's checksum
  // takes the table route.
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.2") != 0;
}();
#endif

}  // namespace

// Inverting on entry and exit makes calls chain: start with 0 and pass each result to the next
// block. Size 0 returns crc unchanged.
std::uint32_t crc32c(std::uint32_t crc, const void* data, std::size_t size) noexcept {
  const auto* p = static_cast<const unsigned char*>(data);
  crc = ~crc;
#if defined(__x86_64__)
  if (kHasCrcInstruction) return ~crcHardware(crc, p, size);
#endif
  return ~crcTable(crc, p, size);
}

std::uint32_t crc32cPortable(std::uint32_t crc, const void* data, std::size_t size) noexcept {
  return ~crcTable(~crc, static_cast<const unsigned char*>(data), size);
}

}  // namespace Vexil::Odb
