#include "_Arena.h"

#include <sys/mman.h>

#include <bitset>
#include <mutex>

#include "_assert.h"
#include "_exceptions.h"

namespace Vexil::Odb {

namespace Arena {

namespace detail {
std::atomic<std::uintptr_t> gBase{0};
}

namespace {

std::once_flag gReserveOnce;
std::mutex gSlotLock;
std::bitset<kArenaSlotCount> gSlotsTaken;  // guarded by gSlotLock

void reserve() {
  // Twice the size, then trim to the aligned window: mmap gives no alignment.
  const std::size_t span = 2 * kArenaSize;
  void* raw = ::mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kArenaSize - 1) & ~(kArenaSize - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t end = start + span;
  if (end > aligned + kArenaSize)
    ::munmap(reinterpret_cast<void*>(aligned + kArenaSize), end - (aligned + kArenaSize));
  gSlotsTaken.set(0);  // arena address 0 stays null
  detail::gBase.store(aligned, std::memory_order_release);
}

std::uint32_t slotCount(std::uint64_t size) {
  return static_cast<std::uint32_t>((size + VIRTUAL_ALLOCATION_GRANULARITY - 1) / VIRTUAL_ALLOCATION_GRANULARITY);
}

bool rangeFree(std::uint32_t first, std::uint32_t count) {
  if (first == 0 || count == 0 || std::uint64_t(first) + count > kArenaSlotCount) return false;
  for (std::uint32_t i = first; i < first + count; ++i)
    if (gSlotsTaken.test(i)) return false;
  return true;
}

}  // namespace

std::uintptr_t base() {
  std::call_once(gReserveOnce, reserve);
  const std::uintptr_t b = knownBase();
  if (!b) throw Exceptions::VexilLibException("Cannot reserve the storage address arena");
  return b;
}

ArenaAddr toAddr(const void* p) {
  if (!p) return 0;
  VEXIL_ASSERT(contains(p), "Pointer outside the storage arena");
  return static_cast<ArenaAddr>(reinterpret_cast<std::uintptr_t>(p) - knownBase());
}

ArenaAddr reserveSlots(ArenaAddr preferred, std::uint64_t size) {
  base();
  const std::uint32_t count = slotCount(size);
  std::lock_guard guard(gSlotLock);
  std::uint32_t first = 0;
  if (preferred % VIRTUAL_ALLOCATION_GRANULARITY == 0 && rangeFree(preferred >> 20, count)) {
    first = preferred >> 20;
  } else {
    for (std::uint32_t i = 1; i + count <= kArenaSlotCount; ++i) {
      if (rangeFree(i, count)) {
        first = i;
        break;
      }
    }
  }
  if (!first) return 0;
  for (std::uint32_t i = first; i < first + count; ++i) gSlotsTaken.set(i);
  return first << 20;
}

void releaseSlots(ArenaAddr start, std::uint64_t size) {
  std::lock_guard guard(gSlotLock);
  const std::uint32_t first = start >> 20;
  const std::uint32_t count = slotCount(size);
  for (std::uint32_t i = first; i < first + count && i < kArenaSlotCount; ++i)
    if (i != 0) gSlotsTaken.reset(i);
}

bool slotsFree(ArenaAddr start, std::uint64_t size) {
  std::lock_guard guard(gSlotLock);
  return start % VIRTUAL_ALLOCATION_GRANULARITY == 0 && rangeFree(start >> 20, slotCount(size));
}

std::uint64_t largestFreeRange() {
  base();
  std::lock_guard guard(gSlotLock);
  std::uint32_t best = 0, run = 0;
  for (std::uint32_t i = 0; i < kArenaSlotCount; ++i) {
    run = gSlotsTaken.test(i) ? 0 : run + 1;
    if (run > best) best = run;
  }
  return std::uint64_t(best) * VIRTUAL_ALLOCATION_GRANULARITY;
}

}  // namespace Arena

namespace {
StorageMapEntry gStorageMap[kArenaSlotCount];
}

namespace StorageMap {

void enter(const void* start, std::uint32_t size, OdbStorage* storage, void* base, OdbIdManager* idManager) {
  VEXIL_ASSERT(Arena::contains(start), "Storage range outside the arena");
  const std::uint64_t offset = reinterpret_cast<std::uintptr_t>(start) - Arena::knownBase();
  const std::uint64_t startEntry = offset >> 20;
  const std::uint64_t endEntry = (offset + size + 0xFFFFF) >> 20;
  VEXIL_ASSERT(endEntry <= kArenaSlotCount, "Storage range outside the arena");
  for (std::uint64_t i = startEntry; i < endEntry; ++i) {
    VEXIL_ASSERT(gStorageMap[i].base == nullptr, "storageMap[startEntry].base==0");
    gStorageMap[i] = StorageMapEntry{storage, base, idManager};
  }
}

void remove(const void* base) {
  if (!base) return;
  for (StorageMapEntry& e : gStorageMap)
    if (e.base == base) e = StorageMapEntry{};
}

const StorageMapEntry* entryOf(const void* address) noexcept {
  if (!Arena::contains(address)) return nullptr;
  return &gStorageMap[Arena::slotOf(address)];
}

OdbStorage* findStorage(const void* address) noexcept {
  const StorageMapEntry* e = entryOf(address);
  return e && e->base ? e->storage : nullptr;
}

}  // namespace StorageMap

}  // namespace Vexil::Odb
