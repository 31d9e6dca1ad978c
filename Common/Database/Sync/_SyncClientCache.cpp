/*
 * Keeps a client's synchronised objects in chains, one doubly linked list for each group, linked
 * by object ids stored in the objects themselves. ClientCache holds the chains together with the
 * time stamp and the skip stamps. Adding or removing an object updates the links, the object count
 * and the count of objects the current account holds in one go, and the two check methods test
 * that these still agree. Objects are freed through freeMemberData, which must run while the
 * object is still readable. A chain that drops all its objects deletes itself, so the cache
 * removes its entry straight after.
 */
#include "_SyncClientCache.h"

#include <vector>

#include "_OdbBlob.h"
#include "_OdbBlobManager.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_OdbTransfer.h"
#include "_SyncObject.h"
#include "_SyncRequire.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Sync {

using Odb::OdbObject;

// ---- ObjectGroupChain ----

ObjectGroupChain::ObjectGroupChain(SyncGroupId* group) {
  fGroup = group;
  // Day and milliseconds come from one reading of the clock, so the pair cannot straddle midnight.
  const DateTime::GDateTime now = DateTime::GDateTime::now();
  fLastAccessDay = now.dayNumber();
  fLastAccessMs = now.msOfDay();
  fFirstObject = 0;
  fObjectCount = 0;
  fCheckoutCount = 0;
}

// The objects are neither copied nor relinked: the copy names the same first object id and takes
// over both counts. A new field has to go into copyTo as well.
void ObjectGroupChain::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<ObjectGroupChain*>(source);
  fLastAccessDay = s->fLastAccessDay;
  fLastAccessMs = s->fLastAccessMs;
  fGroup = s->fGroup;
  fFirstObject = s->fFirstObject;
  fObjectCount = s->fObjectCount;
  fCheckoutCount = s->fCheckoutCount;
}

void ObjectGroupChain::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<ObjectGroupChain*>(destination);
  d->fLastAccessDay = fLastAccessDay;
  d->fLastAccessMs = fLastAccessMs;
  d->fGroup = fGroup;
  d->fFirstObject = fFirstObject;
  d->fObjectCount = fObjectCount;
  d->fCheckoutCount = fCheckoutCount;
}

std::uint32_t ObjectGroupChain::groupId() const {
  SYNC_REQUIRE(fGroup.getId() != 0, "fid!=0");
  return fGroup.getId();
}

void ObjectGroupChain::decrementCheckoutCount() {
  // A decrement at zero would break the rule 0 <= fCheckoutCount <= fObjectCount that
  // checkChangedLinks enforces.
  SYNC_REQUIRE(fCheckoutCount > 0, "fCheckoutCount>0");
  --fCheckoutCount;
}

void ObjectGroupChain::touch() {
  const DateTime::GDateTime now = DateTime::GDateTime::now();
  fLastAccessDay = now.dayNumber();
  fLastAccessMs = now.msOfDay();
}

// Links the object in at the front, so the cost does not grow with the chain. The object must not
// be in a chain already: a second add would count it twice, and the first object would become its
// own successor.
void ObjectGroupChain::addObject(SyncObject* object) {
  SYNC_REQUIRE(object != nullptr, "object");
  VTRACE(2, "CACHE: Adding object %Xh to group chain %Xh, which has %d objects", unsigned(object->getId()),
         unsigned(getId()), int(fObjectCount));
  ++fObjectCount;
  if (object->isHeldByCurrentAccount()) ++fCheckoutCount;
  // The old first id is read before it is replaced. With A first, adding B gives B next A and
  // previous 0, makes B first, then sets A's previous to B.
  object->setNextSyncId(fFirstObject);
  object->setPrevSyncId(0);
  fFirstObject = object->getId();
  if (const std::uint32_t next = object->getNextSyncId())
    if (auto* n = static_cast<SyncObject*>(storage()->findObject(next))) n->setPrevSyncId(object->getId());
}

void ObjectGroupChain::removeObject(SyncObject* object) {
  SYNC_REQUIRE(object != nullptr, "object");
  VTRACE(2, "CACHE: Removing object %Xh from group chain %Xh, which has %d objects", unsigned(object->getId()),
         unsigned(getId()), int(fObjectCount));
  SYNC_REQUIRE(fObjectCount > 0, "fObjectCount>0");
  --fObjectCount;
  // The hold is read afresh, not remembered from addObject, so a check-out or check-in of a linked
  // object has to be counted in fCheckoutCount too before the object leaves.
  if (object->isHeldByCurrentAccount()) {
    SYNC_REQUIRE(fCheckoutCount > 0, "fCheckoutCount>0");
    --fCheckoutCount;
  }
  Odb::OdbStorage* store = storage();
  const std::uint32_t prevId = object->getPrevSyncId();
  const std::uint32_t nextId = object->getNextSyncId();
  // Previous id 0 marks the first object. From C, B, A: removing B sets C's next to A and A's
  // previous to C; removing C instead makes B first, with previous 0. The removed object keeps its
  // own link ids.
  auto* p = prevId ? static_cast<SyncObject*>(store->findObject(prevId)) : nullptr;
  auto* n = nextId ? static_cast<SyncObject*>(store->findObject(nextId)) : nullptr;
  if (p)
    p->setNextSyncId(nextId);
  else
    fFirstObject = nextId;
  if (n) n->setPrevSyncId(p ? p->getId() : 0);
}

namespace {

// Frees what an object's members hold outside its block: text and array
// blocks and blob files. A freed object runs no destructor, so these would
// otherwise stay in the storage for good.
void freeMemberData(Odb::OdbStorage& storage, OdbObject* object) {
  const Odb::OdbClassDescriptor* descriptor = object->getClass();
  // Zeroed room for a blank object of the same class, in 64-bit words for alignment and with one
  // word to spare: a size of 41 gives 48 / 8 + 1 = 7 words.
  std::vector<std::uint64_t> scratch((descriptor->size + 7) / 8 + 1, 0);
  descriptor->installTable(scratch.data());
  auto* shadow = reinterpret_cast<OdbObject*>(scratch.data());

  Odb::OdbRawSlotList rawSlots;
  {
    // Under this mode copyTo serves to visit the members, and the list handed to the scope
    // collects what they hold. The braces end one mode before the next begins.
    Odb::TransferModeScope scope(Odb::tmEnumRawData, &rawSlots);
    object->copyTo(shadow);
  }
  Odb::OdbBlobIdList blobs;
  {
    Odb::TransferModeScope scope(Odb::tmEnumBlobs, &blobs);
    object->copyTo(shadow);
  }
  // A vector's elements may hold raw data of their own: their slots lie in
  // the vector's block, listed after it. Every block is read before any is
  // freed, so no slot is read from a freed block.
  std::vector<void*> blocks;
  blocks.reserve(rawSlots.size());
  for (unsigned i = 0; i < rawSlots.size(); ++i)
    if (void* block = rawSlots[i]->getRaw()) blocks.push_back(block);
  // Back to front, so that the blocks held by a vector's elements go before the vector's own
  // block.
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) storage.freeRawData(*it);
  if (Odb::OdbBlobManager* blobManager = storage.imp()->blobManager())
    for (unsigned i = 0; i < blobs.size(); ++i)
      if (blobs[i].allocated()) blobManager->deleteBlob(blobs[i]);
}

}  // namespace

void freeObjectWithMembers(Odb::OdbStorage& storage, Odb::OdbObject* object) {
  // The members go first, since finding them means reading the object.
  freeMemberData(storage, object);
  storage.freeObject(object);
}

void ObjectGroupChain::dropObject(SyncObject* object) {
  VTRACE(2, "CACHE: Dropping object %Xh", unsigned(object->getId()));
  // Unlinking reads the object's links and hold, so it has to come before the free.
  removeObject(object);
  freeObjectWithMembers(*storage(), object);
}

// Frees the objects and then the chain itself. Links and counts are not kept up on the way, as the
// chain does not outlive the call. Callers must not touch the chain afterwards and have to take it
// out of fChains.
void ObjectGroupChain::removeAllObjects() {
  Odb::OdbStorage* store = storage();
  VTRACE(2, "CACHE: Removing group %Xh objects (objectCount=%d)", unsigned(fGroup.getId()), int(fObjectCount));
  // With no first object, or a first id that is no longer allocated, the walk is skipped and the
  // chain is still deleted.
  OdbObject* o = fFirstObject && store->checkId(fFirstObject) == Odb::OdbStorage::isAllocatedId
                     ? store->findObject(fFirstObject)
                     : nullptr;
  while (o) {
    VTRACE(2, "CACHE: Removing object %Xh", unsigned(o->getId()));
    // Read now, because the object is gone two steps later.
    const std::uint32_t next = static_cast<SyncObject*>(o)->getNextSyncId();
    freeMemberData(*store, o);
    store->freeObject(o);
    o = next ? store->findObject(next) : nullptr;
  }
  delete this;
}

// Walks the whole chain, so its cost grows with the object count; checkChangedLinks is the cheaper
// test. Passing false leaves the check-out count out of the comparison.
void ObjectGroupChain::checkIntegrity(bool checkCheckoutIntegrity) const {
  SYNC_REQUIRE(!checkCheckoutIntegrity || fCheckoutCount <= fObjectCount,
               "!checkCheckoutIntegrity || fCheckoutCount<=fObjectCount");
  Odb::OdbStorage* store = storage();
  auto* object = fFirstObject ? static_cast<SyncObject*>(store->findObject(fFirstObject)) : nullptr;
  SYNC_REQUIRE(object == nullptr || object->getPrevSyncId() == 0, "object==0 || object->getPrevSyncId()==0");
  std::int32_t count = 0;
  std::int32_t held = 0;
  while (object) {
    ++count;
    if (object->isHeldByCurrentAccount()) ++held;
    // Also bounds the walk: with a count of 3, links that run in a circle fail at the fourth
    // object instead of looping for ever.
    SYNC_REQUIRE(count <= fObjectCount, "_count<=fObjectCount");
    const std::uint32_t nextId = object->getNextSyncId();
    auto* next = nextId ? static_cast<SyncObject*>(store->findObject(nextId)) : nullptr;
    SYNC_REQUIRE(next == nullptr || next->getPrevSyncId() == object->getId(),
                 "next == 0 || next->getPrevSyncId() == object->id()");
    object = next;
  }
  SYNC_REQUIRE(count == fObjectCount, "_count==fObjectCount");
  SYNC_REQUIRE(!checkCheckoutIntegrity || held == fCheckoutCount,
               "!checkCheckoutIntegrity || _checkoutCount==fCheckoutCount");
}

// Tests the counts, the first object and the links around the given ids only. Ids that were freed
// or now belong to another group are passed over, so a list of everything touched can be given as
// it is.
void ObjectGroupChain::checkChangedLinks(const std::vector<std::uint32_t>& objectIds) const {
  SYNC_REQUIRE(fCheckoutCount >= 0 && fCheckoutCount <= fObjectCount,
               "fCheckoutCount>=0 && fCheckoutCount<=fObjectCount");
  SYNC_REQUIRE((fFirstObject == 0) == (fObjectCount == 0), "(fFirstObject==0) == (fObjectCount==0)");
  Odb::OdbStorage* store = storage();
  const std::uint32_t group = fGroup.getId();
  // A live member of this chain, or null.
  auto member = [&](std::uint32_t id) -> SyncObject* {
    // checkId comes first, so that only allocated ids are looked up.
    if (!id || store->checkId(id) != Odb::OdbStorage::isAllocatedId) return nullptr;
    auto* object = dynamic_cast<SyncObject*>(store->findObject(id));
    return object && object->groupId() == group ? object : nullptr;
  };
  if (fFirstObject) {
    const SyncObject* head = member(fFirstObject);
    SYNC_REQUIRE(head != nullptr && head->getPrevSyncId() == 0, "object==0 || object->getPrevSyncId()==0");
  }
  for (const std::uint32_t id : objectIds) {
    const SyncObject* object = member(id);
    if (!object) continue;
    const std::uint32_t prevId = object->getPrevSyncId();
    const std::uint32_t nextId = object->getNextSyncId();
    const SyncObject* prev = member(prevId);
    const SyncObject* next = member(nextId);
    // An object with a previous id needs a live neighbour in this group pointing back at it; one
    // without must be the chain's first.
    SYNC_REQUIRE(prevId ? prev != nullptr && prev->getNextSyncId() == id : fFirstObject == id,
                 "prev == 0 ? first == object->id() : prev->getNextSyncId() == object->id()");
    SYNC_REQUIRE(nextId == 0 || (next != nullptr && next->getPrevSyncId() == id),
                 "next == 0 || next->getPrevSyncId() == object->id()");
  }
}

// ---- ClientCache ----

ClientCache::ClientCache() : fChains(1) {
  fTimeStamp = SyncTimeStamp{};
  fLegacySkipTimeStamp = SyncTimeStamp{};
  fObjectsUpgraded = 0;
  fRestorePointUuid = Platforms::Guid{};
}

void ClientCache::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<ClientCache*>(source);
  fChains = s->fChains;
  fSkipTimeStamps = s->fSkipTimeStamps;
  fTimeStamp = s->fTimeStamp;
  fLegacySkipTimeStamp = s->fLegacySkipTimeStamp;
  fObjectsUpgraded = s->fObjectsUpgraded;
  fRestorePointUuid = s->fRestorePointUuid;
}

void ClientCache::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<ClientCache*>(destination);
  d->fChains = fChains;
  d->fSkipTimeStamps = fSkipTimeStamps;
  d->fTimeStamp = fTimeStamp;
  d->fLegacySkipTimeStamp = fLegacySkipTimeStamp;
  d->fObjectsUpgraded = fObjectsUpgraded;
  d->fRestorePointUuid = fRestorePointUuid;
}

std::uint32_t ClientCache::addChain(SyncGroupId* group) {
  fChains.append(group->chain());
  return fChains.size() - 1;
}

ObjectGroupChain* ClientCache::chainAt(std::uint32_t index) const {
  SYNC_REQUIRE(index < fChains.size(), "index<fSize");
  return fChains.at(index);
}

void ClientCache::setTimeStamp(SyncTimeStamp stamp) {
  fTimeStamp = stamp;
  // Drops the skip stamps below the new time stamp and keeps an equal one: 5, 8, 12 with stamp 8
  // leaves 8, 12. The scan stops at the first stamp not below, so it counts on ascending order.
  const std::uint32_t count = fSkipTimeStamps.size();
  std::uint32_t k = 0;
  while (k < count && fSkipTimeStamps[k] < stamp) ++k;
  if (k == 0) return;
  for (std::uint32_t i = k; i < count; ++i) fSkipTimeStamps[i - k] = fSkipTimeStamps[i];
  fSkipTimeStamps.resize(count - k);
}

// Appends without sorting, so stamps have to be added in ascending order for setTimeStamp to drop
// the right ones.
void ClientCache::addSkipTimeStamp(SyncTimeStamp stamp) { fSkipTimeStamps.pushBack(stamp); }

void ClientCache::invalidateAllServerData(std::vector<ObjectGroupChain*>& kept) {
  VTRACE(1, "ClientCache::invalidateAllServerData()");
  Debug::FuncExitTracer exitTrace("ClientCache::invalidateAllServerData()");
  // Runs from the end, so a removal does not disturb the indices still to be visited. The chains
  // kept are therefore reported highest index first.
  for (std::uint32_t i = fChains.size(); i-- > 0;) {
    // A group holding this account's check-outs stays for the fetch that
    // follows, which settles what of it the restored server still has.
    if (chainAt(i)->checkoutCount() > 0) {
      VTRACE(1, "ClientCache: group %Xh holds this account's check-outs: kept.", unsigned(chainAt(i)->groupId()));
      kept.push_back(chainAt(i));
      continue;
    }
    chainAt(i)->removeAllObjects();
    fChains.remove(i, false);
  }
  fSkipTimeStamps.resize(0);
  fTimeStamp = SyncTimeStamp{};
}

void ClientCache::removeChainOf(std::uint32_t groupId) {
  // Does not stop at the first match, and unlike invalidateAllServerData it drops the chain even
  // when it holds check-outs.
  for (std::uint32_t i = fChains.size(); i-- > 0;)
    if (chainAt(i)->groupId() == groupId) {
      chainAt(i)->removeAllObjects();
      fChains.remove(i, false);
    }
}

void ClientCache::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* self = static_cast<ClientCache*>(object);
  // Carries the single skip stamp of version 0 into the list by the rule of setTimeStamp: with
  // time stamp 9, a stamp of 9 is taken over and one of 8 is not. Zero means there was none.
  if (storedVersion == 0 && self->fLegacySkipTimeStamp.value() != 0 &&
      self->fLegacySkipTimeStamp.value() >= self->fTimeStamp.value())
    self->fSkipTimeStamps.pushBack(self->fLegacySkipTimeStamp);
}

}  // namespace Vexil::Sync
