// A process that has ended can still hold the lock of a file it mapped for
// a moment after its parent sees it gone: the kernel lets go of the mapping,
// and with it the lock, only when the last user of the ended process's
// memory lets go (a tool reading its /proc entries, say). A storage restarted
// at once after its server was killed then finds its own data file "in
// use". The storage holds its folder's lock by then, so no live storage
// holds the file: its lock is tried again for a bounded time before the
// open is refused.
#pragma once

#include <cerrno>
#include <chrono>
#include <thread>

namespace Vexil::Odb {

// Runs `attempt` (true when it got the file) again while it fails as held
// by another (EWOULDBLOCK or EBUSY), within the bound; errno as the last
// attempt left it.
template <class Attempt>
bool retryWhileHeldByAnEndedProcess(Attempt&& attempt) {
  constexpr auto kBound = std::chrono::seconds(3);
  constexpr auto kStep = std::chrono::milliseconds(5);
  const auto until = std::chrono::steady_clock::now() + kBound;
  for (;;) {
    if (attempt()) return true;
    const int error = errno;
    if ((error != EWOULDBLOCK && error != EBUSY) || std::chrono::steady_clock::now() >= until) {
      errno = error;
      return false;
    }
    std::this_thread::sleep_for(kStep);
  }
}

}  // namespace Vexil::Odb
