// The write-fault hook. Storage pages are mapped read-only between commits;
// one process-wide SIGSEGV handler takes the write faults that land inside a
// registered address range (an AccessViolationEntry), hands them to the
// range's owner (a MapFile) and resumes the faulting instruction. Every
// other fault goes to the crash diagnostics and then the default action.
//
// The lookup is lock-free (one owner per 1 MB arena slot): the handler path
// allocates nothing, traces nothing and throws nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "_events.h"

namespace Vexil::Odb {

// What a caller's fault filter knows of an exception: whether it is an
// access violation, its read/write flag and its address.
struct AccessViolationRecord {
  bool isAccessViolation = true;
  int accessFlag = 0;  // non-zero: a write
  void* address = nullptr;
};

// Filter answers, with their structured-exception values.
constexpr int kContinueSearch = 0;
constexpr int kContinueExecution = -1;

// Access kinds handed to onAccessViolation.
constexpr int kReadAccess = 1;
constexpr int kWriteAccess = 2;

class AccessViolationEntry {
public:
  class AccessViolationHandler;
  class AccessViolationEventBase
      : public EventSupport::SingleEventBase<AccessViolationEventBase, AccessViolationHandler> {};
  using AccessViolationEvent = AccessViolationEventBase;

  class AccessViolationHandler : public EventSupport::EventHandler<AccessViolationEventBase> {
  public:
    // May run inside the signal handler: async-signal-safe code only.
    // True: the access may be retried.
    virtual bool onAccessViolation(int kind, void* address) = 0;
  };

  // The owner is attached to the entry's event; the range starts empty.
  explicit AccessViolationEntry(AccessViolationHandler* owner);
  ~AccessViolationEntry();
  AccessViolationEntry(const AccessViolationEntry&) = delete;
  AccessViolationEntry& operator=(const AccessViolationEntry&) = delete;

  // [start, end) inside the arena, slot-aligned start; empty clears.
  void setRange(void* start, void* end);
  void clearRange() { setRange(nullptr, nullptr); }
  // Moves the end of a set range further: faults in the range before it
  // keep finding this entry throughout.
  void extendRange(void* end);
  void* rangeStart() const noexcept { return reinterpret_cast<void*>(fStart.load(std::memory_order_acquire)); }
  void* rangeEnd() const noexcept { return reinterpret_cast<void*>(fEnd.load(std::memory_order_acquire)); }
  AccessViolationEvent& event() noexcept { return fEvent; }

  // The plain-code entry for callers' fault filters: kContinueExecution when
  // the owner of the address handled it, else kContinueSearch.
  static int dispatch(const AccessViolationRecord& record);
  // The signal-safe core of dispatch: true when handled.
  static bool dispatchFault(int kind, void* address) noexcept;
  // The entry whose range holds the address, or null.
  static AccessViolationEntry* entryOf(const void* address) noexcept;

private:
  AccessViolationEvent fEvent;
  std::atomic<std::uintptr_t> fStart{0};
  std::atomic<std::uintptr_t> fEnd{0};
};

namespace FaultHook {
// Installs the SIGSEGV handler (SA_SIGINFO, alternate stack when the thread
// has one). Idempotent; also reinstalls it when someone replaced it.
void install();
bool installed();
}  // namespace FaultHook

// Touches every page of [buf, buf + len) that lies in the arena with a
// write, so the kernel's copy into a protected page (read, recv, pread)
// meets a writable page instead of failing with EFAULT.
void prefaultForWrite(void* buf, std::size_t len) noexcept;

}  // namespace Vexil::Odb
