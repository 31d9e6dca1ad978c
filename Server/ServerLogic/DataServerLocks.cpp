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
  // the check is the request's own). Its read waits give way to a writer
  // they stand in a cycle with (a member's rights check reading the project
  // a manager's check-out writes): it judges again once its reads are let
  // go, where the writer would be given up. The last round waits as any
  // reader does, so a cycle through the transaction's own locks ends.
  for (int round = 1;; ++round) {
    CheckReadLocks checks(fStorage);
    try {
      Vexil::Odb::CheckingReader checking(round < kCheckRounds);
      const char* refused = check();
      checks.release();
      return refused;
    } catch (const Vexil::Odb::OdbLockError& conflict) {
      if (conflict.kind() != Vexil::Odb::OdbLockError::kYielded || round >= kCheckRounds) throw;
      VTRACE(1, "DSL: a check gave way to a writer on %X and judges again", unsigned(conflict.objectId()));
    }
  }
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

bool ClientRequestHandler::objectLockRefused(SyncObject* object, std::uint32_t groupId,
                                             const LockAsked& asked) const {
  const SyncTimeStamp clientStamp = asked.clientStamp;
  const SyncTimeStampSet& skip = asked.skip;
  // Moved since its group was read; or the client's copy lies in another
  // group (the one its refused group lock just named), or no fetch of the
  // connection sent the object's group up to its change: the copy may
  // predate the change, whatever the stamp says.
  const SyncTimeStamp stamp = object->tail().lastModified;
  const bool ownChange = skip.count(stamp) != 0;
  return object->groupId() != groupId || changedForClient(stamp, clientStamp, skip) ||
         (!ownChange && asked.groupRefusedBefore && asked.groupRefusedBefore != groupId) ||
         (groupId && !ownChange && !clientWasSent(groupId, stamp));
}

void ClientRequestHandler::processLockWriteObject() {
  VTRACE(2, "DSL: processLockWriteObject()");
  LockAsked asked;
  asked.id = readU32();
  VTRACE(2, "DSL: processLockWrite(%X)", unsigned(asked.id));
  asked.clientStamp = readStamp();
  readSkipList(asked.skip);
  answerLock(asked);
  VTRACE(2, "DSL: processLockWriteObject() done.");
}

// A group with a change the client was not sent is refused.
void ClientRequestHandler::processLockWriteGroup() {
  VTRACE(2, "DSL: processLockWriteGroup()");
  LockAsked asked;
  asked.wholeGroup = true;
  asked.id = readU32();
  VTRACE(1, "DSL: processLockWriteGroup(%X)", unsigned(asked.id));
  asked.clientStamp = readStamp();
  readSkipList(asked.skip);
  answerLock(asked);
  VTRACE(2, "DSL: processLockWriteGroup() done.");
}

void ClientRequestHandler::answerLock(LockAsked& asked) {
  if (refuseGivenUp()) return;
  // Nothing the lock is for could be saved.
  if (storageCannotSave()) {
    answerCannotSave("lock");
    return;
  }
  asked.groupRefusedBefore = fGroupRefusedBefore;
  LockOutcome outcome;
  try {
    outcome = takeLockInOrder(asked);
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
  if (outcome.refusedBy) {
    if (asked.wholeGroup)
      refuseQuietly(outcome.refusedBy);
    else
      refuseByRights(asked.id, outcome.refusedBy);
    return;
  }
  if (outcome.retakeFailed) {
    giveUpAsBusy("a lock taken again in order was no longer granted", outcome.retakeFailed);
    return;
  }
  if (outcome.notAGroup) {
    // Logged and ended here: no storage error window for a bad id.
    SRV_LOG("Data connection %s asked to lock %X, which is no group", description().c_str(), unsigned(asked.id));
    writeU16(kFailed);
    throw ConnectionEnd("group");
  }
  if (outcome.status == kDone) {
    TellingAGrant grant(fStream);
    writeU16(kDone);
    return;
  }
  writeU16(outcome.status);
}

ClientRequestHandler::LockOutcome ClientRequestHandler::takeLock(LockAsked& asked) {
  LockOutcome outcome = asked.wholeGroup ? takeGroupLock(asked) : takeObjectLock(asked);
  if (outcome.status == kDone && !outcome.refusedBy && !outcome.notAGroup) fLocksAsked.push_back(asked);
  return outcome;
}

ClientRequestHandler::LockOutcome ClientRequestHandler::takeObjectLock(LockAsked& asked) {
  const std::uint32_t id = asked.id;
  const bool heldBefore = fStorage.getLockState(id) == 1;
  CheckReadLocks looks(fStorage);
  OdbObject* found = fRemovals.gone(id) ? nullptr : fStorage.findObject(id);
  if (!found) {
    VTRACE(1, "DSL: processLockWrite(%X), no such object.", unsigned(id));
    return {kNoSuchObject};
  }
  auto* object = dynamic_cast<SyncObject*>(found);
  VEXIL_ASSERT(object, "dynamic_cast<SyncObject*>((OdbObject*)object)");
  if (const char* refused = lockCheck([&] { return fPolicy->mayLockObject(writeSession(), object); }))
    return {kFailed, refused};
  const std::uint32_t groupId = object->groupId();
  asked.group = groupId;
  // A transaction of locks alone waits for the group's write lock at once:
  // a look first would have every waiter for the group woken together at
  // its holder's commit, each to take its turn for the write lock after the
  // others let go of their looks. Refused then, it lets go of the lock
  // (takeLockInOrder).
  const bool keepsGroupIfRefused = groupId && fOnlyLocksTaken && !fLockedGroups.count(groupId);
  const auto refusedWith = [&](std::uint16_t status, bool writeLocked) {
    looks.release();
    LockOutcome refused;
    refused.status = status;
    refused.keptGroup = writeLocked && keepsGroupIfRefused;
    return refused;
  };
  for (bool writeLocked = keepsGroupIfRefused;; writeLocked = true) {
    if (writeLocked && keepsGroupIfRefused) {
      looks.release();
      fStorage.getWriteableObject(groupId);
    } else if (!writeLocked) {
      // The object is let go before its group is waited for: a put
      // holding the group waits for the object's lock in turn.
      looks.release();
      if (groupId) fStorage.findObject(groupId);
    }
    if (!fStorage.findObject(id)) {
      VTRACE(1, "DSL: processLockWrite(%X), deleted meanwhile.", unsigned(id));
      return refusedWith(kNoSuchObject, writeLocked);
    }
    if (objectLockRefused(object, groupId, asked)) {
      VTRACE(1, "DSL: processLockWrite(%X), object is changed, try full scheme.", unsigned(id));
      return refusedWith(kFailed, writeLocked);
    }
    if (writeLocked || !groupId) break;
    writeLockAfterLook(groupId, looks);
  }
  if (groupId) fLockedGroups.insert(groupId);
  fStorage.getWriteableObject(id);
  looks.release();
  fLockedMore = fLockedMore || !heldBefore;
  return {};
}

ClientRequestHandler::LockOutcome ClientRequestHandler::takeGroupLock(LockAsked& asked) {
  const std::uint32_t id = asked.id;
  asked.group = id;
  // A group deleted with what it held (a removed project's) is answered
  // as 132 answers a deleted object; the connection goes on.
  if (fRemovals.gone(id)) {
    VTRACE(1, "DSL: processLockWriteGroup(%X), no such group.", unsigned(id));
    return {kNoSuchObject};
  }
  // A change the client was not sent, known without the group's look; told
  // only to a connection that was sent the group, which may read it.
  if (fCommittedStamps && !fLockedGroups.count(id) && fSentUpTo.count(id) &&
      fCommittedStamps->changedFor(id, asked.clientStamp, asked.skip)) {
    VTRACE(1, "DSL: processLockWriteGroup(%X), group is changed by a commit, try full scheme.", unsigned(id));
    fGroupRefused = id;
    return {kFailed};
  }
  CheckReadLocks looks(fStorage);
  if (const char* refused = mayLockGroup(id)) return {kFailed, refused};
  const bool heldBefore = fLockedGroups.count(id) != 0;
  for (bool writeLocked = false;; writeLocked = true) {
    auto* group = dynamic_cast<SyncGroupId*>(fStorage.findObject(id));
    if (!group) {
      LockOutcome none;
      none.status = kFailed;
      none.notAGroup = true;
      return none;
    }
    if (groups().hasChangeNotSent(group, asked.clientStamp, asked.skip)) {
      VTRACE(1, "DSL: processLockWriteGroup(%X), group is changed, try full scheme.", unsigned(id));
      fGroupRefused = id;
      looks.release();
      return {kFailed};
    }
    if (writeLocked) break;
    writeLockAfterLook(id, looks);
  }
  fLockedGroups.insert(id);
  looks.release();
  fLockedMore = fLockedMore || !heldBefore;
  return {};
}

}  // namespace TolmServer
