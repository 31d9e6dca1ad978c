// A data connection's guard against work sent for a deleted object: one a
// commit took out of the tree (stored until the next start's collection) or
// one the collection freed. Nothing the server answers OK may be collected
// later, so such work is refused, never accepted:
// - a put that names a deleted object is answered "deleted" with its id
//   before anything changes (the transaction and its locks stay, so the
//   client may send the rest of its changes);
// - a put whose objects refer to a removed object is refused;
// - the commit gives the references of what its puts stored to the graph of
//   what the root reaches (which finds what the commit took out of the
//   tree), unless another connection's commit removed something this one
//   touched meanwhile: that commit is refused.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "ReachableObjects.h"

namespace Vexil::Odb {
class OdbObject;
class OdbStorage;
}
namespace Vexil::Sync {
class SyncObject;
}

namespace TolmServer {

class RemovedObjectGuard {
public:
  // `reachable` null, or not tracking: only freed objects count as deleted.
  RemovedObjectGuard(ReachableObjects* reachable, Vexil::Odb::OdbStorage& storage)
      : fReachable(reachable), fStorage(storage) {}

  // An id that names no live object, or a removed one.
  bool gone(std::uint32_t id) const;
  // Phase 1 of a put: the first of the named objects that is gone (client
  // ids of new objects never are); 0: none.
  std::uint32_t firstGone(const std::vector<std::uint32_t>& named);
  // Phase 2: an object as the put stored it.
  void received(Vexil::Sync::SyncObject* object);
  // Once the put's objects are in: the reason when one of them refers to a
  // removed object (`objectId` names it), else null.
  const char* refusal(std::uint32_t& objectId) const;

  // Before the storage commits: false when an object this transaction
  // touched was removed by another commit meanwhile (the commit must not
  // happen); else the graph has taken this transaction's references.
  bool beforeCommit(std::uint32_t& removedId);
  // After the storage's commit (or its failure, which takes them back).
  void afterCommit(bool committed);
  // The transaction ended otherwise (rolled back): nothing of it counts.
  void reset();
  // What the last commit took out of the tree.
  std::size_t removedByLastCommit() const { return fRemovedByCommit; }

private:
  bool tracking() const { return fReachable && fReachable->tracking(); }
  // The ids the object refers to (only those of stored objects when
  // `liveOnly`, only its owning references when `heldOnly`).
  std::vector<std::uint32_t> references(Vexil::Odb::OdbObject* object, bool liveOnly, bool heldOnly) const;

  ReachableObjects* fReachable;
  Vexil::Odb::OdbStorage& fStorage;
  // This transaction's: what it named, stored and referred to; what it
  // stored.
  std::vector<std::uint32_t> fTouched;
  std::set<std::uint32_t> fStored;
  std::uint32_t fRefusedId = 0;
  const char* fRefusal = nullptr;
  ReachableObjects::Applied fApplied;
  std::size_t fRemovedByCommit = 0;
};

}  // namespace TolmServer
