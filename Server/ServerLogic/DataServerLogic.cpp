#include "DataServerLogic.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "CheckReadLocks.h"
#include "ConnectionThreads.h"
#include "DbAccounts.h"
#include "HistoryManager.h"
#include "ServerLog.h"
#include "_OdbIdManager.h"
#include "_OdbLock.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_OdbStream.h"
#include "_OdbTransaction.h"
#include "_SyncObject.h"
#include "_assert.h"
#include "_datetime.h"
#include "_debug.h"

#include "DataServerRequests.h"

namespace TolmServer {

namespace {

// Whether another transaction waits for a lock the calling thread's
// transaction holds.
bool holdsOthersUp(Vexil::Odb::OdbStorage& storage) {
  Vexil::Odb::OdbThreadContext* thread = Vexil::Odb::OdbStorage::threadContext();
  if (!thread || !storage.imp()) return false;
  // The storage's entry section, as its own calls take it.
  Vexil::Synchro::CondCriticalSectionBlock<1> entry(storage.lock());
  return storage.imp()->lockManager().holdsOthersUp(*thread);
}

// A request in progress, as the connection's stop sees it.
class RequestBracket {
public:
  explicit RequestBracket(ServerSocketThread& thread) : fThread(thread) {}
  ~RequestBracket() { fThread.endRequest(); }
  RequestBracket(const RequestBracket&) = delete;
  RequestBracket& operator=(const RequestBracket&) = delete;

private:
  ServerSocketThread& fThread;
};

}  // namespace

// ------------------------------------------------------------- stream

void ClientRequestHandler::Stream::read(void* data, std::uint32_t count) {
  const std::uint32_t wanted = count;
  auto* out = static_cast<std::uint8_t*>(data);
  while (count && fAheadPos < fAhead.size()) {
    *out++ = fAhead[fAheadPos++];
    --count;
  }
  if (fAheadPos == fAhead.size()) {
    fAhead.clear();
    fAheadPos = 0;
  }
  if (count) ObjectSocketStream::read(out, count);
  if (tape) tape->insert(tape->end(), static_cast<const std::uint8_t*>(data),
                         static_cast<const std::uint8_t*>(data) + wanted);
}

namespace {
// A socket that took nothing is asked again once this much more waits: a
// peer that takes nothing costs one call a piece, not one a field.
constexpr std::size_t kHandOverPiece = 64u << 10;
}  // namespace

void ClientRequestHandler::Stream::keep(const void* data, std::uint32_t count) {
  spool->append(data, count);
  if (!handsOverEarly || spool->inMemory() < handOverAt) return;
  Vexil::Net::DataSocket* peer = socket();
  spool->handOverWithoutWaiting([this, peer](const void* bytes, std::size_t n) {
    const int taken = peer->writeWithoutWaiting(bytes, int(std::min<std::size_t>(n, std::size_t(INT_MAX))));
    if (taken > 0) sent += std::uint64_t(taken);
    return taken;
  });
  handOverAt = spool->inMemory() + kHandOverPiece;
}

void ClientRequestHandler::Stream::write(const void* data, std::uint32_t count) {
  if (spool) {
    keep(data, count);
    return;
  }
  // Nothing read from a commit whose write is not yet durable goes out
  // before it is.
  if (destinationStorage && !tellsNothingRead) {
    if (tellsAGrant)
      destinationStorage->awaitDurableRead();
    else
      destinationStorage->awaitDurableSeen();
  }
  ObjectSocketStream::write(data, count);
  sent += count;
}

void ClientRequestHandler::Stream::unread(const std::vector<std::uint8_t>& bytes) {
  fAhead.insert(fAhead.begin() + std::ptrdiff_t(fAheadPos), bytes.begin(), bytes.end());
}

// ------------------------------------------------------------- handler

namespace {

// What the log says of a connection a socket failure ended.
std::string socketEndReason(const ObjectSocketStream::Error& error) {
  const std::string what = error.what();
  if (what == "Disconnected") return "its peer closed it in the middle of a request";
  std::string why = what == "Error reading from socket" ? "a receive from its peer failed"
                    : what == "Cannot send data" || what == "Connection is broken" ? "a send to its peer failed"
                                                                                    : what;
  if (error.systemError()) why += std::string(" (") + std::strerror(error.systemError()) + ")";
  return why;
}

}  // namespace

ClientRequestHandler::ClientRequestHandler(ServiceBase& owner, ServerSocketThread& thread,
                                           const DataServerSetup& setup)
    : ClientRequestHandlerBase(owner),
      fStream(thread.dataSocket(), setup.storage),
      fThread(thread),
      fStorage(*setup.storage),
      fDirectory(*setup.directory),
      fHistory(setup.history),
      fOwnPolicy(setup.policy ? nullptr : std::make_unique<StandardWritePolicy>()),
      fPolicy(setup.policy ? setup.policy : fOwnPolicy.get()),
      fUpdateFolder(setup.updateFolder),
      fLoopbackOwner(setup.loopbackOwner ? *setup.loopbackOwner : LoopbackOwner()),
      fCertificateQuota(setup.certificateQuota ? *setup.certificateQuota : CertificateQuota::shared()),
      fIdleLockLimit(setup.idleLockLimit),
      fSpool(setup.spoolFolder),
      fScratchFolder(setup.spoolFolder),
      fPutHeadroom(setup.putHeadroom),
      fStorageCannotWrite(setup.storageCannotWrite),
      fStoppingForStorageFailure(setup.stoppingForStorageFailure),
      fRemovals(setup.reachable, *setup.storage),
      fCommittedStamps(setup.committedStamps),
      fReachable(setup.reachable) {
  fStorageLogin = fStorage.login();
  if (fStorageLogin && groups().manages(&fStorage)) {
    groups().attachSessionContext();
    fContextAttached = true;
  }
  if (thread.dataSocket())
    thread.dataSocket()->setWaitCheck([this](std::chrono::steady_clock::duration waited) {
      return peerMayKeepWaiting(waited);
    });
  joinOwnersList();
}

ClientRequestHandler::~ClientRequestHandler() {
  leaveOwnersList();
  if (fThread.dataSocket()) fThread.dataSocket()->setWaitCheck(nullptr);
}

// Inside a request the idle bound holds as between requests: a peer that
// has kept the request waiting (for its next bytes, or to take its reply)
// past the bound while another transaction waits for a lock of this one's
// has its connection ended, and the transaction goes with it.
bool ClientRequestHandler::peerMayKeepWaiting(std::chrono::steady_clock::duration waited) {
  if (fStalledOut) return false;
  if (waited < fIdleLockLimit || !holdsOthersUp(fStorage)) return true;
  SRV_LOG("Data connection %s stalled inside a request past the idle bound of %lld ms while another transaction "
          "waited for its locks: connection ended",
          description().c_str(), static_cast<long long>(fIdleLockLimit.count()));
  fStalledOut = true;
  fThread.cutOff();
  return false;
}

ClientRequestHandler::SpooledReply::SpooledReply(ClientRequestHandler& handler) : fHandler(handler) {
  fHandler.fSpool.clear();
  Stream& stream = fHandler.fStream;
  stream.spool = &fHandler.fSpool;
  // Everything the reply shows is read-locked by now: whether a commit it
  // shows is still to be made durable is known, and then nothing goes out
  // before the reply is sent (which waits for it).
  stream.handsOverEarly = stream.socket() && fHandler.fStorage.durableSeen();
  stream.handOverAt = kHandOverPiece;
}

ClientRequestHandler::SpooledReply::~SpooledReply() { fHandler.fStream.spool = nullptr; }

void ClientRequestHandler::sendSpooled() {
  fSpool.drain([this](const void* data, std::size_t count) { fStream.write(data, std::uint32_t(count)); });
}

std::string ClientRequestHandler::description() const {
  if (fAccount) return fAccountLogin + " from " + fThread.peerAddress();
  return fThread.peerAddress();
}

// Asked from the control thread (the monitor's user list) while this
// connection's own thread may be logging in: the name is handed out as a
// copy under its lock.
std::string ClientRequestHandler::userName() const {
  std::lock_guard<std::mutex> guard(fNameLock);
  return fListedName;
}

void ClientRequestHandler::setListedName(const std::string& name) {
  std::lock_guard<std::mutex> guard(fNameLock);
  fListedName = name;
}

std::string ClientRequestHandler::sessionUser() const {
  return fAccount ? fAccountLogin : fWebLoggedIn ? std::string("Web") : std::string("Anonymous");
}

void ClientRequestHandler::noteSessionUser() {
  const std::string user = sessionUser();
  std::lock_guard<std::mutex> guard(fNameLock);
  fSessionUser = user;
}

// The monitor asks from the control thread while the session goes on.
bool ClientRequestHandler::openSession(HistoryElement& session) const {
  std::lock_guard<std::mutex> guard(fNameLock);
  if (fSessionEnded) return false;
  session.endTime = fBeganAt;
  session.computer = fThread.peerAddress();
  session.user = fSessionUser;
  session.activity = "Connected";
  sessionLength(fBeganAt, GDateTime::now(), session.days, session.ms);
  return true;
}

// Never waits and never cuts a request off: a request in progress finishes
// and sends its reply, and the loop then ends without reading another; a
// handler waiting for its next request ends at once, unless the server
// stops for a failed write and its peer owes the end of a transaction, or
// is logged in and sends its next request within the stop's grace: that
// request is read and answered with why nothing is saved.
void ClientRequestHandler::stop() {
  fThread.requestStop(fStoppingForStorageFailure && fStoppingForStorageFailure());
}

void ClientRequestHandler::run() {
  const std::string address = fThread.peerAddress();
  VTRACE(1, "DSL: Entered client handler, remote address %s", address.c_str());
  fStorage.beginTransaction();
  fThread.keepSystemTimeouts(fIdleLockLimit);
  const auto started = std::chrono::steady_clock::now();
  try {
    while (!fThread.stopRequested() || fThread.peerOwesTransactionEnd() || hearsWorkAtStorageStop()) {
      const std::optional<std::uint16_t> code = awaitRequest();
      if (!code) {
        VTRACE(1, "DSL: the peer ended the connection");
        break;
      }
      if (!fThread.beginRequest()) {
        const std::uint8_t request = std::uint8_t(*code & 0xFF);
        // The stop of a storage that can no longer write: the request that
        // ends the open transaction, or the next step of a logged-in
        // member's work, is answered (saying why nothing is saved), and
        // nothing after it.
        const bool heard = fThread.peerOwesTransactionEnd() || hearsWorkAtStorageStop();
        if (heard && (requestOfWork(request) || request == 131)) {
          processRequest(request);
        } else {
          VTRACE(1, "DSL: Request %d came after the stop: not started", int(request));
        }
        break;
      }
      RequestBracket inRequest(fThread);
      processRequest(std::uint8_t(*code & 0xFF));
    }
  } catch (const ReplySpool::NoRoom& full) {
    SRV_LOG("Data connection %s ended: its peer takes a large reply more slowly than it is built, and %s",
            description().c_str(), full.what());
  } catch (const ObjectSocketStream::Error& error) {
    VTRACE(1, "DSL: Socket exception=%s", error.what());
    // A peer past its time limit is told once its thread ends; one stalled
    // past the idle bound was told when it was cut off.
    if (!fStalledOut && !fThread.peerTimedOut()) logEnd(socketEndReason(error));
  } catch (const ConnectionEnd& end) {
    VTRACE(1, "DSL: General exception=%s", end.what());
  } catch (const Vexil::Exceptions::ExceptionBase& error) {
    VTRACE(1, "DSL: General exception=%s", error.what());
    logEnd(error.what());
  } catch (const std::exception& error) {
    VTRACE(1, "DSL: General exception=%s", error.what());
    logEnd(error.what());
  }
  VTRACE(1, "DSL: Leaving client handler, remote address %s", address.c_str());

  const std::string computer = fThread.peerAddress();
  // The last flush waits on the peer with nothing to judge.
  if (fThread.dataSocket()) fThread.dataSocket()->setWaitCheck(nullptr);
  fThread.closeSocket();
  VTRACE(2, "DSL: socket closed.");
  // Both session kinds end with the connection.
  if (fLoggedIn) DataSessions::instance().removeAccount(fAccount);
  if (fWebLoggedIn) DataSessions::instance().endWebSession();
  const std::string user = sessionUser();
  // In the history file first, then no longer open: the monitor, which
  // asks for the open sessions before it reads the file, never misses it.
  if (fHistory) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                        .count();
    fHistory->addHistoryElement(Vexil::DateTime::GDateTime::now(), computer, user, "", std::int32_t(ms / 86400000),
                                std::int32_t(ms % 86400000));
  }
  {
    std::lock_guard<std::mutex> guard(fNameLock);
    fSessionEnded = true;
  }
  VTRACE(2, "DSL: attempting to logout");
  fStorage.rollbackAll();
  if (fContextAttached) groups().detachSessionContext();
  fStorage.logout();
  fStorageLogin = false;
}

void ClientRequestHandler::newTransaction() {
  if (!fKeepTicket) fTicket = 0;
  fLockedGroups.clear();
  fLocksAsked.clear();
  fPutInto.clear();
  fOnlyLocksTaken = true;
  fTransactionMayWrite = false;
  fRemovals.reset();
  fPolicy->beginTransaction();
  fStorage.beginTransaction();
}

// Write locks kept between requests hold up every writer of what they
// cover, but only while one waits: a user who takes his time over a
// question inside a transaction loses nothing unless another needs what he
// locked. A peer that keeps talking without writing (a version request, a
// fetch, half a request code, a lock of what it holds already) does not
// restart the bound.
std::optional<std::uint16_t> ClientRequestHandler::awaitRequest() {
  using SteadyClock = std::chrono::steady_clock;
  const bool holding = !fGivenUpIdle && holdsWriteLock(fStorage);
  if (!holding) {
    fHoldingSince.reset();
    fThinkingNoted = false;
  } else if (!fHoldingSince || fLockedMore) {
    fHoldingSince = SteadyClock::now();
    fThinkingNoted = false;
  }
  std::optional<SteadyClock::time_point> nextLook;
  if (fHoldingSince) nextLook = *fHoldingSince + fIdleLockLimit;
  // Until it logs in, the connection has a time to do so.
  const std::optional<SteadyClock::time_point> logInBy = fThread.logInDeadline();
  ServerSocketThread::RequestCode code;
  for (;;) {
    if (fThread.logInTimeOver()) return std::nullopt;
    if (nextLook && SteadyClock::now() >= *nextLook) {
      if (holdsOthersUp(fStorage)) {
        giveUpIdle();
        nextLook.reset();
      } else {
        if (!fThinkingNoted)
          VTRACE(1, "DSL: %s is past the idle bound with write locks that nobody waits for", description().c_str());
        fThinkingNoted = true;
        // Looked at again a bound later: a transaction that starts to wait
        // meanwhile waits no longer than that.
        nextLook = SteadyClock::now() + fIdleLockLimit;
      }
    }
    std::optional<SteadyClock::time_point> until = nextLook;
    if (logInBy && (!until || *logInBy < *until)) until = logInBy;
    switch (fThread.readRequestCode(code, until)) {
      case ServerSocketThread::CodeWait::Read:
        return code.value();
      case ServerSocketThread::CodeWait::Ended:
        return std::nullopt;
      case ServerSocketThread::CodeWait::DeadlinePassed:
        break;
    }
  }
}

void ClientRequestHandler::giveUpIdle() {
  SRV_LOG("Data connection %s kept write locks past the idle bound of %lld ms while another transaction waited for "
          "them: its transaction is given up",
          description().c_str(), static_cast<long long>(fIdleLockLimit.count()));
  fStorage.rollbackAll();
  // Its run again keeps its age, as after any other give-up.
  fKeepTicket = true;
  newTransaction();
  fGivenUpIdle = true;
  fHoldingSince.reset();
}

bool ClientRequestHandler::refuseGivenUp() {
  if (!fGivenUpIdle) return false;
  fGivenUpIdle = false;
  SRV_LOG("Data connection %s answered busy: its transaction had been given up before the request",
          description().c_str());
  // What it read since goes too: the transaction starts afresh, and the
  // client's rollback and run again keep the age it had when given up.
  fStorage.rollbackAll();
  fKeepTicket = true;
  newTransaction();
  writeU16(kBusy);
  return true;
}

bool ClientRequestHandler::accountMayStillLogIn() {
  const std::uint32_t id = fAccount->getId();
  // Nobody took the account for writing since it was last judged here as
  // committed: that judgement stands, and no lock is taken for it.
  // A right that comes from a group stands while nobody wrote that group
  // either: taking it from the group writes no account.
  if (fAccountJudgedAt && fAccountJudged == fAccount && Vexil::Odb::writeGrantsOf(fStorage, id) == fAccountJudgedAt &&
      (!fLogInGroup || Vexil::Odb::writeGrantsOf(fStorage, fLogInGroup) == fLogInGroupJudgedAt))
    return true;
  fAccountJudgedAt = 0;
  // What the judgement reads (the account, its groups) is let go after it:
  // kept, it would hold up the administrator's change of a group for as
  // long as this session stays idle.
  CheckReadLocks looks(fStorage);
  switch (fStorage.getLockState(id)) {
    case 0:
      return false;  // no longer stored
    case 1:
    case 3:
      return fAccount->mayLogIn();  // this transaction's own lock: as committed, or its own change
    default:
      break;
  }
  try {
    fStorage.getObject(id);
  } catch (const Vexil::Odb::OdbLockError& conflict) {
    // The wait closed a cycle or ran out: the session stands as it was
    // judged last, and the next request looks again.
    VTRACE(1, "DSL: the account of %s not judged now: %s", description().c_str(), conflict.what());
    // A cycle gives up this transaction, whichever wait closed it: the
    // other waits for what it holds. It goes now, and the request is
    // answered busy as after an idle give-up; the run again keeps its age.
    if (conflict.kind() == Vexil::Odb::OdbLockError::kDeadlock) {
      SRV_LOG("Transaction of %s given up: %s on its account %X; the client runs it again", description().c_str(),
              conflict.what(), unsigned(id));
      fStorage.rollbackAll();
      fKeepTicket = true;
      newTransaction();
      fGivenUpIdle = true;
    }
    return true;
  }
  const bool may = fAccount->mayLogIn();
  // Read while the account and the groups it read are read-locked here, so
  // no writer holds them.
  if (may) {
    fAccountJudged = fAccount;
    fAccountJudgedAt = Vexil::Odb::writeGrantsOf(fStorage, id);
    const AccountGroup* giving = fAccount->groupGivingLogIn();
    fLogInGroup = giving ? giving->getId() : 0;
    fLogInGroupJudgedAt = fLogInGroup ? Vexil::Odb::writeGrantsOf(fStorage, fLogInGroup) : 0;
  }
  looks.release();
  return may;
}

[[noreturn]] void ClientRequestHandler::endConnection(const char* why) {
  logEnd(why);
  throw ConnectionEnd(why);
}

void ClientRequestHandler::logEnd(const std::string& why) {
  if (std::exchange(fEndLogged, true)) return;
  SRV_LOG("Data connection %s ended: %s", description().c_str(), why.c_str());
}

void ClientRequestHandler::refuseWithoutSession(std::uint8_t code, const char* why) {
  switch (code) {
    case 128:
    case 129:
    case 130:
    case 132:
    case 133:
      writeU16(kFailed);
      break;
    case 131:
      writeU16(kDone);
      break;
    default:
      break;  // 134 and 154 have no status
  }
  endConnection(why);
}

void ClientRequestHandler::processRequest(std::uint8_t code) {
  VTRACE(2, "DSL: processRequest(%d)", int(code));
  // Told before the request's bracket ends: a stop that comes after it
  // knows whether this peer still owes the end of a transaction.
  struct PublishOpenTransaction {
    ClientRequestHandler& handler;
    ~PublishOpenTransaction() { handler.fThread.setTransactionOpen(handler.fTransactionMayWrite); }
  } publish{*this};
  // A transaction given up keeps its age through the client's rollback
  // (131) up to the first request of its run again.
  if (code != 131) fKeepTicket = false;
  fLockedMore = false;
  fStream.sent = 0;
  fStream.incomingIdMap.clear();
  fGroupRefusedBefore = std::exchange(fGroupRefused, 0);
  static_cast<Vexil::Odb::OdbObjectInStream&>(fStream).referencedIds.clear();
  static_cast<Vexil::Odb::OdbObjectOutStream&>(fStream).referencedIds.clear();
  switch (code) {
    case 0:
    case 11:
    case 151:
    case 153:
    case 155:
    case 156:
    case 157:
      break;
    case 128:
    case 129:
    case 130:
    case 131:
    case 132:
    case 133:
    case 134:
    case 154:
      if (!sessionOpen()) refuseWithoutSession(code);
      // The account as it stands: one disabled or without the log-in right
      // since the session began is served no more.
      if (fLoggedIn && fAccount && !accountMayStillLogIn())
        refuseWithoutSession(code, "the account may no longer log in");
      if (!fLoggedIn && (code == 129 || code == 132 || code == 133)) {
        writeU16(kFailed);
        endConnection("a web session may not write");
      }
      break;
    default:
      SRV_LOG("Data connection %s sent unknown request %d", description().c_str(), int(code));
      writeU16(kUnknownRequest);
      fStorage.rollback();
      newTransaction();
      return;
  }
  if (!fTicket) {
    fTicket = Vexil::Odb::nextTransactionTicket();
    Vexil::Odb::setTransactionTicket(fTicket);
  }
  if (code != 128 && code != 130 && code != 131 && code != 134 && code != 154) fTransactionMayWrite = true;
  if (fGivenUpIdle && code == 131) {
    // Never told of the give-up, the client ends the transaction itself:
    // no run again follows, and the age goes with it.
    fGivenUpIdle = false;
    fKeepTicket = false;
  }
  if (code == 130 && refuseGivenUp()) return;
  // Reads that keep no lock leave a transaction of locks alone; a commit or
  // rollback begins the next one afresh.
  if (code != 0 && code != 128 && code != 132 && code != 133 && code != 134 && code != 154) fOnlyLocksTaken = false;
  try {
    switch (code) {
      case 0: processGetVersion(); break;
      case 11: processClientUpdate(); break;
      case 128: processGetGroupsAndObject(); break;
      case 129: processPutObjects(); break;
      case 130: processCommit(); break;
      case 131: processRollback(); break;
      case 132: processLockWriteObject(); break;
      case 133: processLockWriteGroup(); break;
      case 134: processGetObject(); break;
      case 151: processLogin(); break;
      case 153: processGetUUID(false); break;
      case 154: processGetCommonRoot(); break;
      case 155: processGetUUID(true); break;
      case 156: processWebLogin(); break;
      case 157: processOwnerProof(); break;
      default: break;
    }
    // A web session reads without credentials: it keeps no lock between
    // requests (a read lock would hold off every writer of that object).
    if (!fLoggedIn && (code == 128 || code == 134 || code == 154)) endTransaction(false);
  } catch (const ObjectSocketStream::Error&) {
    fStorage.rollbackAll();
    throw;
  } catch (const ConnectionEnd&) {
    fStorage.rollbackAll();
    throw;
  } catch (const Vexil::Exceptions::ExceptionBase& error) {
    // A storage failure the request could not answer (a lock conflict in
    // the middle of a reply among them): the operator reads it.
    const auto* lockError = dynamic_cast<const Vexil::Odb::OdbLockError*>(&error);
    SRV_LOG("Data connection %s ended in request %d: %s (object %X)", description().c_str(), int(code), error.what(),
            lockError ? unsigned(lockError->objectId()) : 0u);
    fEndLogged = true;
    fStorage.rollbackAll();
    if (storageCannotSave()) {
      // A write that failed stops the server, whichever request met it (a
      // change it was shown that never became durable, say). A request of
      // a transaction whose answer has not begun hears why nothing is saved.
      if (const char* name = requestOfWork(code); name && fStream.sent == 0) {
        answerCannotSave(name);
        return;
      }
      stopForStorageFailure();
    }
    throw;
  }
}

bool ClientRequestHandler::hearsWorkAtStorageStop() const {
  return fLoggedIn && fStoppingForStorageFailure && fStoppingForStorageFailure();
}

const char* ClientRequestHandler::requestOfWork(std::uint8_t code) {
  switch (code) {
    case 128: return "fetch";
    case 129: return "put";
    case 130: return "commit";
    case 132:
    case 133: return "lock";
    default: return nullptr;
  }
}

// ------------------------------------------------------------- wire

std::uint8_t ClientRequestHandler::readU8() {
  std::uint8_t v;
  fStream.read(&v, 1);
  return v;
}

std::uint16_t ClientRequestHandler::readU16() {
  std::uint8_t b[2];
  fStream.read(b, 2);
  return std::uint16_t(b[0] | (b[1] << 8));
}

std::uint32_t ClientRequestHandler::readU32() {
  std::uint8_t b[4];
  fStream.read(b, 4);
  return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
}

SyncTimeStamp ClientRequestHandler::readStamp() {
  SyncTimeStamp stamp;
  stamp.low = readU32();
  stamp.high = readU32();
  return stamp;
}

Guid ClientRequestHandler::readGuid() {
  Guid guid;
  fStream.read(&guid, sizeof guid);
  return guid;
}

std::string ClientRequestHandler::readText(std::uint32_t limit) {
  const std::uint32_t n = readU32();
  if (n > limit) endConnection("text above its limit");
  std::string text(n, '\0');
  if (n) fStream.read(text.data(), n);
  return text;
}

void ClientRequestHandler::readSkipList(SyncTimeStampSet& skip) {
  const std::uint32_t k = readU32();
  if (k > kMaxListCount) endConnection("stamp list above its limit");
  for (std::uint32_t i = 0; i < k; ++i) skip.insert(readStamp());
}

void ClientRequestHandler::writeU8(std::uint8_t value) { fStream.write(&value, 1); }

void ClientRequestHandler::writeU16(std::uint16_t value) {
  const std::uint8_t b[2] = {std::uint8_t(value), std::uint8_t(value >> 8)};
  fStream.write(b, 2);
}

void ClientRequestHandler::writeU32(std::uint32_t value) {
  const std::uint8_t b[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                             std::uint8_t(value >> 24)};
  fStream.write(b, 4);
}

void ClientRequestHandler::writeStamp(SyncTimeStamp stamp) {
  std::uint8_t b[8];
  for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(stamp.low >> (8 * i));
  for (int i = 0; i < 4; ++i) b[4 + i] = std::uint8_t(stamp.high >> (8 * i));
  fStream.write(b, 8);
}

void ClientRequestHandler::writeGuid(const Guid& guid) { fStream.write(&guid, sizeof guid); }

void ClientRequestHandler::writeText(const std::string& text) {
  writeU32(std::uint32_t(text.size()));
  if (!text.empty()) fStream.write(text.data(), std::uint32_t(text.size()));
}

// ------------------------------------------------------------- rules and refusals

WriteSession ClientRequestHandler::writeSession() {
  WriteSession session;
  session.account = fLoggedIn ? fAccount : nullptr;
  session.administrator = session.account && session.account->isSystemAdministrator();
  session.lockedGroups = &fLockedGroups;
  session.storage = &fStorage;
  session.reachable = fReachable;
  return session;
}

void ClientRequestHandler::giveUpForLockConflict(const Vexil::Odb::OdbLockError& conflict) {
  // A programming error, not a conflict: the connection ends as for any
  // other storage failure.
  if (conflict.kind() == Vexil::Odb::OdbLockError::kNotInTransaction) throw conflict;
  giveUpAsBusy(conflict.what(), conflict.objectId());
}

void ClientRequestHandler::giveUpAsBusy(const char* why, std::uint32_t objectId) {
  SRV_LOG("Transaction of %s given up: %s on object %X; the client runs it again", description().c_str(), why,
          unsigned(objectId));
  fStorage.rollbackAll();
  fKeepTicket = true;
  // Told now: an earlier give-up between requests needs no answer of its own.
  fGivenUpIdle = false;
  newTransaction();
  writeU16(kBusy);
}

void ClientRequestHandler::refuseByRights(std::uint32_t objectId, const char* rule) {
  SRV_LOG("Request from %s refused for account %s, object %X: %s", description().c_str(),
          fAccount ? fAccount->userId().c_str() : "", unsigned(objectId), rule);
  refuseQuietly(rule);
}

void ClientRequestHandler::refuseForRoom(const char* why) {
  SRV_LOG("Request from %s refused: %s", description().c_str(), why);
  // The client ends the reason with its own full stop.
  std::string reason(why);
  while (!reason.empty() && reason.back() == '.') reason.pop_back();
  refuseQuietly(reason.c_str());
}

bool ClientRequestHandler::refusePutWithoutRoom(const std::vector<std::uint32_t>& objectIds) {
  Vexil::String::String why;
  if (fStorage.hasRoomFor(fPutHeadroom, why)) return false;
  // New work is refused below the headroom, but a put that only changes
  // stored objects (a project taken out of its folder) is taken while half
  // of it is left: the administrator can free room, which the next start's
  // collection gives back.
  const bool storedOnly = std::all_of(objectIds.begin(), objectIds.end(), [&](std::uint32_t id) {
    return fStorage.checkId(id) == OdbStorage::isAllocatedId;
  });
  Vexil::String::String belowHalf;
  if (storedOnly && fStorage.hasRoomFor(fPutHeadroom / 2, belowHalf)) return false;
  refuseForRoom(why.c_str());
  return true;
}

bool ClientRequestHandler::storageCannotSave() const {
  return fStorage.writeFailure() != 0 || fStorage.refusesCommits();
}

std::string ClientRequestHandler::cannotSaveReason() const {
  const int error = fStorage.writeFailure();
  if (error == ENOSPC || error == EDQUOT) return "its disk is full";
  if (error) return std::strerror(error);
  return "a write of its database failed";
}

void ClientRequestHandler::stopForStorageFailure() {
  if (!fStorageCannotWrite) return;
  const int error = fStorage.writeFailure();
  fStorageCannotWrite(error ? std::string(std::strerror(error)) : cannotSaveReason());
}

void ClientRequestHandler::answerCannotSave(const char* request) {
  const std::string reason = cannotSaveReason();
  SRV_LOG("The %s of %s cannot be saved: %s", request, description().c_str(), reason.c_str());
  std::string undoFailed;
  try {
    if (fStorage.isInTransaction()) fStorage.rollback();
    fStorage.rollbackAll();
    newTransaction();
  } catch (const Vexil::Exceptions::ExceptionBase& error) {
    // A storage that refuses commits may refuse the undo as well: the
    // restart recovers it. The client hears why all the same.
    undoFailed = error.what();
  }
  {
    // The answer tells nothing read: it waits for no write to be durable
    // (one that failed never is).
    struct TellingNothingRead {
      Stream& stream;
      ~TellingNothingRead() { stream.tellsNothingRead = false; }
    } telling{fStream};
    fStream.tellsNothingRead = true;
    writeU16(kCannotSave);
    writeText(reason);
  }
  stopForStorageFailure();
  if (!undoFailed.empty()) endConnection(("its transaction could not be rolled back: " + undoFailed).c_str());
}

void ClientRequestHandler::refuseQuietly(const char* rule) {
  // As a commit that fails: the whole transaction is given up, the
  // connection goes on.
  fStorage.rollbackAll();
  newTransaction();
  writeU16(kRefused);
  writeText(rule);
}

// ------------------------------------------------------------- entry

ConnectionHandler dataConnectionHandler(DataServerSetup setup) {
  return [setup](ServerSocketThread& thread) {
    ServiceBase* service = thread.service();
    if (!service || !setup.storage || !setup.directory) {
      thread.closeSocket();
      return;
    }
    ClientRequestHandler handler(*service, thread, setup);
    if (!handler.loggedInToStorage()) {
      SRV_LOG("Data connection from %s refused: no storage context is free", thread.peerAddress().c_str());
      thread.closeSocket();
      thread.setStop();
      return;
    }
    handler.run();
  };
}

}  // namespace TolmServer
