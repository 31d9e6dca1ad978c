// Every wait of the synchronisation layer goes through a sleeper, so tests
// replace the retry pauses (and the clock that bounds them) with a
// recording one.
#pragma once

#include <cstdint>

namespace Vexil::Sync {

class SyncSleeper {
public:
  virtual ~SyncSleeper() = default;
  virtual void sleepMs(std::uint32_t ms) = 0;
  // A monotonic clock in milliseconds, which bounds the retries of a busy
  // server; tests advance it with their sleeps.
  virtual std::uint64_t nowMs();
};

// The real one: the calling thread sleeps.
SyncSleeper& systemSleeper();

}  // namespace Vexil::Sync
