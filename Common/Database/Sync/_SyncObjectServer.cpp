// The server build of synchronised objects: no group chains and no client
// transaction; bytes 20-27 hold the object's last change stamp, which the
// server's own units maintain.
#ifdef VEXIL_SERVER_BUILD

#include "_OdbStorage.h"
#include "_SyncObject.h"

namespace Vexil::Sync {

using Odb::OdbObject;

static_assert(offsetof(SyncObjectTail, lastModified) == 0, "lastModified at wire offset 20");

SyncObject::SyncObject() { fGroupId.setId(0); }

SyncObject::SyncObject(std::uint32_t g) { fGroupId.setId(g); }

SyncObject::~SyncObject() = default;

void SyncObject::setGroupId(std::uint32_t g) { fGroupId.setId(g); }

bool SyncObject::dropModificationElems() {
  fGroupId.setId(0);
  return true;
}

std::uint32_t SyncObject::modificationElemId() const { return 0; }

void SyncObject::setModificationElemId(std::uint32_t) {}

void SyncObject::beginModify() {}

void SyncObject::markModified() {}

void SyncObject::copyAfterAssign(OdbObject* source, void* context) {
  OdbObject::copyAfterAssign(source, context);
  fGroupId.setId(0);
  fNextSyncId = 0;
  fPrevSyncId = 0;
}

void SyncObject::afterUpgrade() {}

void SyncObject::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion <= 1) static_cast<SyncObject*>(object)->mapChainLinks();
}

SyncGroupId::SyncGroupId() { setGroupId(getId()); }

ObjectGroupChain* SyncGroupId::chain() const { return nullptr; }

ObjectGroupChain* SyncGroupId::update(ObjectGroupChain* chain) { return chain; }

std::uint32_t SyncGroupId::chainId() const { return 0; }

void SyncGroupId::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion <= 1) static_cast<SyncGroupId*>(object)->mapChainLinks();
}

}  // namespace Vexil::Sync

#endif  // VEXIL_SERVER_BUILD
