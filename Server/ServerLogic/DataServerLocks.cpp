// Write locks on an object (132) and on a group (133), each after the
// rights check it needs.
#include "DataServerLogic.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CheckReadLocks.h"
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

// A group not yet write-locked by this transaction: its objects decide.
// Refused, the client asks for the object it changes, whose refusal is the
// one logged for the account.
const char* ClientRequestHandler::mayLockGroup(std::uint32_t id) {
  if (fLockedGroups.count(id)) return nullptr;
  auto* group = dynamic_cast<SyncGroupId*>(fStorage.findObject(id));
  const char* refused =
      group ? lockCheck([&] { return fPolicy->mayLockGroup(writeSession(), group); }) : nullptr;
  if (refused) SRV_LOG("Data connection %s may not lock group %X: %s", description().c_str(), unsigned(id), refused);
  return refused;
}

const char* ClientRequestHandler::lockCheck(const std::function<const char*()>& check) {
  // The check reads what it judges and keeps none of it: the lock the
  // request asks for is taken after it (a read lock the request took before
  // the check is the request's own).
  CheckReadLocks checks(fStorage);
  const char* refused = check();
  checks.release();
  return refused;
}

bool ClientRequestHandler::changedForClient(SyncTimeStamp stamp, SyncTimeStamp clientStamp,
                                            const SyncTimeStampSet& skip) const {
  return !(stamp < clientStamp) && !skip.count(stamp);
}

bool ClientRequestHandler::clientWasSent(std::uint32_t groupId, SyncTimeStamp stamp) const {
  const auto sent = fSentUpTo.find(groupId);
  return sent != fSentUpTo.end() && stamp < sent->second;
}

// A lock is judged twice. First under read locks: a refusal then leaves
// nothing locked. Granted, the reads are let go and the write locks taken
// outright, the group first as every put locks: two writers of one group
// queue for it instead of each reading it and waiting for the other's read
// to go (a cycle, one given up). The comparison is made again under the
// write locks, since a change may have committed in between; refused then,
// the locks stay to the transaction's end.
void ClientRequestHandler::writeLockAfterLook(std::uint32_t id, CheckReadLocks& looks) {
  looks.release();
  fStorage.getWriteableObject(id);
}

bool ClientRequestHandler::objectLockRefused(SyncObject* object, std::uint32_t groupId, SyncTimeStamp clientStamp,
                                             const SyncTimeStampSet& skip) const {
  // Moved since its group was read; or the client's copy lies in another
  // group (the one its refused group lock just named), or no fetch of the
  // connection sent the object's group up to its change: the copy may
  // predate the change, whatever the stamp says.
  const SyncTimeStamp stamp = object->tail().lastModified;
  const bool ownChange = skip.count(stamp) != 0;
  return object->groupId() != groupId || changedForClient(stamp, clientStamp, skip) ||
         (!ownChange && fGroupRefusedBefore && fGroupRefusedBefore != groupId) ||
         (groupId && !ownChange && !clientWasSent(groupId, stamp));
}

void ClientRequestHandler::processLockWriteObject() {
  VTRACE(2, "DSL: processLockWriteObject()");
  const std::uint32_t id = readU32();
  VTRACE(2, "DSL: processLockWrite(%X)", unsigned(id));
  const SyncTimeStamp clientStamp = readStamp();
  SyncTimeStampSet skip;
  readSkipList(skip);
  if (refuseGivenUp()) return;
  // Nothing the lock is for could be saved.
  if (storageCannotSave()) {
    answerCannotSave("lock");
    return;
  }
  const bool heldBefore = fStorage.getLockState(id) == 1;
  try {
    CheckReadLocks looks(fStorage);
    OdbObject* found = fRemovals.gone(id) ? nullptr : fStorage.findObject(id);
    if (!found) {
      VTRACE(1, "DSL: processLockWrite(%X), no such object.", unsigned(id));
      writeU16(kNoSuchObject);
      return;
    }
    auto* object = dynamic_cast<SyncObject*>(found);
    VEXIL_ASSERT(object, "dynamic_cast<SyncObject*>((OdbObject*)object)");
    if (const char* refused = lockCheck([&] { return fPolicy->mayLockObject(writeSession(), object); })) {
      refuseByRights(id, refused);
      return;
    }
    const std::uint32_t groupId = object->groupId();
    for (bool writeLocked = false;; writeLocked = true) {
      if (!writeLocked) {
        // The object is let go before its group is waited for: a put
        // holding the group waits for the object's lock in turn.
        looks.release();
        if (groupId) fStorage.findObject(groupId);
      }
      if (!fStorage.findObject(id)) {
        VTRACE(1, "DSL: processLockWrite(%X), deleted meanwhile.", unsigned(id));
        looks.release();
        writeU16(kNoSuchObject);
        return;
      }
      if (objectLockRefused(object, groupId, clientStamp, skip)) {
        VTRACE(1, "DSL: processLockWrite(%X), object is changed, try full scheme.", unsigned(id));
        looks.release();
        writeU16(kFailed);
        return;
      }
      if (writeLocked || !groupId) break;
      writeLockAfterLook(groupId, looks);
    }
    if (groupId) fLockedGroups.insert(groupId);
    fStorage.getWriteableObject(id);
    looks.release();
    fLockedMore = !heldBefore;
  } catch (const Vexil::Odb::OdbLockError& conflict) {
    giveUpForLockConflict(conflict);
    return;
  } catch (const Vexil::Odb::OdbStorageFullError& full) {
    refuseForRoom(full.what());
    return;
  } catch (const Vexil::Exceptions::ExceptionBase&) {
    writeU16(kFailed);
    throw;
  }
  writeU16(kDone);
  VTRACE(2, "DSL: processLockWriteObject() done.");
}

// A group with a change the client was not sent is refused.
void ClientRequestHandler::processLockWriteGroup() {
  VTRACE(2, "DSL: processLockWriteGroup()");
  const std::uint32_t id = readU32();
  VTRACE(1, "DSL: processLockWriteGroup(%X)", unsigned(id));
  const SyncTimeStamp clientStamp = readStamp();
  SyncTimeStampSet skip;
  readSkipList(skip);
  if (refuseGivenUp()) return;
  if (storageCannotSave()) {
    answerCannotSave("lock");
    return;
  }
  try {
    // A group deleted with what it held (a removed project's) is answered
    // as 132 answers a deleted object; the connection goes on.
    if (fRemovals.gone(id)) {
      VTRACE(1, "DSL: processLockWriteGroup(%X), no such group.", unsigned(id));
      writeU16(kNoSuchObject);
      return;
    }
    CheckReadLocks looks(fStorage);
    if (const char* refused = mayLockGroup(id)) {
      refuseQuietly(refused);
      return;
    }
    const bool heldBefore = fLockedGroups.count(id) != 0;
    for (bool writeLocked = false;; writeLocked = true) {
      auto* group = dynamic_cast<SyncGroupId*>(fStorage.findObject(id));
      if (!group) {
        // Logged and ended here: no storage error window for a bad id.
        SRV_LOG("Data connection %s asked to lock %X, which is no group", description().c_str(), unsigned(id));
        writeU16(kFailed);
        throw ConnectionEnd("group");
      }
      if (groups().hasChangeNotSent(group, clientStamp, skip)) {
        VTRACE(1, "DSL: processLockWriteGroup(%X), group is changed, try full scheme.", unsigned(id));
        fGroupRefused = id;
        looks.release();
        writeU16(kFailed);
        return;
      }
      if (writeLocked) break;
      writeLockAfterLook(id, looks);
    }
    fLockedGroups.insert(id);
    looks.release();
    fLockedMore = !heldBefore;
  } catch (const ConnectionEnd&) {
    throw;
  } catch (const Vexil::Odb::OdbLockError& conflict) {
    giveUpForLockConflict(conflict);
    return;
  } catch (const Vexil::Odb::OdbStorageFullError& full) {
    refuseForRoom(full.what());
    return;
  } catch (const Vexil::Exceptions::ExceptionBase&) {
    writeU16(kFailed);
    throw;
  }
  writeU16(kDone);
  VTRACE(2, "DSL: processLockWriteGroup() done.");
}

}  // namespace TolmServer
