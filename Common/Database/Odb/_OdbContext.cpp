#include "_OdbContext.h"

#include "_OdbRequire.h"
#include "_OdbThreadAtStorage.h"
#include "_OdbThreadLocks.h"
#include "_debug.h"
#include "_synchro.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

namespace ContextDetail {
thread_local constinit OdbThreadContext* tlsContext = nullptr;
}

namespace {
OdbThreadContext::TransactionHooks gTransactionHooks;
}

void OdbThreadContext::setTransactionHooks(const TransactionHooks& hooks) { gTransactionHooks = hooks; }

OdbThreadContext::OdbThreadContext(std::uint16_t lid)
    : fEvent(new Synchro::EventObject),
      fLockSection(new Synchro::CondCriticalSectionObject<1>),
      fLid(lid),
      fLocks(new ThreadLockSet(ODB_THREAD_LOCK_BUCKETS)) {
  if (gTransactionHooks.create) fTransaction = gTransactionHooks.create(this);
}

OdbThreadContext::~OdbThreadContext() {
  for (unsigned i = 0; i < ODB_MAX_STORAGES_PER_THREAD; ++i) {
    delete tasList[i];
    tasList[i] = nullptr;
  }
  if (fTransaction && gTransactionHooks.destroy) gTransactionHooks.destroy(fTransaction);
  fTransaction = nullptr;
  delete fUserContext;
  delete fLocks;
  delete fLockSection;
  delete fEvent;
}

// The slot is the storage's id: a thread that left a lower storage and
// enters another still finds each storage at its own id.
OdbThreadAtStorage* OdbThreadContext::allocateTas(OdbContextStorage* storageImp) {
  const unsigned tsid = storageImp->contextStorageId();
  if (tsid == 0 || tsid >= ODB_MAX_STORAGES_PER_THREAD || tasList[tsid]) return nullptr;
  auto* tas = new OdbThreadAtStorage(storageImp, this);
  tasList[tsid] = tas;
  currStorageId = static_cast<std::uint8_t>(tsid);
  VTRACE(3, "OdbThreadContext::allocateTas(tsid=%d), tasList[tsid]=%p", int(tsid), static_cast<void*>(tas));
  return tas;
}

void OdbThreadContext::freeTas(std::uint8_t tsid) {
  ODB_REQUIRE(tsid < ODB_MAX_STORAGES_PER_THREAD, "tsid<ODB_MAX_STORAGES_PER_THREAD");
  VTRACE(3, "OdbThreadContext::freeTas(tsid=%d), tasList[tsid]=%p", int(tsid), static_cast<void*>(tasList[tsid]));
  delete tasList[tsid];
  tasList[tsid] = nullptr;
}

OdbThreadAtStorage* OdbThreadContext::tasAt(std::uint8_t tsid) const {
  ODB_REQUIRE(tsid < ODB_MAX_STORAGES_PER_THREAD, "tsid<ODB_MAX_STORAGES_PER_THREAD");
  return tasList[tsid];
}

void OdbThreadContext::setUserContext(OdbUserContext* context) {
  if (context == fUserContext) return;
  delete fUserContext;
  fUserContext = context;
}

}  // namespace Vexil::Odb
