/*
 * Builds, tears down and indexes one thread's database state. The constructor makes the event,
 * section and lock set and asks the installed hooks for a transaction object; allocateTas then
 * fills a slot of tasList for a storage and freeTas empties it. In the server build a thread-local
 * map links storage ids to slots, so tasOfStorage finds an entry only after setSlotOf has recorded
 * its slot on the same thread.
 */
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
      fLocks(new ThreadLockSet(ODB_THREAD_LOCK_BUCKETS, ThreadLockSet::Growth::kWithCount)) {
  if (gTransactionHooks.create) fTransaction = gTransactionHooks.create(this);
}

OdbThreadContext::~OdbThreadContext() {
  // The per-storage states were given a pointer to this context, so they go first, while its
  // transaction, user context and locks still exist.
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

#ifdef VEXIL_SERVER_BUILD
namespace {
// Per thread, 4 bits per storage id: the slot under which the thread is
// logged in to it. An odd id uses the high nibble.
thread_local constinit std::uint8_t tlsStorageSlots[128] = {};
}  // namespace

std::uint8_t OdbThreadContext::slotOf(std::uint8_t storageId) {
  const std::uint8_t pair = tlsStorageSlots[storageId / 2];
  return (storageId & 1) ? std::uint8_t(pair >> 4) : std::uint8_t(pair & 0x0F);
}

void OdbThreadContext::setSlotOf(std::uint8_t storageId, std::uint8_t slot) {
  const int _gsid = storageId;
  const int _tsid = slot;
  ODB_REQUIRE(_gsid > 0 && _gsid < 255, "_gsid>0 && _gsid<ODB_MAX_STORAGE_COUNT");
  ODB_REQUIRE(_tsid >= 0 && _tsid < int(ODB_MAX_STORAGES_PER_THREAD), "_tsid>0 && _tsid<ODB_MAX_STORAGES_PER_THREAD");
  std::uint8_t& pair = tlsStorageSlots[storageId / 2];
  // Two ids share a byte, so the neighbour's nibble must survive: storing slot 3 for id 7 in a
  // byte holding 0x52 gives 0x32, and id 6 keeps slot 2.
  pair = (storageId & 1) ? std::uint8_t((pair & 0x0F) | (slot << 4)) : std::uint8_t((pair & 0xF0) | slot);
}
#else
std::uint8_t OdbThreadContext::slotOf(std::uint8_t storageId) { return storageId; }
void OdbThreadContext::setSlotOf(std::uint8_t, std::uint8_t) {}
#endif

OdbThreadAtStorage* OdbThreadContext::tasOfStorage(std::uint8_t storageId) const {
  const std::uint8_t slot = slotOf(storageId);
  // Slot 0 means not logged in. The upper bound matters in the client build, where id 255 would
  // index one past the last entry, 254.
  return slot && slot < ODB_MAX_STORAGES_PER_THREAD ? tasList[slot] : nullptr;
}

// The client build's slot is the storage's id: a thread that left a lower
// storage and enters another still finds each storage at its own id. The
// server build takes the first free slot.
OdbThreadAtStorage* OdbThreadContext::allocateTas(OdbContextStorage* storageImp) {
#ifdef VEXIL_SERVER_BUILD
  // The search starts at 1 because 0 stands for no slot. With 1 and 2 taken it yields 3; with 1 to
  // 15 taken it reaches 16 and fails.
  unsigned tsid = 1;
  while (tsid < ODB_MAX_STORAGES_PER_THREAD && tasList[tsid]) ++tsid;
  if (tsid >= ODB_MAX_STORAGES_PER_THREAD) return nullptr;
#else
  const unsigned tsid = storageImp->contextStorageId();
  if (tsid == 0 || tsid >= ODB_MAX_STORAGES_PER_THREAD || tasList[tsid]) return nullptr;
#endif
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
  // Attaching the same object again must change nothing: the delete below would otherwise leave
  // the context holding a dangling pointer.
  if (context == fUserContext) return;
  delete fUserContext;
  fUserContext = context;
}

}  // namespace Vexil::Odb
