// The client transaction block: every change the client makes to its
// storage runs inside one. The outermost block begins the client
// transaction, runs the body, and after a failure rolls back and runs the
// body again as the failure asks (at most three retries, waiting 2, 4 and
// 8 s when asked; a restore of the server retries without limit); at the
// end it commits or rolls back. A nested block passes every failure on.
// A server busy with other members' changes (it gave the transaction up
// for a lock conflict, in the body or at the commit) is no failure of the
// user's: the block refreshes and runs again, for as long as the server
// gets on with others' work. The busy time counts from the first such
// answer and starts again whenever a run's fetches brought others' changes:
// a slow machine under a team is busy, not stuck. Only kBusyBudgetMs
// without any such change, and one more run whose refresh brings none
// either, give the caller the busy text.
// A run after such an answer first locks the groups the runs before it
// asked for, in ascending id as the server orders its locks, so blocks that
// change the same groups in different orders wait for each other instead of
// deadlocking again; it waits at the server for as long as the holder keeps
// them, with no pause of its own. Other runs (a block given up again, or
// one with no group to lock first) come after short pauses, 50 ms growing
// to 250 ms (each spread by up to half). What the
// user answered to the body's questions holds for every run of the block
// (_SyncBlockAnswers.h): a block run again asks nothing twice.
//
//   runTransactBlock(vexilDbgGroup, [&] { task->setName(name); });
//
// The storage's write-fault handler is process-wide (a signal handler), so
// the body needs no fault guard of its own.
#pragma once

#include <cstdint>
#include <type_traits>

#include "_SyncClntTrnsMngr.h"
#include "_debug.h"
#include "Platform/_guid.h"

namespace Vexil::Sync {

class CurTransactBlock {
public:
  CurTransactBlock();
  // Ends the busy period; never commits or rolls back.
  ~CurTransactBlock();
  CurTransactBlock(const CurTransactBlock&) = delete;
  CurTransactBlock& operator=(const CurTransactBlock&) = delete;

  // The loop around the body; `callerGroup` writes BEGIN/END_TRANSACTION.
  void run(Debug::DbgGroupRegister& callerGroup, void (*body)(void*), void* context);

  void beginAttempt();
  void markSucceeded() { succeeded = 1; }
  // Each answers whether the caught exception goes on to the caller.
  bool onErrorDetected(const SyncClientTransactMngr::ErrorDetected& e);
  // After the rollback of a busy answer: true when the block runs again
  // (after its pause, when `pause`), false when the busy time is used up.
  bool retryWhileBusy(bool pause);
  bool onRestoreDetected(const SyncClientTransactMngr::RestoreDetected& e);
  bool onException(const Exceptions::ExceptionBase& e);
  // Commits, rolls back, or after a cancel runs a refresh of its own. True
  // when the server gave the commit up as busy and the block runs again.
  bool end(Debug::DbgGroupRegister& callerGroup);
  // The refresh after a cancel; its own failure is only logged.
  void refreshAfterCancel(Debug::DbgGroupRegister& callerGroup);

  std::uint8_t retry = 0;
  std::uint8_t nested = 0;
  std::int32_t attemptsLeft = 3;
  std::uint8_t doRefresh = 0;
  std::uint8_t restorePending = 0;
  Platforms::Guid restorePointUuid;
  std::int32_t waitSeconds = 2;
  std::uint8_t succeeded = 0;
  std::uint8_t rolledBack = 0;
  std::uint8_t cancelled = 0;
  // Busy answers: when the busy time began, or began again (the sleeper's
  // clock), the next pause, what the fetches had received at the last one,
  // and whether the run now is the last one past the budget.
  std::uint64_t busySinceMs = 0;
  std::int32_t busyWaitMs = 0;
  std::int32_t busyRuns = 0;
  std::uint64_t busyReceived = 0;
  std::uint8_t busyLastRun = 0;

  static constexpr std::int32_t kFirstBusyWaitMs = 50;
  static constexpr std::int32_t kLongestBusyWaitMs = 250;
  static constexpr std::uint64_t kBusyBudgetMs = 10000;
  static constexpr std::int32_t kMostBusyRuns = 1000;
};

template <class Body>
void runTransactBlock(Debug::DbgGroupRegister& callerGroup, Body&& body) {
  using Callable = std::remove_reference_t<Body>;
  CurTransactBlock block;
  block.run(callerGroup, [](void* context) { (*static_cast<Callable*>(context))(); },
            const_cast<void*>(static_cast<const void*>(&body)));
}

}  // namespace Vexil::Sync
