// What both builds share of synchronised objects: registration, the field
// visitors, copies and the duplication of object sets. Chain upkeep and the
// modification hooks are build-specific (_SyncObjectClient.cpp,
// _SyncObjectServer.cpp).
#include "_SyncObject.h"

#include "_OdbObjectSet.h"
#include "_OdbStorage.h"
#include "_SyncClntManager.h"
#include "_SyncRequire.h"
#include "_debug.h"

namespace Vexil::Sync {

using Odb::OdbObject;

ODB_REGISTER_CLASS_EX(SyncObject, "SyncObject", "OdbObject", 2, nullptr, &SyncObject::postUpgrade,
                      Odb::OdbClassDescriptor::kDefaultPostUpgradeOrder, 0)
// Order 98: every group has its chain before other objects are linked
// during an upgrade.
ODB_REGISTER_CLASS_EX(SyncGroupId, "SyncGroupId", "SyncObject", 2, nullptr, &SyncGroupId::postUpgrade, 98,
                      Odb::OdbClassDescriptor::kReplacesAncestorHooks)

void SyncObject::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<SyncObject*>(source);
  fGroupId = s->fGroupId;
  fPrevSyncId = s->fPrevSyncId;
  fNextSyncId = s->fNextSyncId;
  fTail = s->fTail;
}

void SyncObject::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<SyncObject*>(destination);
  d->fGroupId = fGroupId;
  d->fPrevSyncId = fPrevSyncId;
  d->fNextSyncId = fNextSyncId;
  d->fTail = fTail;
}

void SyncGroupId::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  fGroupTail = static_cast<SyncGroupId*>(source)->fGroupTail;
}

void SyncGroupId::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  static_cast<SyncGroupId*>(destination)->fGroupTail = fGroupTail;
#ifdef VEXIL_SERVER_BUILD
  // The group's record is reached through its group only: the enumeration
  // (the server's collector above all) sees it as this object's own.
  if (Odb::transferMode() == Odb::tmEnumIds && fGroupTail.objectGroupId)
    Odb::Transfer::noteIdSlot(&fGroupTail.objectGroupId, true);
#endif
}

SyncGroupId* SyncObject::group() const { return fGroupId.get(); }

namespace {
SyncObject::CheckoutHolderQuery gCheckoutHolderQuery = nullptr;
}  // namespace

void SyncObject::setCheckoutHolderQuery(CheckoutHolderQuery query) { gCheckoutHolderQuery = query; }

std::uint32_t SyncObject::checkoutHolderId() const { return gCheckoutHolderQuery ? gCheckoutHolderQuery(this) : 0; }

bool SyncObject::isHeldByCurrentAccount() const {
  const std::uint32_t account = SyncClientManager::instance().currentAccountId();
  return account != 0 && checkoutHolderId() == account;
}

void SyncObject::mapChainLinks() {
  Odb::OdbStorage* store = storage();
  if (!store) return;
  if (fPrevSyncId) fPrevSyncId = store->toObjectId(fPrevSyncId);
  if (fNextSyncId) fNextSyncId = store->toObjectId(fNextSyncId);
}

SyncObject* SyncObject::duplicateObjectSet(OdbObject::DuplicateParams& params, SyncGroupId* group,
                                           Odb::OdbStorage* storage) {
  DTRACE_SCOPE();
  DTRACE("SyncObject::duplicateObjectSet(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  if (!storage) storage = this->storage();
  auto* copy = static_cast<SyncObject*>(OdbObject::duplicateObjectSet(params, storage));
  for (const auto& pair : params.idMap) {
    const std::uint32_t copyId = pair.value;
    OdbObject* o = storage->findObject(copyId);
    // A copy that deleted itself in copyAfterAssign is gone.
    if (!o && storage->checkId(copyId) != Odb::OdbStorage::isAllocatedId) continue;
    auto* object = dynamic_cast<SyncObject*>(o);
    SYNC_REQUIRE(object != nullptr, "object");
    if (group) object->setGroupId(group->getId());
    object->markModified();
  }
  return copy;
}

}  // namespace Vexil::Sync
