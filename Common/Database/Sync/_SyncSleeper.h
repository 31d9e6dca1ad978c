// Every wait of the synchronisation layer goes through a sleeper, so tests
// replace the retry pauses with a recording one.
#pragma once

#include <cstdint>

namespace Vexil::Sync {

class SyncSleeper {
public:
  virtual ~SyncSleeper() = default;
  virtual void sleepMs(std::uint32_t ms) = 0;
};

// The real one: the calling thread sleeps.
SyncSleeper& systemSleeper();

}  // namespace Vexil::Sync
