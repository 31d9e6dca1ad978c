// A restore of the server met by the client: the cached server data goes,
// but what this account holds of its own is weighed against the restored
// server in a fetch of the groups that hold it, inside the same transaction.
// A copy held here with unsent changes stays when the restored server's
// version is the one it is based on and still records it as this
// account's; objects made here and never sent stay, to go with the next
// send. What of the kept groups the restored server did not send goes (it
// may give those ids to other objects), and so does whatever of this
// account's own refers to it: a held copy is replaced by the server's
// version, an object made here is dropped, both told by name.
#include <set>
#include <vector>

#include "_OdbStorage.h"
#include "_OdbTransferStream.h"
#include "_SyncClientCache.h"
#include "_SyncClntGroupMngr.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncObject.h"
#include "_SyncScopes.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Sync {

void SyncClientTransactMngr::restoreDetected(const Platforms::Guid& restorePointUuid) {
  char text[37];
  Platforms::guidToText(restorePointUuid, text);
  VTRACE(1, "SyncClientTransactMngr::restoreDetected(restorePointUuid=%s)", text);
  Debug::FuncExitTracer exitTrace("SyncClientTransactMngr::restoreDetected(restorePointUuid=%s)", text);
  std::vector<ObjectGroupChain*> kept;
  {
    NoAccessTracking noTracking(*this);
    SyncClientGroupMngr::instance().onRestoreDetected(kept);
  }
  fClientCache->setRestorePointUuid(restorePointUuid);
  if (!kept.empty()) {
    // What is looked at here is no read of the transaction's: the fetch
    // brings newer versions of it.
    NoAccessTracking noTracking(*this);
    fRestoreCheck = RestoreCheck{};
    struct Done {
      RestoreCheck& check;
      ~Done() { check = RestoreCheck{}; }
    } done{fRestoreCheck};
    for (ObjectGroupChain* chain : kept)
      for (std::uint32_t id = chain->firstObjectId(); id;) {
        auto* object = dynamic_cast<SyncObject*>(fLocalStorage->findObject(id));
        if (!object) break;
        id = object->getNextSyncId();
        if (fLocalStorage->hasMasterId(object->getId()) && object->modificationElemId() != 0 &&
            object->isHeldByCurrentAccount())
          fRestoreCheck.held.emplace(object->getId(), object->baseStampLow());
      }
    fRestoreCheck.active = true;
    getObjectSync(0, false);
    settleKeptAcrossRestore(kept);
  }
  fireSyncEvent(EVC_SYNC_RESTORE_DETECTED);
}

void SyncClientTransactMngr::settleKeptAcrossRestore(const std::vector<ObjectGroupChain*>& kept) {
  NoAccessTracking noTracking(*this);
  // Ids that went from the kept groups, and this account's own that stayed.
  std::set<std::uint32_t> gone;
  std::vector<std::uint32_t> own;
  for (ObjectGroupChain* chain : kept)
    for (std::uint32_t id = chain->firstObjectId(); id;) {
      auto* object = dynamic_cast<SyncObject*>(fLocalStorage->findObject(id));
      if (!object) break;
      id = object->getNextSyncId();
      const std::uint32_t objectId = object->getId();
      if (!fLocalStorage->hasMasterId(objectId)) {
        own.push_back(objectId);
        continue;
      }
      if (objectId == object->groupId()) {
        // A group the restored server lacks goes whole once its copies are told.
        if (!fRestoreCheck.received.count(objectId)) {
          VTRACE(1, "SYNC: group %X is not on the restored server", unsigned(objectId));
          gone.insert(objectId);
          fGroupsNotKept.push_back(objectId);
        }
        continue;
      }
      if (fRestoreCheck.received.count(objectId)) {
        if (fRestoreCheck.confirmed.count(objectId)) own.push_back(objectId);
        continue;
      }
      // The restored server has no such object in this group.
      VTRACE(1, "SYNC: object %X is not in its group on the restored server", unsigned(objectId));
      gone.insert(objectId);
      if (fRestoreCheck.held.count(objectId)) {
        notKeptAcrossRestore(object);
        continue;
      }
      if (object->modificationElemId() != 0) forgetUnsentChanges(object);
      SyncClientGroupMngr::instance().dropObject(object);
    }
  // What refers to what went (or to what of the account's own cannot stay)
  // cannot stay either.
  std::set<std::uint32_t> unsound;
  for (bool grew = true; grew;) {
    grew = false;
    for (const std::uint32_t id : own) {
      if (unsound.count(id)) continue;
      Odb::OdbObject* object = fLocalStorage->findObject(id);
      if (!object) continue;
      Odb::OdbIdSet referenced;
      object->collectReferencedIds(referenced, false);
      for (const auto& e : referenced)
        if (gone.count(e.key) || unsound.count(e.key)) {
          VTRACE(1, "SYNC: object %X refers to %X, which the restore took: not kept", unsigned(id), unsigned(e.key));
          unsound.insert(id);
          grew = true;
          break;
        }
    }
  }
  std::vector<std::uint32_t> replaced;
  for (const std::uint32_t id : own) {
    if (!unsound.count(id)) continue;
    auto* object = dynamic_cast<SyncObject*>(fLocalStorage->findObject(id));
    if (!object) continue;
    if (fLocalStorage->hasMasterId(id)) {
      // The server's version takes its place.
      dropUnsentChanges(object);
      replaced.push_back(fLocalStorage->getMasterId(id));
    } else {
      notKeptAcrossRestore(object);
    }
  }
  fRestoreCheck.active = false;
  for (const std::uint32_t masterId : replaced) getObjectSync(masterId, false);
}

void SyncClientTransactMngr::notKeptAcrossRestore(SyncObject* object) {
  VTRACE(1, "SYNC: unsent changes of object %X not kept across the restore", unsigned(object->getId()));
  fChangesNotKept.push_back(object->getId());
  fNotKeptCopies.push_back(object->getId());
}

}  // namespace Vexil::Sync
