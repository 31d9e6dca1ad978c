// The server build's commits share their durable writes. A thread whose
// changes are in memory joins the next write: when none is under way it
// takes one itself (the pages and log records of every commit made so far,
// copied with the storage's section held, so memory holds whole
// operations) and writes and syncs it without the section, while other
// threads go on committing in memory; when one is under way it waits for
// it, and the next write carries it with everyone who arrived meanwhile.
// A commit returns only after the sync of a write that took its changes.
#pragma once

#ifdef VEXIL_SERVER_BUILD

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "_OdbStorageLog.h"

namespace Vexil::Odb {

class OdbStorageImp;

class OdbGroupCommit {
public:
  explicit OdbGroupCommit(OdbStorageImp& storage) : fStorage(storage) {}
  OdbGroupCommit(const OdbGroupCommit&) = delete;
  OdbGroupCommit& operator=(const OdbGroupCommit&) = delete;

  // The caller holds the storage's section (and leaves it for the wait
  // only when it holds it once, as a storage entry point does). When the
  // write that carried the caller's changes failed, the storage's error
  // event is raised; the call then returns all the same when that write
  // passed its commit point (the commit stands), throws
  // OdbCommitUnsettledError when the write reached the log unsynced, and
  // OdbExceptionBase when the log never got it. It also throws when the
  // changed-page check or the broken storage refuses the changes.
  void commit();

  // The two halves of commit, for a caller that lets its locks go in
  // between: order (under the section, the caller's changes in memory)
  // names the write that will carry them; waitFor is commit's wait for it,
  // with commit's failures.
  std::uint64_t order();
  void waitFor(std::uint64_t ticket);

  // For a thread that saw changes of a commit ordered but maybe not yet
  // durable: returns once the write `ticket` is durable (at once for 0);
  // throws OdbExceptionBase when that write failed before its commit point,
  // so nothing of it is ever told. The caller may hold the section or not.
  void awaitDurable(std::uint64_t ticket);
  // Whether the write `ticket` is durable (0: nothing to wait for).
  bool isDurable(std::uint64_t ticket) const;

#ifdef ODB_TEST_HOOKS
  // Called by the thread that writes a shared write, after it was taken and
  // before any of it is written (no section, no lock held); null: none.
  static void setBeforeWriteHook(void (*hook)(void* user), void* user) noexcept;
#endif

  // Writes done and commits carried, for measurements.
  std::uint64_t writesDone() const;
  std::uint64_t commitsCarried() const;

private:
  // Under the section: the check, then the copy of what the write carries.
  void takeWrite();
  // Until the write `ticket` ended, taking writes while none is under way;
  // with fMutex held by `lock`.
  void writeUntil(std::uint64_t ticket, std::unique_lock<std::mutex>& lock, bool mayLeave);

  OdbStorageImp& fStorage;
  mutable std::mutex fMutex;
  std::condition_variable fDone;
  bool fBusy = false;          // a thread is taking or writing a write
  std::uint64_t fTaken = 0;    // writes taken; changed with the section held too
  std::uint64_t fWritten = 0;  // writes ended, in order
  std::atomic<std::uint64_t> fDurable{0};  // fWritten while no write failed
  std::uint64_t fFailedAt = 0; // the first write that failed; 0: none
  OdbPageLog::CommitFailure fFailure = OdbPageLog::CommitFailure::kNone;
  int fFailureCode = 0;
  String::String fFailureText;
  std::uint64_t fCarried = 0;
  OdbPageLog::GroupWrite fWrite;  // the write under way, owned by the busy thread
};

}  // namespace Vexil::Odb

#endif
