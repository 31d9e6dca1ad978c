// A data connection's guard against work sent for a deleted object: one a
// commit took out of the tree (stored until the next start's collection) or
// one the collection freed. Nothing the server answers OK may be collected
// later, so such work is refused, never accepted:
// - a put that names a deleted object is answered "deleted" with its id
//   before anything changes (the transaction and its locks stay, so the
//   client may send the rest of its changes);
// - a put whose objects refer to a removed object is refused;
// - a commit is refused when another connection's commit removed something
//   this one touched meanwhile; else, once it stands on disk and before its
//   locks go (not before: others may not see a removal that a failed commit
//   takes back), the references of what its puts stored go to the graph of
//   what the root reaches, which finds what the commit took out of the tree
//   before the answer.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "ReachableObjects.h"
#include "_OdbThreadAtStorage.h"

namespace Vexil::Odb {
class OdbObject;
class OdbStorage;
}
namespace Vexil::Sync {
class SyncObject;
}

namespace TolmServer {

class RemovedObjectGuard final : private Vexil::Odb::OdbThreadHandler {
public:
  // `reachable` null, or not tracking: only freed objects count as deleted.
  RemovedObjectGuard(ReachableObjects* reachable, Vexil::Odb::OdbStorage& storage)
      : fReachable(reachable), fStorage(storage) {}
  ~RemovedObjectGuard() override { reset(); }
  RemovedObjectGuard(const RemovedObjectGuard&) = delete;
  RemovedObjectGuard& operator=(const RemovedObjectGuard&) = delete;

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

  // Before the storage commits, on the thread that commits: false when an
  // object this transaction touched was removed by another commit meanwhile
  // (the commit must not happen); else the references its objects are left
  // with are taken, for the graph once the commit stands.
  bool beforeCommit(std::uint32_t& removedId);
  // After the storage's commit: a failed one changes nothing.
  void afterCommit(bool committed);
  // The transaction ended otherwise (rolled back): nothing of it counts.
  void reset();
  // What the last commit took out of the tree.
  std::size_t removedByLastCommit() const { return fRemovedByCommit; }

private:
  bool tracking() const { return fReachable && fReachable->tracking(); }
  // The ids the object refers to (only those of stored objects when
  // `liveOnly`, only its owning references when `heldOnly`).
  std::vector<std::uint32_t> references(Vexil::Odb::OdbObject* object, bool liveOnly) const;
  // The storage tells the thread's handlers when its commit stands.
  int onOdbSysEvent(Vexil::Odb::OdbStorage* sender, int code, int reserved, Vexil::Odb::OdbStorage* storage) override;
  void applyOnce();
  // The thread's storage context went away while listened to.
  void removeEvent(Vexil::Odb::OdbThreadEventBase* event) override;

  ReachableObjects* fReachable;
  Vexil::Odb::OdbStorage& fStorage;
  // This transaction's: what it named, stored and referred to; what it
  // stored.
  std::vector<std::uint32_t> fTouched;
  std::set<std::uint32_t> fStored;
  std::uint32_t fRefusedId = 0;
  const char* fRefusal = nullptr;
  // The commit's references, until the graph has them.
  std::vector<ReachableObjects::Change> fChanges;
  bool fPending = false;
  Vexil::Odb::OdbThreadAtStorage* fListening = nullptr;
  std::size_t fRemovedByCommit = 0;
};

}  // namespace TolmServer
