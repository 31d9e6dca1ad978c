// Locks and wait events: a recursive critical section with its scoped guard,
// and a manual-reset event with a cancel mark for threads that wait to be
// woken.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <sched.h>

namespace Vexil::Synchro {

// The template argument 1 means "locking on"; it is the only form used.
template <int Locking>
class CondCriticalSectionObject;

// Recursive for the owning thread, like the critical sections callers expect.
template <>
class CondCriticalSectionObject<1> {
public:
  CondCriticalSectionObject() = default;
  CondCriticalSectionObject(const CondCriticalSectionObject&) = delete;
  CondCriticalSectionObject& operator=(const CondCriticalSectionObject&) = delete;

  // A waiter spins a while before it sleeps: the sections guard short work,
  // and putting a thread to sleep and waking it again costs more than that.
  // Spinners may take the section from a woken sleeper again and again, so
  // once a sleeper has waited kStarvingAfter nobody spins until it is in.
  // Nor does a waiter spin on the processor its holder entered on: there the
  // holder runs only once the waiter stops.
  void enter() {
    if (!fMutex.try_lock() && (fStarving.load(std::memory_order_relaxed) != 0 || !spinToEnter())) sleepToEnter();
    // An owner's nested entries stay where the first one was made.
    if (fCount.fetch_add(1, std::memory_order_relaxed) == 0)
      fOwnerCpu.store(sched_getcpu(), std::memory_order_relaxed);
  }
  void leave() {
    fCount.fetch_sub(1, std::memory_order_relaxed);
    fMutex.unlock();
  }
  bool tryEnter() {
    if (!fMutex.try_lock()) return false;
    fCount.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  // How often the owner has entered; exact for the owner, a hint to others
  // (traces).
  int lockCount() const { return fCount.load(std::memory_order_relaxed); }

  // For std::lock_guard / std::unique_lock users.
  void lock() { enter(); }
  void unlock() { leave(); }

private:
  // Long enough to outlast most holders here (a storage entry point), short
  // against a sleep and wake-up, which on a virtual machine takes tens of
  // microseconds.
  static constexpr std::chrono::microseconds kSpinBeforeSleep{50};

  static constexpr std::chrono::milliseconds kStarvingAfter{1};

  bool ownerOnThisProcessor() const { return fOwnerCpu.load(std::memory_order_relaxed) == sched_getcpu(); }

  bool spinToEnter() {
    if (ownerOnThisProcessor()) return false;
    const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
    for (unsigned spin = 1;; ++spin) {
      cpuRelax();
      // Only a free section is worth the atomic exchange.
      if (fCount.load(std::memory_order_relaxed) == 0 && fMutex.try_lock()) return true;
      if (spin % 16 == 0 && (fStarving.load(std::memory_order_relaxed) != 0 || ownerOnThisProcessor() ||
                             std::chrono::steady_clock::now() >= until))
        return false;
    }
  }
  void sleepToEnter() {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer does not see the timed lock (pthread_mutex_clocklock)
    // and would report every section's work as a race.
    fMutex.lock();
    return;
#endif
    if (fMutex.try_lock_for(kStarvingAfter)) return;
    fStarving.fetch_add(1, std::memory_order_relaxed);
    fMutex.lock();
    fStarving.fetch_sub(1, std::memory_order_relaxed);
  }
  static void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

  std::recursive_timed_mutex fMutex;
  std::atomic<int> fCount{0};
  std::atomic<int> fStarving{0};  // sleepers that waited kStarvingAfter
  std::atomic<int> fOwnerCpu{-1};  // where the holder last entered; a hint
};

// Enters the section for the lifetime of the block.
template <int Locking>
class CondCriticalSectionBlock {
public:
  explicit CondCriticalSectionBlock(CondCriticalSectionObject<Locking>* section) : fSection(section) {
    fSection->enter();
  }
  explicit CondCriticalSectionBlock(CondCriticalSectionObject<Locking>& section)
      : CondCriticalSectionBlock(&section) {}
  ~CondCriticalSectionBlock() { fSection->leave(); }
  CondCriticalSectionBlock(const CondCriticalSectionBlock&) = delete;
  CondCriticalSectionBlock& operator=(const CondCriticalSectionBlock&) = delete;

private:
  CondCriticalSectionObject<Locking>* fSection;
};

using CriticalSection = CondCriticalSectionObject<1>;
using CriticalSectionBlock = CondCriticalSectionBlock<1>;

// A manual-reset event, created not signalled, with a cancel mark: the
// waiter learns whether it was woken plainly or cancelled.
class EventObject {
public:
  enum WaitResult { Signalled = 0, TimedOut = 1, Failed = 2, Cancelled = 3 };

  EventObject() = default;
  EventObject(const EventObject&) = delete;
  EventObject& operator=(const EventObject&) = delete;

  // Clears the cancel mark, waits up to `milliseconds` (negative: no limit),
  // then resets the event.
  WaitResult wait(int milliseconds) {
    std::unique_lock guard(fMutex);
    fCancelled = false;
    if (fWaitObserver) fWaitObserver(fWaitObserverContext);
    auto isSet = [this] { return fSignalled; };
    if (milliseconds < 0) {
      fChanged.wait(guard, isSet);
    } else if (!fChanged.wait_for(guard, std::chrono::milliseconds(milliseconds), isSet)) {
      return TimedOut;
    }
    fSignalled = false;
    return fCancelled ? Cancelled : Signalled;
  }

  // Clears the cancel mark and sets the event.
  void signal() { set(false); }
  // Sets the cancel mark and the event.
  void cancel() { set(true); }
  void reset() {
    std::lock_guard guard(fMutex);
    fSignalled = false;
  }
  bool isSignalled() const {
    std::lock_guard guard(fMutex);
    return fSignalled;
  }

  // Called under the event's lock by each wait once it has cleared the
  // cancel mark, before it blocks: a signal or cancel made after the call
  // reaches that wait. For tests that must act while a wait is under way.
  using WaitObserver = void (*)(void* context);
  void setWaitObserver(WaitObserver observer, void* context) {
    std::lock_guard guard(fMutex);
    fWaitObserver = observer;
    fWaitObserverContext = context;
  }

private:
  // Notifies under the lock: a woken waiter may destroy the event at once.
  void set(bool cancelled) {
    std::lock_guard guard(fMutex);
    fCancelled = cancelled;
    fSignalled = true;
    fChanged.notify_all();
  }

  mutable std::mutex fMutex;
  std::condition_variable fChanged;
  bool fSignalled = false;
  bool fCancelled = false;
  WaitObserver fWaitObserver = nullptr;
  void* fWaitObserverContext = nullptr;
};

}  // namespace Vexil::Synchro
