// The server build of synchronised objects: no client transaction; bytes
// 20-27 hold the object's last change stamp. In the storage the
// synchronisation manager serves, every group change goes through the
// group chains (_SyncObjectGroup.h); elsewhere the group id is only stored.
#ifdef VEXIL_SERVER_BUILD

#include "_OdbStorage.h"
#include "_SyncObject.h"
#include "_SyncObjectGroup.h"
#include "_SyncRequire.h"
#include "_SyncServerMngr.h"
#include "_SyncServerTrace.h"

namespace Vexil::Sync {

using Odb::OdbObject;

static_assert(offsetof(SyncObjectTail, lastModified) == 0, "lastModified at wire offset 20");

namespace {
SyncServerManager* managerOf(const SyncObject* object) {
  SyncServerManager& manager = SyncServerManager::instance();
  return manager.manages(object->storage()) ? &manager : nullptr;
}
}  // namespace

// A new object is in no chain until it joins a group.
SyncObject::SyncObject() {
  fGroupId.setId(0);
  fTail.lastModified = ServerStamp::invalid();
}

SyncObject::SyncObject(std::uint32_t g) {
  fGroupId.setId(0);
  fTail.lastModified = ServerStamp::invalid();
  setGroupId(g);
}

// A destructor cannot fail: when the object cannot leave its chain (its
// group is gone, or locked past the wait), the chain is left to the check
// before the transaction commits, which then refuses it. (The delete took
// the object's write lock, and its undo image, before this runs.)
SyncObject::~SyncObject() {
  if (!groupId()) return;
  SyncServerManager* manager = managerOf(this);
  if (!manager) return;
  const std::uint32_t group = groupId();
  try {
    setGroupId(0);
  } catch (...) {
    SSM_TRACE(1, "SSM: ERROR - deleted object %08X could not leave group %08X", unsigned(getId()), unsigned(group));
    fGroupId.setId(0);
    manager->noteGroupLeftBroken(group);
  }
}

void SyncObject::setGroupId(std::uint32_t g) {
  if (g == groupId()) return;
  SyncServerManager* manager = managerOf(this);
  if (!manager) {
    fGroupId.setId(g);
    return;
  }
  const std::uint32_t left = groupId();
  if (left) manager->removeObject(this);
  fGroupId.setId(g);
  if (!g) return;
  try {
    const SyncTimeStamp stamp = manager->currentTimeStamp();
    manager->addObject(this, stamp);
    if (left) manager->noteMovedOut(left, getId(), stamp);
  } catch (...) {
    // Not placed in the group's chain (a lock refused on the way): the
    // transaction rolls back, and a new object's destructor must not try
    // to take it out of a chain it never joined.
    fGroupId.setId(0);
    throw;
  }
}

bool SyncObject::dropModificationElems() {
  fGroupId.setId(0);
  return true;
}

std::uint32_t SyncObject::modificationElemId() const { return 0; }

void SyncObject::setModificationElemId(std::uint32_t) {}

std::uint32_t SyncObject::baseStampLow() const { return 0; }

void SyncObject::setBaseStampLow(std::uint32_t) {}

// Every change the server's model makes to a stored object takes the
// object's write lock first: the first one records its undo image, so a
// rollback puts the object back, and no other connection reads it half
// changed. (The storage answers at once while it is exclusive, as during
// the open and its upgrades, and for a lock the thread already holds.)
void SyncObject::beginModify() {
  Odb::OdbStorage* store = storage();
  if (!store || store->checkId(getId()) != Odb::OdbStorage::isAllocatedId) return;
  store->writeLock(getId());
}

void SyncObject::markModified() {}

void SyncObject::copyAfterAssign(OdbObject* source, void* context) {
  OdbObject::copyAfterAssign(source, context);
  fGroupId.setId(0);
  fNextSyncId = 0;
  fPrevSyncId = 0;
}

// Runs once for every object any of whose class levels was upgraded, after
// all the class's own hooks (which may have moved it to another group): the
// object gets a new stamp in the group it ends up in, so every client
// fetches it again. Objects held checked out keep theirs, and so do group
// objects (the stamp of their own group).
void SyncObject::afterUpgrade() {
  SyncServerManager* manager = managerOf(this);
  if (!manager || !groupId() || checkoutHolderId() != 0) return;
  if (groupId() == getId()) return;
  if (lastModifiedOf(this) < ServerStamp::first()) return;
  manager->restampObject(this, manager->currentTimeStamp());
}

// The synchronised part itself is kept as it is; the new stamp comes with
// afterUpgrade.
void SyncObject::postUpgrade(OdbObject*, std::uint32_t) {}

SyncGroupId::SyncGroupId() {
  fGroupTail.objectGroupId = 0;
  if (SyncServerManager* manager = managerOf(this)) manager->createObjectGroup(this);
  setGroupId(getId());
}

// Leaving its own chain first; a record left without members goes with the
// group (a record naming a freed group would stop the next start).
SyncGroupId::~SyncGroupId() {
  SyncServerManager* manager = managerOf(this);
  if (!manager || !fGroupTail.objectGroupId) return;
  try {
    if (groupId()) setGroupId(0);
    Odb::OdbStorage* store = storage();
    const std::uint32_t recordId = fGroupTail.objectGroupId;
    if (store->checkId(recordId) != Odb::OdbStorage::isAllocatedId) return;
    auto* record = dynamic_cast<ObjectGroup*>(store->getWriteableObject(recordId));
    if (record && record->getTotalCount() == 0 && record->groupId() == getId()) {
      fGroupTail.objectGroupId = 0;
      delete record;
    }
  } catch (...) {
    SSM_TRACE(1, "SSM: ERROR - deleted group %08X could not leave its chain", unsigned(getId()));
    if (groupId()) manager->noteGroupLeftBroken(groupId());
    storeGroupId(0);
  }
}

ObjectGroupChain* SyncGroupId::chain() const { return nullptr; }

ObjectGroupChain* SyncGroupId::update(ObjectGroupChain* chain) { return chain; }

std::uint32_t SyncGroupId::chainId() const { return 0; }

// A group object of the first version that names another group is no
// group: it goes, with its empty record.
void SyncGroupId::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* group = static_cast<SyncGroupId*>(object);
  if (storedVersion != 0 || group->groupId() == group->getId()) return;
  SSM_TRACE(1, "SYNC: Warning SyncGroupId object %X refers to groupId %X. Discarding.", unsigned(group->getId()),
            unsigned(group->groupId()));
  SyncServerManager* manager = managerOf(group);
  if (manager && group->groupId()) manager->removeObject(group);
  group->storeGroupId(0);
  Odb::OdbStorage* store = group->storage();
  const std::uint32_t recordId = group->fGroupTail.objectGroupId;
  group->fGroupTail.objectGroupId = 0;
  if (recordId && store->checkId(recordId) == Odb::OdbStorage::isAllocatedId) {
    auto* record = dynamic_cast<ObjectGroup*>(store->getWriteableObject(recordId));
    if (record) {
      SYNC_REQUIRE(record->getTotalCount() == 0, "objectGroup->getTotalCount()==0");
      delete record;
    }
  }
  delete group;
}

}  // namespace Vexil::Sync

#endif  // VEXIL_SERVER_BUILD
