// Scopes of the client transaction manager's server exchanges: a busy
// period, and access tracking switched off while data is exchanged.
#pragma once

#include "_SyncClntTrnsMngr.h"

namespace Vexil::Sync {

// Ends a busy period however the scope is left.
class ProgressScope {
public:
  ProgressScope(SyncClientTransactMngr& manager, const char* text) : fManager(manager) { manager.progressStart(text); }
  ~ProgressScope() { fManager.progressEnd(); }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

private:
  SyncClientTransactMngr& fManager;
};

// Objects handed out while data is exchanged are not the transaction's reads.
class NoAccessTracking {
public:
  // Nested in another (a fetch inside the lock plan's), it leaves tracking
  // off: the outer exchange's look-ups are no reads either.
  explicit NoAccessTracking(SyncClientTransactMngr& manager) : fManager(manager), fWas(manager.accessTracking()) {
    manager.setAccessTracking(false);
  }
  ~NoAccessTracking() { fManager.setAccessTracking(fWas); }
  NoAccessTracking(const NoAccessTracking&) = delete;
  NoAccessTracking& operator=(const NoAccessTracking&) = delete;

private:
  SyncClientTransactMngr& fManager;
  bool fWas;
};

}  // namespace Vexil::Sync
