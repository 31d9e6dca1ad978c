// Working memory kept per thread from one call to the next, and still safe
// to ask for after the thread's thread_local objects are destroyed (a commit
// or a first write from an atexit handler or a static destructor). The
// pointer and the mark are trivially destructible, so they stay readable
// then; the owner clears the pointer when it goes, and a lease taken after
// that works in memory of its own.
#pragma once

#include <optional>

namespace Vexil::Odb {

template <class T>
class ThreadScratch {
public:
  // The calling thread's memory, or null once its thread_locals are gone.
  static T* get() {
    if (!tScratch && !tGone) {
      thread_local Owner owner;
      (void)owner;
    }
    return tScratch;
  }

private:
  struct Owner {
    Owner() { tScratch = &value; }
    ~Owner() {
      tScratch = nullptr;
      tGone = true;
    }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    T value;
  };
  static inline thread_local constinit T* tScratch = nullptr;
  static inline thread_local constinit bool tGone = false;
};

// The thread's memory for one call (leases on one thread share it), or
// memory of the lease's own where that is gone.
template <class T>
class ScratchLease {
public:
  ScratchLease() : fScratch(ThreadScratch<T>::get()) {
    if (!fScratch) fScratch = &fOwn.emplace();
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  T& operator*() const noexcept { return *fScratch; }
  T* operator->() const noexcept { return fScratch; }

private:
  std::optional<T> fOwn;
  T* fScratch;
};

}  // namespace Vexil::Odb
