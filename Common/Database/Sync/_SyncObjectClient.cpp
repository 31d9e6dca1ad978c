// The client build of synchronised objects: group chains, modification
// records and the hooks to the client transaction manager.
#ifndef VEXIL_SERVER_BUILD

#include "_OdbStorage.h"
#include "_SyncClientCache.h"
#include "_SyncClntGroupMngr.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncModifiedSet.h"
#include "_SyncObject.h"
#include "_SyncRequire.h"
#include "_debug.h"

// Ties the life of a synchronised object on the client to two managers: the group manager links it
// into its group's chain, the transaction manager hears of its changes and its deletion. Group
// moves go through setGroupId, which dropModificationElems and so the destructor also use to leave
// the chain. Modification records form a list that starts in the tail and is followed by id
// through the storage. The post-upgrade hooks link objects of stored version 0 and map the chain
// links of versions 0 and 1.
VEXIL_TRACE_GROUP()

namespace Vexil::Sync {

using Odb::OdbObject;

static_assert(offsetof(SyncObjectTail, modificationElem) == 0 && offsetof(SyncObjectTail, baseStampLow) == 4,
              "modificationElem at wire offset 20, baseStampLow at 24");

SyncObject::SyncObject() {
  fGroupId.setId(0);
  SyncObject::markModified();
}

// The id is zeroed first because setGroupId reads the old value and would unlink the object from
// whatever group it named.
SyncObject::SyncObject(std::uint32_t g) {
  fGroupId.setId(0);
  setGroupId(g);
  SyncObject::markModified();
}

// A group object loses its records here too: the call names the base version, not the override
// that keeps them.
SyncObject::~SyncObject() {
  DTRACE_SCOPE();
  DTRACE("SyncObject::~SyncObject(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  SyncObject::dropModificationElems();
  SyncClientTransactMngr::instance().noteObjectDeleted(this);
}

// unlinkObject runs while the old group id is still stored, linkObject once the new one is, so
// each sees the group it works on.
void SyncObject::setGroupId(std::uint32_t g) {
  SyncClientGroupMngr& groups = SyncClientGroupMngr::instance();
  if (fGroupId.getId() != 0) groups.unlinkObject(this);
  fGroupId.setId(g);
  if (g != 0) groups.linkObject(this);
}

bool SyncObject::dropModificationElems() {
  setGroupId(0);
  Odb::OdbStorage* store = storage();
  std::uint32_t id = fTail.modificationElem;
  while (id != 0 && store) {
    auto* e = static_cast<ClientTransactionModifiedElem*>(store->findObject(id));
    // An id that finds nothing ends the walk, since the older records can be reached only through
    // this one.
    if (!e) break;
    // Read before the delete, because the record cannot be asked afterwards.
    const std::uint32_t previous = e->previousId();
    VTRACE(3, "Deleting elem %x, set %x", unsigned(e->getId()), unsigned(e->setId()));
    delete e;
    id = previous;
  }
  return true;
}

std::uint32_t SyncObject::modificationElemId() const { return fTail.modificationElem; }

void SyncObject::setModificationElemId(std::uint32_t id) { fTail.modificationElem = id; }

std::uint32_t SyncObject::baseStampLow() const { return fTail.baseStampLow; }

void SyncObject::setBaseStampLow(std::uint32_t low) { fTail.baseStampLow = low; }

void SyncObject::beginModify() { SyncClientTransactMngr::instance().beginModifyObject(this); }

void SyncObject::markModified() { SyncClientTransactMngr::instance().markModifiedObject(this); }

void SyncObject::copyAfterAssign(OdbObject* source, void* context) {
  OdbObject::copyAfterAssign(source, context);
  DTRACE_SCOPE();
  DTRACE("SyncObject::copyAfterAssign(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  // The copy was never in a chain: nothing to unlink.
  fGroupId.setId(0);
  fNextSyncId = 0;
  fPrevSyncId = 0;
  fTail.modificationElem = 0;
}

void SyncObject::afterUpgrade() {
  SyncClientGroupMngr& groups = SyncClientGroupMngr::instance();
  if (storage() == groups.storage() && groups.hasClientCache()) groups.getClientCache()->setObjectsUpgraded(true);
}

// Version 0 is linked and then mapped, version 1 only mapped, and from version 2 on nothing is
// done.
void SyncObject::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* self = static_cast<SyncObject*>(object);
  if (storedVersion == 0 && self->groupId() != 0) SyncClientGroupMngr::instance().linkObject(self);
  if (storedVersion <= 1) self->mapChainLinks();
}

SyncGroupId::~SyncGroupId() = default;

// The chain id is stored before setGroupId links the object, so chain() already finds the chain by
// then.
SyncGroupId::SyncGroupId() {
  Odb::OdbStorage* store = storage();
  SYNC_REQUIRE(store != nullptr, "storage");
  auto* chain = new (store) ObjectGroupChain(this);
  fGroupTail.chainId = chain->getId();
  setGroupId(getId());
}

ObjectGroupChain* SyncGroupId::chain() const {
  if (fGroupTail.chainId == 0) return nullptr;
  Odb::OdbStorage* store = storage();
  return store ? static_cast<ObjectGroupChain*>(store->findObject(fGroupTail.chainId)) : nullptr;
}

ObjectGroupChain* SyncGroupId::update(ObjectGroupChain* chain) {
  fGroupTail.chainId = chain ? chain->getId() : 0;
  return chain;
}

std::uint32_t SyncGroupId::chainId() const { return fGroupTail.chainId; }

void SyncGroupId::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* self = static_cast<SyncGroupId*>(object);
  if (storedVersion == 0) {
    if (self->groupId() != self->getId()) {
      VTRACE(1, "SYNC: Warning SyncGroupId object %X refers to groupId %X. Discarding.", unsigned(self->getId()),
             unsigned(self->groupId()));
      // The chain is looked up through self, so it is freed first; the return keeps the code below
      // from touching the freed object.
      Odb::OdbStorage* store = self->storage();
      if (ObjectGroupChain* chain = self->chain()) store->freeObject(chain);
      store->freeObject(self);
      return;
    }
    SyncClientGroupMngr::instance().createNewGroup(self);
    SyncClientGroupMngr::instance().linkObject(self);
  }
  if (storedVersion <= 1) self->mapChainLinks();
}

}  // namespace Vexil::Sync

#endif  // !VEXIL_SERVER_BUILD
