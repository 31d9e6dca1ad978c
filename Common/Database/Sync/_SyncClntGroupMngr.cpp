/*
 * Keeps a fast in-memory index over the chains stored in the storage's ClientCache. Storage events
 * locate or make the cache, and reInit then maps group ids to chain positions. Between commits,
 * link, unlink, drop and check-out calls change the chains at once and note which of them to
 * verify, while reads only set a bit per group. prepareToCommit turns those bits into access
 * stamps and checks the noted chains. The bit vector runs parallel to the cache's chain list, so
 * both must grow together.
 */
#include "_SyncClntGroupMngr.h"

#include <algorithm>

#include "_OdbStorage.h"
#include "_SyncClientCache.h"
#include "_SyncModifiedSet.h"
#include "_SyncObject.h"
#include "_SyncRequire.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Sync {

using Odb::OdbObject;
using Odb::OdbStorage;

// The classes of the group chains and the modification records.
ODB_REGISTER_CLASS_EX(ObjectGroupChain, "ObjectGroupChain", "OdbObject", 0, nullptr, nullptr,
                      Odb::OdbClassDescriptor::kDefaultPostUpgradeOrder, 0)
ODB_REGISTER_CLASS_EX(ClientTransactionModifiedElem, "ClientTransactionModifiedElem", "OdbObject", 0, nullptr,
                      nullptr, Odb::OdbClassDescriptor::kDefaultPostUpgradeOrder, 0)
ODB_REGISTER_CLASS_EX(ClientTransactionModifiedSet, "ClientTransactionModifiedSet", "OdbObject", 1, nullptr,
                      &ClientTransactionModifiedSet::postUpgrade, Odb::OdbClassDescriptor::kDefaultPostUpgradeOrder,
                      0)
ODB_REGISTER_CLASS_EX(ClientCache, "ClientCache", "OdbObject", 1, nullptr, &ClientCache::postUpgrade,
                      Odb::OdbClassDescriptor::kDefaultPostUpgradeOrder, 0)

SyncClientGroupMngr& SyncClientGroupMngr::instance() {
  static SyncClientGroupMngr manager;
  return manager;
}

// The cache pointer stays null until a storage event sets it. Calling this again for the same
// storage does not attach the handler twice, because the sources it already listens to are
// searched first.
void SyncClientGroupMngr::init(OdbStorage* storage) {
  VTRACE(1, "SyncClientGroupMngr::init()");
  Debug::FuncExitTracer exitTrace("SyncClientGroupMngr::init()");
  fClientCache = nullptr;
  fStorage = storage;
  if (storage) {
    const auto& sources = events();
    bool attached = false;
    for (auto* source : sources)
      if (source == &storage->storageEventEvent()) attached = true;
    if (!attached) storage->addStorageEventHandler(this);
  }
}

// The handler is not detached here. With fStorage null, onOdbSysEvent turns away whatever the old
// storage still sends.
void SyncClientGroupMngr::shutdown() {
  VTRACE(1, "SyncClientGroupMngr::shutdown()");
  Debug::FuncExitTracer exitTrace("SyncClientGroupMngr::shutdown()");
  fClientCache = nullptr;
  fStorage = nullptr;
  fGroupIdToIndex.clear();
  fAccessedGroups.clear();
  ++fAccessMarksEpoch;
  fModifiedChains.clear();
}

// Tries the named root first, then the legacy handler if asked, and last creates an empty cache.
// Whichever is found or made is stored under the named root, so the open event after an upgrade
// finds the cache the upgrade step settled on.
ClientCache* SyncClientGroupMngr::findOrCreateCache(OdbStorage* storage, bool askLegacy) {
  if (auto* cache = dynamic_cast<ClientCache*>(storage->getNamedRoot(SYNC_NAMED_ROOT))) return cache;
  ClientCache* cache = nullptr;
  if (askLegacy) {
    VTRACE(1, "SYNC: Upgrading from legacy database");
    OdbObject* legacy = nullptr;
    if (GetLegacyClientCacheHandler* handler = fGetLegacyClientCacheEvent.handler())
      legacy = handler->getLegacyClientCache();
    // The class must match exactly, which is what makes the static_cast below valid; a legacy
    // object of another class is passed over and a new cache is made.
    if (legacy && legacy->getClass() == &ClientCache::classDescriptor) {
      cache = static_cast<ClientCache*>(legacy);
      VTRACE(1, "SYNC: Got legacy client cache %Xh", unsigned(cache->getId()));
    }
  }
  if (!cache) {
    cache = new (storage) ClientCache;
    VTRACE(1, "SYNC: created new client cache %Xh", unsigned(cache->getId()));
  }
  storage->setNamedRoot(SYNC_NAMED_ROOT, cache);
  return cache;
}

int SyncClientGroupMngr::onOdbSysEvent(OdbStorage* sender, int code, int, void*) {
  DTRACE_SCOPE();
  DTRACE("SyncClientGroupMngr::onOdbSysEvent()");
  if (sender != fStorage) return -1;
  if (code == Odb::ODB_SEV_BEFORE_POST_UPGRADE) {
    // Only an existing database has a legacy cache to look for.
    if (sender->getRoot() || sender->getNamedRoot(SYNC_NAMED_ROOT)) {
      fClientCache = findOrCreateCache(sender, true);
      reInit();
    }
  } else if (code == Odb::ODB_SEV_STORAGE_OPENED) {
    fClientCache = findOrCreateCache(sender, false);
    reInit();
  }
  return -1;
}

// Accesses and modifications noted so far are discarded, not carried over, since they refer to the
// previous chain list.
void SyncClientGroupMngr::reInit() {
  DTRACE_SCOPE();
  DTRACE("SyncClientGroupMngr::reInit()");
  fGroupIdToIndex.clear();
  fAccessedGroups.clear();
  fModifiedChains.clear();
  ++fAccessMarksEpoch;
  if (!fClientCache) return;
  const std::uint32_t count = fClientCache->chainCount();
  fAccessedGroups.assign(count, false);
  // emplace keeps the first entry for a key, so counting down lets the highest index win for a
  // repeated group id. With groups 7, 9, 7 the entries go in as 7 to 2 and 9 to 1, and the final 7
  // to 0 is ignored.
  for (std::uint32_t i = count; i-- > 0;) fGroupIdToIndex.emplace(fClientCache->groupIdAt(i), i);
}

ClientCache* SyncClientGroupMngr::getClientCache() const {
  SYNC_REQUIRE(fClientCache != nullptr, "fClientCache");
  return fClientCache;
}

void SyncClientGroupMngr::noteModified(ObjectGroupChain* chain) {
  // The subscript alone creates the entry. A chain with an empty id list is still checked at
  // commit.
  if (chain) fModifiedChains[chain->getId()];
}

void SyncClientGroupMngr::noteLinked(ObjectGroupChain* chain, std::uint32_t objectId) {
  // Id 0 means there is no neighbour on that side, as at either end of the chain, so nothing is
  // listed for it.
  if (chain && objectId) fModifiedChains[chain->getId()].push_back(objectId);
}

// Goes from the object's group id to the group object and on to its chain, without using the index
// map, so it also works for groups the cache does not list yet.
ObjectGroupChain* SyncClientGroupMngr::chainOf(SyncObject* object) const {
  OdbStorage* store = fClientCache ? fClientCache->storage() : object->storage();
  auto* group = dynamic_cast<SyncGroupId*>(store->getObject(object->groupId()));
  SYNC_REQUIRE(group != nullptr, "group");
  ObjectGroupChain* chain = group->chain();
  SYNC_REQUIRE(chain != nullptr, "chain");
  return chain;
}

void SyncClientGroupMngr::linkObject(SyncObject* object) {
  SYNC_REQUIRE(object != nullptr, "object");
  SYNC_REQUIRE(object->groupId() != 0, "object->groupId()");
  ObjectGroupChain* chain = chainOf(object);
  chain->addObject(object);
  noteModified(chain);
  noteLinked(chain, object->getId());
}

void SyncClientGroupMngr::unlinkObject(SyncObject* object) {
  SYNC_REQUIRE(object != nullptr, "object");
  SYNC_REQUIRE(object->groupId() != 0, "object->groupId()");
  ObjectGroupChain* chain = chainOf(object);
  // Its neighbours are linked to each other now.
  const std::uint32_t prev = object->getPrevSyncId(), next = object->getNextSyncId();
  // The neighbour ids must be read before this call, which takes the object out of the chain.
  // Removing 8 from 5, 8, 9 notes 5 and 9.
  chain->removeObject(object);
  noteModified(chain);
  noteLinked(chain, prev);
  noteLinked(chain, next);
}

void SyncClientGroupMngr::dropObject(SyncObject* object) {
  SYNC_REQUIRE(object != nullptr, "object");
  SYNC_REQUIRE(object->groupId() != 0, "object->groupId()");
  ObjectGroupChain* chain = chainOf(object);
  // Read first because dropObject frees the object; its links cannot be asked for afterwards.
  const std::uint32_t prev = object->getPrevSyncId(), next = object->getNextSyncId();
  chain->dropObject(object);
  noteModified(chain);
  noteLinked(chain, prev);
  noteLinked(chain, next);
}

void SyncClientGroupMngr::createNewGroup(SyncGroupId* group) {
  DTRACE_SCOPE();
  DTRACE("SyncClientGroupMngr::createNewGroup()");
  OdbStorage* store = group->storage();
  ObjectGroupChain* chain = group->update(new (store) ObjectGroupChain(group));
  ++fAccessMarksEpoch;
  // A group without a master id gets its chain now but is listed in the cache only later, by
  // groupIdAssigned.
  if (store->hasMasterId(group->getId())) {
    const std::uint32_t index = getClientCache()->addChain(group);
    fGroupIdToIndex.emplace(group->getId(), index);
    // The new bit lands at the index addChain returned, as long as both lists had equal length. It
    // starts true, so the next commit stamps the new chain.
    fAccessedGroups.push_back(true);
  }
  noteModified(chain);
}

void SyncClientGroupMngr::groupIdAssigned(SyncGroupId* group, std::uint32_t slaveId, std::uint32_t) {
  SYNC_REQUIRE(group->getId() == slaveId, "syncGroupId->id()==slaveId");
  ++fAccessMarksEpoch;
  const std::uint32_t index = getClientCache()->addChain(group);
  fGroupIdToIndex.emplace(group->getId(), index);
  fAccessedGroups.push_back(true);
}

bool SyncClientGroupMngr::groupAccessed(std::uint32_t groupId) {
  SYNC_REQUIRE(groupId != 0, "groupId!=0");
  if (!fClientCache) return false;
  // Runs inside every object read, also outside transactions: a cache that
  // misses a group is reported, and in a release build the read goes on.
  const bool known = fClientCache->storage()->hasMasterId(groupId);
  const auto it = fGroupIdToIndex.find(groupId);
  // Both tests are needed before the index is used: the id must be a master id and the map must
  // hold it.
  if (known && it != fGroupIdToIndex.end()) {
    fAccessedGroups[it->second] = true;
    return true;
  }
  if (fAssertUnknownGroups) {
    SYNC_REQUIRE(known, "clientCache()->storage()->isGlobalObjectId(groupId)");
    SYNC_REQUIRE(it != fGroupIdToIndex.end(), "i!=groupIdToIndex.end()");
  }
  VTRACE(1, "SYNC: group %Xh was read but the client cache does not list it; skipped", unsigned(groupId));
  return false;
}

void SyncClientGroupMngr::checkoutableStateChange(SyncObject* object, int code) {
  DTRACE_SCOPE();
  DTRACE("SyncClientGroupMngr::checkoutableStateChange(objectId=%Xh,changeCode=%d)", unsigned(object->getId()), code);
  if (object->groupId() == 0) return;
  ObjectGroupChain* chain = chainOf(object);
  // Every code but CHECKED_OUT lowers the count, so a check-in and an undone check-out are treated
  // alike.
  if (code == CHECKOUT_STATE_CHECKED_OUT)
    chain->incrementCheckoutCount();
  else
    chain->decrementCheckoutCount();
  noteModified(chain);
}

void SyncClientGroupMngr::prepareToCommit() {
  DTRACE_SCOPE();
  DTRACE("SyncClientGroupMngr::prepareToCommit()");
  // The bits are about to be cleared, so callers that remember a group as marked must mark it
  // again.
  ++fAccessMarksEpoch;
  for (std::size_t i = fAccessedGroups.size(); i-- > 0;)
    if (fAccessedGroups[i]) {
      // A bit beyond the chain list is cleared without stamping anything.
      if (fClientCache && i < fClientCache->chainCount()) fClientCache->chainAt(std::uint32_t(i))->touch();
      fAccessedGroups[i] = false;
    }
  VTRACE(2, "SYNC: Checking %d modified group chain integrities...", int(fModifiedChains.size()));
  OdbStorage* store = fStorage;
  // Taken first: a failed check leaves nothing noted for the next commit.
  std::map<std::uint32_t, std::vector<std::uint32_t>> modified;
  modified.swap(fModifiedChains);
  for (auto& [id, linked] : modified) {
    // A chain deleted in this transaction has nothing left to check.
    auto* chain = store && store->checkId(id) == OdbStorage::isAllocatedId
                      ? dynamic_cast<ObjectGroupChain*>(store->findObject(id))
                      : nullptr;
    // Null also covers an id that now belongs to an object of another class, since the cast above
    // fails for it.
    if (!chain) continue;
    // An object can be noted several times in one transaction; 5, 9, 5 becomes 5, 9, so its links
    // are checked once.
    std::sort(linked.begin(), linked.end());
    linked.erase(std::unique(linked.begin(), linked.end()), linked.end());
    chain->checkChangedLinks(linked);
  }
}

void SyncClientGroupMngr::onRestoreDetected(std::vector<ObjectGroupChain*>& kept) {
  SYNC_REQUIRE(fClientCache != nullptr, "fClientCache!=0");
  fClientCache->invalidateAllServerData(kept);
  // Chains have left the cache, so the old positions no longer hold and the index is rebuilt from
  // those that remain.
  reInit();
}

}  // namespace Vexil::Sync
