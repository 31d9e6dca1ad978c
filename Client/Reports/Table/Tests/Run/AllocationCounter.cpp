// Counts the blocks this test program has allocated and not yet freed, so a
// test can see that a report run leaves nothing behind. Sanitizer builds
// keep their own allocator (and find leaks themselves).
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gLive{0};
}  // namespace

long liveAllocations() { return gLive.load(); }

#if !defined(__SANITIZE_ADDRESS__)
bool allocationsCounted() { return true; }

void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  ++gLive;
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
  if (!p) return;
  --gLive;
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
#else
bool allocationsCounted() { return false; }
#endif
