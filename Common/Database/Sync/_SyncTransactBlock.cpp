#include "_SyncTransactBlock.h"

#include <algorithm>
#include <typeinfo>

#include "_OdbStorage.h"
#include "_SyncAbort.h"
#include "_SyncBlockAnswers.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Sync {

namespace {
SyncClientTransactMngr& manager() { return SyncClientTransactMngr::instance(); }
}  // namespace

CurTransactBlock::CurTransactBlock() {
  manager().progressStart("");
  nested = manager().isInTransaction() ? 1 : 0;
  attemptsLeft = nested ? 1 : 3;
  // The user's answers last as long as the outermost block, every run.
  // So does its lock plan: a block run from another's end (the refresh
  // after its cancel) locks nothing of that one's.
  if (!nested) {
    SyncBlockAnswers::instance().blockBegins();
    manager().dropLockPlan();
  }
}

CurTransactBlock::~CurTransactBlock() {
  if (!nested) {
    SyncBlockAnswers::instance().blockEnds();
    manager().dropLockPlan();
  }
  manager().progressEnd();
}

void CurTransactBlock::run(Debug::DbgGroupRegister& callerGroup, void (*body)(void*), void* context) {
  VTRACE_GROUP(callerGroup, 2, "SYNC: BEGIN_TRANSACTION");
  bool again = false;
  do {
    try {
      do {
        try {
          beginAttempt();
          body(context);
          if (!nested) manager().fireSyncEvent(EVC_SYNC_BLOCK_END);
          markSucceeded();
        } catch (const SyncClientTransactMngr::ErrorDetected& e) {
          if (onErrorDetected(e)) throw;
        } catch (const SyncClientTransactMngr::RestoreDetected& e) {
          if (onRestoreDetected(e)) throw;
        } catch (const Exceptions::ExceptionBase& e) {
          if (onException(e)) throw;
        }
      } while (retry);
    } catch (...) {
      VTRACE_GROUP(callerGroup, 2, "SYNC: END_TRANSACTION");
      // The failure that left the loop is what the caller sees; a failure of
      // the rollback or of the refresh after a cancel is only logged.
      try {
        end(callerGroup);
      } catch (const Exceptions::ExceptionBase& e) {
        VTRACE(1, "SYNC: failure after the failed transaction ignored (%s)", e.message());
      } catch (const std::exception& e) {
        VTRACE(1, "SYNC: failure after the failed transaction ignored (%s)", e.what());
      }
      // Whatever failed first, a storage left refusing commits (its rollback
      // could not complete on the disk) takes nothing more: that is what the
      // caller hears, as after a failed commit.
      if (!nested && manager().localStorage() && manager().localStorage()->refusesCommits())
        throw StorageRefusesCommits();
      throw;
    }
    VTRACE_GROUP(callerGroup, 2, "SYNC: END_TRANSACTION");
    again = end(callerGroup);
  } while (again);
}

void CurTransactBlock::beginAttempt() {
  succeeded = 0;
  retry = 0;
  if (!nested) manager().beginTransaction();
  rolledBack = 0;
  if (restorePending) {
    manager().restoreDetected(restorePointUuid);
    restorePending = 0;
  }
  if (doRefresh) {
    manager().refresh();
    doRefresh = 0;
  }
  if (!nested) manager().lockPlannedGroups();
}

bool CurTransactBlock::onErrorDetected(const SyncClientTransactMngr::ErrorDetected& e) {
  if (nested) {
    VTRACE(1, "SYNC: Nested Transaction failed.");
    return true;
  }
  // Set first: a rollback that throws (a rollback handler) has still ended
  // the transaction, and end must not roll it back again.
  rolledBack = 1;
  manager().rollback();
  if (e.cancel) {
    VTRACE(1, "SYNC: Transaction failed (%s).", e.message());
    retry = 0;
    cancelled = 1;
    doRefresh = e.doRefresh;
    return true;
  }
  cancelled = 0;
  if (e.busy) return !retryWhileBusy(e.wait != 0);
  const std::int32_t taken = attemptsLeft--;
  if (taken > 0) {
    retry = 1;
    doRefresh = e.doRefresh;
    VTRACE(1, "SYNC: Transaction failed, retrying after %d secs (attempts left = %d), doRefresh=%d",
           e.wait ? int(waitSeconds) : 0, int(attemptsLeft), int(doRefresh));
    if (e.wait) {
      manager().waitWithProgress(waitSeconds);
      waitSeconds *= 2;
    }
    return false;
  }
  VTRACE(1, "SYNC: Transaction failed, rollbacked.");
  return true;
}

bool CurTransactBlock::retryWhileBusy(bool pause) {
  const std::uint64_t now = manager().nowMs();
  const std::uint64_t received = manager().receivedCount();
  if (busyWaitMs == 0) {
    busySinceMs = now;
    busyWaitMs = kFirstBusyWaitMs;
  } else if (received != busyReceived) {
    // Others' commits came in since the last busy answer: the server got
    // on with their work, and the busy time starts again.
    busySinceMs = now;
    busyLastRun = 0;
  }
  busyReceived = received;
  // Bounded in time without others' progress, and in runs for a clock that
  // only pauses move.
  const bool spent = now - busySinceMs + std::uint64_t(pause ? busyWaitMs : 0) > kBusyBudgetMs;
  if (++busyRuns > kMostBusyRuns || (spent && busyLastRun)) {
    VTRACE(1, "SYNC: The server stayed busy for %llu ms without others' changes: transaction given up.",
           static_cast<unsigned long long>(now - busySinceMs));
    retry = 0;
    return false;
  }
  retry = 1;
  doRefresh = 1;
  if (spent) {
    // One run more, at once: its refresh tells whether others' commits
    // came while the last run waited at the server.
    busyLastRun = 1;
    manager().keepLockPlan();
    return true;
  }
  // The next run locks what this one did in the server's order, and waits
  // there for as long as their holder keeps them: no pause of its own the
  // first time. Given up again, the conflict was elsewhere (another object
  // both read and then write): short pauses let the other finish.
  manager().keepLockPlan();
  if (!pause || (busyRuns == 1 && manager().hasLockPlan())) return true;
  // Spread by up to half the pause: clients that met once meet less again.
  const std::int32_t ms = busyWaitMs + std::int32_t(manager().spreadMs(std::uint32_t(busyWaitMs / 2 + 1)));
  VTRACE(1, "SYNC: The server is busy, retrying after %d ms.", int(ms));
  manager().waitMsWithProgress(ms);
  busyWaitMs = std::min(busyWaitMs * 2, kLongestBusyWaitMs);
  return true;
}

bool CurTransactBlock::onRestoreDetected(const SyncClientTransactMngr::RestoreDetected& e) {
  if (nested) {
    VTRACE(1, "SYNC: Nested Transaction failed.");
    return true;
  }
  VTRACE(1, "SYNC: Restore detected, retrying");
  rolledBack = 1;
  manager().rollback();
  retry = 1;
  restorePending = 1;
  restorePointUuid = e.restorePointUuid;
  return false;
}

bool CurTransactBlock::onException(const Exceptions::ExceptionBase& e) {
  VTRACE(1, "SYNC: exception detected. class=%s, %s", typeid(e).name(), e.message());
  return true;
}

bool CurTransactBlock::end(Debug::DbgGroupRegister& callerGroup) {
  if (succeeded) {
    VTRACE(3, "SYNC: block succeed.");
    if (!nested) {
      VTRACE(1, "SYNC: commiting transaction.");
      try {
        manager().commit();
      } catch (const SyncClientTransactMngr::ErrorDetected& e) {
        // Both sides rolled the commit back: the whole block runs again.
        if (e.busy && retryWhileBusy(e.wait != 0)) return true;
        // The send met an object the server no longer has: as after a
        // cancel in the body, the refresh drops the copy.
        if (e.cancel && e.doRefresh) refreshAfterCancel(callerGroup);
        throw;
      }
      // Copies of objects whose changes the send left out go now.
      if (manager().hasObjectsDeletedOnServer())
        runTransactBlock(callerGroup, [] { manager().dropObjectsDeletedOnServer(); });
    }
    return false;
  }
  if (!rolledBack) {
    VTRACE(1, "SYNC: block did not succeed.");
    if (!nested) {
      VTRACE(1, "SYNC: rollback transaction");
      manager().rollback();
    }
  }
  if (cancelled && doRefresh) refreshAfterCancel(callerGroup);
  return false;
}

void CurTransactBlock::refreshAfterCancel(Debug::DbgGroupRegister& callerGroup) {
  VTRACE(1, "SYNC: fatal error detected, need to refresh database.");
  try {
    runTransactBlock(callerGroup, [] { manager().refresh(); });
  } catch (const Exceptions::ExceptionBase& e) {
    // The cancel is what the caller sees.
    VTRACE(1, "SYNC: the refresh after the cancel failed (%s)", e.message());
  }
}

}  // namespace Vexil::Sync
