#include "_OdbGroupCommit.h"

#ifdef VEXIL_SERVER_BUILD

#include "_OdbException.h"
#include "_OdbRequire.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_OdbTransaction.h"
#include "_debug.h"

namespace {
// Commits trace in the storage implementation's group.
::Vexil::Debug::DbgGroupRegister vexilDbgGroup("_OdbStorageImp.cpp", 0);
}  // namespace

namespace Vexil::Odb {

void OdbGroupCommit::takeWrite() {
  // Nothing damaged may reach the disk: the changed pages of every commit
  // this write carries are measured against their committed images.
  ODB_REQUIRE_MSG(fStorage.checkStorageIntegrityFast(), "checkStorageIntegrityFast()", "Integrity checking FAILED!");
  fStorage.pageLog().takeGroupWrite(fWrite);
}

void OdbGroupCommit::commit() {
  auto& section = fStorage.facade()->lock();
  // An entry point holds the section once; a caller holding it more often
  // relies on it across this call and keeps it while it waits (the write
  // under way needs no section).
  const bool mayLeave = section.lockCount() == 1;
  std::unique_lock lock(fMutex);
  // The caller's changes are in memory now, so the next write takes them.
  const std::uint64_t ticket = fTaken + 1;
  ++fCarried;
  while (fWritten < ticket) {
    if (fBusy) {
      if (!mayLeave) {
        fDone.wait(lock, [&] { return fWritten >= ticket || !fBusy; });
        continue;
      }
      section.leave();
      fDone.wait(lock, [&] { return fWritten >= ticket || !fBusy; });
      // Never wait for the section while holding the mutex.
      lock.unlock();
      section.enter();
      lock.lock();
      continue;
    }
    fBusy = true;
    lock.unlock();
    try {
      takeWrite();
    } catch (...) {
      lock.lock();
      fBusy = false;
      fDone.notify_all();
      throw;
    }
    lock.lock();
    const std::uint64_t taken = ++fTaken;
    lock.unlock();
    if (mayLeave) section.leave();
    int code = 0;
    String::String message;
    const OdbPageLog::CommitFailure failure = fStorage.pageLog().writeGroup(fWrite, code, message);
#ifdef ODB_TEST_HOOKS
    OdbPageLog::groupCrashPoint(OdbPageLog::kGroupBeforeReplies);
#endif
    lock.lock();
    fWritten = taken;
    if (failure != OdbPageLog::CommitFailure::kNone && !fFailedAt) {
      fFailedAt = taken;
      fFailure = failure;
      fFailureCode = code;
      fFailureText = message;
    }
    fBusy = false;
    fDone.notify_all();
    if (mayLeave) {
      lock.unlock();
      section.enter();
      lock.lock();
    }
  }
  if (!fFailedAt || ticket < fFailedAt) return;
  const OdbPageLog::CommitFailure failure = ticket == fFailedAt ? fFailure : OdbPageLog::CommitFailure::kNotLogged;
  const int code = fFailureCode;
  const String::String message = fFailureText;
  lock.unlock();
  // The storage takes no further commit, and the next open recovers the
  // last complete write.
  fStorage.raiseError(code, message.c_str());
  switch (failure) {
    case OdbPageLog::CommitFailure::kLogged: return;  // durable: the open completes it
    case OdbPageLog::CommitFailure::kMayBeLogged: throw OdbCommitUnsettledError(message.c_str());
    default: throw OdbExceptionBase(message.c_str());
  }
}

std::uint64_t OdbGroupCommit::writesDone() const {
  std::lock_guard lock(fMutex);
  return fWritten;
}

std::uint64_t OdbGroupCommit::commitsCarried() const {
  std::lock_guard lock(fMutex);
  return fCarried;
}

}  // namespace Vexil::Odb

#endif
