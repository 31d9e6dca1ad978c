// The data protocol, server side: one ClientRequestHandler per data
// connection, on the connection's own thread. It keeps one storage
// transaction open for the whole connection (commit and rollback requests
// end it and open the next), logs the user in, and serves fetches, locks,
// puts, commits and rollbacks against the master storage.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CertificateQuota.h"
#include "CommittedGroupStamps.h"
#include "ClientCertificates.h"
#include "DataSessionDirectory.h"
#include "LoopbackOwner.h"
#include "RemovedObjectGuard.h"
#include "ReplySpool.h"
#include "ServerSettings.h"
#include "Services.h"
#include "WritePolicy.h"
#include "_OdbSocketStream.h"
#include "_SyncServerMngr.h"

class Account;

namespace Vexil::Odb {
class OdbLockError;
class OdbStorage;
}  // namespace Vexil::Odb

namespace TolmServer {

class CheckReadLocks;
class HistoryManager;

inline constexpr std::uint32_t kDataTransportVersion = 133;
inline constexpr std::uint32_t kDataServerBuild = 162;
// Logins and passwords longer than this end the connection.
inline constexpr std::uint32_t kLoginTextLimit = 4096;
// The room a put needs left in the database before it starts: what its
// images may take once they are read (a raw block is at most 64 MB). What
// stays below it serves log-ins and locks.
inline constexpr std::uint32_t kDefaultPutHeadroom = 128u << 20;

// What every data connection shares.
struct DataServerSetup {
  Vexil::Odb::OdbStorage* storage = nullptr;
  DataSessionDirectory* directory = nullptr;
  HistoryManager* history = nullptr;  // null: no history records
  WritePolicy* policy = nullptr;      // null: the standard rules
  // Who needs no password from this machine; null: nobody.
  const LoopbackOwner* loopbackOwner = nullptr;
  // Certificates before log-in per peer address; null: the shared quota.
  CertificateQuota* certificateQuota = nullptr;
  // The folder of the client update files ("AutoUpdate" in the data folder).
  std::string updateFolder;
  // What the root reaches since the start; null: only freed objects count
  // as deleted.
  ReachableObjects* reachable = nullptr;
  // How long a transaction may keep write locks between two requests.
  std::chrono::milliseconds idleLockLimit{kDefaultIdleLockLimitMs};
  // Where a large reply is built before it is sent (the data folder);
  // empty: the system's temporary folder.
  std::string spoolFolder;
  std::uint32_t putHeadroom = kDefaultPutHeadroom;
  // Told (with the system's words) once a write of the storage failed, so
  // that the server stops; null: nobody.
  std::function<void(const std::string&)> storageCannotWrite;
  // Whether the server stops for such a failure (then a stop lets a
  // transaction in progress hear why); null: never.
  std::function<bool()> stoppingForStorageFailure;
  // Shared by the service's connections; null: every group lock is judged
  // under its look.
  std::shared_ptr<CommittedGroupStamps> committedStamps;
};

// The accounts logged in on a data connection and the one web session of the
// process; one lock makes each test-and-change atomic.
class DataSessions {
public:
  static DataSessions& instance();
  // False when the account has a logged-in connection already.
  bool addAccount(Account* account);
  void removeAccount(Account* account);
  bool hasAccount(Account* account);
  // False when a web session is active already.
  bool beginWebSession();
  void endWebSession();
  bool webSessionActive();

private:
  std::mutex fLock;
  std::vector<Account*> fAccounts;
  bool fWebSession = false;
};

class ClientRequestHandler final : public ClientRequestHandlerBase {
public:
  ClientRequestHandler(ServiceBase& owner, ServerSocketThread& thread, const DataServerSetup& setup);
  ~ClientRequestHandler() override;

  // False when the storage refused this thread (no lock id free): the
  // connection must be refused.
  bool loggedInToStorage() const { return fStorageLogin; }
  // The request loop and the end of the connection.
  void run();
  // From another thread, at once: the request in progress (if any) ends
  // with its reply, and no other is started.
  void stop() override;
  std::string description() const override;
  std::string userName() const override;
  bool openSession(HistoryElement& session) const override;

  // Dispatches one request on the low byte of its code.
  void processRequest(std::uint8_t code);

private:
  class Stream : public Vexil::Odb::ObjectSocketStream {
  public:
    using ObjectSocketStream::ObjectSocketStream;
    void read(void* data, std::uint32_t count) override;
    // Waits first until what the transaction read is durable.
    void write(const void* data, std::uint32_t count) override;
    // Bytes read ahead that the next reads give back first.
    void unread(const std::vector<std::uint8_t>& bytes);
    // While set, every byte read is kept here too.
    std::vector<std::uint8_t>* tape = nullptr;
    // While set, what is written is kept there; with `handsOverEarly` (what
    // the reply shows is durable) the peer gets of it what its socket takes
    // without waiting, the rest once the reply is sent (SpooledReply).
    ReplySpool* spool = nullptr;
    bool handsOverEarly = false;
    std::size_t handOverAt = 0;
    // While set, writes wait for no durable write: they tell nothing read.
    bool tellsNothingRead = false;
    // While set, writes tell only that what the client asked is granted:
    // they wait for the commits whose objects the transaction read, not for
    // those it only locked to write (TellingAGrant).
    bool tellsAGrant = false;
    // Bytes of the current request's reply that went to the peer (handed
    // over early included): once any did, no other answer may follow.
    std::uint64_t sent = 0;

  private:
    void keep(const void* data, std::uint32_t count);
    std::vector<std::uint8_t> fAhead;
    std::size_t fAheadPos = 0;
  };

  std::uint8_t readU8();
  std::uint16_t readU16();
  std::uint32_t readU32();
  Vexil::Sync::SyncTimeStamp readStamp();
  Vexil::Platforms::Guid readGuid();
  std::string readText(std::uint32_t limit);
  void readSkipList(Vexil::Sync::SyncTimeStampSet& skip);
  void writeU8(std::uint8_t value);
  void writeU16(std::uint16_t value);
  void writeU32(std::uint32_t value);
  void writeStamp(Vexil::Sync::SyncTimeStamp stamp);
  void writeGuid(const Vexil::Platforms::Guid& guid);
  void writeText(const std::string& text);

  // The answers written while it lives say that a lock or a put is granted.
  // A grant shows nothing of a commit whose write is still under way: a
  // change of what was asked for refuses it, and the client's own commit
  // is written after that one, so only that commit's answer waits for it.
  // Holders one after another then share a sync instead of each waiting
  // for the last one's.
  class TellingAGrant {
  public:
    explicit TellingAGrant(Stream& stream) : fStream(stream) { fStream.tellsAGrant = true; }
    ~TellingAGrant() { fStream.tellsAGrant = false; }
    TellingAGrant(const TellingAGrant&) = delete;
    TellingAGrant& operator=(const TellingAGrant&) = delete;

  private:
    Stream& fStream;
  };

  // Writes go to the spool while it lives: a reply read under the
  // request's locks goes to the peer as far as its socket takes it at once,
  // and the rest (sendSpooled) once they are let go.
  class SpooledReply {
  public:
    explicit SpooledReply(ClientRequestHandler& handler);
    ~SpooledReply();
    SpooledReply(const SpooledReply&) = delete;
    SpooledReply& operator=(const SpooledReply&) = delete;

  private:
    ClientRequestHandler& fHandler;
  };
  void sendSpooled();
  // Asked while the peer keeps a request waiting (DataSocket::WaitCheck).
  bool peerMayKeepWaiting(std::chrono::steady_clock::duration waited);

  bool sessionOpen() const { return fLoggedIn || fWebLoggedIn; }
  // Answers a request that needs a session and ends the connection.
  void writeObject(Vexil::Odb::OdbObject* object);
  void refuseWithoutSession(std::uint8_t code, const char* why = "request before log-in");
  [[noreturn]] void endConnection(const char* why);
  // The log line of a connection the server ends; once.
  void logEnd(const std::string& why);
  void newTransaction();
  // The next request's code; none when the connection ended. A transaction
  // that holds write locks may wait for its next request as long as nobody
  // waits for them (its user is thinking); past the idle bound, counted
  // from its last request that wrote or locked (or from when it took its
  // locks), it is given up once another transaction waits for them.
  std::optional<std::uint16_t> awaitRequest();
  // Rolls back a transaction that held others up past the idle bound.
  void giveUpIdle();
  // A request of a transaction given up while idle: answered busy (true),
  // so that the client runs its transaction again; the connection goes on.
  bool refuseGivenUp();
  // The session's account as committed: another session's change of it
  // not yet committed is waited for, never read.
  bool accountMayStillLogIn();
  // Commits the open transaction unless it touched an object another
  // commit removed meanwhile; 1 committed, 0 not (rolled back).
  int commitUnlessRemoved();
  // Ends the open transaction (commits when `keep`, else rolls back) and
  // begins the next; false when a commit failed (it was rolled back).
  bool endTransaction(bool keep);
  void rehashLegacyPassword(Account* account);
  void setListedName(const std::string& name);
  // The history's user of this session: the account's login, else "Web"
  // for a web session, else "Anonymous".
  std::string sessionUser() const;
  // Hands the session's user on to other threads.
  void noteSessionUser();
  WriteSession writeSession();

  void processGetVersion();
  void processClientUpdate();
  void processLogin();
  void processGetUUID(bool web);
  // Looks the account up, makes the certificate and answers.
  void issueCertificate(bool web, const std::string& login, const char* what);
  void giveBackQuota();
  void processGetCommonRoot();
  void processWebLogin();
  void processOwnerProof();
  void processGetGroupsAndObject();
  // Adds to the groups the fetch walks (and to `followed`, sent whole) the
  // group of each object that left one of them since the client's stamp.
  // Waits until the object can be read (what a fetch that gave way to a
  // writer waited for); the read lock is the caller's to let go.
  void awaitReadable(std::uint32_t id);
  // Whether a move out of the asked groups, looked up again, leads into a
  // group the walk did not cover.
  bool movedIntoNewGroups(const std::vector<std::uint32_t>& asked, const std::vector<std::uint32_t>& walked,
                          std::uint32_t fullGroupId, Vexil::Sync::SyncTimeStamp clientStamp,
                          const Vexil::Sync::SyncTimeStampSet& skip);
  // Groups of the client's whose moves since its stamp are no longer all
  // known go to `unknown` (may be null): the reply lists their members.
  void followMovedObjects(std::vector<std::uint32_t>& groupIds, std::uint32_t fullGroupId,
                          Vexil::Sync::SyncTimeStamp clientStamp, const Vexil::Sync::SyncTimeStampSet& skip,
                          std::set<std::uint32_t>& followed, std::vector<std::uint32_t>* unknown);
  void processPutObjects();
  // A put or a write lock the account's rights refuse: logged, the
  // transaction rolled back, answered 0xFFFD with the reason; the connection
  // goes on.
  void refuseByRights(std::uint32_t objectId, const char* rule);
  // The same, logged by the caller.
  void refuseQuietly(const char* rule);
  // The database has no room for the request: logged, and refused as
  // above with the words that say so.
  void refuseForRoom(const char* why);
  // A put that might not fit: refused before its images come (once read
  // they must be stored, or the connection is lost). True when refused.
  bool refusePutWithoutRoom(const std::vector<std::uint32_t>& objectIds);
  // A write of the storage's files failed (a full disk, a read-only file
  // system): nothing can be saved any more.
  bool storageCannotSave() const;
  // Why, as the user reads it after "The server cannot save: ".
  std::string cannotSaveReason() const;
  // Has the server stop for the failed write (once; logged).
  void stopForStorageFailure();
  // The name of a request of a transaction's work that a failed write
  // answers with 0xFFFB (fetch, put, commit, lock); null for the others.
  static const char* requestOfWork(std::uint8_t code);
  // At the stop for a failed write, a member's next request may be the
  // next step of the work under way: it is still read (the stop bounds the
  // wait) and answered.
  bool hearsWorkAtStorageStop() const;
  // In place of a put's or commit's status: the transaction is given up,
  // 0xFFFB with the reason answers, the connection goes on until the stop
  // ends it, and the server stops.
  void answerCannotSave(const char* request);
  // Null when this transaction holds the group or may lock it.
  const char* mayLockGroup(std::uint32_t id);
  // A write lock's rights check, run without keeping what it read.
  const char* lockCheck(const std::function<const char*()>& check);
  // The storage refused a lock (a wait cycle, a wait past its time): the
  // transaction is given up with all its locks and the client told to run
  // it again (status 0xFFFC); the connection goes on.
  void giveUpForLockConflict(const Vexil::Odb::OdbLockError& conflict);
  // The same for another session's change met on the way.
  void giveUpAsBusy(const char* why, std::uint32_t objectId);
  // A lock conflict met while a put's images came in, or the database
  // that had no room for them.
  struct PutConflict {
    bool doomed = false;
    std::string what;
    std::uint32_t objectId = 0;
    std::string noRoom;  // the storage's words
  };
  void receiveObjects(std::vector<std::uint32_t>& ids, PutConflict& conflict);
  // An image's class name and the id it was sent with; the bytes that
  // carried them are given back to the stream for the image's read.
  struct ImageHead {
    std::string className;
    std::uint32_t sentId = 0;
  };
  ImageHead peekImageHead();
  // A put that found no room while its images came: what it stored goes
  // with the transaction, and the rest of its images (`count`, the first
  // one from the bytes kept of it) is read to its end and dropped.
  void dropImages(std::size_t count, const std::vector<std::uint8_t>& begun);
  void processCommit();
  void processRollback();
  void processLockWriteObject();
  void processLockWriteGroup();
  // The groups the put's objects lie in now, for the commit to note.
  void notePutInto(const std::vector<std::uint32_t>& objectIds, Vexil::Sync::SyncTimeStamp stamp);
public:
  // Rounds of taking a transaction's locks again after wait cycles before
  // the cycle gives it up after all: each round waits for the holders that
  // went before it, so one more seldom meets one.
  static constexpr int kMostLockRounds = 8;
  // Rounds of a lock's rights check whose reads gave way to a writer
  // (lockCheck).
  static constexpr int kCheckRounds = 3;
  // One write lock a client asked for (132 for an object, 133 for a whole
  // group), kept while the transaction holds it.
  struct LockAsked {
    bool wholeGroup = false;
    std::uint32_t id = 0;
    std::uint32_t group = 0;  // the group it write-locks, once found
    Vexil::Sync::SyncTimeStamp clientStamp;
    Vexil::Sync::SyncTimeStampSet skip;
    // The group lock the request before it refused (see fGroupRefused).
    std::uint32_t groupRefusedBefore = 0;
  };
  // How a lock request ended before its answer is written.
  struct LockOutcome {
    std::uint16_t status = 0;        // done, failed or no such object
    const char* refusedBy = nullptr;  // the rights refused it
    bool notAGroup = false;           // 133 for an object that is no group
    std::uint32_t retakeFailed = 0;   // a lock taken again was refused: its id
    // Refused, though the request took its group's write lock to judge it.
    bool keptGroup = false;
  };
private:
  void answerLock(LockAsked& asked);
  LockOutcome takeLock(LockAsked& asked);
  LockOutcome takeObjectLock(LockAsked& asked);
  LockOutcome takeGroupLock(LockAsked& asked);
  // The lock; after a wait cycle, while the transaction has taken nothing
  // but write locks, all of them again in their groups' order
  // (DataServerLockOrder.cpp).
  LockOutcome takeLockInOrder(LockAsked& asked);
  LockOutcome takeLockOrAllAgain(LockAsked& asked);
  // Takes each lock of `all` in their groups' order: the outcome of
  // `current`'s, or the first other one refused (retakeFailed).
  LockOutcome takeAgainInOrder(std::vector<LockAsked>& all, const LockAsked* current);
  bool mayTakeLocksAgain(const Vexil::Odb::OdbLockError& conflict) const;
  // Whether the transaction holds nothing but write locks it asked for:
  // they may go and be taken again.
  bool holdsLocksAlone() const;
  // A fetch's object lock (128) with its group; false when answered
  // (DataServerFetch.cpp).
  bool lockFetchedObject(std::uint32_t objectId, std::uint32_t groupId, Vexil::Sync::SyncObject*& requested);
  // The same once the fetch's walk holds every group, with the locks the
  // transaction let go of for the walk.
  bool lockAfterItsWalk(std::vector<LockAsked>& held, std::uint32_t objectId, std::uint32_t groupId,
                        Vexil::Sync::SyncObject*& requested);
  // Everything the transaction holds goes; it keeps its age.
  void letGoOfLocks();
  // Whether a stored stamp is news to the client (its own listed stamps
  // are not).
  bool changedForClient(Vexil::Sync::SyncTimeStamp stamp, Vexil::Sync::SyncTimeStamp clientStamp,
                        const Vexil::Sync::SyncTimeStampSet& skip) const;
  // Whether the client was sent the group's changes up to the stamp: a
  // fetch of this connection that listed the group (or brought it whole)
  // answered a later stamp. For a group no fetch of the connection listed,
  // no: a copy the client holds may be from another group, which the
  // object left at a time its fetches could not follow (before this run);
  // the client then fetches the object with its lock.
  bool clientWasSent(std::uint32_t groupId, Vexil::Sync::SyncTimeStamp stamp) const;
  // Lets go of what the request read to judge a lock and takes the write
  // lock outright (it then judges again).
  void writeLockAfterLook(std::uint32_t id, CheckReadLocks& looks);
  // Whether the client's copy of the object may not be written over.
  bool objectLockRefused(Vexil::Sync::SyncObject* object, std::uint32_t groupId, const LockAsked& asked) const;
  void processGetObject();

  Stream fStream;
  ServerSocketThread& fThread;
  Vexil::Odb::OdbStorage& fStorage;
  DataSessionDirectory& fDirectory;
  HistoryManager* fHistory;
  std::unique_ptr<WritePolicy> fOwnPolicy;
  WritePolicy* fPolicy;
  std::string fUpdateFolder;
  LoopbackOwner fLoopbackOwner;
  CertificateQuota& fCertificateQuota;
  bool fStorageLogin = false;
  bool fContextAttached = false;

  bool fLoggedIn = false;
  bool fWebLoggedIn = false;
  // The peer presented the owner's secret (request 157).
  bool fOwnerProven = false;
  Account* fAccount = nullptr;
  // The account as last judged able to log in, read committed, and the
  // count of its write locks then (writeGrantsOf); 0: judge it again.
  Account* fAccountJudged = nullptr;
  std::uint64_t fAccountJudgedAt = 0;
  // The group its right came from then (0: its own setting), and that
  // group's count then.
  std::uint32_t fLogInGroup = 0;
  std::uint64_t fLogInGroupJudgedAt = 0;
  std::string fAccountLogin;
  // The logged-in name and the open session as other threads see them.
  mutable std::mutex fNameLock;
  std::string fListedName;
  std::string fSessionUser = "Anonymous";
  bool fSessionEnded = false;
  const GDateTime fBeganAt = GDateTime::now();
  Vexil::Platforms::Guid fCertificateUuid;
  std::uint32_t fCertificateId = 0;
  ConnectionCertificate fIssued;
  // The quota's count of the certificate issued before log-in, and its
  // account: a log-in as that account gives it back.
  std::optional<CertificateQuota::Ticket> fQuotaTicket;
  std::uint32_t fQuotaAccount = 0;
  const std::chrono::milliseconds fIdleLockLimit;
  ReplySpool fSpool;
  // Where the images of a put the database has no room for are read.
  const std::string fScratchFolder;
  bool fStalledOut = false;  // ended for holding others up inside a request
  bool fEndLogged = false;   // the line saying why the connection ends is written
  const std::uint32_t fPutHeadroom;
  const std::function<void(const std::string&)> fStorageCannotWrite;
  const std::function<bool()> fStoppingForStorageFailure;
  // The transaction was given up while idle (or in its account's check);
  // the peer has not heard yet.
  bool fGivenUpIdle = false;
  // Since when the open transaction's write locks count as idle: its last
  // request that wrote or locked, or when it took its first lock.
  std::optional<std::chrono::steady_clock::time_point> fHoldingSince;
  // The idle bound passed with nobody waiting (logged once per hold).
  bool fThinkingNoted = false;
  // The last request wrote objects or took a write lock the transaction did
  // not hold yet: a lock asked for again holds others up as idly as none.
  bool fLockedMore = false;
  // Groups this transaction write-locked through 128, 129 and 133.
  std::set<std::uint32_t> fLockedGroups;
  // The write locks this transaction was granted through 132 and 133, and
  // whether it took nothing else so far (no put, no lock of a fetch, no
  // read kept): then it may let go of them and take them again in order.
  std::vector<LockAsked> fLocksAsked;
  bool fOnlyLocksTaken = true;
  // The transaction made a request that may change the storage: anything
  // but a fetch without locks. One of fetches alone commits without a write.
  bool fTransactionMayWrite = false;
  // The transaction's age for the storage's choice in a wait cycle, taken
  // at its first request; one given up as busy keeps it for its run again
  // (fKeepTicket: from the give-up through the client's rollback).
  std::uint64_t fTicket = 0;
  bool fKeepTicket = false;
  // Per group this connection's fetches listed, the stamp the last of them
  // answered: the client was sent the group's changes below it.
  std::map<std::uint32_t, Vexil::Sync::SyncTimeStamp> fSentUpTo;
  // A group lock this request refused as changed, and the one the request
  // before refused: the client then asks for the object it changes, which
  // its copy has in that group.
  std::uint32_t fGroupRefused = 0;
  std::uint32_t fGroupRefusedBefore = 0;
  // Work sent for deleted objects is refused.
  RemovedObjectGuard fRemovals;
  std::shared_ptr<CommittedGroupStamps> fCommittedStamps;
  // What this transaction's puts changed, by group and stamp: noted once
  // it commits.
  std::map<std::pair<std::uint32_t, std::uint64_t>, std::vector<std::uint32_t>> fPutInto;
  // Who refers to what: the write rules find a record's stored holder.
  const ReachableObjects* fReachable = nullptr;
};

// The data services' connection handler over the shared setup.
ConnectionHandler dataConnectionHandler(DataServerSetup setup);

}  // namespace TolmServer
