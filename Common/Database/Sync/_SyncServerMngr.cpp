// The server synchronisation manager: stamps, session contexts, the walk
// over changed objects and the chain work of incoming transactions.
#ifdef VEXIL_SERVER_BUILD

#include "_SyncServerMngr.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "_OdbIdManager.h"
#include "_OdbLock.h"
#include "_OdbServerGC.h"
#include "_OdbStorage.h"
#include "_SyncMovesOutLog.h"
#include "_SyncObject.h"
#include "_SyncObjectGroup.h"
#include "_SyncRequire.h"
#include "_SyncServerTrace.h"
#include "_synchro.h"

namespace Vexil::Sync {

using Odb::OdbObject;
using Odb::OdbStorage;

namespace {
::Vexil::Debug::DbgGroupRegister vexilDbgGroup(__FILE__, 0);
// Guards the stamp counter, which changes outside the object locks.
std::mutex gStampLock;

bool sameStamp(const SyncTimeStamp& a, const SyncTimeStamp& b) { return a.value() == b.value(); }

// A group has two ids: its own, which its members carry, and that of the ObjectGroup record with
// the chain, kept in the group's tail. modifiedGroups and fRunStarts are keyed by the record id,
// leftGroups and fMovedOut use the group id, so the two must not be mixed.
std::uint32_t objectGroupIdOf(const SyncGroupId* group) { return group->groupTail().objectGroupId; }

// A group object can be a member of its own group and then carries its own id as group id. The
// walk over changed objects keeps the lock on such a member.
bool isGroupObject(const SyncObject* object) { return object->groupId() == object->getId(); }
}  // namespace

Debug::DbgGroupRegister& syncServerTraceGroup() { return vexilDbgGroup; }

// ---- SyncSessionContext ----

SyncSessionContext::SyncSessionContext() : clientTimeStamp(ServerStamp::first()), commitTimeStamp(ServerStamp::first()) {}

SyncSessionContext::~SyncSessionContext() = default;

int SyncSessionContext::onOdbSysEvent(OdbStorage*, int code, int, OdbStorage*) {
  // The records of an ended transaction are no business of the next one;
  // after a rollback some of them no longer exist.
  if (code == Odb::EVC_AFTER_ROLLBACK || code == Odb::EVC_AFTER_COMMIT) {
    modifiedGroups.clear();
    chainLeftBroken = false;
    leftGroups.clear();
  }
  return -1;
}

// The limit is inclusive: with a client stamp of 41 an object stamped 41 is changed and one
// stamped 40 is not. That fits answerTimeStamp(), which tells a stamp not yet issued, so the next
// change may carry exactly that one. A null skip set skips nothing.
bool SyncSessionContext::isChangedForClient(SyncTimeStamp stamp) const {
  if (stamp < clientTimeStamp) return false;
  return !skipTimeStamps || skipTimeStamps->count(stamp) == 0;
}

// ---- the manager ----

SyncServerManager& SyncServerManager::instance() {
  static SyncServerManager manager;
  return manager;
}

namespace {

// The collector frees an object nothing reaches without running its
// destructor: a synchronised one leaves its chain first, so no fetch names
// it again. (A group collected with its members may have lost its record
// already: then there is no chain to leave.)
void leaveChainWhenCollected(OdbObject* object) {
  auto* member = dynamic_cast<SyncObject*>(object);
  if (!member || !member->groupId()) return;
  SyncServerManager& manager = SyncServerManager::instance();
  OdbStorage* store = member->storage();
  if (!manager.manages(store)) return;
  const std::uint32_t groupId = member->groupId();
  // The id is checked before the object is fetched, and the record's id likewise below, because a
  // collection may have freed either one before this member.
  if (store->checkId(groupId) != OdbStorage::isAllocatedId) return;
  auto* group = dynamic_cast<SyncGroupId*>(store->getObject(groupId));
  if (!group || store->checkId(objectGroupIdOf(group)) != OdbStorage::isAllocatedId) return;
  SSM_TRACE(2, "SSM: collected object %08X leaves group %08X", unsigned(member->getId()), unsigned(groupId));
  manager.removeObject(member);
}

}  // namespace

// A second call with the same storage does nothing, so the handler is not added twice. Another
// storage first shuts the manager down, which drops the stamps and moves of the old one.
void SyncServerManager::init(OdbStorage* storage) {
  if (fStorage == storage) return;
  if (fStorage) shutdown();
  fStorage = storage;
  storage->addStorageEventHandler(this);
  Odb::setCollectionObserver(&leaveChainWhenCollected);
}

void SyncServerManager::shutdown() {
  if (fStorage) fStorage->storageEventEvent().detach(this);
  Odb::setCollectionObserver(nullptr);
  fStorage = nullptr;
  fDataRoot = nullptr;
  fTimeStampData = nullptr;
  fAttachedForUpgrade = false;
  {
    // With both values at zero newTimeStamp() can hand out nothing until a ceiling has been stored
    // again. The guard's own block ends before the moves lock is taken, so the two are not held
    // together here.
    std::lock_guard guard(gStampLock);
    fIssued = 0;
    fDurableCeiling = 0;
  }
  std::lock_guard moves(fMovedOutLock);
  fMovedOut.clear();
  fMovesLog = nullptr;
  // The highest value means that nothing is known about moves yet. attachMovesLog() tests for it
  // to see whether an upgrade has already set a starting stamp.
  fMovesKnownFrom = ~std::uint64_t(0);
  fRunStarts.clear();
}

// The caller passes false when the open is still at work and will commit the new root itself; with
// true the root is created and committed in a transaction of its own. An existing root is returned
// without any write.
SyncServerDataRoot* SyncServerManager::findOrCreateRoot(bool ownTransaction) {
  auto* root = dynamic_cast<SyncServerDataRoot*>(fStorage->getNamedRoot(kSyncServerRootName));
  if (root) return root;
  if (ownTransaction) fStorage->beginTransaction();
  root = new (fStorage) SyncServerDataRoot;
  fStorage->setNamedRoot(kSyncServerRootName, root);
  if (ownTransaction) fStorage->commit();
  return root;
}

// Two events of an open matter, in this order: the optional upgrade step sets the root, a first
// stamp and a session context, and the opened event then checks the chains, reserves stamps and
// attaches the moves log. Every path returns -1.
int SyncServerManager::onOdbSysEvent(OdbStorage* sender, int code, int, void*) {
  if (sender != fStorage) return -1;
  if (code == Odb::ODB_SEV_BEFORE_POST_UPGRADE) {
    auto* root = dynamic_cast<SyncServerDataRoot*>(fStorage->getNamedRoot(kSyncServerRootName));
    if (!root) {
      root = findOrCreateRoot(false);
      SyncTimeStamp legacy = ServerStamp::invalid();
      // Only a database without a root needs the legacy stamp. With no handler the value stays
      // invalid and the requirement below fails, since stamping from an unknown start could repeat
      // stamps already in use.
      if (UpgradeLegacyTimeStampEventHandler* handler = fLegacyEvent.handler()) legacy = handler->legacyTimeStamp();
      SYNC_REQUIRE(!sameStamp(legacy, ServerStamp::invalid()), "timestamp!=SyncTimeStamp::INVALID");
      root->timeStampData->timeStamp = legacy;
    }
    fDataRoot = root;
    fTimeStampData = root->timeStampData.get();
    // One above every stamp in the database: every move from here on is
    // one of this run. Stored at once: the open's commit makes it durable
    // before any stamp is told.
    SyncTimeStamp above;
    {
      std::lock_guard guard(gStampLock);
      // With a stored stamp of 500 and nothing issued yet, both the counter and the stored value
      // become 501. The opened event later continues from there.
      fIssued = std::max(fTimeStampData->timeStamp.value(), fIssued) + 1;
      fTimeStampData->timeStamp = above = SyncTimeStamp::of(fIssued);
    }
    {
      std::lock_guard moves(fMovedOutLock);
      fMovesKnownFrom = above.value();
    }
    // The flag records that the context was made here, so the opened event detaches only this one
    // and leaves a context that was already there alone.
    if (!sessionContext()) {
      attachSessionContext();
      fAttachedForUpgrade = true;
    }
  } else if (code == Odb::ODB_SEV_STORAGE_OPENED) {
    fDataRoot = findOrCreateRoot(true);
    fTimeStampData = fDataRoot->timeStampData.get();
    fStorage->beginTransaction();
    if (!checkGroupsIntegrity(false, true)) {
      fStorage->rollback();
      SYNC_REQUIRE_MSG(false, "0", "SyncServerManager - checkIntegrity FAILED!");
    }
    // The run starts at the stored ceiling; its first reserve is made
    // durable by the open's own commit.
    std::uint64_t ceiling = 0;
    {
      std::lock_guard guard(gStampLock);
      // The last run may have issued any stamp up to the stored ceiling, so all of them count as
      // used. With a ceiling of 1000 the first new stamp is 1001, even if the last run stopped at
      // 950; the gap does no harm, a repeated stamp would.
      fIssued = std::max(fTimeStampData->timeStamp.value(), fIssued);
      ceiling = fIssued + kStampsReserved;
      fTimeStampData->timeStamp = SyncTimeStamp::of(ceiling);
    }
    // Called with no stamp guard held, because it reads the counter through currentTimeStamp(),
    // which takes that same non-recursive mutex. It runs before the commit so that a new log
    // belongs to the same transaction.
    attachMovesLog();
    fStorage->commit();
    {
      // Raised only after the commit: until then newTimeStamp() must not give out stamps of a
      // range that a crash could make the next run use again.
      std::lock_guard guard(gStampLock);
      fDurableCeiling = ceiling;
    }
    if (fAttachedForUpgrade) {
      detachSessionContext();
      fAttachedForUpgrade = false;
    }
  }
  return -1;
}

// ---- session contexts ----

void SyncServerManager::attachSessionContext() {
  // A context of any kind already on the storage fails here rather than being replaced, as its
  // records of the running transaction would be lost.
  SYNC_REQUIRE(fStorage->userContext() == nullptr, "storage->userContext()==0");
  auto* context = new SyncSessionContext;
  fStorage->setUserContext(context);
  if (Odb::OdbThreadAtStorage* tas = fStorage->threadAtStorage()) tas->attach(context);
}

void SyncServerManager::detachSessionContext() {
  if (fStorage && fStorage->userContext()) fStorage->setUserContext(nullptr);
}

// Null when there is no storage or when its user context is of another type. The callers that keep
// records test for it and simply record nothing without a session.
SyncSessionContext* SyncServerManager::sessionContext() const {
  return fStorage ? dynamic_cast<SyncSessionContext*>(fStorage->userContext()) : nullptr;
}

void SyncServerManager::noteModified(ObjectGroup* group) {
  if (SyncSessionContext* context = sessionContext()) context->modifiedGroups.insert(group->getId());
}

// One flag serves for all groups, so the id is not kept. checkModifiedGroupsIntegrity() fails
// while the flag is set, and only the end of the transaction clears it.
void SyncServerManager::noteGroupLeftBroken(std::uint32_t groupId) {
  static_cast<void>(groupId);
  if (SyncSessionContext* context = sessionContext()) context->chainLeftBroken = true;
}

// ---- stamps ----

// The counter lives in memory; the stored ceiling changes outside every
// object lock, so no transaction's rollback takes it back.
SyncTimeStamp SyncServerManager::currentTimeStamp() {
  std::lock_guard guard(gStampLock);
  SYNC_REQUIRE(fTimeStampData != nullptr, "timeStampData");
  return SyncTimeStamp::of(fIssued);
}

// Takes the next stamp only if it lies within the durable ceiling. With 100 issued and a ceiling
// of 100, 101 is too high: reserveStamps(101) raises the ceiling and the loop tries again, because
// another thread may have taken 101 meanwhile and this one then gets 102.
SyncTimeStamp SyncServerManager::newTimeStamp() {
  for (;;) {
    std::uint64_t next = 0;
    {
      std::lock_guard guard(gStampLock);
      SYNC_REQUIRE(fTimeStampData != nullptr, "timeStampData");
      next = fIssued + 1;
      if (next <= fDurableCeiling) {
        fIssued = next;
        return SyncTimeStamp::of(next);
      }
    }
    reserveStamps(next);
  }
}

// Tells the stamp above the last issued one without using it up: with 40 issued it returns 41 each
// time until newTimeStamp() gives 41 out. It must still be within the durable ceiling, so that a
// later run, which starts above that ceiling, cannot issue stamps below an answer already told.
SyncTimeStamp SyncServerManager::answerTimeStamp() {
  for (;;) {
    std::uint64_t above = 0;
    {
      std::lock_guard guard(gStampLock);
      SYNC_REQUIRE(fTimeStampData != nullptr, "timeStampData");
      above = fIssued + 1;
      if (above <= fDurableCeiling) return SyncTimeStamp::of(above);
    }
    reserveStamps(above);
  }
}

// Neither lock is held across the write: a thread that holds the storage's
// section may still read the counter meanwhile.
void SyncServerManager::reserveStamps(std::uint64_t stamp) {
  // Held for the whole call, so one thread writes at a time. Those waiting find the ceiling
  // already raised at the test below and return without a write of their own.
  std::lock_guard reserving(fReserveLock);
  std::uint64_t ceiling = 0;
  {
    std::lock_guard guard(gStampLock);
    if (stamp <= fDurableCeiling) return;
    ceiling = std::max(stamp, fIssued) + kStampsReserved;
    fTimeStampData->timeStamp = SyncTimeStamp::of(ceiling);
  }
  SSM_TRACE(2, "SSM: stamps reserved up to %llu", static_cast<unsigned long long>(ceiling));
  // If this write throws, fDurableCeiling keeps its old value and no stamp of the new range is
  // issued; the next request for one tries the write again.
  fStorage->writeDurably();
  std::lock_guard guard(gStampLock);
  fDurableCeiling = ceiling;
}

Platforms::Guid SyncServerManager::restorePointId() const {
  return fDataRoot ? fDataRoot->restorePointId : Platforms::Guid{};
}

void SyncServerManager::markDatabaseRestored(const Platforms::Guid& restorePoint) {
  DTRACE("SyncServerManager::markDatabaseRestored()");
  SYNC_REQUIRE(fDataRoot != nullptr, "dataRoot");
  fStorage->beginTransaction();
  fStorage->getWriteableObject(fDataRoot->getId());
  fDataRoot->restorePointId = restorePoint;
  fStorage->commit();
}

// ---- fetching ----

SyncObject* SyncServerManager::firstChangedObject(ChangedObjectsIterator& iterator, SyncGroupId* const* groups,
                                                  std::int32_t count, SyncTimeStamp clientTimeStamp,
                                                  SyncObject* requested, std::uint32_t fullGroupId,
                                                  const SyncTimeStampSet* skipTimeStamps) {
  // With no groups the iterator is left as it was, not marked as ended.
  if (count <= 0) return nullptr;
  // nextChangedObject() raises the index before it uses it, so -1 leads to the first group.
  // keepReadLocks and followedGroups are not set here and keep what the caller gave them.
  iterator.index = -1;
  iterator.clientTimeStamp = clientTimeStamp;
  iterator.groups.assign(groups, groups + count);
  iterator.ended = false;
  iterator.current = nullptr;
  iterator.requested = requested;
  iterator.fullGroupId = fullGroupId;
  iterator.skipTimeStamps = skipTimeStamps;
  return nextChangedObject(iterator);
}

// Each call first steps from the current object to its chain neighbour and, when the chain is used
// up, opens the next group that has something to send. The object returned stays locked until the
// following call, which lets it go unless it is the requested object, a group object or
// keepReadLocks is set.
SyncObject* SyncServerManager::nextChangedObject(ChangedObjectsIterator& iterator) {
  for (;;) {
    if (iterator.ended) return nullptr;
    if (SyncObject* current = iterator.current) {
      // The next one is locked before the current one goes: a put cannot
      // take it out of the chain in between.
      const std::uint32_t next = current->getNextSyncId();
      SyncObject* following = next ? asSyncObject(fStorage->getObject(next)) : nullptr;
      if (!iterator.keepReadLocks && current != iterator.requested && !isGroupObject(current)) {
        // A read lock goes only once what it showed is durable: a commit
        // lets its locks go before its write is, and its objects must not
        // change under the walk meanwhile.
        fStorage->awaitDurableSeen();
        fStorage->unlock(current->getId());
      }
      iterator.current = following;
    }
    // Groups without a changed object are passed over here, so one call may go through several
    // groups before it finds an object or reaches the end.
    while (!iterator.current) {
      const auto count = static_cast<std::int32_t>(iterator.groups.size());
      if (iterator.index >= 0 && !iterator.keepReadLocks) {
        SyncGroupId* done = iterator.groups[std::size_t(iterator.index)];
        fStorage->awaitDurableSeen();
        // Lock state 3 is a lock that is not for writing. A group this transaction holds for
        // writing therefore stays locked, and so does the group of the requested object.
        if ((!iterator.requested || iterator.requested->groupId() != done->getId()) &&
            fStorage->getLockState(done->getId()) == 3)
          fStorage->unlock(done->getId());
      }
      // Entries of the group list may be null and are stepped over; a list of only nulls ends the
      // walk like an empty one.
      do {
        ++iterator.index;
      } while (iterator.index < count && !iterator.groups[std::size_t(iterator.index)]);
      if (iterator.index >= count) {
        iterator.groups.clear();
        iterator.ended = true;
        return nullptr;
      }
      SyncGroupId* group = iterator.groups[std::size_t(iterator.index)];
      const std::uint32_t recordId = objectGroupIdOf(group);
      auto* record = dynamic_cast<ObjectGroup*>(fStorage->getObject(recordId));
      SYNC_REQUIRE(record != nullptr, "currGroup");
      // A whole group is sent from the first valid stamp, others from the client's stamp. The
      // chain is in stamp order, so only the first member has to be looked up and the rest follow
      // by their links. The client's own stamps are still skipped in a whole group.
      const bool whole = group->getId() == iterator.fullGroupId ||
                         (iterator.followedGroups && iterator.followedGroups->count(group->getId()));
      const SyncTimeStamp start = whole ? ServerStamp::first() : iterator.clientTimeStamp;
      iterator.current = record->findFirstObject(start);
      fStorage->awaitDurableSeen();
      // The record is let go only after its first object has been locked, so that object cannot
      // leave the chain in between.
      fStorage->unlock(recordId);
    }
    // The client's own changes go back to it only when it asks for them
    // (the object it asks for by id always goes).
    if (!iterator.skipTimeStamps || iterator.current == iterator.requested ||
        iterator.skipTimeStamps->count(lastModifiedOf(iterator.current)) == 0)
      return iterator.current;
  }
}

SyncTimeStamp SyncServerManager::groupTimeStamp(SyncGroupId* group) {
  auto* record = dynamic_cast<ObjectGroup*>(fStorage->getObject(objectGroupIdOf(group)));
  SYNC_REQUIRE(record != nullptr, "objectGroup");
  return record->newestTimeStamp();
}

// Adds to the list without clearing it. The walk starts at the first valid stamp and fails on a
// link that leads to no synchronised object, rather than returning a list that is too short.
void SyncServerManager::memberIds(SyncGroupId* group, std::vector<std::uint32_t>& ids) {
  auto* record = dynamic_cast<ObjectGroup*>(fStorage->getObject(objectGroupIdOf(group)));
  SYNC_REQUIRE(record != nullptr, "objectGroup");
  for (SyncObject* member = record->findFirstObject(ServerStamp::first()); member;) {
    ids.push_back(member->getId());
    const std::uint32_t next = member->getNextSyncId();
    member = next ? asSyncObject(fStorage->getObject(next)) : nullptr;
    SYNC_REQUIRE(!next || member, "object");
  }
}

// Finds the start of a run of equal stamps without walking it or taking locks. It has two guesses,
// the bucket limits and the noted run starts, and returns one only when the chain itself proves
// it. Null means not found cheaply, so callers need a way to go on without it.
SyncObject* SyncServerManager::firstOfStamp(ObjectGroup* record, const SyncObject* member) {
  const SyncTimeStamp stamp = lastModifiedOf(member);
  const std::uint32_t group = member->groupId();
  auto peekMember = [&](std::uint32_t id) { return id ? dynamic_cast<SyncObject*>(fStorage->peekObject(id)) : nullptr; };
  // The chain is in stamp order: a member with the stamp after one with an
  // older stamp (or none) is the first with it.
  auto provenFirst = [&](SyncObject* candidate) {
    // A noted id may be out of date: the object may be gone, in another group or stamped anew.
    // Each of these makes the guess fail instead of giving a wrong start.
    if (!candidate || candidate->groupId() != group || !(lastModifiedOf(candidate) == stamp)) return false;
    const std::uint32_t prevId = candidate->getPrevSyncId();
    const SyncObject* prev = peekMember(prevId);
    return prevId == 0 || (prev != nullptr && lastModifiedOf(prev) < stamp);
  };
  // The member after the last one of the bucket before is where this bucket begins. The first
  // bucket has none before it, so index 0 is left to the noted starts.
  const std::uint32_t i = record->lowerBound(stamp);
  if (i > 0 && i < record->bucketCount()) {
    const SyncObject* before = peekMember(record->bucket(i - 1).last);
    SyncObject* bucketStart = before ? peekMember(before->getNextSyncId()) : nullptr;
    if (provenFirst(bucketStart)) return bucketStart;
  }
  SyncObject* noted = peekMember(fRunStarts.headOf(record->getId(), stamp.value()));
  return provenFirst(noted) ? noted : nullptr;
}

// Has to run before the members leave the chain, as it reads the link after the last one. If 7, 8
// and 9 share a stamp and 7 is the noted start, removing 7 and 8 moves the note to 9. Removing all
// three sets it to 0.
void SyncServerManager::passRunStartOn(ObjectGroup* record, const SyncObject* first, const SyncObject* last) {
  const SyncTimeStamp stamp = lastModifiedOf(first);
  if (fRunStarts.headOf(record->getId(), stamp.value()) != first->getId()) return;
  const std::uint32_t nextId = last->getNextSyncId();
  const auto* next = nextId ? dynamic_cast<SyncObject*>(fStorage->peekObject(nextId)) : nullptr;
  fRunStarts.moveHead(record->getId(), stamp.value(), next && lastModifiedOf(next) == stamp ? nextId : 0);
}

// Example: the client's stamp is 50, its own stamps are {60} and the chain holds 40, 55, 60, 60.
// Both 60s are its own and are passed, then 55 gives true. Without the 55 the walk reaches 40,
// which is older than 50, and gives false.
bool SyncServerManager::hasChangeNotSent(SyncGroupId* group, SyncTimeStamp clientStamp,
                                         const SyncTimeStampSet& own) {
  auto* record = dynamic_cast<ObjectGroup*>(fStorage->getObject(objectGroupIdOf(group)));
  SYNC_REQUIRE(record != nullptr, "objectGroup");
  // From the newest change down, as far as the client's own go: the
  // members are not locked for it (another transaction may hold one for
  // writing; only a put, which needs the group, moves or restamps them).
  const std::uint32_t buckets = record->bucketCount();
  std::uint32_t id = buckets ? record->bucket(buckets - 1).last : 0;
  // Members of one stamp walked one by one: a long run's start found so is
  // noted for the next request.
  std::uint32_t walkedOfStamp = 0;
  // The count limits the walk to about the size of the group, so links that form a ring cannot
  // keep it going for ever.
  for (std::uint32_t seen = 0; id && seen <= record->getTotalCount(); ++seen) {
    SyncObject* member = asSyncObject(fStorage->peekObject(id));
    SYNC_REQUIRE(member != nullptr, "member");
    const SyncTimeStamp stamp = lastModifiedOf(member);
    if (stamp < clientStamp) return false;
    if (!own.count(stamp)) return true;
    id = member->getPrevSyncId();
    // The rest of a run of the same stamp tells nothing more.
    const SyncObject* prev = id ? asSyncObject(fStorage->peekObject(id)) : nullptr;
    if (prev && lastModifiedOf(prev) == stamp) {
      // The start of the run is asked for once, at the first repeated stamp. If it is found, the
      // walk jumps to the member before the run; if not, the rest of the run is walked one by one
      // and counted.
      if (walkedOfStamp++ == 0)
        if (const SyncObject* first = firstOfStamp(record, member)) {
          id = first->getPrevSyncId();
          walkedOfStamp = 0;
        }
    } else {
      // The counter holds the steps inside the run, one fewer than its members: five members with
      // the same stamp give 4 here, hence the + 1. The current member is the first of the run, as
      // the one before it has another stamp.
      if (walkedOfStamp + 1 >= SyncRunStarts::kLongRun) fRunStarts.moveHead(record->getId(), stamp.value(), member->getId());
      walkedOfStamp = 0;
    }
  }
  return false;
}

// ---- objects that left a group ----

void SyncServerManager::attachMovesLog() {
  // The first stamp this run can issue. It is read before the moves lock is taken, so the stamp
  // lock is not taken inside that one.
  const std::uint64_t above = currentTimeStamp().value() + 1;
  auto* log = dynamic_cast<SyncMovesOutLog*>(fStorage->getNamedRoot(kSyncMovesRootName));
  std::lock_guard guard(fMovedOutLock);
  if (!log) {
    // Nothing before it was logged: an upgrade in this open says from
    // where it knows, else this run does.
    log = new (fStorage) SyncMovesOutLog(fMovesKnownFrom != ~std::uint64_t(0) ? fMovesKnownFrom : above);
    fStorage->setNamedRoot(kSyncMovesRootName, log);
  } else if (!log->withinBounds()) {
    SSM_TRACE(1, "SSM: the moves log is damaged: moves before this run are not known");
    log->startAgain(above);
  }
  // Moves noted before there was a log exist only in memory. They go into the log first; then the
  // memory is emptied and filled again from the log, so that no move is held twice.
  for (const auto& [groupId, group] : fMovedOut)
    for (const auto& [stamp, objectId] : group.moves) log->add({stamp, groupId, objectId});
  fMovedOut.clear();
  log->forEach([&](const SyncMovesOutLog::Move& move) { rememberMove(move.fromGroup, move.objectId, move.stamp); });
  fMovesKnownFrom = log->knownFrom();
  fMovesLog = log;
}

void SyncServerManager::noteMovedOut(std::uint32_t fromGroup, std::uint32_t objectId, SyncTimeStamp stamp) {
  SSM_TRACE(2, "SSM: object %08X left group %08X at %llu", unsigned(objectId), unsigned(fromGroup),
            static_cast<unsigned long long>(stamp.value()));
  // The section first: a thread in a storage call never waits for the
  // moves lock while another holds it and waits for the section.
  Synchro::CondCriticalSectionBlock<1> section(&fStorage->lock());
  std::lock_guard guard(fMovedOutLock);
  // Without a log yet the move is kept in memory only, and attachMovesLog() carries it over later.
  if (fMovesLog) fMovesLog->add({stamp.value(), fromGroup, objectId});
  rememberMove(fromGroup, objectId, stamp.value());
}

// The caller holds the moves lock. Each group keeps at most kMovesKeptPerGroup moves; beyond that
// the oldest is dropped and the group's known range shrinks to match.
void SyncServerManager::rememberMove(std::uint32_t fromGroup, std::uint32_t objectId, std::uint64_t stamp) {
  MovesOutOfGroup& group = fMovedOut[fromGroup];
  group.moves.emplace_back(stamp, objectId);
  if (group.moves.size() <= kMovesKeptPerGroup) return;
  // Stamps come in about the order they were given: the oldest goes.
  auto oldest = std::min_element(group.moves.begin(), group.moves.end());
  // Dropping a move stamped 30 sets the limit to 31: a question from 31 on still gets a full
  // answer, one from 30 does not. The limit never goes down.
  group.knownFrom = std::max(group.knownFrom, oldest->first + 1);
  group.moves.erase(oldest);
}

// Adds the ids that left the group at or after the given stamp, and returns whether that list is
// complete. On false the ids found are added all the same, but others may be missing, so the
// caller must not rely on them alone. An object that left twice can be listed twice.
bool SyncServerManager::movedOutSince(std::uint32_t groupId, SyncTimeStamp since, std::vector<std::uint32_t>& ids) {
  std::lock_guard guard(fMovedOutLock);
  const auto found = fMovedOut.find(groupId);
  const std::uint64_t knownFrom = std::max(fMovesKnownFrom, found == fMovedOut.end() ? 0 : found->second.knownFrom);
  if (found != fMovedOut.end())
    for (const auto& [stamp, id] : found->second.moves)
      if (stamp >= since.value()) ids.push_back(id);
  return since.value() >= knownFrom;
}

// ---- single objects ----

ObjectGroup* SyncServerManager::writeableGroupOf(std::uint32_t groupId) {
  // The group object is taken for writing before its record, and the callers here all get both
  // through this method, which keeps the order of these two locks the same.
  auto* group = dynamic_cast<SyncGroupId*>(fStorage->getWriteableObject(groupId));
  SYNC_REQUIRE(group != nullptr, "groupId");
  auto* record = dynamic_cast<ObjectGroup*>(fStorage->getWriteableObject(objectGroupIdOf(group)));
  SYNC_REQUIRE(record != nullptr, "objectGroup");
  return record;
}

void SyncServerManager::removeObject(SyncObject* object) {
  // Leaving the chain changes the object itself (links, group id).
  fStorage->getWriteableObject(object->getId());
  ObjectGroup* record = writeableGroupOf(object->groupId());
  // The run start is passed on while the object's link to the next member still stands;
  // removeObject() on the record then takes it out of the chain.
  passRunStartOn(record, object, object);
  record->removeObject(object);
  noteModified(record);
}

// The object must already carry the id of the group it is to join. Unlike removeObject() and
// restampObject(), this does not take the object itself for writing.
void SyncServerManager::addObject(SyncObject* object, SyncTimeStamp stamp) {
  ObjectGroup* record = writeableGroupOf(object->groupId());
  record->addObject(object, stamp);
  noteModified(record);
}

void SyncServerManager::restampObject(SyncObject* object, SyncTimeStamp stamp) {
  fStorage->getWriteableObject(object->getId());
  // Kept aside because leaving the chain changes the object's group id. It is stored back before
  // the object is added again, since the new stamp needs a new place in a chain ordered by stamp.
  const std::uint32_t groupId = object->groupId();
  ObjectGroup* record = writeableGroupOf(groupId);
  passRunStartOn(record, object, object);
  record->removeObject(object);
  object->storeGroupId(groupId);
  record->addObject(object, stamp);
  noteModified(record);
}

// Links the two both ways: the record gets the group's id and the group's tail the record's id. An
// id already in the tail is overwritten, and the record it named is not touched.
std::uint32_t SyncServerManager::createObjectGroup(SyncGroupId* group) {
  OdbStorage* store = group->storage();
  auto* record = new (store) ObjectGroup(group->getId());
  group->groupTail().objectGroupId = record->getId();
  return record->getId();
}

// ---- receiving ----

void SyncServerManager::removeRun(SyncObject* first, SyncObject* last) {
  if (first == last) {
    removeObject(first);
    return;
  }
  // Both ends must be in the same group with every member between them part of the run, since the
  // whole stretch leaves the chain in one step.
  ObjectGroup* record = writeableGroupOf(first->groupId());
  passRunStartOn(record, first, last);
  record->removeObjects(first, last);
  noteModified(record);
}

// First half of taking in a transaction: the objects leave their chains before
// addObjectsToGroups() puts them back with the new stamp. All are checked and collected first, so
// nothing leaves a chain until the whole list has passed.
void SyncServerManager::removeObjectsFromGroups(const std::uint32_t* ids, std::uint32_t count) {
  std::vector<SyncObject*> objects;
  objects.reserve(count);
  for (std::uint32_t n = 0; n < count; ++n) {
    const std::uint32_t id = ids[n];
    const int state = fStorage->getLockState(id);
    if (state == 0) continue;  // a new object of the client
    if (state == 3) {
      SSM_TRACE(1, "Object id:%X not write locked", unsigned(id));
      SYNC_REQUIRE(false, "0");
    }
    OdbObject* object = fStorage->getWriteableObject(id);
    SYNC_REQUIRE(object != nullptr, "object");
    SyncObject* syncObject = asSyncObject(object);
    SYNC_REQUIRE(syncObject != nullptr, "syncObject");
    SYNC_REQUIRE(fStorage->getIdKind(syncObject->groupId()) == Odb::isGlobalId,
                 "storage->checkIdPool(syncObject->groupId())==isGlobalId");
    SYNC_REQUIRE_MSG(!(lastModifiedOf(syncObject) < ServerStamp::first()), "0", "Found object with timestamp < FIRST");
    // The old group is noted before removeRun() changes the group id. addObjectsToGroups()
    // compares it with the new one to tell a move from a plain change.
    if (SyncSessionContext* context = sessionContext()) context->leftGroups[id] = syncObject->groupId();
    objects.push_back(syncObject);
  }
  // Chains are in stamp order, so sorting by stamp brings chain neighbours next to each other and
  // lets them leave as one run. The id only settles equal stamps.
  std::sort(objects.begin(), objects.end(), [](const SyncObject* a, const SyncObject* b) {
    const std::uint64_t sa = lastModifiedOf(a).value(), sb = lastModifiedOf(b).value();
    return sa != sb ? sa < sb : a->getId() < b->getId();
  });
  struct Run {
    SyncObject* first;
    SyncObject* last;
  };
  // One open run per group. If the chain is A, B, C, D and A, B and D are to go, B extends the run
  // of A because A links to it. D does not follow B, so A to B is removed and D starts a new run.
  std::map<std::uint32_t, Run> runs;
  for (SyncObject* object : objects) {
    auto it = runs.find(object->groupId());
    if (it == runs.end()) {
      runs.emplace(object->groupId(), Run{object, object});
    } else if (it->second.last->getNextSyncId() == object->getId()) {
      it->second.last = object;
    } else {
      removeRun(it->second.first, it->second.last);
      it->second = Run{object, object};
    }
  }
  // The last run of each group is still open after the loop and is removed here.
  for (auto& [groupId, run] : runs) removeRun(run.first, run.last);
}

void SyncServerManager::addObjectsToGroups(const std::uint32_t* ids, std::uint32_t count, SyncTimeStamp stamp) {
  SYNC_REQUIRE(count != 0, "objectsCount");
  std::vector<SyncObject*> objects;
  objects.reserve(count);
  for (std::uint32_t n = 0; n < count; ++n) {
    OdbObject* object = fStorage->getWriteableObject(ids[n]);
    SYNC_REQUIRE(object != nullptr, "object");
    SyncObject* syncObject = asSyncObject(object);
    SYNC_REQUIRE(syncObject != nullptr, "syncObject");
    SYNC_REQUIRE(fStorage->getIdKind(syncObject->groupId()) == Odb::isGlobalId,
                 "storage->checkIdPool(syncObject->groupId())==isGlobalId");
    if (SyncSessionContext* context = sessionContext()) {
      // Only an object that was in a chain before and now names another group counts as moved. New
      // objects have no entry, and a change within the same group is no move.
      const auto left = context->leftGroups.find(ids[n]);
      if (left != context->leftGroups.end() && left->second && left->second != syncObject->groupId())
        noteMovedOut(left->second, ids[n], stamp);
    }
    objects.push_back(syncObject);
  }
  // Sorting by group puts the members of each group side by side, so each record is fetched and
  // changed once. Objects 3, 5 and 1 of groups 20, 10 and 20 become 5 for group 10, then 1 and 3
  // for group 20.
  std::sort(objects.begin(), objects.end(), [](const SyncObject* a, const SyncObject* b) {
    return a->groupId() != b->groupId() ? a->groupId() < b->groupId() : a->getId() < b->getId();
  });
  std::size_t begin = 0;
  while (begin < objects.size()) {
    std::size_t end = begin + 1;
    while (end < objects.size() && objects[end]->groupId() == objects[begin]->groupId()) ++end;
    ObjectGroup* record = writeableGroupOf(objects[begin]->groupId());
    record->addObjects(objects.data() + begin, std::uint32_t(end - begin), stamp);
    // The slice shares one stamp, so its first object is noted as the start of that run. The note
    // is only a hint, as firstOfStamp() proves it against the chain before using it.
    fRunStarts.note(record->getId(), stamp.value(), objects[begin]->getId(), std::uint32_t(end - begin));
    noteModified(record);
    begin = end;
  }
}

// Takes the group, its record and the last member of the chain for writing. A group or record that
// is not allocated makes it return without an error, and an empty chain has no last member to
// lock.
void SyncServerManager::lockChainEnd(std::uint32_t groupId) {
  if (fStorage->checkId(groupId) != OdbStorage::isAllocatedId) return;
  auto* group = dynamic_cast<SyncGroupId*>(fStorage->findObject(groupId));
  const std::uint32_t recordId = group ? objectGroupIdOf(group) : 0;
  if (!recordId || fStorage->checkId(recordId) != OdbStorage::isAllocatedId) return;
  ObjectGroup* record = writeableGroupOf(groupId);
  const std::uint32_t n = record->bucketCount();
  if (n && record->bucket(n - 1).last) fStorage->getWriteableObject(record->bucket(n - 1).last);
}

// Gives 0 when the id is free or names no group. settleReceivedGroup() takes this value as its
// fallback, so it has to be read before received bytes replace the group's tail.
std::uint32_t SyncServerManager::storedObjectGroupId(std::uint32_t id) {
  if (fStorage->checkId(id) != OdbStorage::isAllocatedId) return 0;
  auto* group = dynamic_cast<SyncGroupId*>(fStorage->findObject(id));
  return group ? objectGroupIdOf(group) : 0;
}

// Tries three sources in order: the record id just received, the one stored before, and a new
// record. If 900 is received but is not a live record of this group while the stored 61 is, the
// tail gets 61 and the existing chain is kept.
void SyncServerManager::settleReceivedGroup(SyncGroupId* group, std::uint32_t storedObjectGroupId) {
  // The received bytes are the client's own (the id of its chain record):
  // only a live record of this very group is taken at its word.
  auto liveRecordOfGroup = [&](std::uint32_t recordId) {
    if (!recordId || fStorage->checkId(recordId) != OdbStorage::isAllocatedId) return false;
    OdbObject* object = fStorage->findObject(recordId);
    // The exact class is compared first, which makes the static_cast valid. The group id then
    // rules out a live record that belongs to another group.
    return object && object->getClass() == &ObjectGroup::classDescriptor &&
           static_cast<ObjectGroup*>(object)->groupId() == group->getId();
  };
  const std::uint32_t received = objectGroupIdOf(group);
  if (liveRecordOfGroup(received)) return;
  if (liveRecordOfGroup(storedObjectGroupId)) {
    SSM_TRACE(2, "SSM: group %08X keeps its ObjectGroup %08X (received %08X)", unsigned(group->getId()),
              unsigned(storedObjectGroupId), unsigned(received));
    group->groupTail().objectGroupId = storedObjectGroupId;
    return;
  }
  createObjectGroup(group);
}

// ---- integrity of the modified groups ----

void SyncServerManager::checkModifiedGroupsIntegrity() {
  DTRACE("SyncServerManager::checkModifiedGroupsIntegrity()");
  SyncSessionContext* context = sessionContext();
  SSM_TRACE(2, "Checking %d modified group chain integrities...", context ? int(context->modifiedGroups.size()) : 0);
  if (!context) return;
  // Checked before the early return for no modified groups, so a chain reported as broken fails
  // the check even when no record was noted as changed.
  SYNC_REQUIRE(!context->chainLeftBroken, "(*i)->checkIntegrity()");
  if (context->modifiedGroups.empty()) return;
  // What the transaction changed is what it holds write-locked; a storage
  // that keeps no locks has every modified chain walked whole.
  std::vector<std::uint32_t> written;
  const bool known = Odb::writeLockedIds(*fStorage, written);
  std::map<std::uint32_t, std::vector<SyncObject*>> changedByRecord;
  for (const std::uint32_t id : written) {
    // Only looked at, not locked. Locked objects that are not synchronised ones have no chain and
    // are passed over.
    auto* object = dynamic_cast<SyncObject*>(fStorage->peekObject(id));
    if (!object) continue;
    auto* group = object->groupId() ? dynamic_cast<SyncGroupId*>(fStorage->peekObject(object->groupId())) : nullptr;
    const std::uint32_t recordId = group ? objectGroupIdOf(group) : 0;
    // Changed members of a modified group are collected for the check around them below. For any
    // other written object it is enough that it and its neighbours link to each other.
    if (recordId && context->modifiedGroups.count(recordId))
      changedByRecord[recordId].push_back(object);
    else
      SYNC_REQUIRE(linkedBothWays(fStorage, object), "(*i)->checkIntegrity()");
  }
  for (std::uint32_t recordId : context->modifiedGroups) {
    // A record deleted by the transaction itself has nothing left to check.
    if (fStorage->checkId(recordId) != OdbStorage::isAllocatedId) continue;
    auto* record = dynamic_cast<ObjectGroup*>(fStorage->findObject(recordId));
    SYNC_REQUIRE(record != nullptr &&
                     (known ? record->checkAround(changedByRecord[recordId]) : record->checkIntegrity()),
                 "(*i)->checkIntegrity()");
  }
  // A later call in the same transaction then checks only groups modified since this one.
  context->modifiedGroups.clear();
}

}  // namespace Vexil::Sync

#endif  // VEXIL_SERVER_BUILD
