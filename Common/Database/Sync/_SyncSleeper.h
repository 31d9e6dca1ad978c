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
  // A number below `below` (at least 1) that spreads the retries of clients
  // that met each other, so they do not meet again in step.
  virtual std::uint32_t spreadMs(std::uint32_t below);
};

// The real one: the calling thread sleeps.
SyncSleeper& systemSleeper();

}  // namespace Vexil::Sync
