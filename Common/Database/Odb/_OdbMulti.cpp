/*
 * Keeps the process-wide register of threads logged in to storages. On a thread's first login(),
 * it gets a lock id and a context, which is entered in fThreads and in a thread-local pointer;
 * each storage then adds an entry to that context. logout() removes the entry and drops the
 * context with the last one. Both run under the storage table block, and in the server build under
 * the contexts lock too, while the lookup and walking methods take no lock themselves.
 */
#include "_OdbMulti.h"

#include "_OdbCriticalSection.h"
#include "_OdbRequire.h"
#include "_OdbThreadAtStorage.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

namespace {
// Constant-initialised: usable from any static initialiser.
constinit OdbContextManager gManager;
}  // namespace

OdbContextManager& OdbContextManager::instance() { return gManager; }

Synchro::CondCriticalSectionObject<1>& OdbContextManager::contextsLock() {
  // Never destroyed: threads may log out while the process exits.
  static auto* lock = new Synchro::CondCriticalSectionObject<1>;
  return *lock;
}

// The slot index is the lock id less 4, so id 10 is found in slot 6; an empty slot gives null.
OdbThreadContext* OdbContextManager::findThreadContext(std::uint16_t lid) const {
  ODB_REQUIRE(lid >= kFirstLid && lid <= kLastLid, "lid>=4 && lid<4+(1023 - 4 + 1)");
  OdbThreadContext* context = fThreads[lid - kFirstLid];
  ODB_REQUIRE(!context || context->fLid == lid, "threadSet[lid-4]==0 || threadSet[lid-4]->fLid==lid");
  return context;
}

std::uint16_t OdbContextManager::firstLid() const {
  for (unsigned i = 0; i < kLidCount; ++i)
    if (fThreads[i]) return std::uint16_t(i + kFirstLid);
  return 0;
}

// Continues a walk begun with firstLid() and returns 0 at its end. The given id need not be in use
// any more, so the walk can go on after that thread has logged out.
std::uint16_t OdbContextManager::nextLid(std::uint16_t lid) const {
  ODB_REQUIRE(lid >= kFirstLid && lid <= kLastLid, "lid>=4 && lid<4+(1023 - 4 + 1)");
  for (unsigned i = unsigned(lid - kFirstLid) + 1; i < kLidCount; ++i)
    if (fThreads[i]) return std::uint16_t(i + kFirstLid);
  return 0;
}

// Searches from the slot after the last one given out, then wraps round to the start, which delays
// the reuse of a freed id. With fLastIndex at 5 and slot 6 free, the result is 10. The slot itself
// is filled by login(), and 0 means that all are taken.
std::uint16_t OdbContextManager::allocateLid() {
  for (unsigned i = unsigned(fLastIndex + 1); i < kLidCount; ++i)
    if (!fThreads[i]) {
      fLastIndex = std::int32_t(i);
      return std::uint16_t(i + kFirstLid);
    }
  for (unsigned i = 0; std::int32_t(i) <= fLastIndex; ++i)
    if (!fThreads[i]) {
      fLastIndex = std::int32_t(i);
      return std::uint16_t(i + kFirstLid);
    }
  return 0;
}

int OdbContextManager::threadCount() const {
  int n = 0;
  for (const OdbThreadContext* c : fThreads) n += c != nullptr;
  return n;
}

bool OdbContextManager::login(OdbContextStorage* storageImp) {
  ODB_STORAGE_TABLE_BLOCK();
#ifdef VEXIL_SERVER_BUILD
  // Taken after the storage table block, as in logout(); keep the same order in both, or two
  // threads could deadlock.
  Synchro::CondCriticalSectionBlock<1> contextsBlock(contextsLock());
#endif
  OdbThreadContext* context = currentContext();
  if (context) {
    ODB_REQUIRE(findThreadContext(context->lid()) == context, "findThreadContext(context->lid())==context");
    VTRACE(1, "Thread already logged. Total %d threads.", threadCount());
  } else {
    const std::uint16_t lid = allocateLid();
    if (!lid) {
      VTRACE(1, "Can't allocate Lock Id. Thread's pool is full. Total %d threads.", threadCount());
      return false;
    }
    context = new OdbThreadContext(lid);
    ContextDetail::tlsContext = context;
    fThreads[lid - kFirstLid] = context;
  }
  // A context made above stays registered when this fails.
  if (!context->allocateTas(storageImp)) {
    VTRACE(1, "Attemping to access too many storages in one thread.");
    return false;
  }
  OdbThreadContext::setSlotOf(storageImp->contextStorageId(), context->currStorageId);
  VTRACE(1, "Thread %d logged in to storage  tsid=%d. Total %d threads.", int(context->lid()),
         int(context->currStorageId), threadCount());
  return true;
}

void OdbContextManager::logout(OdbContextStorage* storageImp) {
  DTRACE_SCOPE();
  DTRACE("OdbContextManager::logout(storageImp=%p)", static_cast<void*>(storageImp));
  ODB_STORAGE_TABLE_BLOCK();
#ifdef VEXIL_SERVER_BUILD
  Synchro::CondCriticalSectionBlock<1> contextsBlock(contextsLock());
#endif
  OdbThreadContext* context = currentContext();
  if (!context) {
    VTRACE(1, "Logout: Thread not logged");
    return;
  }
  int mapIndex = -1;
  bool othersLoggedIn = false;
  // Runs through all slots even after a match, because the context may go only if no other storage
  // is left.
  for (unsigned i = 0; i < ODB_MAX_STORAGES_PER_THREAD; ++i) {
    OdbThreadAtStorage* tas = context->tasList[i];
    if (!tas) continue;
    if (tas->storageImp() == storageImp) {
      context->freeTas(std::uint8_t(i));
      mapIndex = int(i);
    } else {
      othersLoggedIn = true;
    }
  }
  ODB_REQUIRE(mapIndex >= 0, "mapIndex>=0");
  OdbThreadContext::setSlotOf(storageImp->contextStorageId(), 0);
  const int lid = context->lid();
  VTRACE(1, "Thread %d logged out from storage tsid=%d. Total %d threads.", lid, mapIndex, threadCount());
  if (othersLoggedIn) {
    context->currStorageId = 0;
    return;
  }
  // The register and the thread-local pointer are cleared before the context is deleted, so that
  // neither leads to freed memory.
  fThreads[lid - kFirstLid] = nullptr;
  ContextDetail::tlsContext = nullptr;
  VTRACE(1, "Thread %d logged out from all storages. Total %d threads.", lid, threadCount());
  delete context;
}

}  // namespace Vexil::Odb
