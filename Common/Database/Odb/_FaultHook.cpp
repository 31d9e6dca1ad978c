/*
 * Routes faults on storage pages to the object that owns the address, using a table with one
 * atomic owner pointer per arena slot. setRange and extendRange fill the table under a mutex,
 * while the lookup only loads from it, so a signal can never block on a lock its own thread holds.
 * A fault passes from onSegv through dispatchFault and entryOf to the owner's onAccessViolation; a
 * refusal at any step ends in the crash diagnostics. dispatch gives ordinary code the same path,
 * and prefaultForWrite raises such faults deliberately.
 */
#include "_FaultHook.h"

#include <signal.h>
#include <ucontext.h>

#include <cerrno>
#include <mutex>

#include "Platform/_crashdiag.h"
#include "Platform/_readbuffer.h"
#include "_Arena.h"
#include "_assert.h"

namespace Vexil::Odb {

namespace {

// Written under gListLock with release stores, read by the handler.
std::atomic<AccessViolationEntry*> gSlotOwner[kArenaSlotCount];
std::mutex gListLock;
std::mutex gInstallLock;

// Must stay a power of two: prefaultForWrite masks addresses with kPage - 1.
constexpr std::uintptr_t kPage = 4096;

// SEGV_ACCERR means the page is mapped but its protection forbids the access; an unmapped address
// goes straight to the diagnostics. errno is restored because the signal may land between a failed
// call and the code that reads its errno.
void onSegv(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  if (info && info->si_code == SEGV_ACCERR && Arena::contains(info->si_addr) && context) {
    // x86-64 page-fault error code: bit 1 set for a write.
    const auto* uc = static_cast<const ucontext_t*>(context);
    const bool write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
    if (AccessViolationEntry::dispatchFault(write ? kWriteAccess : kReadAccess, info->si_addr)) {
      errno = savedErrno;
      return;  // the kernel restarts the instruction
    }
  }
  Debug::handleFatalSignal(sig, info, context);
  errno = savedErrno;
}

// The flag is tested first because sa_sigaction is meaningful only with SA_SIGINFO set.
bool isOurs(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == &onSegv;
}

}  // namespace

AccessViolationEntry::AccessViolationEntry(AccessViolationHandler* owner) {
  if (owner) fEvent.setHandler(owner);
}

AccessViolationEntry::~AccessViolationEntry() { clearRange(); }

// Replaces the old range rather than adding to it: every slot this entry held is released first.
void AccessViolationEntry::setRange(void* start, void* end) {
  std::lock_guard guard(gListLock);
  for (auto& slot : gSlotOwner) {
    // Set anew on each pass, since a failed exchange overwrites it with the slot's actual owner.
    AccessViolationEntry* self = this;
    slot.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  }
  const auto s = reinterpret_cast<std::uintptr_t>(start);
  const auto e = reinterpret_cast<std::uintptr_t>(end);
  if (!start || e <= s) {
    fStart.store(0, std::memory_order_release);
    fEnd.store(0, std::memory_order_release);
    return;
  }
  VEXIL_ASSERT(Arena::contains(start) && Arena::contains(reinterpret_cast<void*>(e - 1)),
               "Address range outside the storage arena");
  // The bounds are stored before the slots, so a lookup that finds this entry through a new slot
  // also sees its range.
  fStart.store(s, std::memory_order_release);
  fEnd.store(e, std::memory_order_release);
  const std::uint32_t first = Arena::slotOf(start);
  // Uses the last byte, not the end: 2 MB starting at slot 4 takes slots 4 and 5, leaving slot 6
  // free for another range.
  const std::uint32_t last = Arena::slotOf(reinterpret_cast<void*>(e - 1));
  for (std::uint32_t i = first; i <= last; ++i) {
    VEXIL_ASSERT(gSlotOwner[i].load(std::memory_order_relaxed) == nullptr,
                 "Address ranges of two map files overlap");
    gSlotOwner[i].store(this, std::memory_order_release);
  }
}

void AccessViolationEntry::extendRange(void* end) {
  std::lock_guard guard(gListLock);
  const auto e = reinterpret_cast<std::uintptr_t>(end);
  const std::uintptr_t old = fEnd.load(std::memory_order_relaxed);
  VEXIL_ASSERT(old && e > old && Arena::contains(reinterpret_cast<void*>(e - 1)),
               "Address range outside the storage arena");
  // Starts after the slot holding the old last byte, which this entry already owns.
  const std::uint32_t first = Arena::slotOf(reinterpret_cast<void*>(old - 1)) + 1;
  const std::uint32_t last = Arena::slotOf(reinterpret_cast<void*>(e - 1));
  for (std::uint32_t i = first; i <= last; ++i) {
    VEXIL_ASSERT(gSlotOwner[i].load(std::memory_order_relaxed) == nullptr,
                 "Address ranges of two map files overlap");
    gSlotOwner[i].store(this, std::memory_order_release);
  }
  // Stored last: until then, addresses past the old end fail the bounds check in entryOf.
  fEnd.store(e, std::memory_order_release);
}

AccessViolationEntry* AccessViolationEntry::entryOf(const void* address) noexcept {
  if (!Arena::contains(address)) return nullptr;
  AccessViolationEntry* entry = gSlotOwner[Arena::slotOf(address)].load(std::memory_order_acquire);
  if (!entry) return nullptr;
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  // A slot can be covered only in part, so its owner is just a candidate until the exact bounds
  // agree.
  if (a < entry->fStart.load(std::memory_order_acquire) || a >= entry->fEnd.load(std::memory_order_acquire))
    return nullptr;
  return entry;
}

bool AccessViolationEntry::dispatchFault(int kind, void* address) noexcept {
  AccessViolationEntry* entry = entryOf(address);
  if (!entry) return false;
  // An entry without an owner is not handled: retrying would fault forever.
  AccessViolationHandler* handler = entry->fEvent.handler();
  return handler && handler->onAccessViolation(kind, address);
}

int AccessViolationEntry::dispatch(const AccessViolationRecord& record) {
  if (!record.isAccessViolation) return kContinueSearch;
  const int kind = record.accessFlag ? kWriteAccess : kReadAccess;
  return dispatchFault(kind, record.address) ? kContinueExecution : kContinueSearch;
}

namespace FaultHook {

void install() {
  std::lock_guard guard(gInstallLock);
  // The library's reads touch storage pages before the kernel fills them.
  Platforms::setReadBufferPreparer(&prefaultForWrite);
  struct sigaction current {};
  if (::sigaction(SIGSEGV, nullptr, &current) == 0 && isOurs(current)) return;
  struct sigaction action {};
  action.sa_sigaction = &onSegv;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  // No further signals are blocked, but SIGSEGV itself is while the handler runs, so a second
  // fault inside it kills the process.
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGSEGV, &action, nullptr);
}

bool installed() {
  struct sigaction current {};
  return ::sigaction(SIGSEGV, nullptr, &current) == 0 && isOurs(current);
}

}  // namespace FaultHook

void prefaultForWrite(void* buf, std::size_t len) noexcept {
  if (!len || !Arena::contains(buf)) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(buf);
  const std::uintptr_t end = begin + len;
  // The first touch is at buf itself, later ones at page starts: 0x1200 bytes from 0x1F00 touch
  // 0x1F00, 0x2000 and 0x3000.
  for (std::uintptr_t p = begin; p < end; p = (p & ~(kPage - 1)) + kPage) {
    auto* byte = reinterpret_cast<unsigned char*>(p);
    if (!Arena::contains(byte)) break;
    // A compare-exchange that stores the value it found: a write access (so
    // a protected page faults) that cannot lose a concurrent writer's byte.
    unsigned char value = __atomic_load_n(byte, __ATOMIC_RELAXED);
    __atomic_compare_exchange_n(byte, &value, value, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
  }
}

}  // namespace Vexil::Odb
