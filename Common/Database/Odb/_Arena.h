// The address arena: one 4 GiB-aligned, 4 GiB region of address space
// reserved once per process. Every storage file is placed inside it at a
// 1 MB slot boundary, so a 32-bit offset from the arena base (ArenaAddr)
// names any byte of any storage. Persistent data holds ArenaAddr values,
// never native pointers; 0 is null (slot 0 is never handed out).
#pragma once

#include <atomic>
#include <cstdint>

namespace Vexil::Odb {

class OdbStorage;
class OdbIdManager;

using ArenaAddr = std::uint32_t;

constexpr std::uint32_t VIRTUAL_ALLOCATION_GRANULARITY = 0x100000;  // one slot
constexpr std::uint32_t kArenaSlotCount = 4096;
constexpr std::uint64_t kArenaSize = std::uint64_t(kArenaSlotCount) * VIRTUAL_ALLOCATION_GRANULARITY;

namespace Arena {

namespace detail {
extern std::atomic<std::uintptr_t> gBase;
}

// Reserves the arena on first call (PROT_NONE, no commit charge) and
// returns its base. Throws VexilLibException when the reservation fails.
std::uintptr_t base();
// The base without reserving: 0 before the first base(). Lock-free; this is
// what the fault handler and the hot conversions read.
inline std::uintptr_t knownBase() noexcept { return detail::gBase.load(std::memory_order_relaxed); }

inline bool contains(const void* p) noexcept {
  const std::uintptr_t b = knownBase();
  return b && reinterpret_cast<std::uintptr_t>(p) - b < kArenaSize;
}
inline void* toPtr(ArenaAddr a) noexcept {
  return a ? reinterpret_cast<void*>(knownBase() + a) : nullptr;
}
// Asserts that p is null or lies in the arena.
ArenaAddr toAddr(const void* p);
inline std::uint32_t slotOf(const void* p) noexcept {
  return static_cast<std::uint32_t>((reinterpret_cast<std::uintptr_t>(p) - knownBase()) >> 20);
}

// Slot allocator. Takes ceil(size / 1 MB) contiguous slots: at `preferred`
// when it is a slot boundary and the whole range is free, else at the first
// fit. Returns the start's address, 0 when no range is free. size > 0.
ArenaAddr reserveSlots(ArenaAddr preferred, std::uint64_t size);
// The same for a range that grows in place later (a mapped file): placed
// where it and the range before it keep room to grow after them, each in
// proportion to its weight (> 0; a range reserved by reserveSlots weighs
// 1). `preferred` is taken when free and when the room it leaves is at
// least half the best placement's.
ArenaAddr placeSlots(ArenaAddr preferred, std::uint64_t size, std::uint8_t weight);
// Takes the free slots right after [start, start + size): as many as are
// free up to `wanted` bytes, none when fewer than `needed` bytes are free.
// The bytes taken (whole slots), 0 for none.
std::uint64_t extendSlots(ArenaAddr start, std::uint64_t size, std::uint64_t needed, std::uint64_t wanted);
// Bytes of the free slots that follow `end` (a slot boundary) without a gap.
// Kept as slots are taken and released, so this is one read, without a lock.
std::uint64_t freeAfter(ArenaAddr end);
void releaseSlots(ArenaAddr start, std::uint64_t size);
bool slotsFree(ArenaAddr start, std::uint64_t size);
// Bytes of the largest free run of slots.
std::uint64_t largestFreeRange();

}  // namespace Arena

// A u32 reference field of persistent data: an ArenaAddr typed by its target.
// It never holds a native pointer.
#pragma pack(push, 1)
template <class T>
struct ARef {
  std::uint32_t fAddr;

  T* get() const noexcept { return static_cast<T*>(Arena::toPtr(fAddr)); }
  void set(const void* p) { fAddr = Arena::toAddr(p); }
  explicit operator bool() const noexcept { return fAddr != 0; }
};
#pragma pack(pop)
static_assert(sizeof(ARef<int>) == 4);

// The storage map: one entry per 1 MB slot of the arena. Persistent pointers
// find their storage from their own address through it.
struct StorageMapEntry {
  OdbStorage* storage = nullptr;
  void* base = nullptr;  // the storage's header; null: the slot is free
  OdbIdManager* idManager = nullptr;
};

namespace StorageMap {
// Fills the slots of [start, start + size); a taken slot is an assertion.
void enter(const void* start, std::uint32_t size, OdbStorage* storage, void* base, OdbIdManager* idManager);
// Clears every entry whose base is `base`.
void remove(const void* base);
// The entry of an address; null outside the arena.
const StorageMapEntry* entryOf(const void* address) noexcept;
// The storage of an address, null when its slot is free.
OdbStorage* findStorage(const void* address) noexcept;
}  // namespace StorageMap

}  // namespace Vexil::Odb
