// The server build counts the write locks it grants, per object id modulo
// a fixed size: an unchanged count tells a reader that nobody took the
// object for writing in between (a shared count only makes it look again).
#pragma once

#ifdef VEXIL_SERVER_BUILD

#include <array>
#include <atomic>
#include <cstdint>

namespace Vexil::Odb {

// Kept by the storage, so that the counts outlive its lock manager and are
// read without its section.
class WriteGrantCounts {
public:
  void count(std::uint32_t id) { fCounts[id % kCounts].fetch_add(1, std::memory_order_acq_rel); }
  std::uint64_t of(std::uint32_t id) const { return fCounts[id % kCounts].load(std::memory_order_acquire); }

private:
  static constexpr std::uint32_t kCounts = 1024;
  std::array<std::atomic<std::uint64_t>, kCounts> fCounts{};
};

}  // namespace Vexil::Odb

#endif
