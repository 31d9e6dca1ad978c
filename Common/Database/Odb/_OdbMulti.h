// The context manager: creates a thread's context when it logs in to its
// first storage, hands it a lock id (4 to 1023, next fit), keeps the table of
// logged-in threads by lock id, gives the thread one per-storage state for
// every storage it logs in to, and destroys the context at its last logout.
//
// The client build locks nothing: it logs in and out on its main thread
// only. The server build logs in and out under the storage-table lock, and
// changes the table under its contexts lock, which the lock manager holds
// while it looks at other threads' contexts.
#pragma once

#include <cstdint>

#include "_OdbContext.h"
#include "_synchro.h"

namespace Vexil::Odb {

class OdbContextManager {
public:
  static constexpr std::uint16_t kFirstLid = 4;
  static constexpr std::uint16_t kLastLid = 1023;

  constexpr OdbContextManager() = default;
  OdbContextManager(const OdbContextManager&) = delete;
  OdbContextManager& operator=(const OdbContextManager&) = delete;

  // The process's manager: exists before any storage opens and is never
  // destroyed before exit.
  static OdbContextManager& instance();

  static OdbThreadContext* currentContext() noexcept { return odbThreadContext(); }
  OdbThreadContext* findThreadContext(std::uint16_t lid) const;
  // Logs the calling thread in to the storage; false when no lock id or no
  // slot for the storage is left.
  bool login(OdbContextStorage* storageImp);
  void logout(OdbContextStorage* storageImp);
  // The next free lock id after the last one handed out, wrapping; 0 when
  // all are taken.
  std::uint16_t allocateLid();
  // Logged-in threads; for log lines.
  int threadCount() const;
  // The lowest lock id in use, and the next higher one; 0 when none. Hold
  // contextsLock() while walking.
  std::uint16_t firstLid() const;
  std::uint16_t nextLid(std::uint16_t lid) const;
  // Held while the table changes and a context is made or deleted; the
  // innermost lock (nothing is taken under it).
  Synchro::CondCriticalSectionObject<1>& contextsLock();

private:
  // Table index i holds lock id i + kFirstLid.
  static constexpr unsigned kLidCount = kLastLid - kFirstLid + 1;
  OdbThreadContext* fThreads[kLidCount] = {};
  std::int32_t fLastIndex = -1;
};

}  // namespace Vexil::Odb
