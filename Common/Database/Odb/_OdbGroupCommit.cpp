#include "_OdbGroupCommit.h"

#ifdef VEXIL_SERVER_BUILD

#include "_OdbException.h"
#include "_OdbRequire.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_OdbTransaction.h"
#include "_debug.h"
#include "_synchro.h"

namespace {
// Commits trace in the storage implementation's group.
::Vexil::Debug::DbgGroupRegister vexilDbgGroup("_OdbStorageImp.cpp", 0);
}  // namespace

namespace Vexil::Odb {

#ifdef ODB_TEST_HOOKS
namespace {
std::atomic<void (*)(void*)> gBeforeWriteHook{nullptr};
std::atomic<void*> gBeforeWriteUser{nullptr};
}  // namespace

void OdbGroupCommit::setBeforeWriteHook(void (*hook)(void* user), void* user) noexcept {
  gBeforeWriteUser.store(user);
  gBeforeWriteHook.store(hook);
}
#endif

void OdbGroupCommit::takeWrite() {
  // Nothing damaged may reach the disk: the changed pages of every commit
  // this write carries are measured against their committed images.
  ODB_REQUIRE_MSG(fStorage.checkStorageIntegrityFast(), "checkStorageIntegrityFast()", "Integrity checking FAILED!");
  fStorage.pageLog().takeGroupWrite(fWrite);
}

void OdbGroupCommit::commit() { waitFor(order()); }

std::uint64_t OdbGroupCommit::order() {
  std::lock_guard lock(fMutex);
  // The caller's changes are in memory now, so the next write takes them.
  ++fCarried;
  return fTaken + 1;
}

void OdbGroupCommit::waitFor(std::uint64_t ticket) {
  auto& section = fStorage.facade()->lock();
  // An entry point holds the section once; a caller holding it more often
  // relies on it across this call and keeps it while it waits (the write
  // under way needs no section).
  const bool mayLeave = section.lockCount() == 1;
  std::unique_lock lock(fMutex);
  writeUntil(ticket, lock, mayLeave);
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

void OdbGroupCommit::writeUntil(std::uint64_t ticket, std::unique_lock<std::mutex>& lock, bool mayLeave) {
  auto& section = fStorage.facade()->lock();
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
#ifdef ODB_TEST_HOOKS
    if (auto* hook = gBeforeWriteHook.load()) hook(gBeforeWriteUser.load());
#endif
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
    // A write past its commit point is durable even when a later step failed.
    if (!fFailedAt || (taken == fFailedAt && fFailure == OdbPageLog::CommitFailure::kLogged))
      fDurable.store(taken, std::memory_order_release);
    fBusy = false;
    fDone.notify_all();
    if (mayLeave) {
      lock.unlock();
      section.enter();
      lock.lock();
    }
  }
}

bool OdbGroupCommit::isDurable(std::uint64_t ticket) const {
  return ticket <= fDurable.load(std::memory_order_acquire);
}

void OdbGroupCommit::awaitDurable(std::uint64_t ticket) {
  if (isDurable(ticket)) return;
  // Entered here, so a caller outside the section may take a write too.
  Synchro::CondCriticalSectionBlock<1> entry(&fStorage.facade()->lock());
  const bool mayLeave = fStorage.facade()->lock().lockCount() == 1;
  std::unique_lock lock(fMutex);
  writeUntil(ticket, lock, mayLeave);
  if (isDurable(ticket)) return;
  throw OdbExceptionBase("ODB: a change this session saw was never made durable: the storage refuses commits");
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
