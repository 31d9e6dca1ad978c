// Threads joining and leaving a storage, and (server build) the storage's
// wrappers over its lock manager for the calling thread.
#include <atomic>
#include <exception>

#include "_OdbContext.h"
#include "_OdbMulti.h"
#include "_OdbRequire.h"
#include "_OdbStorageImp.h"
#include "_debug.h"

#ifdef VEXIL_SERVER_BUILD
#include "_OdbCriticalSection.h"
#include "_OdbLock.h"
#include "_OdbStorage.h"
#endif

namespace {
// These trace in the storage implementation's group.
::Vexil::Debug::DbgGroupRegister vexilDbgGroup("_OdbStorageImp.cpp", 0);
}  // namespace

namespace Vexil::Odb {

bool OdbStorageImp::attachThread() { return OdbContextManager::instance().login(this); }

void OdbStorageImp::detachThread() {
  DTRACE_SCOPE();
  DTRACE("OdbStorageImp::logout()");
  VTRACE(1, "OdbStorageImp::logout()");
  // A thread with no context, or one not at this storage, leaves here, so neither the rollback nor
  // the logout below runs for it.
  if (!odbThreadContext() || !threadAtStorage()) {
    VTRACE(1, "Logout: Thread not logged");
    return;
  }
  // Whatever the thread left open is undone, and its locks go with it; a
  // failed rollback still ends its locks and its log-in before it is
  // reported, so no waiter and no context is left behind.
  std::exception_ptr failure;
  if (isOpen()) {
    makeCurrent();
    try {
      rollbackAll();
    } catch (...) {
      failure = std::current_exception();
    }
#ifdef VEXIL_SERVER_BUILD
    // Locks go only after the rollback, so they still cover the thread's changes while these are
    // being undone. This must also come before the logout, because callerContext() requires the
    // thread's context.
    unlockAll();
#endif
  }
  OdbContextManager::instance().logout(this);
  if (failure) std::rethrow_exception(failure);
}

#ifdef VEXIL_SERVER_BUILD

// Callers hold the storage section, since nothing here guards the first-use test. After
// endLocksAtClose() has dropped the manager, the next call makes a new one.
OdbLockManager& OdbStorageImp::lockManager() {
  // Made on first use, inside the storage section.
  if (!fLockManager) {
    fLockManager = std::unique_ptr<OdbLockManager, void (*)(OdbLockManager*)>(
        new OdbLockManager(this, &fFacade->lock(), fFacade), [](OdbLockManager* m) { delete m; });
    // The manager gets a plain pointer to the same counts exclusiveWrite() adds to; fWriteGrants
    // keeps ownership and must outlive the manager.
    fLockManager->countWriteGrantsIn(fWriteGrants.get());
  }
  return *fLockManager;
}

// Only the calling thread's locks are released one by one, and only if it is at the storage, as
// callerContext() would otherwise fail its check. The manager is dropped in every case.
void OdbStorageImp::endLocksAtClose() {
  if (isOpen() && !isExclusive() && odbThreadContext() && threadAtStorage()) unlockAll();
  fLockManager.reset();
}

OdbThreadContext& OdbStorageImp::callerContext() {
  OdbThreadContext* context = odbThreadContext();
  ODB_REQUIRE(context != nullptr, "context!=0");
  makeCurrent();
  return *context;
}

int OdbStorageImp::exclusiveWrite(std::uint32_t id) {
  // Taken without a lock, still counted for readers of the counts.
  fWriteGrants->count(id);
  return 1;
}

void OdbStorageImp::readLock(std::uint32_t id) {
  if (isExclusive()) return;
  lockManager().readLock(id, callerContext());
}

int OdbStorageImp::writeLock(std::uint32_t id) {
  if (isExclusive()) return exclusiveWrite(id);
  return lockManager().writeLock(id, callerContext(), false, 4, true);
}

int OdbStorageImp::tryWriteLock(std::uint32_t id) {
  if (isExclusive()) return exclusiveWrite(id);
  return lockManager().writeLock(id, callerContext(), false, 4, false);
}

// Unlike writeLock(), this passes on the caller's previousIdState instead of the fixed 4 and drops
// the result.
void OdbStorageImp::createLock(std::uint32_t id, int previousIdState) {
  if (isExclusive()) {
    exclusiveWrite(id);
    return;
  }
  lockManager().writeLock(id, callerContext(), true, previousIdState, true);
}

void OdbStorageImp::unlock(std::uint32_t id) {
  // Exclusive use took no lock, so there is nothing to release and no manager is made for it.
  if (isExclusive()) return;
  lockManager().unlock(id, callerContext());
}

void OdbStorageImp::unlockAll() {
  if (isExclusive()) return;
  lockManager().unlockAll(callerContext());
}

void OdbStorageImp::lockForDelete(std::uint32_t id) {
  if (isExclusive()) {
    exclusiveWrite(id);
    return;
  }
  lockManager().lockForDelete(id, callerContext());
}

// Without a thread context the ticket is silently dropped.
void setTransactionTicket(std::uint64_t ticket) {
  if (OdbThreadContext* context = odbThreadContext()) context->fTransactionTicket = ticket;
}

// The first ticket is 1. Relaxed order is enough because only the number must be unique; it
// publishes no other data.
std::uint64_t nextTransactionTicket() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// A count rather than a flag, so guards nest: two of them take it from 0 to 2 and back. Destroy
// the guard on the thread that made it, with the same context still in place.
KeptWaits::KeptWaits() {
  if (OdbThreadContext* context = odbThreadContext()) ++context->fKeptWaits;
}

KeptWaits::~KeptWaits() {
  if (OdbThreadContext* context = odbThreadContext()) --context->fKeptWaits;
}

// The old value is saved, so an inner guard can switch a mark off for a while: with the mark at 1,
// an inner guard with on=false sets 0 and its destructor puts 1 back.
ThreadLockMark::ThreadLockMark(std::uint8_t OdbThreadContext::*mark, bool on) : fMark(mark) {
  OdbThreadContext* context = odbThreadContext();
  fBefore = context ? context->*fMark : 0;
  if (context) context->*fMark = on ? 1 : 0;
}

ThreadLockMark::~ThreadLockMark() {
  if (OdbThreadContext* context = odbThreadContext()) context->*fMark = fBefore;
}

YieldingReader::YieldingReader(bool yields) : ThreadLockMark(&OdbThreadContext::fYieldsToWriters, yields) {}

ReadsFirst::ReadsFirst(bool first) : ThreadLockMark(&OdbThreadContext::fReadsFirst, first) {}

CheckingReader::CheckingReader(bool checking) : ThreadLockMark(&OdbThreadContext::fChecking, checking) {}

void readLockedIds(OdbStorage& storage, std::vector<std::uint32_t>& ids) {
  ids.clear();
  OdbStorageImp* imp = storage.imp();
  ODB_CSO_BLOCK(storage.lock());
  if (!imp || !imp->isOpen() || imp->isExclusive()) return;
  imp->lockManager().readLockedIds(imp->callerContext(), ids);
}

bool writeLockedIds(OdbStorage& storage, std::vector<std::uint32_t>& ids) {
  ids.clear();
  OdbStorageImp* imp = storage.imp();
  ODB_CSO_BLOCK(storage.lock());
  // False means there is no lock list to give, while true with empty ids means the manager
  // reported no write locks.
  if (!imp || !imp->isOpen() || imp->isExclusive()) return false;
  imp->lockManager().writeLockedIds(imp->callerContext(), ids);
  return true;
}

std::uint64_t writeGrantsOf(OdbStorage& storage, std::uint32_t id) {
  // The added 1 keeps 0 free for a storage without an implementation: a count of 0 reads as 1.
  const OdbStorageImp* imp = storage.imp();
  // Never 0 for a storage.
  return imp ? imp->writeGrantCounts().of(id) + 1 : 0;
}

// The id check comes first, so an unallocated id gives 0 even in exclusive use. Otherwise the
// manager's 2 becomes 1, the same answer as exclusive use, its 1 becomes 3, and anything else
// becomes 2.
int OdbStorageImp::lockStateOf(std::uint32_t id) {
  if (checkId(id) != isAllocatedId) return 0;
  if (isExclusive()) return 1;
  switch (lockManager().lockState(id, callerContext())) {
    case 2:
      return 1;
    case 1:
      return 3;
    default:
      return 2;
  }
}

#endif

}  // namespace Vexil::Odb
