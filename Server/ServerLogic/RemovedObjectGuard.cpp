#include "RemovedObjectGuard.h"

#include "WriteRuleTable.h"
#include "_OdbIdManager.h"
#include "_OdbStorage.h"
#include "_OdbTransferStream.h"
#include "_SyncObject.h"

namespace TolmServer {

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

std::vector<std::uint32_t> RemovedObjectGuard::liveReferences(SyncObject* object) const {
  Vexil::Odb::OdbIdSet ids;
  object->collectReferencedIds(ids, false);
  std::vector<std::uint32_t> references;
  for (const auto& ref : ids)
    if (ref.key && fStorage.checkId(ref.key) == OdbStorage::isAllocatedId) references.push_back(ref.key);
  return references;
}

void RemovedObjectGuard::received(SyncObject* object) {
  if (!tracking()) return;
  std::vector<std::uint32_t> references = liveReferences(object);
  if (!fRefusal && fReachable->firstRemoved(references)) {
    fRefusedId = object->getId();
    fRefusal = classRefusal(object->getClass()->name, "a reference to an object deleted from the server");
  }
  fTouched.push_back(object->getId());
  fTouched.insert(fTouched.end(), references.begin(), references.end());
  fStored[object->getId()] = std::move(references);
}

const char* RemovedObjectGuard::refusal(std::uint32_t& objectId) const {
  if (fRefusal) objectId = fRefusedId;
  return fRefusal;
}

bool RemovedObjectGuard::beforeCommit(std::uint32_t& removedId) {
  removedId = 0;
  if (!tracking() || (fStored.empty() && fTouched.empty())) return true;
  std::vector<ReachableObjects::Change> changes;
  changes.reserve(fStored.size());
  for (auto& [id, references] : fStored) changes.push_back({id, references});
  removedId = fReachable->applyUnlessRemoved(fTouched, changes, fApplied);
  return removedId == 0;
}

void RemovedObjectGuard::afterCommit(bool committed) {
  if (!committed && fReachable) fReachable->undo(fApplied);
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
