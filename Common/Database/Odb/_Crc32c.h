// CRC-32C (Castagnoli, reflected polynomial 0x82F63B78): the checksum of
// the page log's records. It sees every changed, moved or swapped byte of
// a record, where a sum of words misses moves and swaps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Vexil::Odb {

// Continues a CRC over more bytes: crc32c(crc32c(0, a), b) is the CRC of a
// followed by b. Uses the processor's CRC instruction where it has one.
std::uint32_t crc32c(std::uint32_t crc, const void* data, std::size_t size) noexcept;
// The same by tables alone (hosts without the instruction).
std::uint32_t crc32cPortable(std::uint32_t crc, const void* data, std::size_t size) noexcept;

}  // namespace Vexil::Odb
