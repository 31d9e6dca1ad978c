#include "RemovedObjectGuard.h"

#include "WriteRuleTable.h"
#include "_OdbIdManager.h"
#include "_OdbStorage.h"
#include "_OdbTransferStream.h"
#include "_SyncObject.h"
#include "_debug.h"

namespace TolmServer {

namespace {
::Vexil::Debug::DbgGroupRegister vexilDbgGroup("DataServerLogic", 0);
}  // namespace

using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncObject;

bool RemovedObjectGuard::gone(std::uint32_t id) const {
  if (fStorage.checkId(id) != OdbStorage::isAllocatedId) return true;
  return tracking() && fReachable->removed(id);
}

std::uint32_t RemovedObjectGuard::firstGone(const std::vector<std::uint32_t>& named) {
  for (std::uint32_t id : named)
    if (Vexil::Odb::OdbIdManager::getIdKind(id) == Vexil::Odb::isGlobalId && gone(id)) return id;
  if (tracking()) fTouched.insert(fTouched.end(), named.begin(), named.end());
  return 0;
}

std::vector<std::uint32_t> RemovedObjectGuard::references(OdbObject* object, bool liveOnly, bool heldOnly) const {
  Vexil::Odb::OdbIdSet ids;
  object->collectReferencedIds(ids, heldOnly);
  std::vector<std::uint32_t> found;
  for (const auto& ref : ids)
    if (ref.key && (!liveOnly || fStorage.checkId(ref.key) == OdbStorage::isAllocatedId)) found.push_back(ref.key);
  return found;
}

void RemovedObjectGuard::received(SyncObject* object) {
  if (!tracking()) return;
  // A new object of the same put may not be stored yet: its id counts.
  const std::vector<std::uint32_t> referred = references(object, false, false);
  if (!fRefusal && fReachable->firstRemoved(referred)) {
    fRefusedId = object->getId();
    fRefusal = classRefusal(object->getClass()->name, "a reference to an object deleted from the server");
  }
  fTouched.push_back(object->getId());
  fTouched.insert(fTouched.end(), referred.begin(), referred.end());
  fStored.insert(object->getId());
}

const char* RemovedObjectGuard::refusal(std::uint32_t& objectId) const {
  if (fRefusal) objectId = fRefusedId;
  return fRefusal;
}

bool RemovedObjectGuard::beforeCommit(std::uint32_t& removedId) {
  removedId = 0;
  if (!tracking() || (fStored.empty() && fTouched.empty())) return true;
  // The references as this transaction leaves its objects: every put of it
  // is in, and the objects it made are stored.
  std::vector<ReachableObjects::Change> changes;
  changes.reserve(fStored.size());
  for (std::uint32_t id : fStored)
    if (OdbObject* object = fStorage.checkId(id) == OdbStorage::isAllocatedId ? fStorage.findObject(id) : nullptr)
      changes.push_back({id, references(object, true, false), references(object, true, true)});
  removedId = fReachable->applyUnlessRemoved(fTouched, changes, fApplied);
  return removedId == 0;
}

void RemovedObjectGuard::afterCommit(bool committed) {
  if (!committed && fReachable) fReachable->undo(fApplied);
  fRemovedByCommit = committed ? fApplied.removed.size() : 0;
  if (committed)
    // Ids only: another connection may hold such an object locked.
    for (std::uint32_t id : fApplied.removed) VTRACE(1, "DSL: object %X taken out of the tree", unsigned(id));
  reset();
}

void RemovedObjectGuard::reset() {
  fTouched.clear();
  fStored.clear();
  fRefusedId = 0;
  fRefusal = nullptr;
  fApplied = ReachableObjects::Applied{};
}

}  // namespace TolmServer
