// The client transaction manager: the single object that holds the state of
// the client's current transaction. It opens the client transaction for the
// outermost transaction block, is the client storage's error and
// object-access handler, records what a transaction locks, reads, changes
// and deletes, and publishes the sync, progress, after-receive and
// server-objects-upgraded events. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "_OdbEvents.h"
#include "_SyncIdBitSet.h"
#include "_SyncTimeStamp.h"
#include "_events.h"
#include "_exceptions.h"
#include "Platform/_guid.h"

namespace Vexil::Odb {
class OdbStorage;
class OdbObject;
class OdbClassDescriptor;
}  // namespace Vexil::Odb

namespace Vexil::Sync {

class ClientCache;
class ClientTransactionModifiedSet;
class ObjectGroupChain;
class ServerConnection;
class ServerConnectionStream;
class SyncObject;
class SyncSleeper;
class AllSteps;

// Sync event codes.
constexpr std::uint8_t EVC_SYNC_AFTER_ROLLBACK = 1;
constexpr std::uint8_t EVC_SYNC_BLOCK_END = 2;
constexpr std::uint8_t EVC_SYNC_RESTORE_DETECTED = 3;
// After a commit that kept a fetched server version in place of committed,
// unsent changes of this client (changesNotKept names the objects); also
// after such a commit failed in a way the storage's reopen may complete.
constexpr std::uint8_t EVC_SYNC_CHANGES_NOT_KEPT = 4;
// The local storage refuses commits since a write failed: raised once per
// storage, when the manager first meets it. From then on nothing is sent
// and every transaction ends with StorageRefusesCommits (_SyncAbort.h).
constexpr std::uint8_t EVC_SYNC_STORAGE_REFUSES_COMMITS = 5;
// After a commit that left out unsent changes of this client to objects the
// server no longer has (deletedNotSent names them; their copies go next).
constexpr std::uint8_t EVC_SYNC_DELETED_NOT_SENT = 6;
// After a commit that sent this client's changes to the server (sentChanges
// names each object sent, with the stamp the server gave the put).
constexpr std::uint8_t EVC_SYNC_CHANGES_SENT = 7;

// Progress codes.
constexpr int PROGRESS_START = 0;
constexpr int PROGRESS_TEXT = 1;
constexpr int PROGRESS_TOTAL = 2;
constexpr int PROGRESS_STEP = 3;
constexpr int PROGRESS_END = 4;

class SyncClientTransactMngr : public Odb::OdbErrorHandler, public Odb::OdbObjectAccessHandler {
public:
  // ---- failures ----
  class Error : public Exceptions::UserExceptionT<int> {
  public:
    using UserExceptionT::UserExceptionT;
  };
  class GeneralError : public Error {
  public:
    GeneralError();
  };
  // Rolls the transaction back, then retries (cancel 0) or stops (cancel 1).
  // `busy`: the server gave the transaction up for other members' changes
  // (status 0xFFFC); it is run again, with a refresh, after short growing
  // waits for as long as the block's busy time allows.
  class ErrorDetected : public Error {
  public:
    ErrorDetected(const char* text, bool cancel, bool doRefresh, bool wait, bool busy = false)
        : Error(text), cancel(cancel ? 1 : 0), doRefresh(doRefresh ? 1 : 0), wait(wait ? 1 : 0), busy(busy ? 1 : 0) {}
    std::uint8_t cancel;
    std::uint8_t doRefresh;
    std::uint8_t wait;
    std::uint8_t busy;
  };
  // The server database was restored while a transaction was open.
  class RestoreDetected : public Error {
  public:
    explicit RestoreDetected(const Platforms::Guid& uuid) : Error(""), restorePointUuid(uuid) {}
    Platforms::Guid restorePointUuid;
  };

  // A server reply that breaks the protocol (ids, classes, counts or codes
  // the request cannot have); the transaction rolls back, the data socket
  // is closed.
  class ProtocolError : public Error {
  public:
    using Error::Error;
  };
  // The server's rights refused a put; the text names the rule.
  class Refused : public Error {
  public:
    using Error::Error;
  };
  // The link broke after the commit was asked and before the server said
  // whether it committed. The local copy was brought to what the server
  // holds (when it could be reached), so the user can see which it was.
  class OutcomeUnknown : public Error {
  public:
    using Error::Error;
  };

  static constexpr const char* kGeneralErrorText = "General error while processing ditributed transaction";
  static constexpr const char* kServerBusyText = "Could not complete operation. Server is busy. Please try again later";
  static constexpr const char* kObjectDeletedText =
      "Cannot complete operation because the requested object has been deleted from the server by another user.";
  static constexpr const char* kUnknownProtocolText = "Server does not understand protocol.";
  static constexpr const char* kInvalidResponseText = "Invalid response from server";
  static constexpr const char* kRefusedText = "The server refused the change: ";
  static constexpr const char* kNotCommittedText = "The server could not save the change. Nothing of it was kept.";
  // Before the server's reason (its disk is full, say).
  static constexpr const char* kCannotSaveText = "The server cannot save: ";
  static constexpr const char* kOutcomeUnknownText =
      "The connection to the server broke before the server said whether it saved the change. What the server "
      "holds is shown now: look whether the change is there before you make it again.";
  // The same when the server could not be reached afterwards either.
  static constexpr const char* kOutcomeUnknownOfflineText =
      "The connection to the server broke before the server said whether it saved the change, and the server "
      "cannot be reached now: whether the change was saved is unknown. What the server holds is shown as soon as "
      "the client is connected again: look whether the change is there before you make it again.";

  // ---- no connection ----
  // Asked when a server request finds no connection. The client frame
  // throws WorkingOffline when the user works off-line; when the handler
  // returns, or there is none, the request throws UserAbort.
  class NoConnectionHandler {
  public:
    virtual ~NoConnectionHandler() = default;
    virtual void onNoConnection() = 0;
  };
  void setNoConnectionHandler(NoConnectionHandler* handler) { fNoConnectionHandler = handler; }

  // ---- events ----
  class SyncEventHandler;
  class SyncEventEvent : public EventSupport::MultiEventBase<SyncEventHandler, SyncEventEvent> {};
  class SyncEventHandler : public EventSupport::MultiEventHandler<SyncEventEvent, SyncEventHandler> {
  public:
    virtual void onSyncEvent(std::uint8_t code) = 0;
  };
  class AfterReceiveHandler;
  class AfterReceiveEvent : public EventSupport::MultiEventBase<AfterReceiveHandler, AfterReceiveEvent> {};
  class AfterReceiveHandler : public EventSupport::MultiEventHandler<AfterReceiveEvent, AfterReceiveHandler> {
  public:
    virtual void onAfterReceive(const std::vector<Odb::OdbObject*>& received) = 0;
  };
  class ServerObjectsUpgradedHandler;
  class ServerObjectsUpgradedEvent
      : public EventSupport::MultiEventBase<ServerObjectsUpgradedHandler, ServerObjectsUpgradedEvent> {};
  class ServerObjectsUpgradedHandler
      : public EventSupport::MultiEventHandler<ServerObjectsUpgradedEvent, ServerObjectsUpgradedHandler> {
  public:
    virtual void onServerObjectsUpgraded() = 0;
  };
  class ProgressEventHandler;
  class ProgressEventEvent : public EventSupport::MultiEventBase<ProgressEventHandler, ProgressEventEvent> {};
  class ProgressEventHandler : public EventSupport::MultiEventHandler<ProgressEventEvent, ProgressEventHandler> {
  public:
    // text for PROGRESS_TEXT, number for PROGRESS_TOTAL.
    virtual void onProgress(int code, const char* text, std::int32_t number) = 0;
  };

  // The application's fault filter: true lets execution resume.
  using ExceptionFilter = bool (*)(void* record, void* context);

  // The process's manager.
  static SyncClientTransactMngr& instance();

  SyncClientTransactMngr();
  ~SyncClientTransactMngr() override;
  SyncClientTransactMngr(const SyncClientTransactMngr&) = delete;
  SyncClientTransactMngr& operator=(const SyncClientTransactMngr&) = delete;

  // ---- life cycle ----
  void init(Odb::OdbStorage* localStorage, ServerConnection* serverConnection);
  void setStorage(Odb::OdbStorage* storage);
  void shutdown();

  // ---- transactions ----
  void beginTransaction();
  bool isInTransaction() const { return fTransactionLevel > 0; }
  int transactionLevel() const { return fTransactionLevel; }
  // Local commit after the group chains were checked; a transaction that
  // talked to the server also commits there.
  void commit();
  // Rolls both sides back, re-initialises the group tables, fires sync
  // event 1. Every step runs; the first failure is passed on afterwards.
  void rollback();
  // The client frame opened a new server session. The old one's
  // transaction ended with it, locks included: a transaction that had
  // spoken to the server (or is sending) starts over.
  void serverSessionStarted();
  [[noreturn]] void retryTransaction(bool doRefresh, bool wait);
  // Other sessions' changes stand in the way: the server answered status
  // 0xFFFC (it gave this transaction up with its locks, for a lock
  // conflict), or a fetch brought a newer version of an object this
  // transaction read. The block runs again, refreshed; after a pause when
  // `pause` (the server's answer: let the other session finish first).
  [[noreturn]] void serverBusy(bool pause = true);
  [[noreturn]] void cancelTransaction(const char* text);
  // The server has no object with the master id (status 3): the block is
  // cancelled with the deleted-object text, and the refresh after it drops
  // the local copy.
  [[noreturn]] void objectDeletedOnServer(std::uint32_t masterId);
  // The local copies of the objects the server answered deleted leave the
  // cache, with their unsent changes (inside a transaction), and so do the
  // copies a restore did not keep, once told.
  void dropObjectsDeletedOnServer();
  bool hasObjectsDeletedOnServer() const {
    return !fDeletedOnServer.empty() || !fNotKeptCopies.empty() || !fGroupsNotKept.empty();
  }

  // ---- server exchanges ----
  // Brings the cached groups up to date (request 128 without an object).
  void refresh();
  // Fetches the changed objects of the cached groups, and the object with
  // the master id when not 0 (locked when asked).
  Odb::OdbObject* getObjectSync(std::uint32_t masterId, bool lock = false);
  // Drops the cached server objects and records the new restore point. What
  // this account holds of its own stays where the restored server agrees
  // (_SyncClntTrnsRestore.cpp): copies it holds checked out with unsent
  // changes whose server version is still their base and still held here,
  // and objects made here and never sent; what of it cannot stay is told as
  // not kept (changesNotKept), its copies dropped after the notice.
  void restoreDetected(const Platforms::Guid& restorePointUuid);
  void markInitialRestoreUuid(const Platforms::Guid& restorePointUuid);
  // Request 134: the server's version of a checked-out object replaces the
  // local one.
  void undoCheckout(SyncObject* object);
  // A reply that breaks the protocol: closes the data socket (the server
  // rolls back with it) and throws ProtocolError.
  [[noreturn]] void protocolError(const char* what);
  // An exchange with the server failed half-way for a reason of this side
  // (a local write, an assertion): the rest of it cannot be told from the
  // next one, so the data socket is closed, as for a protocol error.
  void abandonExchange(const char* why);

  // ---- lock order ----
  // The server gave the block's run up for a lock conflict: the groups that
  // run asked to lock whole, and the objects whose locks brought a newer
  // version, are kept for the runs that follow.
  void keepLockPlan();
  // Before the body of a run that follows a give-up: the kept groups,
  // locked in ascending id as the server orders its own locks, so two
  // blocks on the same groups wait for each other instead of deadlocking;
  // then the kept objects, fetched with their locks.
  void lockPlannedGroups();
  // An outermost block begins or ends: a plan is the block's own.
  void dropLockPlan() {
    fLockPlan.clear();
    fObjectLockPlan.clear();
  }
  bool hasLockPlan() const { return !fLockPlan.empty() || !fObjectLockPlan.empty(); }
  // Master id -> local id of the groups kept.
  const std::map<std::uint32_t, std::uint32_t>& lockPlan() const { return fLockPlan; }

  // ---- change tracking (SyncObject hooks) ----
  void beginModifyObject(SyncObject* object);
  void markModifiedObject(SyncObject* object);
  void noteCheckinChange(SyncObject* object);
  void noteObjectDeleted(SyncObject* object);

  // ---- sending (request 129) ----
  // Sends the cover set of the transaction's changes.
  void updateSessionModifiedObjects();
  // The cover set, computed in place in `cover`; `sets` collects the
  // modification sets met.
  void calcCoverSet(std::set<std::uint32_t>& cover, std::set<std::uint32_t>& sets);
  // Adds the new local objects the objects refer to, directly or through
  // other new objects.
  void addLocalReferences(std::set<std::uint32_t>& ids);
  // Deletes the modification records of the cover.
  void removeCoverSet(const std::set<std::uint32_t>& cover, const std::set<std::uint32_t>& sets);
  // The master ids of the groups of the cover.
  void calcObjectGroups(const std::set<std::uint32_t>& cover, std::set<std::uint32_t>& groups);
  // The master ids the server gave the new objects of the cover.
  void processPutReply(const std::set<std::uint32_t>& cover);
  // Reply code of a put refused by the server's rights; its text follows.
  static constexpr std::uint16_t kRefusedCode = 0xFFFD;
  // Reply code of a request whose transaction the server gave up for a lock
  // conflict: nothing of it stays there, the connection goes on.
  static constexpr std::uint16_t kBusyCode = 0xFFFC;
  // Reply code of a put or commit the server cannot save (a write of its
  // storage failed); nothing of the transaction stays there, and its
  // reason's text follows.
  static constexpr std::uint16_t kCannotSaveCode = 0xFFFB;
  static constexpr std::uint32_t kMaxRefusalLength = 1024;
  // A refusal's reason (after its status 0xFFFD or 0xFFFB); throwRefused raises it.
  std::string readRefusal();
  [[noreturn]] void throwRefused();
  // The user's text of a change the server cannot save, its reason read.
  std::string cannotSaveText();

  // ---- waiting and progress ----
  // Sleeps in 50 ms slices, one progress step each, inside its own busy period.
  void waitWithProgress(std::int32_t seconds);
  // The same for a pause in milliseconds.
  void waitMsWithProgress(std::int32_t ms);
  // The sleeper's clock, in milliseconds.
  std::uint64_t nowMs();
  // The sleeper's spread of a pause, below `below` milliseconds.
  std::uint32_t spreadMs(std::uint32_t below);
  // Null restores the system sleeper.
  void setSleeper(SyncSleeper* sleeper);
  void progressStart(const char* text);
  void progressText(const char* text);
  void progressTotal(std::int32_t n);
  void progressStep();
  void progressEnd();

  // ---- faults ----
  void setExceptionFilter(ExceptionFilter filter) { fExceptionFilter = filter; }
  bool callExceptionFilter(void* record, void* context) const {
    return fExceptionFilter ? fExceptionFilter(record, context) : false;
  }

  // ---- storage handlers ----
  int onOdbError(Odb::OdbStorage* sender, int code, const char* message, void* param) override;
  int onObjectAccess(Odb::OdbStorage* sender, Odb::OdbObject* object) override;

  // ---- events ----
  SyncEventEvent& syncEvent() { return fSyncEvent; }
  AfterReceiveEvent& afterReceiveEvent() { return fAfterReceiveEvent; }
  ServerObjectsUpgradedEvent& serverObjectsUpgradedEvent() { return fServerObjectsUpgradedEvent; }
  ProgressEventEvent& progressEvent() { return fProgressEvent; }
  void fireSyncEvent(std::uint8_t code);

  // ---- state ----
  Odb::OdbStorage* localStorage() const { return fLocalStorage; }
  ServerConnection* serverConnection() const { return fServerConnection; }
  ClientCache* clientCache() const { return fClientCache; }
  bool serverTouched() const { return fServerTouched != 0; }
  bool accessTracking() const { return fAccessTracking != 0; }
  void setAccessTracking(bool on) {
    fAccessTracking = on ? 1 : 0;
    ++fChangeStamp;
  }
  // What `lookup` hands out is looked up only to be changed, and the
  // change begins with its beginModify, which brings the server's newer
  // version before anything of it is read: the lookup is no read of the
  // transaction, and a newer version its lock brings runs nothing again.
  template <class Lookup>
  auto lookUpToChange(Lookup&& lookup) {
    struct Restore {
      std::uint8_t& flag;
      std::uint8_t was;
      ~Restore() { flag = was; }
    } restore{fAccessTracking, fAccessTracking};
    fAccessTracking = 0;
    return lookup();
  }
  ClientTransactionModifiedSet* currentModifiedSet() const { return fCurrentModifiedSet; }
  const std::set<std::uint32_t>& modifiedObjects() const { return fModifiedObjects; }
  const std::set<std::uint32_t>& checkedGroups() const { return fCheckedGroups; }
  const IdBitSet& readObjects() const { return fReadObjects; }
  const std::set<std::uint32_t>& deletedObjects() const { return fDeletedObjects; }
  // Objects whose committed, unsent changes a fetch of this transaction
  // replaced with the server's version (they were checked in elsewhere).
  const std::vector<std::uint32_t>& changesNotKept() const { return fChangesNotKept; }
  // Objects whose unsent changes rode along with this transaction's and
  // were left out of its send: the server no longer has them.
  const std::vector<std::uint32_t>& deletedNotSent() const { return fDeletedNotSent; }
  // The objects the committing transaction sent (master ids, local id
  // beside), each with the stamp the server gave its put.
  struct SentChange {
    std::uint32_t masterId;
    std::uint32_t localId;
    SyncTimeStamp stamp;
  };
  const std::vector<SentChange>& sentChanges() const { return fSentChanges; }
  // The server's change stamp of the object the last fetch asked for by id;
  // none when the reply did not bring it (this side's copy is up to date).
  const std::optional<SyncTimeStamp>& requestedVersion() const { return fRequestedVersion; }
  // Moves on at everything that may change what the local objects hold (a
  // transaction begun or rolled back, an object modified or deleted, objects
  // received) and whenever the read objects start afresh: a cache of values
  // derived from objects is good while it stands, and reading through it
  // records the same objects as reading them.
  std::uint64_t changeStamp() const { return fChangeStamp; }
  // How many objects the fetches have brought so far: other sessions'
  // commits (a fetch sends none of the client's own changes back). New ones
  // while the server answers busy show it getting on with others' work.
  std::uint64_t receivedCount() const { return fReceivedCount; }

private:
  // The connection for a server request; without one, the no-connection
  // handler's answer or UserAbort.
  ServerConnection& connection();
  // Writes the skip list on the connection.
  void writeSkipTimeStamps();
  // A lock request (132 or 133) for the local id with the client's stamp:
  // its status (busy and cannot-save raised).
  std::uint16_t askLock(std::uint16_t request, std::uint32_t id);
  // Request 133 for the group (local id); its status, busy thrown.
  std::uint16_t askGroupLock(std::uint32_t group);
  // Request 132 for the object with the client's stamp: its status (busy
  // and cannot-save raised).
  std::uint16_t askObjectLock(const SyncObject* object);
  // The object's newer version, fetched with its lock (request 128).
  void fetchLocked(const SyncObject* object);
  // For the body's change: fetchLocked, or the run again at once when the
  // body has read the object already.
  void fetchLockedOrRunAgain(const SyncObject* object);
  // A planned lock refused: the server gave the transaction up, so nothing
  // planned stays locked.
  void forgetPlannedLocks(const std::vector<std::uint32_t>& groups, std::uint8_t touchedBefore);
  // Forgets the object's committed, unsent changes that a fetched version
  // replaces, and notes it for the commit's notice.
  void dropUnsentChanges(SyncObject* object);
  // Notes the objects of a put the server took, with the put's stamp.
  void noteSent(const std::set<std::uint32_t>& cover, const SyncTimeStamp& stamp);
  // Takes the object out of its unsent modification sets, its records deleted.
  void forgetUnsentChanges(SyncObject* object);
  // Whether the running transaction changed the object.
  bool changedInThisTransaction(const SyncObject* object) const;
  // A fetch's list of every member of a group this client holds: what the
  // copy holds beyond it left the group (a move the server no longer knew
  // of since this copy's stamp) and is fetched afresh, by id. A copy this
  // transaction changed makes the block run again.
  void noteObjectsThatLeft(std::uint32_t groupMasterId, const std::vector<std::uint32_t>& members, bool& conflict);
  // Fetches each of them, with its group as it is now.
  void fetchObjectsThatLeft();
  // Inside the fetch that follows a restore: whether the local copy, held
  // here with unsent changes, stays (the server's image is read and
  // dropped); else the image replaces it as any other.
  bool keepsHeldCopy(ServerConnectionStream& in, SyncObject* local, std::uint32_t masterId);
  void discardIncomingObject(ServerConnectionStream& in, const Odb::OdbClassDescriptor* descriptor,
                             std::uint32_t id);
  // After that fetch: what the kept groups hold that the restored server
  // did not send goes, and what of this account's own refers to it is not
  // kept either.
  void settleKeptAcrossRestore(const std::vector<ObjectGroupChain*>& kept);
  // The copy's unsent changes are told as not kept; the copy goes after
  // the notice.
  void notKeptAcrossRestore(SyncObject* object);
  // The put named `masterId`, which the server no longer has: a change of
  // this transaction's own cancels it; one that rode along from earlier
  // unsent changes is left out of the send.
  void leaveOutDeleted(std::uint32_t masterId, const std::set<std::uint32_t>& cover,
                       const std::set<std::uint32_t>& own);
  // The server part of a commit (requests 129 and 130).
  void commitOnServer();
  // Request 131 when the server was touched and the socket is up.
  void rollbackOnServer();
  // The local half of every rollback: the storage, the group tables, sync
  // event 1; each step runs whatever the others throw.
  void rollbackLocally(AllSteps& steps);
  // Rolls both sides back after the commit failed; failures of the
  // rollback itself are only logged.
  void rollbackFailedCommit();
  // The commit's status never came: the local side rolls back, the server's
  // state is fetched in a transaction of its own, and OutcomeUnknown says so
  // (and, when the server could not be reached, that its state is owed).
  [[noreturn]] void commitOutcomeUnknown();
  // The server's state owed after a commit of unknown outcome, fetched on
  // the first connection that can (inside the caller's transaction).
  void fetchOwedServerState();
  // Throws StorageRefusesCommits (told once) while the local storage
  // refuses commits: nothing may go to the server that this side cannot keep.
  void refuseWhileStorageRefusesCommits();
  // Sync event EVC_SYNC_STORAGE_REFUSES_COMMITS, once per storage.
  void tellStorageRefusesCommits();

  SyncEventEvent fSyncEvent;
  AfterReceiveEvent fAfterReceiveEvent;
  ServerObjectsUpgradedEvent fServerObjectsUpgradedEvent;
  ProgressEventEvent fProgressEvent;
  std::int32_t fTransactionLevel = 0;
  std::uint8_t fServerTouched = 0;
  std::uint8_t fCommitting = 0;
  // A commit's outcome is unknown and the server's state was not fetched yet.
  bool fServerStateOwed = false;
  bool fFetchingOwedState = false;
  // The user was told that this storage refuses commits.
  std::uint8_t fStorageRefusalTold = 0;
  std::set<std::uint32_t> fModifiedObjects;
  std::set<std::uint32_t> fCheckedGroups;
  // Groups asked for whole in this transaction (granted, changed since
  // seen, or met by a conflict), and those kept from runs given up (master
  // id -> local id).
  std::map<std::uint32_t, std::uint32_t> fGroupsAsked;
  std::map<std::uint32_t, std::uint32_t> fLockPlan;
  // Objects whose lock fetched a newer version in this transaction, and
  // those kept from runs given up (master id -> local id).
  std::map<std::uint32_t, std::uint32_t> fObjectsAsked;
  std::map<std::uint32_t, std::uint32_t> fObjectLockPlan;
  // Groups locked before the body whose objects it has not changed yet.
  std::set<std::uint32_t> fPlannedUnchanged;
  // Objects locked before the body that it has not changed yet (local ids).
  std::set<std::uint32_t> fPlannedObjects;
  IdBitSet fReadObjects;
  std::set<std::uint32_t> fDeletedObjects;
  std::vector<std::uint32_t> fChangesNotKept;
  std::vector<std::uint32_t> fDeletedNotSent;
  std::vector<SentChange> fSentChanges;
  // A put went out in this transaction: only then can a lost commit status
  // hide a change the server kept.
  bool fChangesPut = false;
  std::optional<SyncTimeStamp> fRequestedVersion;
  // Master ids; kept across the rollback of the block that learnt them.
  std::set<std::uint32_t> fDeletedOnServer;
  // Master ids of a put the server gave up, fetched one by one at the next
  // refresh; kept across the rollback.
  std::set<std::uint32_t> fRefetch;
  static constexpr std::size_t kMaxRefetch = 64;
  // Master ids of copies whose objects left their group (above).
  std::set<std::uint32_t> fLeftTheirGroup;
  // The check of what a restore keeps, during its fetch.
  struct RestoreCheck {
    bool active = false;
    // Copies held here with unsent changes, by id: their base stamp's low word.
    std::map<std::uint32_t, std::uint32_t> held;
    // Of them, those whose server version is their base, still held here.
    std::set<std::uint32_t> confirmed;
    // What the fetch sent of the kept groups.
    std::set<std::uint32_t> received;
  };
  RestoreCheck fRestoreCheck;
  // Copies told as not kept across a restore, dropped after the notice.
  std::vector<std::uint32_t> fNotKeptCopies;
  // Kept groups the restored server lacks, dropped after them.
  std::vector<std::uint32_t> fGroupsNotKept;
  bool fFetchingThoseThatLeft = false;
  ExceptionFilter fExceptionFilter = nullptr;
  Odb::OdbStorage* fLocalStorage = nullptr;
  ServerConnection* fServerConnection = nullptr;
  NoConnectionHandler* fNoConnectionHandler = nullptr;
  ClientCache* fClientCache = nullptr;
  ClientTransactionModifiedSet* fCurrentModifiedSet = nullptr;
  std::uint8_t fAccessTracking = 0;
  SyncSleeper* fSleeper = nullptr;
  std::uint64_t fChangeStamp = 0;
  std::uint64_t fReceivedCount = 0;

  // What the access handler does with an object of a class, found by
  // dynamic_cast once per class and kept by its type: the handler runs for
  // every object the storage hands out.
  enum class AccessKind : std::uint8_t { Plain, Grouped, Group };
  AccessKind accessKindOf(Odb::OdbObject* object);
  struct AccessKindSlot {
    const std::type_info* type = nullptr;
    AccessKind kind = AccessKind::Plain;
  };
  std::array<AccessKindSlot, 64> fAccessKinds{};
  // Groups this handler has looked up since the group manager's marks last
  // changed, found and either marked as read or local (by group id modulo
  // the size; 0 = none): a report reads many objects of one group in a row.
  std::array<std::uint32_t, 64> fMarkedGroups{};
  std::uint64_t fMarkedGroupsEpoch = 0;
};

}  // namespace Vexil::Sync
