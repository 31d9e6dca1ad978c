// Sending a transaction's changes and committing on both sides: the cover
// set of what was changed (the locked objects, the new local objects they
// refer to and every object sharing an unsent modification set with them),
// request 129 with the master ids the server gives new objects, request 130
// and the local commit after the server's. A put naming an object the
// server no longer has is answered before anything changes there: a change
// of the transaction's own cancels it, one that only rode along is left
// out and the rest is sent. Put replies are outside input:
// an assignment must name a new object of this send and a master id in the
// global range that is not taken.
#include <set>
#include <vector>

#include "_OdbIdManager.h"
#include "_OdbSocketStream.h"
#include "_OdbStorage.h"
#include "_OdbStream.h"
#include "_OdbTransaction.h"
#include "_OdbTransferStream.h"
#include "_SyncAbort.h"
#include "_SyncAllSteps.h"
#include "_SyncClientCache.h"
#include "_SyncClntGroupMngr.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncConnectionStream.h"
#include "_SyncModifiedSet.h"
#include "_SyncObject.h"
#include "_SyncRequire.h"
#include "_SyncScopes.h"
#include "_SyncServerConnection.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Sync {

using Odb::OdbObject;

namespace {
constexpr const char* kInternalErrorText = "Internal error. Contact developer.";
}  // namespace

void SyncClientTransactMngr::commitOnServer() {
  std::uint16_t status = 0;
  bool asked = false;
  try {
    updateSessionModifiedObjects();
    asked = true;
    fServerConnection->writeU16(130);
    status = fServerConnection->readU16();
  } catch (const Odb::ObjectSocketStream::Error&) {
    // Asked and not answered: the server may have kept what was put or not.
    // A transaction that put nothing has nothing to look for: its lost
    // status is a broken link like any other.
    if (asked && fChangesPut) commitOutcomeUnknown();
    rollbackFailedCommit();
    throw;
  } catch (...) {
    rollbackFailedCommit();
    throw;
  }
  if (status == kBusyCode) {
    VTRACE(1, "SYNC: The server gave the commit up for a lock conflict");
    rollbackFailedCommit();
    serverBusy();
  }
  if (status == 0xFFFF) {
    VTRACE(1, "SYNC: Could not commit distributed transaction");
    rollbackFailedCommit();
    throw Error(kNotCommittedText);
  }
  if (status == kCannotSaveCode) {
    const std::string told = cannotSaveText();
    rollbackFailedCommit();
    throw Error(told.c_str());
  }
  try {
    // The server keeps its transaction and locks until the connection ends:
    // protocolError ends it, so the server rolls back too.
    if (status != 0) protocolError("commit status");
    VTRACE(2, "SYNC: Server commited successfully. Now commiting local storage.");
    fLocalStorage->commit();
  } catch (...) {
    // A local commit that the storage's reopen may complete drops the
    // replaced unsent changes for good: their owner hears of it now, before
    // the rollback forgets which they were.
    AllSteps steps(std::current_exception());
    try {
      throw;
    } catch (const Odb::OdbCommitUnsettledError&) {
      if (!fChangesNotKept.empty()) steps.run([this] { fireSyncEvent(EVC_SYNC_CHANGES_NOT_KEPT); });
    } catch (...) {
    }
    // The server's side stands and comes back with the next fetch; views
    // must drop what the local rollback took back.
    rollbackLocally(steps);
    steps.passOn();
  }
  fModifiedObjects.clear();
  fCheckedGroups.clear();
  fPlannedUnchanged.clear();
  fPlannedObjects.clear();
  fDeletedObjects.clear();
}

void SyncClientTransactMngr::commitOutcomeUnknown() {
  VTRACE(1, "SYNC: The link broke before the commit's status: its outcome is unknown. Fetching the server's state.");
  rollbackFailedCommit();
  // A transaction of its own on a new session: the server's state replaces
  // the rolled-back copy, this change included when the server kept it.
  try {
    runTransactBlock(vexilDbgGroup, [this] { refresh(); });
  } catch (const RestoreEndsOperation&) {
    // Whatever the server kept of the change went with the restore, whose
    // notice the user has: nothing is left to wonder about or to fetch.
    VTRACE(1, "SYNC: The server was found restored while its state was fetched.");
    fServerStateOwed = false;
    throw;
  } catch (const std::exception& e) {
    // Saying "shown now" would let the user repeat a change the server may
    // have kept: the state is owed to the next connection, and said so.
    VTRACE(1, "SYNC: The server's state could not be fetched (%s); it is fetched at the next connection.", e.what());
    fServerStateOwed = true;
    throw OutcomeUnknown(kOutcomeUnknownOfflineText);
  }
  fServerStateOwed = false;
  throw OutcomeUnknown(kOutcomeUnknownText);
}

void SyncClientTransactMngr::fetchOwedServerState() {
  if (!fServerStateOwed || fFetchingOwedState) return;
  VTRACE(1, "SYNC: Connected again after a commit of unknown outcome: fetching the server's state.");
  fFetchingOwedState = true;
  try {
    refresh();
  } catch (...) {
    fFetchingOwedState = false;
    throw;
  }
  fFetchingOwedState = false;
  fServerStateOwed = false;
}

void SyncClientTransactMngr::updateSessionModifiedObjects() {
  DTRACE_SCOPE();
  DTRACE("updateSessionModifiedObjects()");
  if (fModifiedObjects.empty()) return;
  ProgressScope progress(*this, "Processing");
  NoAccessTracking noTracking(*this);
  progressTotal(std::int32_t(5 * fModifiedObjects.size()));
  VTRACE(2, "SYNC: Updating objects to server");

  // What this transaction changed; the rest of the cover rides along from
  // earlier unsent changes.
  const std::set<std::uint32_t> own = fModifiedObjects;
  ServerConnection& c = *fServerConnection;
  std::set<std::uint32_t> sets;
  try {
    for (;;) {
      sets.clear();
      fModifiedObjects = own;
      calcCoverSet(fModifiedObjects, sets);
      if (fModifiedObjects.empty()) return;
      std::set<std::uint32_t> groups;
      calcObjectGroups(fModifiedObjects, groups);
      progressTotal(std::int32_t(5 * fModifiedObjects.size() + groups.size()));
      progressText("Sending");

      fChangesPut = true;
      c.writeU16(129);
      c.writeU32(std::uint32_t(groups.size()));
      for (std::uint32_t g : groups) c.writeU32(g);
      progressStep();
      c.writeU32(std::uint32_t(fModifiedObjects.size()));
      for (std::uint32_t id : fModifiedObjects) {
        c.writeU32(fLocalStorage->getMasterId(id));
        progressStep();
      }
      const std::uint16_t status = c.readU16();
      if (status == 3) {
        // Nothing changed there yet; the server's transaction goes on.
        leaveOutDeleted(c.readU32(), fModifiedObjects, own);
        continue;
      }
      if (status == 0xFFFF) throw GeneralError();
      if (status == kBusyCode) {
        // One of them may have moved to another group meanwhile, which no
        // refresh of the groups held here shows: the next attempt fetches
        // them by id.
        for (std::uint32_t id : fModifiedObjects)
          if (fLocalStorage->hasMasterId(id) && fRefetch.size() < kMaxRefetch)
            fRefetch.insert(fLocalStorage->getMasterId(id));
        serverBusy();
      }
      if (status == kRefusedCode) throwRefused();
      if (status == kCannotSaveCode) throw Error(cannotSaveText().c_str());
      if (status == 0xFFFE) throw Error(kUnknownProtocolText);
      if (status != 0) protocolError("put status");
      break;
    }
    removeCoverSet(fModifiedObjects, sets);
    const SyncTimeStamp stamp = c.readStamp();
    // The server's version of each is this put's from now on.
    for (std::uint32_t id : fModifiedObjects)
      if (auto* object = dynamic_cast<SyncObject*>(fLocalStorage->getObject(id))) object->setBaseStampLow(stamp.low);

    ServerConnectionStream out(c);
    for (std::uint32_t id : fModifiedObjects) {
      Odb::writeObject(out, fLocalStorage->getObject(id), true);
      progressStep();
    }
    processPutReply(fModifiedObjects);
    noteSent(fModifiedObjects, stamp);
    // A later fetch must not bring this change back.
    fClientCache->addSkipTimeStamp(stamp);
  } catch (const Error&) {
    throw;
  } catch (const Odb::ObjectSocketStream::Error&) {
    throw;
  } catch (const Odb::OdbStreamError& e) {
    protocolError(e.message());
  } catch (...) {
    abandonExchange("a failure while the objects were sent or the reply read");
    throw;
  }
  fModifiedObjects.clear();
  fCheckedGroups.clear();
  fPlannedUnchanged.clear();
  fDeletedObjects.clear();
  progressText("Saving");
}

void SyncClientTransactMngr::noteSent(const std::set<std::uint32_t>& cover, const SyncTimeStamp& stamp) {
  for (std::uint32_t id : cover)
    if (fLocalStorage->hasMasterId(id)) fSentChanges.push_back({fLocalStorage->getMasterId(id), id, stamp});
}

void SyncClientTransactMngr::leaveOutDeleted(std::uint32_t masterId, const std::set<std::uint32_t>& cover,
                                             const std::set<std::uint32_t>& own) {
  // Outside input: only an object this put named may be answered.
  if (!fLocalStorage->hasMasterId(masterId)) protocolError("deleted object not named");
  const std::uint32_t id = fLocalStorage->toObjectId(masterId);
  auto* object = dynamic_cast<SyncObject*>(fLocalStorage->findObject(id));
  if (!cover.count(id) || !object) protocolError("deleted object not named");
  if (own.count(id)) objectDeletedOnServer(masterId);
  VTRACE(1, "SYNC: object %X deleted on the server: its unsent changes are left out", unsigned(masterId));
  forgetUnsentChanges(object);
  fDeletedOnServer.insert(masterId);
  fDeletedNotSent.push_back(id);
}

// The rule's text, bounded: a reply is outside input.
std::string SyncClientTransactMngr::readRefusal() {
  ServerConnection& c = *fServerConnection;
  const std::uint32_t length = c.readU32();
  if (length > kMaxRefusalLength) protocolError("refusal text above its limit");
  std::string rule(length, '\0');
  if (length) c.read(rule.data(), length);
  for (char& ch : rule)
    if (static_cast<unsigned char>(ch) < 0x20) ch = ' ';
  VTRACE(1, "SYNC: The server refused the request: %s", rule.c_str());
  return rule;
}

void SyncClientTransactMngr::throwRefused() { throw Refused((kRefusedText + readRefusal() + ".").c_str()); }

std::string SyncClientTransactMngr::cannotSaveText() {
  return kCannotSaveText + readRefusal() + ". Nothing of the change was kept.";
}

void SyncClientTransactMngr::processPutReply(const std::set<std::uint32_t>& cover) {
  DTRACE_SCOPE();
  DTRACE("SyncClientTransactMngr::processPutReply()");
  ServerConnection& c = *fServerConnection;
  std::set<std::uint32_t> assigned;
  for (;;) {
    const std::uint16_t code = c.readU16();
    DTRACE("server response=%d", int(code));
    switch (code) {
      case 0:
        return;
      case 1: {
        const std::uint32_t localId = c.readU32();
        const std::uint32_t masterId = c.readU32();
        // Only a new object of this send takes a master id, once, and only
        // one that no object here has (one freed here counts as none: after
        // a restore the server gives its ids again).
        if (!cover.count(localId) || !fLocalStorage->isLocalOnly(localId) || !assigned.insert(localId).second)
          protocolError("master id for an object not sent as new");
        const int held = fLocalStorage->checkId(masterId);
        if (Odb::OdbIdManager::getIdKind(masterId) != Odb::isGlobalId ||
            (held != Odb::OdbStorage::isFreeId && held != Odb::OdbStorage::isDeletedId))
          protocolError("master id");
        VTRACE(2, "SYNC: Assigning master %X to %X", unsigned(masterId), unsigned(localId));
        fLocalStorage->assignMaster(localId, masterId);
        if (auto* group = dynamic_cast<SyncGroupId*>(fLocalStorage->findObject(masterId)))
          SyncClientGroupMngr::instance().groupIdAssigned(group, localId, masterId);
        break;
      }
      case 2:
        VTRACE(2, "SYNC: Server requested %X", unsigned(c.readU32()));
        protocolError("server request");
      case kRefusedCode:
        throwRefused();
      case kCannotSaveCode:
        throw Error(cannotSaveText().c_str());
      case kBusyCode:
        // Given up there, as a refusal is.
        serverBusy();
      case 0xFFFE:
        throw Error(kUnknownProtocolText);
      case 0xFFFF:
        // The server failed and ends the connection.
        throw GeneralError();
      default:
        protocolError("put reply code");
    }
  }
}

void SyncClientTransactMngr::calcObjectGroups(const std::set<std::uint32_t>& cover, std::set<std::uint32_t>& groups) {
  DTRACE_SCOPE();
  DTRACE("calcObjectGroups()");
  for (std::uint32_t id : cover) {
    auto* object = dynamic_cast<SyncObject*>(fLocalStorage->getObject(id));
    const std::uint32_t g = object ? object->groupId() : 0;
    if (g == 0) {
      VTRACE(1, "SYNC: groupId of object %X (%s) is 0", unsigned(id),
             object ? object->getClass()->name : "not a synchronised object");
      SYNC_REQUIRE(false, kInternalErrorText);
    }
    // A group that is new itself is not listed.
    if (fLocalStorage->hasMasterId(g)) groups.insert(fLocalStorage->getMasterId(g));
    progressStep();
  }
}

void SyncClientTransactMngr::calcCoverSet(std::set<std::uint32_t>& cover, std::set<std::uint32_t>& sets) {
  VTRACE(3, "SYNC: calculating modification cover set");
  addLocalReferences(cover);
  std::set<std::uint32_t> inCover;
  std::set<std::uint32_t> work = cover;
  for (;;) {
    std::set<std::uint32_t> next;
    std::set<std::uint32_t> newSets;
    for (std::uint32_t id : work) {
      OdbObject* o = fLocalStorage->findObject(id);
      if (!o) {
        VTRACE(2, "SYNC: object %X deleted, breaking iteration subpath.", unsigned(id));
        inCover.insert(id);
        cover.erase(id);
        continue;
      }
      if (!inCover.insert(id).second) continue;
      VTRACE(3, "SYNC: object %X in transaction cover set", unsigned(id));
      progressStep();
      auto* object = dynamic_cast<SyncObject*>(o);
      for (std::uint32_t e = object ? object->modificationElemId() : 0; e != 0;) {
        auto* elem = dynamic_cast<ClientTransactionModifiedElem*>(fLocalStorage->findObject(e));
        if (!elem) break;
        if (sets.insert(elem->setId()).second) newSets.insert(elem->setId());
        e = elem->previousId();
      }
    }
    if (newSets.empty()) break;
    for (std::uint32_t s : newSets) {
      VTRACE(3, "SYNC: transaction set %X in cover set", unsigned(s));
      auto* set = dynamic_cast<ClientTransactionModifiedSet*>(fLocalStorage->findObject(s));
      if (!set) continue;
      for (std::uint32_t i = 0; i < set->objects().size(); ++i) {
        const std::uint32_t id = set->objects().idAt(i);
        if (id && fLocalStorage->checkId(id) == Odb::OdbStorage::isAllocatedId && !inCover.count(id)) next.insert(id);
      }
    }
    addLocalReferences(next);
    work = next;
    cover.insert(next.begin(), next.end());
    progressTotal(std::int32_t(5 * cover.size()));
    if (next.empty()) break;
  }
}

void SyncClientTransactMngr::addLocalReferences(std::set<std::uint32_t>& ids) {
  std::set<std::uint32_t> visited;
  for (;;) {
    std::set<std::uint32_t> added;
    for (std::uint32_t id : ids) {
      if (!visited.insert(id).second) continue;
      OdbObject* object = fLocalStorage->findObject(id);
      if (!object) continue;
      Odb::OdbIdSet referenced;
      object->collectReferencedIds(referenced, false);
      for (const auto& e : referenced) {
        const std::uint32_t r = e.key;
        if (fLocalStorage->hasMasterId(r) || visited.count(r) || ids.count(r)) continue;
        // Only objects the storage holds travel.
        if (fLocalStorage->checkId(r) != Odb::OdbStorage::isAllocatedId) continue;
        VTRACE(3, "SYNC: Local id %Xh added to cover set (refd by %X).", unsigned(r), unsigned(id));
        added.insert(r);
      }
    }
    if (added.empty()) break;
    ids.insert(added.begin(), added.end());
  }
}

void SyncClientTransactMngr::removeCoverSet(const std::set<std::uint32_t>& cover, const std::set<std::uint32_t>& sets) {
  VTRACE(3, "SYNC: removing modification cover set");
  for (std::uint32_t id : cover) {
    auto* object = dynamic_cast<SyncObject*>(fLocalStorage->getObject(id));
    if (!object) continue;
    VTRACE(3, "SYNC: Removing object %X modification elems", unsigned(id));
    for (std::uint32_t e = object->modificationElemId(); e != 0;) {
      auto* elem = dynamic_cast<ClientTransactionModifiedElem*>(fLocalStorage->findObject(e));
      if (!elem) break;
      VTRACE(3, "SYNC: Deleting elem %x, set %x", unsigned(elem->getId()), unsigned(elem->setId()));
      e = elem->previousId();
      delete elem;
    }
    object->setModificationElemId(0);
    progressStep();
  }
  for (std::uint32_t s : sets) {
    VTRACE(3, "SYNC: Deleting set %x", unsigned(s));
    OdbObject* set = fLocalStorage->findObject(s);
    // The transaction goes on after a put: its next change starts a new set.
    if (set && set == fCurrentModifiedSet) fCurrentModifiedSet = nullptr;
    delete set;
  }
}

}  // namespace Vexil::Sync
