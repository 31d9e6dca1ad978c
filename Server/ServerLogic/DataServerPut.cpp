// Puts (129): the objects a client changed, judged by the write rules and
// filed back into their groups.
#include "DataServerLogic.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "CheckReadLocks.h"
#include "PeerText.h"
#include "ScratchStorage.h"
#include "ServerLog.h"
#include "_OdbIdManager.h"
#include "_OdbLock.h"
#include "_OdbStream.h"
#include "_OdbTransaction.h"
#include "_SyncObject.h"
#include "_assert.h"
#include "_debug.h"

#include "DataServerRequests.h"

namespace TolmServer {

void ClientRequestHandler::processPutObjects() {
  const std::uint32_t n = readU32();
  if (n > kMaxListCount) endConnection("group list above its limit");
  std::vector<std::uint32_t> groupIds(n);
  for (auto& id : groupIds) id = readU32();
  const std::uint32_t m = readU32();
  if (m > kMaxListCount) endConnection("object list above its limit");
  std::vector<std::uint32_t> objectIds(m);
  for (auto& id : objectIds) id = readU32();
  VTRACE(2, "DSL: processPutObjects()");
  VTRACE(2, "DSL: processPutObjects, groups=%d, objects=%d", int(n), int(m));
  if (refuseGivenUp()) return;
  if (storageCannotSave()) {
    answerCannotSave("put");
    return;
  }
  if (refusePutWithoutRoom(objectIds)) return;
  const std::size_t lockedBefore = fLockedGroups.size();

  // Work for a deleted object is answered before anything changes: the
  // transaction and its locks stay for the rest of the client's changes.
  if (const std::uint32_t gone = fRemovals.firstGone(objectIds)) {
    SRV_LOG("Put from %s names object %X, which was deleted", description().c_str(), unsigned(gone));
    writeU16(kNoSuchObject);
    writeU32(gone);
    return;
  }
  const WriteSession session = writeSession();
  fPolicy->beginPut();
  SyncTimeStamp stamp;
  try {
    // What the checks read is theirs only while they judge.
    CheckReadLocks checks(fStorage);
    // A group that holds a stored object the put names is locked for it
    // (the rules judge that object); any other only by right. Groups are
    // locked in the order of their ids, as every put locks them, so two
    // puts of shared groups wait for each other instead of in a circle.
    std::sort(groupIds.begin(), groupIds.end());
    groupIds.erase(std::unique(groupIds.begin(), groupIds.end()), groupIds.end());
    std::set<std::uint32_t> namedGroups;
    for (std::uint32_t id : objectIds)
      if (fStorage.checkId(id) == OdbStorage::isAllocatedId)
        if (auto* named = dynamic_cast<SyncObject*>(fStorage.findObject(id))) namedGroups.insert(named->groupId());
    for (std::uint32_t id : groupIds) {
      VTRACE(2, "DSL: processPutObjects, getWriteableObject(group=%X)", unsigned(id));
      if (fStorage.checkId(id) != OdbStorage::isAllocatedId) continue;
      // Judged by right under a look let go before the write lock: two puts
      // of the group then queue for it, where each holding its look while
      // it waits for the other's to go would be a cycle.
      CheckReadLocks look(fStorage);
      if (const char* refused = namedGroups.count(id) ? nullptr : mayLockGroup(id)) {
        refuseQuietly(refused);
        return;
      }
      // A read of it from before (a group the put names itself) goes too.
      if (fStorage.getLockState(id) == 3) fStorage.unlock(id);
      writeLockAfterLook(id, look);
      fLockedGroups.insert(id);
    }
    // Nothing is overwritten before every stored object named may change.
    // The chain removal needs each named object unlocked or write-locked:
    // read locks the looks took, or an earlier read of the session left,
    // are given up before it.
    for (std::uint32_t id : objectIds) {
      if (fStorage.checkId(id) != OdbStorage::isAllocatedId) continue;
      auto* stored = dynamic_cast<SyncObject*>(fStorage.findObject(id));
      // Stored in a group this transaction does not hold: it moved there
      // since the client read it (a member's booking listed a to-do for
      // approval, say). The client runs its transaction again from a
      // refresh, which brings the move, as after a lock conflict.
      if (stored && !fLockedGroups.count(stored->groupId())) {
        giveUpAsBusy("an object it names lies in a group it did not lock", id);
        return;
      }
      const Vexil::Odb::OdbClassDescriptor* storedClass = stored ? fStorage.classOf(stored) : nullptr;
      const char* refusal = stored ? fPolicy->mayReplace(session, stored, storedClass ? storedClass->name : nullptr)
                                   : "not a synchronised object";
      const char* byRights = refusal ? nullptr : fPolicy->mayReplaceByRights(session, stored);
      if (refusal) {
        SRV_LOG("Put from %s refused for object %X: %s", description().c_str(), unsigned(id), refusal);
        throw ConnectionEnd(refusal);
      }
      if (byRights) {
        refuseByRights(id, byRights);
        return;
      }
    }
    std::uint32_t refusedId = 0;
    if (const char* byRights = fPolicy->mayReplaceAllByRights(refusedId)) {
      refuseByRights(refusedId, byRights);
      return;
    }
    checks.release();
    // The stored objects named are write-locked now, in the order of their
    // ids; a read lock of an earlier request of the session gives way first.
    std::vector<std::uint32_t> stored;
    for (std::uint32_t id : objectIds)
      if (fStorage.checkId(id) == OdbStorage::isAllocatedId) stored.push_back(id);
    std::sort(stored.begin(), stored.end());
    for (std::uint32_t id : stored) {
      if (fStorage.getLockState(id) == 3) fStorage.unlock(id);
      fStorage.getWriteableObject(id);
    }
    groups().removeObjectsFromGroups(objectIds.data(), m);
    // What the objects' return to their groups writes, locked while the
    // reply may still say so.
    for (std::uint32_t id : fLockedGroups) groups().lockChainEnd(id);
    // Taken before the reply starts: a stamp may wait for a durable write,
    // which may fail.
    stamp = groups().newTimeStamp();
  } catch (const Vexil::Odb::OdbLockError& conflict) {
    giveUpForLockConflict(conflict);
    return;
  } catch (const Vexil::Odb::OdbStorageFullError& full) {
    refuseForRoom(full.what());
    return;
  } catch (const Vexil::Exceptions::ExceptionBase&) {
    if (storageCannotSave()) {
      answerCannotSave("put");
      return;
    }
    writeU16(kFailed);
    throw;
  }
  {
    TellingAGrant grant(fStream);
    writeU16(kDone);
    writeStamp(stamp);
  }
  groups().sessionContext()->commitTimeStamp = stamp;

  VTRACE(2, "DSL: processPutObjects, receiving...");
  PutConflict conflict;
  receiveObjects(objectIds, conflict);
  // The images were read to their end, blob pieces that could not be
  // written among them: the answer says why nothing of it is kept.
  if (storageCannotSave()) {
    answerCannotSave("put");
    return;
  }
  // The database had no room for them: refused in its words, as a put that
  // might not fit is refused before its images come.
  if (!conflict.noRoom.empty()) {
    refuseForRoom(conflict.noRoom.c_str());
    return;
  }
  if (conflict.doomed) {
    giveUpAsBusy(conflict.what.c_str(), conflict.objectId);
    return;
  }
  std::uint32_t refusedId = 0;
  if (const char* gone = fRemovals.refusal(refusedId)) {
    refuseByRights(refusedId, gone);
    return;
  }
  const char* byRights = nullptr;
  try {
    CheckReadLocks checks(fStorage);
    byRights = fPolicy->mayFinishByRights(session, refusedId);
    if (!byRights) checks.release();
  } catch (const Vexil::Odb::OdbLockError& conflict) {
    // In place of the mapping records, as a refusal.
    giveUpForLockConflict(conflict);
    return;
  }
  if (byRights) {
    // In place of the mapping records: the client gives the put up.
    refuseByRights(refusedId, byRights);
    return;
  }

  // One mapping record per object that came under a client-local id, in
  // ascending order of those ids.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> mapping;
  for (auto it = fStream.incomingIdMap.begin(); it != fStream.incomingIdMap.end(); ++it)
    mapping.emplace_back(it->key, it->value);
  std::sort(mapping.begin(), mapping.end());
  TellingAGrant grant(fStream);
  for (auto [clientId, serverId] : mapping) {
    VEXIL_ASSERT(fStorage.checkId(serverId) == OdbStorage::isAllocatedId, "Internal error. Contact developer.");
    writeU16(1);
    writeU32(clientId);
    writeU32(serverId);
  }
  fStream.incomingIdMap.clear();
  VTRACE(2, "DSL: processPutObjects, adding to groups...");
  if (m) groups().addObjectsToGroups(objectIds.data(), m, stamp);
  notePutInto(objectIds, stamp);
  fLockedMore = m != 0 || fLockedGroups.size() != lockedBefore;
  writeU16(kDone);
  VTRACE(2, "DSL: processPutObjects, done.");
}

void ClientRequestHandler::receiveObjects(std::vector<std::uint32_t>& ids, PutConflict& conflict) {
  const WriteSession session = writeSession();
  // A check that meets a lock conflict dooms the put: the rest of its
  // images are still read (the objects were locked in phase 1), unjudged,
  // so that the reply can say "busy" in place of ending the connection.
  const auto judged = [&](const std::function<void()>& check) {
    if (conflict.doomed) return;
    try {
      check();
    } catch (const Vexil::Odb::OdbLockError& error) {
      if (error.kind() == Vexil::Odb::OdbLockError::kNotInTransaction) throw;
      conflict = {true, error.what(), error.objectId(), {}};
    }
  };
  // What phase 1 announced and what came so far, looked up per image: a
  // search of the list would make a put cost the square of its size.
  std::unordered_set<std::uint32_t> named(ids.begin(), ids.end());
  // Groups whose newness was looked up: a group's id is mapped before any
  // object naming it is read, so one look per group is enough.
  std::unordered_set<std::uint32_t> groupsLookedUp;
  for (std::size_t index = 0; index < ids.size(); ++index) {
    std::uint32_t& slot = ids[index];
    // Class name and id are looked at before the image is read, so that a
    // refused object overwrites nothing.
    const auto [className, sentId] = peekImageHead();
    std::uint32_t id = sentId;
    std::uint32_t mapped = 0;
    if (fStream.incomingIdMap.find(sentId, mapped)) id = mapped;
    OdbObject* stored = fStorage.checkId(id) == OdbStorage::isAllocatedId ? fStorage.findObject(id) : nullptr;
    const Vexil::Odb::OdbClassDescriptor* storedClass = stored ? fStorage.classOf(stored) : nullptr;
    const char* refusal = nullptr;
    judged([&] {
      refusal = fPolicy->mayReceive(session, className.c_str(), stored, storedClass ? storedClass->name : nullptr);
    });
    if (refusal) {
      SRV_LOG("Put from %s refused for object %X (%s): %s", description().c_str(), unsigned(sentId),
              logField(className).c_str(), refusal);
      throw ConnectionEnd(refusal);
    }
    // A stored object must have been named in phase 1 (its chain and group
    // were dealt with there).
    if (stored && !named.count(id)) {
      SRV_LOG("Put from %s refused: object %X was not announced", description().c_str(), unsigned(id));
      throw ConnectionEnd("object not announced");
    }
    judged([&] {
      // A server id that names nothing here: deleted since the client read
      // it (the collection freed it); the put must not make it anew.
      if (!stored && !mapped && Vexil::Odb::OdbIdManager::getIdKind(id) == Vexil::Odb::isGlobalId)
        fPolicy->noteGone(className.c_str(), id);
      fPolicy->noteBefore(stored);
    });
    const std::uint32_t storedGroupRecord = groups().storedObjectGroupId(id);
    bool isNew = false;
    OdbObject* object = nullptr;
    // The bytes of the image are kept while it is read: a storage that has
    // no room for it needs them to read it again, to its end.
    std::vector<std::uint8_t> begun;
    fStream.tape = &begun;
    try {
      object = fStream.readObject(isNew, true);
    } catch (const Vexil::Odb::OdbStorageFullError& full) {
      fStream.tape = nullptr;
      conflict.noRoom = full.what();
      SRV_LOG("Put from %s has no room in the database: %s", description().c_str(), full.what());
      dropImages(ids.size() - index, begun);
      return;
    } catch (...) {
      fStream.tape = nullptr;
      throw;
    }
    fStream.tape = nullptr;
    auto* received = dynamic_cast<SyncObject*>(object);
    VEXIL_ASSERT(received, "dynamic_cast<SyncObject*>(object)");
    VTRACE(2, "Received object %08X groupId=%08X", unsigned(received->getId()), unsigned(received->groupId()));
    // A group that arrives in this same put is new, hence this
    // transaction's own.
    if (groupsLookedUp.insert(received->groupId()).second)
      for (auto it = fStream.incomingIdMap.begin(); it != fStream.incomingIdMap.end(); ++it)
        if (it->value == received->groupId()) fLockedGroups.insert(it->value);
    if (auto* group = dynamic_cast<SyncGroupId*>(received)) {
      groups().settleReceivedGroup(group, storedGroupRecord);
      if (isNew) fLockedGroups.insert(group->getId());
    }
    judged([&] { refusal = fPolicy->mayKeep(session, received, isNew); });
    if (refusal) {
      SRV_LOG("Put from %s refused for object %X: %s", description().c_str(), unsigned(received->getId()), refusal);
      throw ConnectionEnd(refusal);
    }
    if (!conflict.doomed) fRemovals.received(received);
    slot = received->getId();
    named.insert(slot);
  }
}

ClientRequestHandler::ImageHead ClientRequestHandler::peekImageHead() {
  ImageHead head;
  const std::uint32_t nameLength = readU32();
  if (nameLength > kMaxClassName) endConnection("class name above its limit");
  head.className.assign(nameLength, '\0');
  if (nameLength) fStream.read(head.className.data(), nameLength);
  head.sentId = readU32();
  std::vector<std::uint8_t> bytes(4 + nameLength + 4);
  for (int i = 0; i < 4; ++i) bytes[std::size_t(i)] = std::uint8_t(nameLength >> (8 * i));
  std::memcpy(bytes.data() + 4, head.className.data(), nameLength);
  for (int i = 0; i < 4; ++i) bytes[4 + nameLength + std::size_t(i)] = std::uint8_t(head.sentId >> (8 * i));
  fStream.unread(bytes);
  return head;
}

void ClientRequestHandler::dropImages(std::size_t count, const std::vector<std::uint8_t>& begun) {
  // Nothing of the put stays, and the room it took is free again.
  fStorage.rollbackAll();
  fStream.unread(begun);
  // The images go into a storage of their own, which goes with them: one
  // image alone may be larger than the room the database has.
  const ScratchStorage scratch(fScratchFolder);
  struct Destination {
    Stream& stream;
    Vexil::Odb::OdbStorage* kept;
    ~Destination() {
      stream.destinationStorage = kept;
      stream.incomingIdMap.clear();
    }
  } destination{fStream, std::exchange(fStream.destinationStorage, &scratch.storage())};
  // Each image makes a new object there, whatever it was sent for.
  constexpr std::uint32_t kNewObjectId = 1;  // an id a client gives its new objects
  for (std::size_t i = 0; i < count; ++i) {
    const ImageHead head = peekImageHead();
    fStream.incomingIdMap.insertOrAssign(head.sentId, kNewObjectId);
    bool isNew = false;
    fStream.readObject(isNew, true);
  }
}

void ClientRequestHandler::notePutInto(const std::vector<std::uint32_t>& objectIds, SyncTimeStamp stamp) {
  if (!fCommittedStamps) return;
  for (std::uint32_t id : objectIds)
    if (auto* object = dynamic_cast<SyncObject*>(fStorage.peekObject(id)))
      if (const std::uint32_t group = object->groupId()) fPutInto[{group, stamp.value()}].push_back(id);
}

}  // namespace TolmServer
