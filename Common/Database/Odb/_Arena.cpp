#include "_Arena.h"

#include <sys/mman.h>

#include <algorithm>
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
// The growth weight of the range that holds each taken slot; 0 for slot 0.
std::uint8_t gSlotWeight[kArenaSlotCount];  // guarded by gSlotLock
// The free slots from each slot on without a gap (0 for a taken slot), kept
// as slots are taken and released: the room a file has to grow is asked at
// every put and is read here without the lock. Changed under gSlotLock.
std::atomic<std::uint16_t> gFreeRunFrom[kArenaSlotCount + 1];
static_assert(kArenaSlotCount <= 0xFFFF);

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
  gSlotWeight[0] = 0;  // and has nothing to grow
  for (std::uint32_t i = 1; i < kArenaSlotCount; ++i)
    gFreeRunFrom[i].store(std::uint16_t(kArenaSlotCount - i), std::memory_order_relaxed);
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

// After the slots [first, end) were taken or released: their free runs and
// those of the free slots right before them.
void refreshFreeRuns(std::uint32_t first, std::uint32_t end) {
  std::uint16_t run = gFreeRunFrom[end].load(std::memory_order_relaxed);
  for (std::uint32_t i = end; i-- > 1;) {
    const bool taken = gSlotsTaken.test(i);
    if (i < first && taken) break;  // the runs before a taken slot end at it
    run = taken ? 0 : std::uint16_t(run + 1);
    gFreeRunFrom[i].store(run, std::memory_order_relaxed);
  }
}

void take(std::uint32_t first, std::uint32_t count, std::uint8_t weight) {
  for (std::uint32_t i = first; i < first + count; ++i) {
    gSlotsTaken.set(i);
    gSlotWeight[i] = weight;
  }
  refreshFreeRuns(first, first + count);
}

// The end of the free run that starts at `first`.
std::uint32_t freeRunEnd(std::uint32_t first) {
  return first + gFreeRunFrom[first].load(std::memory_order_relaxed);
}

// How well a range of `count` slots at `at` inside the free run [start, end)
// leaves room to grow: the smaller of the rooms after the range before it
// and after this one, each per unit of its weight. A run at the arena's
// start has no range before it to grow.
double placementRoom(std::uint32_t start, std::uint32_t end, std::uint32_t at, std::uint32_t count,
                     std::uint8_t weight) {
  const double own = double(end - at - count) / weight;
  const std::uint8_t before = gSlotWeight[start - 1];
  if (before == 0) return own;
  const double theirs = double(at - start) / before;
  return theirs < own ? theirs : own;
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
  take(first, count, 1);
  return first << 20;
}

ArenaAddr placeSlots(ArenaAddr preferred, std::uint64_t size, std::uint8_t weight) {
  base();
  VEXIL_ASSERT(weight > 0, "placeSlots: weight > 0");
  const std::uint32_t count = slotCount(size);
  std::lock_guard guard(gSlotLock);
  // The best place in each free run: at its start after the arena's start,
  // else where the room left splits by the two ranges' weights.
  std::uint32_t best = 0;
  double bestRoom = -1;
  for (std::uint32_t start = 1; start < kArenaSlotCount;) {
    if (gSlotsTaken.test(start)) {
      ++start;
      continue;
    }
    const std::uint32_t end = freeRunEnd(start);
    if (end - start >= count) {
      const std::uint32_t spare = end - start - count;
      const std::uint8_t before = gSlotWeight[start - 1];
      const std::uint32_t at =
          before == 0 ? start : start + std::uint32_t(std::uint64_t(spare) * before / (before + weight));
      const double room = placementRoom(start, end, at, count, weight);
      if (room > bestRoom) {
        best = at;
        bestRoom = room;
      }
    }
    start = end;
  }
  if (!best) return 0;
  if (preferred % VIRTUAL_ALLOCATION_GRANULARITY == 0 && rangeFree(preferred >> 20, count)) {
    const std::uint32_t at = preferred >> 20;
    std::uint32_t start = at;
    while (!gSlotsTaken.test(start - 1)) --start;
    if (placementRoom(start, freeRunEnd(at), at, count, weight) * 2 >= bestRoom) best = at;
  }
  take(best, count, weight);
  return best << 20;
}

std::uint64_t extendSlots(ArenaAddr start, std::uint64_t size, std::uint64_t needed, std::uint64_t wanted) {
  std::lock_guard guard(gSlotLock);
  const std::uint32_t first = (start >> 20) + slotCount(size);
  if (first == 0 || first >= kArenaSlotCount) return 0;
  const std::uint32_t free = freeRunEnd(first) - first;
  const std::uint32_t least = slotCount(needed);
  if (free < least || least == 0) return 0;
  const std::uint32_t count = std::min(free, std::max(least, slotCount(wanted)));
  take(first, count, gSlotWeight[first - 1]);
  return std::uint64_t(count) * VIRTUAL_ALLOCATION_GRANULARITY;
}

std::uint64_t freeAfter(ArenaAddr end) {
  const std::uint32_t first = end >> 20;
  if (first == 0 || first >= kArenaSlotCount) return 0;
  return std::uint64_t(gFreeRunFrom[first].load(std::memory_order_relaxed)) * VIRTUAL_ALLOCATION_GRANULARITY;
}

void releaseSlots(ArenaAddr start, std::uint64_t size) {
  std::lock_guard guard(gSlotLock);
  const std::uint32_t first = start >> 20;
  const std::uint32_t count = slotCount(size);
  const std::uint32_t end = std::min(first + count, kArenaSlotCount);
  for (std::uint32_t i = first; i < end; ++i)
    if (i != 0) {
      gSlotsTaken.reset(i);
      gSlotWeight[i] = 0;
    }
  refreshFreeRuns(first, end);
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
