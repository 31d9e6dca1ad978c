#include "_SyncClntTrnsMngr.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "_OdbStorage.h"
#include "_SyncAbort.h"
#include "_SyncAllSteps.h"
#include "_SyncClientCache.h"
#include "_SyncClntGroupMngr.h"
#include "_SyncModifiedSet.h"
#include "_SyncObject.h"
#include "_SyncRequire.h"
#include "_SyncScopes.h"
#include "_SyncServerConnection.h"
#include "_SyncSleeper.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Sync {

using Odb::OdbObject;
using Odb::OdbStorage;

namespace {

class SystemSleeper final : public SyncSleeper {
public:
  void sleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

constexpr std::uint32_t kFirstGlobalId = 0x08000000;
constexpr std::uint32_t kGlobalIdLimit = 0x10000000;
constexpr std::int32_t kWaitSliceMs = 50;

}  // namespace

std::uint64_t SyncSleeper::nowMs() {
  return std::uint64_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

std::uint32_t SyncSleeper::spreadMs(std::uint32_t below) {
  thread_local std::minstd_rand spread(std::uint32_t(nowMs()) ^ std::uint32_t(::getpid()));
  return below > 1 ? std::uint32_t(spread() % below) : 0;
}

SyncSleeper& systemSleeper() {
  static SystemSleeper sleeper;
  return sleeper;
}

SyncClientTransactMngr::GeneralError::GeneralError() : Error(kGeneralErrorText) {}

SyncClientTransactMngr& SyncClientTransactMngr::instance() {
  static SyncClientTransactMngr manager;
  return manager;
}

SyncClientTransactMngr::SyncClientTransactMngr() = default;
SyncClientTransactMngr::~SyncClientTransactMngr() = default;

// ---- life cycle ----

void SyncClientTransactMngr::init(OdbStorage* localStorage, ServerConnection* serverConnection) {
  VTRACE(1, "SyncClientTransactMngr::init(localStorage=%p)", static_cast<void*>(localStorage));
  Debug::FuncExitTracer exitTrace("SyncClientTransactMngr::init(localStorage=%p)", static_cast<void*>(localStorage));
  ++fChangeStamp;
  fServerConnection = serverConnection;
  setStorage(localStorage);
  fClientCache = SyncClientGroupMngr::instance().getClientCache();
  if (fClientCache->objectsUpgraded()) {
    fServerObjectsUpgradedEvent.raise([](ServerObjectsUpgradedHandler& h) { h.onServerObjectsUpgraded(); });
    runTransactBlock(vexilDbgGroup, [this] {
      refresh();
      fClientCache->setObjectsUpgraded(false);
    });
  }
}

void SyncClientTransactMngr::setStorage(OdbStorage* storage) {
  DTRACE_SCOPE();
  DTRACE("setStorage(%p)", static_cast<void*>(storage));
  ++fChangeStamp;
  fLocalStorage = storage;
  if (storage) {
    storage->setErrorHandler(this);
    storage->setObjectAccessHandler(this);
  }
  fAccessTracking = 1;
  fCurrentModifiedSet = nullptr;
  fStorageRefusalTold = 0;
  fMarkedGroups.fill(0);
}

void SyncClientTransactMngr::shutdown() {
  VTRACE(1, "SyncClientTransactMngr::shutdown()");
  Debug::FuncExitTracer exitTrace("SyncClientTransactMngr::shutdown()");
  fTransactionLevel = 0;
  fServerConnection = nullptr;
  fLocalStorage = nullptr;
  fCurrentModifiedSet = nullptr;
  fModifiedObjects.clear();
  fCheckedGroups.clear();
  fPlannedUnchanged.clear();
  fPlannedObjects.clear();
  fReadObjects.clear();
  fDeletedObjects.clear();
  fChangesNotKept.clear();
  fDeletedNotSent.clear();
  fNotKeptCopies.clear();
  fGroupsNotKept.clear();
  fRestoreCheck = RestoreCheck{};
  fServerStateOwed = false;
  fRefetch.clear();
  fLeftTheirGroup.clear();
  fGroupsAsked.clear();
  fObjectsAsked.clear();
  fLockPlan.clear();
  fObjectLockPlan.clear();
  fPlannedUnchanged.clear();
  fPlannedObjects.clear();
  fAccessTracking = 0;
  ++fChangeStamp;
  fMarkedGroups.fill(0);
}

// ---- transactions ----

void SyncClientTransactMngr::beginTransaction() {
  SYNC_REQUIRE_MSG(fTransactionLevel == 0, "transactionLevel==0", "Nested transactions are not allowed!");
  fServerTouched = 0;
  fGroupsAsked.clear();
  fObjectsAsked.clear();
  fPlannedUnchanged.clear();
  fPlannedObjects.clear();
  ++fChangeStamp;
  fLocalStorage->beginTransaction();
  ++fTransactionLevel;
}

void SyncClientTransactMngr::commit() {
  DTRACE_SCOPE();
  DTRACE("commit()");
  SYNC_REQUIRE(fTransactionLevel > 0, "transactionLevel>=0");
  if (--fTransactionLevel != 0) return;
  AllSteps steps;
  bool committed = false;
  fCommitting = 1;
  steps.run([this, &committed] {
    try {
      progressStart("");
      SyncClientGroupMngr::instance().prepareToCommit();
      if (fCurrentModifiedSet)
        VTRACE(2, "SYNC: Commiting transaction %X", unsigned(fCurrentModifiedSet->getId()));
      else
        VTRACE(2, "SYNC: Commiting empty transaction");
      fCurrentModifiedSet = nullptr;
      // Nothing goes to the server that this side could not keep.
      if (fServerTouched) refuseWhileStorageRefusesCommits();
      if (!fServerTouched) fLocalStorage->commit();
    } catch (...) {
      rollbackFailedCommit();
      throw;
    }
    if (fServerTouched) commitOnServer();
    committed = true;
  });
  fCommitting = 0;
  steps.run([this] { progressEnd(); });
  // Objects read from here on are recorded again.
  fReadObjects.clear();
  ++fChangeStamp;
  if (committed && !fChangesNotKept.empty()) {
    VTRACE(1, "SYNC: %d objects with unsent changes were replaced by the server's version",
           int(fChangesNotKept.size()));
    steps.run([this] { fireSyncEvent(EVC_SYNC_CHANGES_NOT_KEPT); });
  }
  fChangesNotKept.clear();
  if (committed && !fDeletedNotSent.empty()) {
    VTRACE(1, "SYNC: unsent changes of %d objects deleted on the server were left out", int(fDeletedNotSent.size()));
    steps.run([this] { fireSyncEvent(EVC_SYNC_DELETED_NOT_SENT); });
  }
  fDeletedNotSent.clear();
  if (committed && !fSentChanges.empty()) steps.run([this] { fireSyncEvent(EVC_SYNC_CHANGES_SENT); });
  fSentChanges.clear();
  fChangesPut = false;
  if (!committed && fLocalStorage && fLocalStorage->refusesCommits()) {
    // The storage's own failure was logged; the user hears it once, in
    // words of the user's, and every later operation ends quietly.
    steps.run([this] { tellStorageRefusesCommits(); });
    steps.replaceFailure(std::make_exception_ptr(StorageRefusesCommits()));
  }
  steps.passOn();
}

void SyncClientTransactMngr::refuseWhileStorageRefusesCommits() {
  if (!fLocalStorage || !fLocalStorage->refusesCommits()) return;
  VTRACE(1, "SYNC: The local storage refuses commits: nothing is sent.");
  tellStorageRefusesCommits();
  throw StorageRefusesCommits();
}

void SyncClientTransactMngr::tellStorageRefusesCommits() {
  if (fStorageRefusalTold) return;
  fStorageRefusalTold = 1;
  VTRACE(1, "SYNC: raising EVC_SYNC_STORAGE_REFUSES_COMMITS");
  fireSyncEvent(EVC_SYNC_STORAGE_REFUSES_COMMITS);
}

void SyncClientTransactMngr::serverSessionStarted() {
  if (fServerStateOwed && fTransactionLevel == 0 && !fCommitting) {
    // Connected outside any transaction (the user asked to connect): the
    // owed state is shown now, not at the user's next step.
    try {
      runTransactBlock(vexilDbgGroup, [this] { connection(); });
    } catch (const std::exception& e) {
      VTRACE(1, "SYNC: The server's state could not be fetched (%s).", e.what());
    }
    return;
  }
  if (!fServerTouched || (fTransactionLevel == 0 && !fCommitting)) return;
  VTRACE(1, "SYNC: New server session inside a transaction, its locks are gone. Retrying transaction.");
  retryTransaction(false, false);
}

void SyncClientTransactMngr::rollbackFailedCommit() {
  // Nothing of a change that failed to commit may stay in the storage for a
  // later commit to write, nor may the server keep its transaction and
  // locks: both sides roll back. The commit's failure is the one reported.
  fTransactionLevel = 1;
  try {
    rollback();
  } catch (const std::exception& e) {
    VTRACE(1, "SYNC: rollback after a failed commit failed too (%s)", e.what());
  } catch (...) {
    VTRACE(1, "SYNC: rollback after a failed commit failed too");
  }
}

void SyncClientTransactMngr::rollback() {
  DTRACE_SCOPE();
  DTRACE("rollback()");
  ++fChangeStamp;
  SYNC_REQUIRE(fTransactionLevel > 0, "transactionLevel>=0");
  if (--fTransactionLevel != 0) return;
  fCurrentModifiedSet = nullptr;
  AllSteps steps;
  if (fServerTouched) {
    fModifiedObjects.clear();
    fCheckedGroups.clear();
    fPlannedUnchanged.clear();
    fPlannedObjects.clear();
    fDeletedObjects.clear();
    steps.run([this] { rollbackOnServer(); });
  }
  rollbackLocally(steps);
  if (steps.failed() && fLocalStorage && fLocalStorage->refusesCommits()) {
    // The rollback could not complete on this disk: the storage takes
    // nothing more until it is opened again. Said once; every later
    // operation ends quietly.
    steps.run([this] { tellStorageRefusesCommits(); });
    steps.replaceFailure(std::make_exception_ptr(StorageRefusesCommits()));
  }
  steps.passOn();
}

void SyncClientTransactMngr::rollbackLocally(AllSteps& steps) {
  steps.run([this] { fLocalStorage->rollback(); });
  ++fChangeStamp;
  steps.run([] { SyncClientGroupMngr::instance().reInit(); });
  VTRACE(2, "SYNC: raising EVC_SYNC_AFTER_ROLLBACK");
  steps.run([this] { fireSyncEvent(EVC_SYNC_AFTER_ROLLBACK); });
  // The fetches that replaced them were rolled back too.
  fChangesNotKept.clear();
  fDeletedNotSent.clear();
  fSentChanges.clear();
  fChangesPut = false;
  fNotKeptCopies.clear();
  fGroupsNotKept.clear();
  fReadObjects.clear();
  ++fChangeStamp;
}

void SyncClientTransactMngr::retryTransaction(bool doRefresh, bool wait) {
  VTRACE(1, "SYNC: retryTransaction(%d,%d)", int(doRefresh), int(wait));
  throw ErrorDetected(kServerBusyText, false, doRefresh, wait);
}

void SyncClientTransactMngr::serverBusy(bool pause) {
  VTRACE(1, "SYNC: Other sessions' changes stand in the way. Retrying transaction.");
  throw ErrorDetected(kServerBusyText, false, true, pause, true);
}

void SyncClientTransactMngr::cancelTransaction(const char* text) {
  VTRACE(1, "SYNC: cancelTransaction(%s)", text ? text : "");
  throw ErrorDetected(text, true, true, false);
}

void SyncClientTransactMngr::objectDeletedOnServer(std::uint32_t masterId) {
  VTRACE(1, "SYNC: object %X deleted on the server", unsigned(masterId));
  fDeletedOnServer.insert(masterId);
  cancelTransaction(kObjectDeletedText);
}

// ---- change tracking ----

void SyncClientTransactMngr::beginModifyObject(SyncObject* object) {
  DTRACE_SCOPE();
  DTRACE("beginModifyObject(%X)", unsigned(object->getId()));
  ++fChangeStamp;
  if (!fLocalStorage || object->storage() != fLocalStorage) return;
  SYNC_REQUIRE_MSG(fTransactionLevel > 0, "transactionLevel>0", "Not in transaction!");
  if (!fLocalStorage->hasMasterId(object->getId())) return;
  if (fModifiedObjects.count(object->getId())) return;
  const std::uint32_t g = object->groupId();
  SYNC_REQUIRE(g != 0, "groupId");
  if (fCheckedGroups.count(g)) {
    // A group locked before the body: its first change starts the send.
    if (fPlannedUnchanged.erase(g)) fModifiedObjects.insert(object->getId());
    return;
  }
  // Locked (and brought up to date) before the body.
  if (fPlannedObjects.erase(object->getId())) {
    fModifiedObjects.insert(object->getId());
    return;
  }
  // Locking on the server (requests 133/132) needs a connection.
  connection();
  const bool touchedBefore = fServerTouched;
  fServerTouched = 1;
  ProgressScope progress(*this, "Receiving...");
  NoAccessTracking noTracking(*this);
  std::uint16_t groupStatus = 0;
  // Kept for a run after a give-up whatever the answer: the group that
  // met the conflict is locked in order then too.
  fGroupsAsked.emplace(fLocalStorage->getMasterId(g), g);
  try {
    groupStatus = askGroupLock(g);
    // A lock the account's rights refuse: the reason follows, the server
    // gave its transaction up, the connection stays. The object alone is
    // asked for then, whose refusal names its own rule; granted, it serves
    // a transaction that had nothing on the server before.
    std::string groupRefusal;
    if (groupStatus == kRefusedCode) {
      fGroupsAsked.erase(fLocalStorage->getMasterId(g));
      groupRefusal = readRefusal();
      groupStatus = 0xFFFF;
    }
    if (groupStatus == 0xFFFF) {
      const std::uint16_t objectStatus = askObjectLock(object);
      if (objectStatus == kRefusedCode) throwRefused();
      if (!groupRefusal.empty() && touchedBefore) throw Refused((kRefusedText + groupRefusal + ".").c_str());
      if (objectStatus == 0xFFFF)
        fetchLockedOrRunAgain(object);
      else if (objectStatus == 3)
        objectDeletedOnServer(fLocalStorage->getMasterId(object->getId()));
      else if (objectStatus != 0)
        throw GeneralError();
    } else if (groupStatus == 3) {
      // The group went with what it held (a removed project's).
      objectDeletedOnServer(fLocalStorage->getMasterId(object->getId()));
    } else if (groupStatus != 0) {
      throw GeneralError();
    }
  } catch (const Odb::ObjectSocketStream::Error&) {
    // The link broke (a server stopped or restarted): the block tries again,
    // which reconnects or offers to work off-line; the change is not lost.
    VTRACE(2, "SYNC: Disconnected, retrying.");
    retryTransaction(false, true);
  }
  fModifiedObjects.insert(object->getId());
  // Only a group the server locked whole covers its other objects. A group
  // that changed since the last fetch was locked object by object: each
  // further object of it is locked (and, when newer there, fetched) on its
  // own, or it would be sent from a stale copy over the newer one.
  if (groupStatus == 0) fCheckedGroups.insert(g);
}

std::uint16_t SyncClientTransactMngr::askLock(std::uint16_t request, std::uint32_t id) {
  fServerConnection->writeU16(request);
  fServerConnection->writeU32(fLocalStorage->getMasterId(id));
  fServerConnection->writeStamp(fClientCache->timeStamp());
  writeSkipTimeStamps();
  const std::uint16_t status = fServerConnection->readU16();
  if (status == kBusyCode) serverBusy();
  // The server stops after a failed write: nothing the lock is for could be saved.
  if (status == kCannotSaveCode) throw Error(cannotSaveText().c_str());
  return status;
}

std::uint16_t SyncClientTransactMngr::askGroupLock(std::uint32_t group) { return askLock(133, group); }

std::uint16_t SyncClientTransactMngr::askObjectLock(const SyncObject* object) { return askLock(132, object->getId()); }

void SyncClientTransactMngr::fetchLocked(const SyncObject* object) {
  const std::uint32_t master = fLocalStorage->getMasterId(object->getId());
  // Its newer version may meet what the body read of the old one: a run
  // after a give-up takes this lock before the body reads anything.
  fObjectsAsked.emplace(master, object->getId());
  getObjectSync(master, true);
}

void SyncClientTransactMngr::fetchLockedOrRunAgain(const SyncObject* object) {
  if (!fReadObjects.count(object->getId())) {
    fetchLocked(object);
    return;
  }
  // The body read this copy, and the server's may be newer: its fetch would
  // most likely meet that read, store all it brought and have it rolled
  // back, and the next run's refresh would bring it all again. The run
  // ends here instead; the next one refreshes and locks the object before
  // its body reads it.
  VTRACE(2, "SYNC: The lock of %X needs a fetch of what the run has read. Running again.", unsigned(object->getId()));
  fObjectsAsked.emplace(fLocalStorage->getMasterId(object->getId()), object->getId());
  serverBusy(false);
}

void SyncClientTransactMngr::keepLockPlan() {
  fLockPlan.insert(fGroupsAsked.begin(), fGroupsAsked.end());
  fObjectLockPlan.insert(fObjectsAsked.begin(), fObjectsAsked.end());
}

void SyncClientTransactMngr::lockPlannedGroups() {
  if (!hasLockPlan() || !fLocalStorage) return;
  connection();
  const std::uint8_t touchedBefore = fServerTouched;
  fServerTouched = 1;
  ProgressScope progress(*this, "Receiving...");
  NoAccessTracking noTracking(*this);
  std::vector<std::uint32_t> locked;
  try {
    for (const auto& [master, g] : fLockPlan) {
      if (fCheckedGroups.count(g)) continue;
      // A group the refresh dropped is the body's to meet.
      if (!fLocalStorage->findObject(g) || fLocalStorage->getMasterId(g) != master) continue;
      fGroupsAsked.emplace(master, g);
      const std::uint16_t status = askGroupLock(g);
      if (status == 0) {
        fCheckedGroups.insert(g);
        fPlannedUnchanged.insert(g);
        locked.push_back(g);
      } else if (status == kRefusedCode) {
        // The server gave the transaction up: nothing stays locked, and the
        // body asks for each lock itself, as on a first run.
        readRefusal();
        fGroupsAsked.erase(master);
        fLockPlan.erase(master);
        forgetPlannedLocks(locked, touchedBefore);
        return;
      }
      // Changed since the refresh, or gone: the body locks object by object
      // or meets the deletion, as without a plan.
    }
    // An object whose lock brought a newer version than the run had read
    // is locked and fetched before the body reads it again: a run that
    // read first would meet every change made to it meanwhile, again and
    // again while others keep changing it. Its group was asked for above.
    for (const auto& [master, id] : fObjectLockPlan) {
      auto* object = dynamic_cast<SyncObject*>(fLocalStorage->findObject(id));
      if (!object || !fLocalStorage->hasMasterId(id) || fLocalStorage->getMasterId(id) != master) continue;
      if (!object->groupId() || fCheckedGroups.count(object->groupId()) || fPlannedObjects.count(id)) continue;
      const std::uint16_t status = askObjectLock(object);
      if (status == kRefusedCode) {
        readRefusal();
        fObjectLockPlan.erase(master);
        forgetPlannedLocks(locked, touchedBefore);
        return;
      }
      if (status == 0xFFFF) fetchLocked(object);
      // Deleted meanwhile: the body meets it, as without a plan.
      if (status == 0 || status == 0xFFFF) fPlannedObjects.insert(id);
    }
  } catch (const Odb::ObjectSocketStream::Error&) {
    VTRACE(2, "SYNC: Disconnected, retrying.");
    retryTransaction(false, true);
  }
}

void SyncClientTransactMngr::forgetPlannedLocks(const std::vector<std::uint32_t>& groups, std::uint8_t touchedBefore) {
  for (std::uint32_t done : groups) {
    fCheckedGroups.erase(done);
    fPlannedUnchanged.erase(done);
  }
  fPlannedObjects.clear();
  fServerTouched = touchedBefore;
}

void SyncClientTransactMngr::writeSkipTimeStamps() {
  const std::uint32_t n = fClientCache->skipTimeStampCount();
  fServerConnection->writeU32(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const SyncTimeStamp s = fClientCache->skipTimeStampAt(i);
    VTRACE(1, "SYNC: skip timestamp %llu", static_cast<unsigned long long>(s.value()));
    fServerConnection->writeStamp(s);
  }
  progressStep();
}

void SyncClientTransactMngr::markModifiedObject(SyncObject* object) {
  DTRACE_SCOPE();
  DTRACE("markModifiedObject(%X)", unsigned(object->getId()));
  ++fChangeStamp;
  if (!fLocalStorage || object->storage() != fLocalStorage) return;
  if (!fLocalStorage->hasMasterId(object->getId())) return;
  if (!fCurrentModifiedSet) fCurrentModifiedSet = new (fLocalStorage) ClientTransactionModifiedSet;
  const std::uint32_t elemId = object->modificationElemId();
  auto* newest = elemId ? static_cast<ClientTransactionModifiedElem*>(fLocalStorage->findObject(elemId)) : nullptr;
  if (newest && newest->set() == fCurrentModifiedSet) return;
  auto* elem = new (fLocalStorage) ClientTransactionModifiedElem(fCurrentModifiedSet, newest);
  VTRACE(3, "SYNC: Created elem %X, set %X for object %X", unsigned(elem->getId()),
         unsigned(fCurrentModifiedSet->getId()), unsigned(object->getId()));
  object->setModificationElemId(elem->getId());
  fCurrentModifiedSet->objects().append(object);
}

void SyncClientTransactMngr::noteCheckinChange(SyncObject* object) {
  fModifiedObjects.insert(object->getId());
  fServerTouched = 1;
}

void SyncClientTransactMngr::noteObjectDeleted(SyncObject* object) {
  ++fChangeStamp;
  // A deleted group is looked up afresh.
  std::uint32_t& marked = fMarkedGroups[object->getId() % fMarkedGroups.size()];
  if (marked == object->getId()) marked = 0;
  if (fLocalStorage && object->storage() == fLocalStorage && fLocalStorage->hasMasterId(object->getId()))
    fDeletedObjects.insert(object->getId());
}

// ---- server exchanges ----

void SyncClientTransactMngr::refresh() {
  getObjectSync(0, false);
  // Each fetched with its group as it is now on the server.
  const std::set<std::uint32_t> refetch = std::move(fRefetch);
  fRefetch.clear();
  for (std::uint32_t masterId : refetch)
    if (fLocalStorage->hasMasterId(masterId)) getObjectSync(masterId, false);
  dropObjectsDeletedOnServer();
}

void SyncClientTransactMngr::rollbackOnServer() {
  if (!fServerConnection || !fServerConnection->isConnected()) return;
  try {
    fServerConnection->writeU16(131);
    const std::uint16_t status = fServerConnection->readU16();
    if (status != 0) {
      VTRACE(1, "SYNC: Invalid response from server %d while rollback. Ingnoring and disconnecting for autorollback.",
             int(status));
      fServerConnection->closeSocket();
    }
  } catch (const Exceptions::UserExceptionT<int>& e) {
    VTRACE(1, "SYNC: Socket error %s while rollback. Ingnoring.", e.message());
  }
}

void SyncClientTransactMngr::protocolError(const char* what) {
  VTRACE(1, "SYNC: Invalid response from server: %s.", what);
  abandonExchange("invalid response");
  throw ProtocolError(kInvalidResponseText);
}

void SyncClientTransactMngr::abandonExchange(const char* why) {
  VTRACE(1, "SYNC: Server exchange left half-way (%s). Disconnecting for autorollback.", why);
  // The rest of the exchange cannot be told from the next one: end the
  // connection, the server rolls back with it.
  if (fServerConnection && fServerConnection->isConnected()) fServerConnection->closeSocket();
}

void SyncClientTransactMngr::markInitialRestoreUuid(const Platforms::Guid& restorePointUuid) {
  char text[37];
  Platforms::guidToText(restorePointUuid, text);
  VTRACE(1, "SyncClientTransactMngr::markInitialRestoreUuid(restorePointUuid=%s)", text);
  fClientCache->setRestorePointUuid(restorePointUuid);
}

// ---- waiting and progress ----

void SyncClientTransactMngr::setSleeper(SyncSleeper* sleeper) { fSleeper = sleeper; }

void SyncClientTransactMngr::waitWithProgress(std::int32_t seconds) { waitMsWithProgress(seconds * 1000); }

void SyncClientTransactMngr::waitMsWithProgress(std::int32_t ms) {
  ProgressScope progress(*this, "Waiting");
  progressTotal((ms + kWaitSliceMs - 1) / kWaitSliceMs);
  SyncSleeper& sleeper = fSleeper ? *fSleeper : systemSleeper();
  while (ms > 0) {
    sleeper.sleepMs(std::uint32_t(std::min(ms, kWaitSliceMs)));
    progressStep();
    ms -= kWaitSliceMs;
  }
}

std::uint64_t SyncClientTransactMngr::nowMs() { return (fSleeper ? *fSleeper : systemSleeper()).nowMs(); }

std::uint32_t SyncClientTransactMngr::spreadMs(std::uint32_t below) {
  return (fSleeper ? *fSleeper : systemSleeper()).spreadMs(below);
}

void SyncClientTransactMngr::progressStart(const char* text) {
  fProgressEvent.raise([](ProgressEventHandler& h) { h.onProgress(PROGRESS_START, nullptr, 0); });
  progressText(text);
}

void SyncClientTransactMngr::progressText(const char* text) {
  fProgressEvent.raise([&](ProgressEventHandler& h) { h.onProgress(PROGRESS_TEXT, text ? text : "", 0); });
}

void SyncClientTransactMngr::progressTotal(std::int32_t n) {
  fProgressEvent.raise([&](ProgressEventHandler& h) { h.onProgress(PROGRESS_TOTAL, nullptr, n); });
}

void SyncClientTransactMngr::progressStep() {
  fProgressEvent.raise([](ProgressEventHandler& h) { h.onProgress(PROGRESS_STEP, nullptr, 0); });
}

void SyncClientTransactMngr::progressEnd() {
  fProgressEvent.raise([](ProgressEventHandler& h) { h.onProgress(PROGRESS_END, nullptr, 0); });
}

void SyncClientTransactMngr::fireSyncEvent(std::uint8_t code) {
  fSyncEvent.raise([code](SyncEventHandler& h) { h.onSyncEvent(code); });
}

// ---- storage handlers ----

int SyncClientTransactMngr::onOdbError(OdbStorage* sender, int code, const char* message, void* param) {
  DTRACE_SCOPE();
  DTRACE("SyncClientTransactMngr::onOdbError(msg=%s)", message ? message : "");
  SYNC_REQUIRE(sender == fLocalStorage, "storage==localStorage");
  if (code != Odb::ODB_ERR_ILLEGAL_ID || !param) return 0;
  const std::uint32_t id = static_cast<const Odb::OdbIllegalIdInfo*>(param)->id;
  const std::uint32_t master = fLocalStorage->getMasterId(id);
  if (master <= kFirstGlobalId || master >= kGlobalIdLimit) return 0;
  runTransactBlock(vexilDbgGroup, [this, master] { getObjectSync(master, false); });
  return Odb::ODB_ANSWER_RETRY;
}

SyncClientTransactMngr::AccessKind SyncClientTransactMngr::accessKindOf(OdbObject* object) {
  const std::type_info& type = typeid(*object);
  AccessKindSlot& slot = fAccessKinds[(reinterpret_cast<std::uintptr_t>(&type) >> 4) % fAccessKinds.size()];
  if (slot.type != &type) {
    slot.type = &type;
    slot.kind = dynamic_cast<SyncGroupId*>(object)  ? AccessKind::Group
                : dynamic_cast<SyncObject*>(object) ? AccessKind::Grouped
                                                    : AccessKind::Plain;
  }
  return slot.kind;
}

int SyncClientTransactMngr::onObjectAccess(OdbStorage*, OdbObject* object) {
  if (!fAccessTracking || !object) return 0;
  fReadObjects.insert(object->getId());
  if (accessKindOf(object) != AccessKind::Grouped) return 0;
  const std::uint32_t g = static_cast<SyncObject*>(object)->groupId();
  if (g == 0) return 0;
  SyncClientGroupMngr& groups = SyncClientGroupMngr::instance();
  if (groups.accessMarksEpoch() != fMarkedGroupsEpoch) {
    fMarkedGroups.fill(0);
    fMarkedGroupsEpoch = groups.accessMarksEpoch();
  }
  std::uint32_t& marked = fMarkedGroups[g % fMarkedGroups.size()];
  if (marked == g) {
    // Looked up already: only the group's own read, as findObject gives it.
    fReadObjects.insert(g);
    return 0;
  }
  // findObject: the group's own read is recorded, and it is no grouped object.
  if (!fLocalStorage || !fLocalStorage->findObject(g)) return 0;
  if (!fLocalStorage->hasMasterId(g) || groups.groupAccessed(g)) marked = g;
  return 0;
}

}  // namespace Vexil::Sync
