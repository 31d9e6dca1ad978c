// Fetches: the changed objects of the groups a client holds (128), and one
// object by id (134).
#include "DataServerLogic.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "CheckReadLocks.h"
#include "ServerLog.h"
#include "_OdbIdManager.h"
#include "_OdbLock.h"
#include "_OdbStream.h"
#include "_OdbTransaction.h"
#include "_SyncFetchReply.h"
#include "_SyncObject.h"
#include "_SyncObjectGroup.h"
#include "_assert.h"
#include "_debug.h"
#include "DbAccounts.h"

#include "DataServerRequests.h"

namespace TolmServer {

namespace {
// How often an object asked for by id may move while its new group is read
// before the request is answered busy.
constexpr int kMaxFollowedMoves = 4;
}  // namespace

void ClientRequestHandler::processGetGroupsAndObject() {
  const std::uint32_t objectId = readU32();
  const std::uint8_t lockFlag = readU8();
  VTRACE(2, "DSL: processGetGroupsAndObject(%X,%d)", unsigned(objectId), int(lockFlag));
  const SyncTimeStamp clientStamp = readStamp();
  const std::uint32_t n = readU32();
  if (n > kMaxListCount) endConnection("group list above its limit");
  std::vector<std::uint32_t> groupIds;
  groupIds.reserve(n + 1);
  for (std::uint32_t i = 0; i < n; ++i) groupIds.push_back(readU32());
  // A group listed again is the same group: its objects go once.
  std::sort(groupIds.begin(), groupIds.end());
  groupIds.erase(std::unique(groupIds.begin(), groupIds.end()), groupIds.end());
  SyncTimeStampSet skip;
  readSkipList(skip);
  if (lockFlag && !fLoggedIn) {
    writeU16(kFailed);
    endConnection("a web session may not lock");
  }
  if (lockFlag && refuseGivenUp()) return;
  // A transaction of locks alone lets go of them and walks holding nothing,
  // giving way to writers; its locks are taken again once the walk holds
  // every group. Holding them through the walk, it waited for writers of
  // the groups while those waited for what it held (a booking's commit
  // reads the task a check-out locked): a cycle at almost every group.
  const bool lockAfterWalk = lockFlag && objectId && holdsLocksAlone();
  if (lockFlag) fOnlyLocksTaken = false;
  // A fetch at the stop for a failed write is the next step of work that
  // can no longer be saved: it hears why.
  if (fThread.stopRequested() && storageCannotSave()) {
    answerCannotSave("fetch");
    return;
  }

  Vexil::Sync::SyncSessionContext* context = groups().sessionContext();
  VEXIL_ASSERT(context, "context");
  context->clientTimeStamp = clientStamp;
  context->skipTimeStamps = &skip;
  context->fullGroupId = 0;
  context->followedGroups.clear();
  struct ClearSkip {
    Vexil::Sync::SyncSessionContext* c;
    ~ClearSkip() {
      c->skipTimeStamps = nullptr;
      c->followedGroups.clear();
    }
  } clearSkip{context};

  if (objectId && fRemovals.gone(objectId)) {
    VTRACE(1, "Client requested invalid id %X.", unsigned(objectId));
    writeU16(kNoSuchObject);
    return;
  }
  SyncObject* requested = nullptr;
  std::uint32_t fullGroupId = 0;
  std::uint32_t requestedGroup = 0;
  std::vector<LockAsked> heldBefore;
  if (lockAfterWalk) {
    heldBefore = std::move(fLocksAsked);
    letGoOfLocks();
    fOnlyLocksTaken = false;
  }
  if (objectId) {
    try {
      auto* object = dynamic_cast<SyncObject*>(fStorage.getObject(objectId));
      VEXIL_ASSERT(object, "object");
      const std::uint32_t groupId = object->groupId();
      requestedGroup = groupId;
      if (lockFlag) {
        if (const char* refused = lockCheck([&] { return fPolicy->mayLockObject(writeSession(), object); })) {
          refuseByRights(objectId, refused);
          return;
        }
        fTransactionMayWrite = true;
        fStorage.unlock(objectId);
        if (!lockAfterWalk && !lockFetchedObject(objectId, groupId, requested)) return;
      } else {
        requested = object;
      }
      if (groupId && std::find(groupIds.begin(), groupIds.end(), groupId) == groupIds.end()) {
        groupIds.push_back(groupId);
        fullGroupId = groupId;
        context->fullGroupId = groupId;
      }
      if (!lockFlag) {
        fStorage.unlock(objectId);
        requested = nullptr;
      }
    } catch (const Vexil::Odb::OdbLockError& conflict) {
      giveUpForLockConflict(conflict);
      return;
    } catch (const Vexil::Exceptions::ExceptionBase&) {
      writeU16(kFailed);
      throw;
    }
  }
  VTRACE(2, "DSL: processGetGroupsAndObject, iterating...");
  // Everything the answer sends is read (and read-locked) before its status
  // goes out: a lock conflict met on the way is answered as such, not in the
  // middle of the objects. The read locks stay until the reply is built: a
  // put that came in between would otherwise have its unfinished images
  // sent (a changed value, an object out of its chain without a group).
  // What this request read is let go once the reply is built.
  CheckReadLocks replyLocks(fStorage);
  std::vector<SyncObject*> changed;
  // Per group of the client's whose moves are no longer all known: its id,
  // then its members' ids.
  std::vector<std::vector<std::uint32_t>> memberLists;
  SyncTimeStamp answerStamp;
  const std::vector<std::uint32_t> askedGroups = groupIds;
  // A fetch that holds no write lock gives way to a writer it stands in a
  // cycle with: it lets go of what it read and walks again.
  Vexil::Odb::YieldingReader yielding(!lockFlag || lockAfterWalk);
  // Its locks let go of for the writers waiting on them, it keeps its turn:
  // its reads do not wait again behind every writer that queued meanwhile.
  Vexil::Odb::ReadsFirst readsFirst(lockAfterWalk);
  int lockRounds = 0;
  for (;;) try {
    changed.clear();
    memberLists.clear();
    std::vector<std::uint32_t> unknownMoves;
    followMovedObjects(groupIds, fullGroupId, clientStamp, skip, context->followedGroups, &unknownMoves);
    std::sort(groupIds.begin(), groupIds.end());
    std::vector<SyncGroupId*> groupObjects;
    groupObjects.reserve(groupIds.size());
    for (std::uint32_t id : groupIds) {
      // A group the server no longer has must not block the client's sync.
      SyncGroupId* group = fStorage.checkId(id) == OdbStorage::isAllocatedId
                               ? dynamic_cast<SyncGroupId*>(fStorage.findObject(id))
                               : nullptr;
      if (!group) VTRACE(1, "DSL: processGetGroupsAndObject, unknown group %X skipped.", unsigned(id));
      groupObjects.push_back(group);
    }
    // An object asked for without its lock was let go before its group was
    // read: moved since, its new group is sent whole as well. Read-locked
    // there, it cannot move again.
    for (int moves = 0; objectId && !lockFlag && !fRemovals.gone(objectId); ++moves) {
      auto* object = dynamic_cast<SyncObject*>(fStorage.findObject(objectId));
      const std::uint32_t now = object ? object->groupId() : 0;
      if (!now || std::find(groupIds.begin(), groupIds.end(), now) != groupIds.end()) break;
      if (moves == kMaxFollowedMoves) {
        giveUpAsBusy("the object kept moving while its group was read", objectId);
        return;
      }
      groupIds.push_back(now);
      context->followedGroups.insert(now);
      groupObjects.push_back(dynamic_cast<SyncGroupId*>(fStorage.findObject(now)));
    }
    answerStamp = groups().answerTimeStamp();
    Vexil::Sync::ChangedObjectsIterator walk;
    walk.keepReadLocks = true;
    walk.followedGroups = &context->followedGroups;
    for (SyncObject* object = groups().firstChangedObject(walk, groupObjects.data(),
                                                          std::int32_t(groupObjects.size()), clientStamp, requested,
                                                          fullGroupId, &skip);
         object; object = groups().nextChangedObject(walk))
      if (object == requested || !skip.count(object->tail().lastModified)) changed.push_back(object);
    // Read under the group's read lock, which no move out of it passes.
    for (std::uint32_t id : unknownMoves) {
      const auto at = std::find(groupIds.begin(), groupIds.end(), id);
      SyncGroupId* group = at == groupIds.end() ? nullptr : groupObjects[std::size_t(at - groupIds.begin())];
      if (!group) continue;
      memberLists.push_back({id});
      groups().memberIds(group, memberLists.back());
    }
    // A put may have taken its stamp (below the answer's) before the moves
    // were looked up, and made its move while the walk waited for the
    // group: looked up again now that the walk holds every group, a move
    // not yet followed walks again with it.
    if (movedIntoNewGroups(askedGroups, groupIds, fullGroupId, clientStamp, skip)) {
      VTRACE(1, "DSL: processGetGroupsAndObject met a move made while it walked; walks again");
      replyLocks.restart();
      groupIds = askedGroups;
      context->followedGroups.clear();
      continue;
    }
    // Under the walk's read locks nothing it sends changes while they wait.
    if (lockAfterWalk && !lockAfterItsWalk(heldBefore, objectId, requestedGroup, requested)) return;
    break;
  } catch (const Vexil::Odb::OdbLockError& conflict) {
    if (conflict.kind() == Vexil::Odb::OdbLockError::kYielded) {
      VTRACE(1, "DSL: processGetGroupsAndObject gave way to a writer at %X; walks again", unsigned(conflict.objectId()));
      replyLocks.restart();
      groupIds = askedGroups;
      context->followedGroups.clear();
      // Waited for holding nothing: the writer is in no cycle with it.
      awaitReadable(conflict.objectId());
      replyLocks.restart();
      continue;
    }
    // Met while its locks were taken after the walk: they go with what it
    // read, and it walks again.
    if (lockAfterWalk && ++lockRounds < kMostLockRounds &&
        (conflict.kind() == Vexil::Odb::OdbLockError::kDeadlock ||
         conflict.kind() == Vexil::Odb::OdbLockError::kUpgradeRefused)) {
      VTRACE(1, "DSL: processGetGroupsAndObject met a wait cycle at %X taking its locks; walks again",
             unsigned(conflict.objectId()));
      replyLocks.release();
      letGoOfLocks();
      fOnlyLocksTaken = false;
      requested = nullptr;
      replyLocks.restart();
      groupIds = askedGroups;
      context->followedGroups.clear();
      continue;
    }
    giveUpForLockConflict(conflict);
    return;
  }
  // The object asked for by id goes whatever the client's stamp says of
  // its group: the client may hold no copy of it at all.
  if (requested && std::find(changed.begin(), changed.end(), requested) == changed.end())
    changed.push_back(requested);
  // The walk's read locks may have waited for another connection's commit
  // that removed the object: once it stands, it is answered as deleted.
  if (objectId && fRemovals.gone(objectId)) {
    VTRACE(1, "Client requested id %X, deleted meanwhile.", unsigned(objectId));
    writeU16(kNoSuchObject);
    return;
  }
  // The reply is built under the read locks, which keep what it sends
  // true; it goes out once they are let go, whoever takes it slowly.
  {
    SpooledReply reply(*this);
    writeU16(kDone);
    writeStamp(answerStamp);
    for (SyncObject* object : changed) {
      writeU8(Vexil::Sync::FetchReply::kObject);
      writeU32(object->getId());
      writeObject(object);
    }
    // The client drops from its copy of such a group what the list lacks.
    for (const std::vector<std::uint32_t>& list : memberLists) {
      writeU8(Vexil::Sync::FetchReply::kGroupMembers);
      writeU32(list.front());
      writeU32(std::uint32_t(list.size() - 1));
      for (std::size_t i = 1; i < list.size(); ++i) writeU32(list[i]);
    }
    writeU8(Vexil::Sync::FetchReply::kEnd);
  }
  replyLocks.release();
  for (std::uint32_t id : groupIds) fSentUpTo[id] = answerStamp;
  sendSpooled();
  VTRACE(2, "DSL: processGetGroupsAndObject, done.");
}

// An object that left a group the client holds, since the client was last
// sent that group, is in no walk of the groups it holds: its new group is
// sent whole (as for an object asked for by id), so the client's copy never
// predates a move it was not told of. The objects are read-locked here and
// stay so until the reply is out: they cannot move again meanwhile. Where
// the server no longer knows every move since the client's stamp (more
// than it keeps of one group, or from before what a restart kept), the
// reply lists the group's members: the client fetches afresh, by id, what
// its copy holds beyond them.
void ClientRequestHandler::followMovedObjects(std::vector<std::uint32_t>& groupIds, std::uint32_t fullGroupId,
                                              SyncTimeStamp clientStamp, const SyncTimeStampSet& skip,
                                              std::set<std::uint32_t>& followed, std::vector<std::uint32_t>* unknown) {
  std::set<std::uint32_t> held(groupIds.begin(), groupIds.end());
  std::vector<std::uint32_t> moved;
  // A client never sent anything is sent every member of its groups, and
  // holds nothing else but what it made itself.
  const bool neverSent = clientStamp.value() <= Vexil::Sync::ServerStamp::kFirst;
  for (std::uint32_t groupId : groupIds) {
    if (groupId == fullGroupId || followed.count(groupId)) continue;
    if (groups().movedOutSince(groupId, clientStamp, moved) || neverSent) continue;
    VTRACE(1, "DSL: moves out of group %X since the client's stamp are no longer known", unsigned(groupId));
    if (unknown && std::find(unknown->begin(), unknown->end(), groupId) == unknown->end())
      unknown->push_back(groupId);
  }
  std::sort(moved.begin(), moved.end());
  moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
  for (std::uint32_t id : moved) {
    if (fRemovals.gone(id) || fStorage.checkId(id) != OdbStorage::isAllocatedId) continue;
    auto* object = dynamic_cast<SyncObject*>(fStorage.findObject(id));
    if (!object) continue;
    const std::uint32_t groupId = object->groupId();
    // Its own move the client knows of.
    if (!groupId || held.count(groupId) || skip.count(object->tail().lastModified)) continue;
    VTRACE(2, "DSL: object %X moved into group %X, which is sent whole", unsigned(id), unsigned(groupId));
    held.insert(groupId);
    groupIds.push_back(groupId);
    followed.insert(groupId);
  }
}

void ClientRequestHandler::awaitReadable(std::uint32_t id) {
  try {
    if (fStorage.checkId(id) == OdbStorage::isAllocatedId) fStorage.findObject(id);
  } catch (const Vexil::Odb::OdbLockError&) {
    // The walk meets it again.
  }
}

bool ClientRequestHandler::movedIntoNewGroups(const std::vector<std::uint32_t>& asked,
                                              const std::vector<std::uint32_t>& walked, std::uint32_t fullGroupId,
                                              SyncTimeStamp clientStamp, const SyncTimeStampSet& skip) {
  std::vector<std::uint32_t> now = asked;
  std::set<std::uint32_t> followed;
  followMovedObjects(now, fullGroupId, clientStamp, skip, followed, nullptr);
  return std::any_of(now.begin(), now.end(),
                     [&](std::uint32_t id) { return std::find(walked.begin(), walked.end(), id) == walked.end(); });
}

// No session receives another account's password; its own only (the
// client's off-line log-in checks it). Only what goes to the peer is
// filtered: the undo images a write records keep every field.
void ClientRequestHandler::writeObject(OdbObject* object) {
  struct OwnPasswordOnly {
    explicit OwnPasswordOnly(std::uint32_t own) { Account::streamPasswordOnlyOf(own); }
    ~OwnPasswordOnly() { Account::streamEveryPassword(); }
  } filter(fLoggedIn && fAccount ? fAccount->getId() : 0);
  fStream.writeObject(object, true);
}

void ClientRequestHandler::processGetObject() {
  const std::uint32_t id = readU32();
  // A deleted object is answered with an empty class name: no object.
  if (fRemovals.gone(id)) {
    VTRACE(1, "DSL: processGetObject(%X), no such object.", unsigned(id));
    writeU32(0);
    return;
  }
  // The undo of a check-out reads its object here and puts it back in the
  // same transaction: a read lock left behind would refuse that put.
  const int lockBefore = fStorage.getLockState(id);
  OdbObject* object = nullptr;
  {
    // The reply has no status to say busy with: the read's wait is not
    // given up for an older transaction (a lock error ends the connection).
    const Vexil::Odb::KeptWaits kept;
    object = fStorage.getObject(id);
  }
  if (!object) {
    SRV_LOG("Data connection %s asked for object %X, which does not exist", description().c_str(), unsigned(id));
    throw ConnectionEnd("no such object");
  }
  {
    SpooledReply reply(*this);
    writeObject(object);
  }
  if (lockBefore == 2) fStorage.unlock(id);
  sendSpooled();
}

bool ClientRequestHandler::lockFetchedObject(std::uint32_t objectId, std::uint32_t groupId, SyncObject*& requested) {
  if (groupId) fStorage.getWriteableObject(groupId);
  if (groupId) fLockedGroups.insert(groupId);
  requested = dynamic_cast<SyncObject*>(fStorage.getWriteableObject(objectId));
  VEXIL_ASSERT(requested, "object");
  // Moved into another group while its group's lock was waited for: the
  // group locked and sent is no longer its own.
  if (requested->groupId() != groupId) {
    giveUpAsBusy("the object moved while its lock was taken", objectId);
    return false;
  }
  return true;
}

// The locks the transaction let go of are taken again in their groups'
// order, each judged again as when it was asked for, then the fetched
// object's group and the object. An object deleted meanwhile is left to
// the caller, which answers so. False when answered.
bool ClientRequestHandler::lockAfterItsWalk(std::vector<LockAsked>& held, std::uint32_t objectId,
                                            std::uint32_t groupId, SyncObject*& requested) {
  const LockOutcome lost = takeAgainInOrder(held, nullptr);
  if (lost.retakeFailed) {
    giveUpAsBusy("a lock taken again in order was no longer granted", lost.retakeFailed);
    return false;
  }
  if (fRemovals.gone(objectId)) return true;
  return lockFetchedObject(objectId, groupId, requested);
}

}  // namespace TolmServer
