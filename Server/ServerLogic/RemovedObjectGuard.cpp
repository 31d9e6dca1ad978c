/*
 * Keeps a transaction from referring to removed objects and passes its changes to the graph of
 * reached objects once its commit stands. firstGone and received gather the ids it touches and
 * stores; beforeCommit tests them again and reads the stored objects' references. The storage's
 * commit event or afterCommit then applies these once, and reset clears the state for the next
 * transaction. Without tracking, only firstGone and gone still test ids, by the storage alone.
 */
#include "RemovedObjectGuard.h"

#include "LinkFieldTable.h"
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

// An id can still be allocated in the storage and yet be removed in the graph, so both are asked.
bool RemovedObjectGuard::gone(std::uint32_t id) const {
  if (fStorage.checkId(id) != OdbStorage::isAllocatedId) return true;
  return tracking() && fReachable->removed(id);
}

// Only global ids are tested, but all are noted, and only when none is gone. Returns 0 when all
// may be used.
std::uint32_t RemovedObjectGuard::firstGone(const std::vector<std::uint32_t>& named) {
  for (std::uint32_t id : named)
    if (Vexil::Odb::OdbIdManager::getIdKind(id) == Vexil::Odb::isGlobalId && gone(id)) return id;
  if (tracking()) fTouched.insert(fTouched.end(), named.begin(), named.end());
  return 0;
}

std::vector<std::uint32_t> RemovedObjectGuard::references(OdbObject* object, bool liveOnly) const {
  Vexil::Odb::OdbIdSet ids;
  object->collectReferencedIds(ids, false);
  std::vector<std::uint32_t> found;
  for (const auto& ref : ids)
    if (ref.key && (!liveOnly || fStorage.checkId(ref.key) == OdbStorage::isAllocatedId)) found.push_back(ref.key);
  return found;
}

// The first refusal is kept, yet later objects are still noted. The object's own id counts as
// touched too, so its removal before the commit is noticed.
void RemovedObjectGuard::received(SyncObject* object) {
  if (!tracking()) return;
  // A new object of the same put may not be stored yet: its id counts.
  const std::vector<std::uint32_t> referred = references(object, false);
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

// False means a touched object has been removed since it was noted, and `removedId` names it.
// Every early return leaves no listener attached and nothing pending.
bool RemovedObjectGuard::beforeCommit(std::uint32_t& removedId) {
  removedId = 0;
  fRemovedByCommit = 0;
  fPending = false;
  fChanges.clear();
  if (!tracking() || (fStored.empty() && fTouched.empty())) return true;
  removedId = fReachable->firstRemoved(fTouched);
  if (removedId) return false;
  // The references as this transaction leaves its objects, read while it
  // holds them: every put of it is in, and the objects it made are stored.
  fChanges.reserve(fStored.size());
  for (std::uint32_t id : fStored) {
    // An object stored and then deleted within the transaction is no longer allocated and is left
    // out.
    OdbObject* object = fStorage.checkId(id) == OdbStorage::isAllocatedId ? fStorage.findObject(id) : nullptr;
    if (!object) continue;
    std::vector<std::uint32_t> holders;
    // Holders are the subset of references that decide where the object belongs. If object 12 has
    // a holder field naming 7 and a plain link to 9, both live, its references are 7 and 9 and its
    // only holder is 7.
    for (const auto& [offset, target] : ownLinks(object))
      if (const LinkField* field = target ? linkField(object->getClass()->name, offset) : nullptr)
        if (field->rule == LinkRule::holder || field->rule == LinkRule::moved || field->rule == LinkRule::tree)
          if (target != id && fStorage.checkId(target) == OdbStorage::isAllocatedId) holders.push_back(target);
    fChanges.push_back({id, references(object, true), std::move(holders)});
  }
  if (fChanges.empty()) return true;
  fPending = true;
  fListening = fStorage.threadAtStorage();
  fListening->attach(this);
  return true;
}

void RemovedObjectGuard::removeEvent(Vexil::Odb::OdbThreadEventBase* event) {
  // Forgets the event source, so that reset does not detach from it again.
  if (event == fListening) fListening = nullptr;
  OdbThreadHandler::removeEvent(event);
}

int RemovedObjectGuard::onOdbSysEvent(OdbStorage*, int code, int, OdbStorage*) {
  if (code == Vexil::Odb::EVC_COMMIT_STANDS) applyOnce();
  return -1;
}

void RemovedObjectGuard::applyOnce() {
  if (!fPending) return;
  // Cleared before applying, so the commit event followed by afterCommit, or an apply that throws,
  // cannot lead to a second one.
  fPending = false;
  try {
    fRemovedByCommit = fReachable->apply(fChanges);
  } catch (const std::exception& e) {
    // The commit stands whatever happens here; the next start's collection
    // still frees what it removed.
    VTRACE(1, "DSL: the graph of reached objects did not take a commit: %s", e.what());
  }
}

void RemovedObjectGuard::afterCommit(bool committed) {
  // A storage that commits without telling (a test's) stands once it says so.
  if (committed) applyOnce();
  // After a failed commit this drops the changes unapplied.
  reset();
}

// fRemovedByCommit is left alone, so the count outlives the reset until the next beforeCommit.
void RemovedObjectGuard::reset() {
  if (fListening) fListening->detach(this);
  fListening = nullptr;
  fPending = false;
  fChanges.clear();
  fTouched.clear();
  fStored.clear();
  fRefusedId = 0;
  fRefusal = nullptr;
}

}  // namespace TolmServer
