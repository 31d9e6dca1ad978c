#include "DataServerLogic.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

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

namespace TolmServer {

namespace {
::Vexil::Debug::DbgGroupRegister vexilDbgGroup(__FILE__, 0);
}  // namespace

using Vexil::Odb::ObjectSocketStream;
using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Platforms::Guid;
using Vexil::Sync::SyncGroupId;
using Vexil::Sync::SyncObject;
using Vexil::Sync::SyncServerManager;
using Vexil::Sync::SyncTimeStamp;
using Vexil::Sync::SyncTimeStampSet;

namespace {

constexpr std::uint16_t kDone = 0;
constexpr std::uint16_t kNoSuchObject = 3;
constexpr std::uint16_t kNoSuchLogin = 4;
constexpr std::uint16_t kWrongPassword = 5;
constexpr std::uint16_t kAlreadyLoggedIn = 6;
constexpr std::uint16_t kUnknownRequest = 0xFFFE;
constexpr std::uint16_t kFailed = 0xFFFF;
// A put the rights refuse: the rule's text follows, for the user to read.
constexpr std::uint16_t kRefused = 0xFFFD;
const char* const kGivenUpText =
    "the server gave the transaction up: it kept its locks too long without a request; nothing of it was saved";
// Another session's work stood in the way (a lock that would close a wait
// cycle or waited past its time, an object moved to a group this
// transaction does not hold): the transaction was given up with all its
// locks, the connection stays, and the client runs its transaction again.
constexpr std::uint16_t kBusy = 0xFFFC;

// Counts bounded before anything is allocated for them.
constexpr std::uint32_t kMaxListCount = 1u << 20;
constexpr std::uint32_t kMaxClassName = 256;

const char* const kUpdateFiles[] = {"tolmclnt.eng", "tolmclnt.trf", "tolmclnt.exe", "tolmclnt.map", "tolmclnt.hlp"};

// Ends a connection on purpose; the reason was logged already.
class ConnectionEnd : public Vexil::Exceptions::ExceptionBase {
public:
  using ExceptionBase::ExceptionBase;
};

SyncServerManager& groups() { return SyncServerManager::instance(); }

// Whether the calling thread's transaction holds a write lock there (it
// lasts until the transaction ends).
bool holdsWriteLock(OdbStorage& storage) {
  Vexil::Odb::OdbThreadContext* thread = OdbStorage::threadContext();
  if (!thread || !storage.imp()) return false;
  // The storage's entry section, as its own calls take it.
  Vexil::Synchro::CondCriticalSectionBlock<1> entry(storage.lock());
  return storage.imp()->lockManager().holdsWriteLock(*thread);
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

std::string guidText(const Guid& guid) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&guid);
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < sizeof(Guid); ++i) {
    text += digits[b[i] >> 4];
    text += digits[b[i] & 15];
  }
  return text;
}

}  // namespace

// ------------------------------------------------------------- sessions

DataSessions& DataSessions::instance() {
  static DataSessions sessions;
  return sessions;
}

bool DataSessions::addAccount(Account* account) {
  std::lock_guard<std::mutex> guard(fLock);
  if (std::find(fAccounts.begin(), fAccounts.end(), account) != fAccounts.end()) return false;
  fAccounts.push_back(account);
  return true;
}

void DataSessions::removeAccount(Account* account) {
  std::lock_guard<std::mutex> guard(fLock);
  auto it = std::find(fAccounts.begin(), fAccounts.end(), account);
  VEXIL_ASSERT(it != fAccounts.end(), "indx!=-1");
  fAccounts.erase(it);
}

bool DataSessions::hasAccount(Account* account) {
  std::lock_guard<std::mutex> guard(fLock);
  return std::find(fAccounts.begin(), fAccounts.end(), account) != fAccounts.end();
}

bool DataSessions::beginWebSession() {
  std::lock_guard<std::mutex> guard(fLock);
  if (fWebSession) return false;
  fWebSession = true;
  return true;
}

void DataSessions::endWebSession() {
  std::lock_guard<std::mutex> guard(fLock);
  fWebSession = false;
}

bool DataSessions::webSessionActive() {
  std::lock_guard<std::mutex> guard(fLock);
  return fWebSession;
}

// ------------------------------------------------------------- stream

void ClientRequestHandler::Stream::read(void* data, std::uint32_t count) {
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
}

void ClientRequestHandler::Stream::unread(const std::vector<std::uint8_t>& bytes) {
  fAhead.insert(fAhead.begin() + std::ptrdiff_t(fAheadPos), bytes.begin(), bytes.end());
}

// ------------------------------------------------------------- handler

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
      fRemovals(setup.reachable, *setup.storage),
      fReachable(setup.reachable) {
  fStorageLogin = fStorage.login();
  if (fStorageLogin && groups().manages(&fStorage)) {
    groups().attachSessionContext();
    fContextAttached = true;
  }
  joinOwnersList();
}

ClientRequestHandler::~ClientRequestHandler() { leaveOwnersList(); }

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
// handler waiting for its next request ends at once.
void ClientRequestHandler::stop() { fThread.requestStop(); }

void ClientRequestHandler::run() {
  const std::string address = fThread.peerAddress();
  VTRACE(1, "DSL: Entered client handler, remote address %s", address.c_str());
  fStorage.beginTransaction();
  const auto started = std::chrono::steady_clock::now();
  try {
    while (!fThread.stopRequested()) {
      awaitRequest();
      const std::uint16_t code = readU16();
      if (!fThread.beginRequest()) {
        VTRACE(1, "DSL: Request %d came after the stop: not started", int(code & 0xFF));
        break;
      }
      RequestBracket inRequest(fThread);
      processRequest(std::uint8_t(code & 0xFF));
    }
  } catch (const ObjectSocketStream::Error& error) {
    VTRACE(1, "DSL: Socket exception=%s", error.what());
  } catch (const ConnectionEnd& end) {
    VTRACE(1, "DSL: General exception=%s", end.what());
  } catch (const Vexil::Exceptions::ExceptionBase& error) {
    VTRACE(1, "DSL: General exception=%s", error.what());
  } catch (const std::exception& error) {
    VTRACE(1, "DSL: General exception=%s", error.what());
  }
  VTRACE(1, "DSL: Leaving client handler, remote address %s", address.c_str());

  const std::string computer = fThread.peerAddress();
  fThread.closeSocket();
  VTRACE(2, "DSL: socket closed.");
  // Both session kinds end with the connection.
  if (fLoggedIn) DataSessions::instance().removeAccount(fAccount);
  if (fWebLoggedIn) DataSessions::instance().endWebSession();
  const std::string user = sessionUser();
  {
    // From here on the session is in the history file, no longer open.
    std::lock_guard<std::mutex> guard(fNameLock);
    fSessionEnded = true;
  }

  if (fHistory) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                        .count();
    fHistory->addHistoryElement(Vexil::DateTime::GDateTime::now(), computer, user, "", std::int32_t(ms / 86400000),
                                std::int32_t(ms % 86400000));
  }
  VTRACE(2, "DSL: attempting to logout");
  fStorage.rollbackAll();
  if (fContextAttached) groups().detachSessionContext();
  fStorage.logout();
  fStorageLogin = false;
}

void ClientRequestHandler::newTransaction() {
  fLockedGroups.clear();
  fRemovals.reset();
  fStorage.beginTransaction();
}

// A peer that keeps write locks and sends nothing (gone quiet, or holding
// on purpose) would hold up every writer of what they cover.
void ClientRequestHandler::awaitRequest() {
  if (fGivenUpIdle || !holdsWriteLock(fStorage)) return;
  if (fThread.waitForInput(fIdleLockLimit)) return;
  SRV_LOG("Data connection %s kept write locks without a request for more than %lld ms: its transaction is given up",
          description().c_str(), static_cast<long long>(fIdleLockLimit.count()));
  fStorage.rollbackAll();
  newTransaction();
  fGivenUpIdle = true;
}

bool ClientRequestHandler::refuseGivenUp() {
  if (!fGivenUpIdle) return false;
  fGivenUpIdle = false;
  SRV_LOG("Data connection %s told that its transaction was given up", description().c_str());
  refuseQuietly(kGivenUpText);
  return true;
}

bool ClientRequestHandler::endTransaction(bool keep) {
  bool kept = false;
  if (keep) {
    if (groups().manages(&fStorage)) groups().checkModifiedGroupsIntegrity();
    kept = commitUnlessRemoved() == 1;
    if (!kept) fStorage.rollbackAll();
  } else {
    fStorage.rollback();
  }
  newTransaction();
  return kept;
}

int ClientRequestHandler::commitUnlessRemoved() {
  std::uint32_t removedId = 0;
  if (!fRemovals.beforeCommit(removedId)) {
    SRV_LOG("Commit from %s refused: object %X was deleted by another user meanwhile", description().c_str(),
            unsigned(removedId));
    return 0;
  }
  int committed = 0;
  try {
    committed = fStorage.commit();
  } catch (...) {
    fRemovals.afterCommit(false);
    throw;
  }
  fRemovals.afterCommit(committed == 1);
  if (const std::size_t removed = fRemovals.removedByLastCommit())
    SRV_LOG("Commit from %s took %zu objects out of the tree; the next start collects them", description().c_str(),
            removed);
  return committed;
}

[[noreturn]] void ClientRequestHandler::endConnection(const char* why) {
  SRV_LOG("Data connection %s ended: %s", description().c_str(), why);
  throw ConnectionEnd(why);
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
  fStream.incomingIdMap.clear();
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
      if (fLoggedIn && fAccount && !fAccount->mayLogIn()) refuseWithoutSession(code, "the account may no longer log in");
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
  if (fGivenUpIdle && code == 131) fGivenUpIdle = false;
  if (fGivenUpIdle && code == 130) {
    // As a commit that fails: the client gives its transaction up.
    fGivenUpIdle = false;
    SRV_LOG("Commit from %s refused: its transaction was given up while idle", description().c_str());
    fStorage.rollbackAll();
    newTransaction();
    writeU16(kFailed);
    return;
  }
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
    fStorage.rollbackAll();
    throw;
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

// ------------------------------------------------------------- session requests

void ClientRequestHandler::processGetVersion() {
  VTRACE(1, "DSL: processGetVersion()");
  writeU32(kDataTransportVersion);
}

void ClientRequestHandler::processClientUpdate() {
  VTRACE(2, "DSL: processClientUpdate()");
  const std::uint32_t build = readU32();
  const std::uint32_t transport = readU32();
  if (transport < kDataTransportVersion || build < kDataServerBuild) {
    // Every file is found and measured before the first byte goes out: a
    // missing one must not leave a half-sent reply.
    std::vector<std::pair<std::string, std::uint64_t>> files;
    for (const char* name : kUpdateFiles) {
      const std::filesystem::path path = std::filesystem::path(fUpdateFolder) / name;
      std::error_code error;
      const std::uint64_t size = std::filesystem::file_size(path, error);
      std::ifstream probe(path, std::ios::binary);
      if (error || !probe || size > 0xFFFFFFFFull) {
        SRV_LOG("Client update file %s is missing or unreadable: no update offered", path.string().c_str());
        files.clear();
        break;
      }
      files.emplace_back(path.string(), size);
    }
    if (!files.empty()) {
      writeU8(1);
      writeU32(std::uint32_t(files.size()));
      for (std::size_t i = 0; i < files.size(); ++i) {
        writeText(kUpdateFiles[i]);
        writeU32(std::uint32_t(files[i].second));
        std::ifstream in(files[i].first, std::ios::binary);
        std::uint64_t left = files[i].second;
        char buffer[4096];
        while (left) {
          const std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(left, sizeof buffer));
          // The size was promised: a file that shrank meanwhile is padded.
          if (!in.read(buffer, n)) std::memset(buffer + in.gcount(), 0, n - std::size_t(in.gcount()));
          fStream.write(buffer, n);
          left -= n;
        }
      }
      VTRACE(2, "DSL: processClientUpdate() done.");
      return;
    }
  }
  writeU8(0);
  VTRACE(2, "DSL: processClientUpdate() done.");
}

void ClientRequestHandler::processLogin() {
  VTRACE(1, "DSL: Login");
  const std::string login = readText(kLoginTextLimit);
  std::string given = readText(kLoginTextLimit);
  fCertificateUuid = readGuid();
  fCertificateId = readU32();
  // The owner's secret stands for the empty password.
  LoopbackOwner::Credential credential = fLoopbackOwner.credential(fThread.peerIsLoopback(), given, fOwnerProven);
  std::fill(given.begin(), given.end(), '\0');

  Accounts* accounts = fDirectory.accounts();
  Account* account = nullptr;
  // The password first, so that an answer never tells whether an account
  // is in use before the caller proved to own it. A legacy password is
  // hashed below, only once the log-in has succeeded.
  Accounts::LogInCheck check =
      accounts ? accounts->checkLogIn(login.c_str(), credential.password.c_str(), false, &account)
               : Accounts::LogInCheck::noSuchLogin;
  if (check == Accounts::LogInCheck::ok && credential.password.empty() && !credential.emptyPasswordAllowed)
    check = Accounts::LogInCheck::wrongPassword;
  std::fill(credential.password.begin(), credential.password.end(), '\0');
  const bool sessionBefore = fLoggedIn;
  std::uint16_t status = kDone;
  if (check == Accounts::LogInCheck::noSuchLogin || check == Accounts::LogInCheck::refused) {
    VTRACE(1, "DSL: Invalid login=%s", login.c_str());
    if (!fLoggedIn) {
      fAccount = check == Accounts::LogInCheck::refused ? account : nullptr;
      if (fAccount) fAccountLogin = login;
    }
    status = kNoSuchLogin;
  } else {
    if (!fLoggedIn) {
      fAccount = account;
      fAccountLogin = login;
    }
    if (check == Accounts::LogInCheck::wrongPassword) {
      VTRACE(1, "DSL: Invalid password for login=%s", login.c_str());
      status = kWrongPassword;
    } else if (fLoggedIn && fAccount == account) {
      // Logged in already with this account: one entry stays.
    } else if (!DataSessions::instance().addAccount(account)) {
      VTRACE(1, "DSL: Error: User %s already logged in", login.c_str());
      status = kAlreadyLoggedIn;
    } else {
      // Another account on a logged-in connection takes the old one's place.
      if (fLoggedIn) DataSessions::instance().removeAccount(fAccount);
      fAccount = account;
      fAccountLogin = login;
      fLoggedIn = true;
      setListedName(login);
      VTRACE(1, "DSL: User %s logged in", login.c_str());
    }
  }
  noteSessionUser();
  if (status == kDone) rehashLegacyPassword(account);
  // The transaction ends before the answer. A connection that has no
  // session keeps nothing (no read lock of the lookup stays behind);
  // a session commits as it always has, an unknown login aside.
  if (status == kDone || (sessionBefore && status != kNoSuchLogin))
    endTransaction(true);
  else if (!sessionBefore)
    endTransaction(false);
  writeU16(status);
  if (status == kDone) {
    writeU32(account->getId());
    writeGuid(fDirectory.databaseUuid());
    writeGuid(fDirectory.restorePoint());
  }
}

// A legacy plain password becomes a hash at the first log-in that succeeds
// while the account and its group can be had for writing at once (else at
// a later one): the change is undone with the transaction and stamped, so
// every client fetches the account again.
void ClientRequestHandler::rehashLegacyPassword(Account* account) {
  if (!account || !account->hasLegacyPassword()) return;
  const std::uint32_t groupId = account->groupId();
  if ((groupId && !fStorage.getObjectIfWritable(groupId)) || !fStorage.getObjectIfWritable(account->getId())) {
    VTRACE(1, "DSL: legacy password of %s kept for a later log-in: the account is in use", fAccountLogin.c_str());
    return;
  }
  account->rehashLegacyPassword();
  if (groupId && groups().manages(&fStorage)) groups().restampObject(account, groups().newTimeStamp());
}

void ClientRequestHandler::processGetUUID(bool web) {
  const char* what = web ? "DSL: processGetWebUUID()" : "DSL: processGetUUID()";
  VTRACE(1, "%s", what);
  const std::string login = web ? std::string() : readText(kLoginTextLimit);
  // The issuing is a transaction of its own, committed before the answer:
  // no peer keeps the certificate list or an account's group locked after
  // it. A session in the middle of its changes is not cut short for it.
  if (fLoggedIn && holdsWriteLock(fStorage)) {
    SRV_LOG("Certificate for %s refused: its transaction holds changes not yet committed", description().c_str());
    writeU16(kFailed);
    VTRACE(1, "%s done.", what);
    return;
  }
  Account* account = nullptr;
  if (!web) {
    Accounts* accounts = fDirectory.accounts();
    account = accounts ? accounts->findAccountByLogin(login.c_str()) : nullptr;
    // A session's certificate is its own account's: placing one writes into
    // the account's group.
    if (account && fLoggedIn && account != fAccount) {
      SRV_LOG("Certificate for login %s refused: the session of %s asked for it", login.c_str(),
              description().c_str());
      account = nullptr;
    }
    if (!account) {
      VTRACE(1, "DSL: Invalid login=%s", login.c_str());
      endTransaction(false);
      writeU16(kNoSuchLogin);
      VTRACE(1, "%s done.", what);
      return;
    }
  }
  // The lookup's read locks go before the certificate is made: placing it
  // writes objects of the account's group that another session's log-in
  // may have read too (its lookup passes this account), and upgrading a
  // read lock that another reader shares is refused as a deadlock, where a
  // new write lock waits for that reader's transaction.
  const std::uint32_t accountId = account ? account->getId() : 0;
  endTransaction(false);
  if (account && !fStorage.isAllocated(accountId)) {
    VTRACE(1, "DSL: Invalid login=%s", login.c_str());
    writeU16(kNoSuchLogin);
    VTRACE(1, "%s done.", what);
    return;
  }
  Guid uuid;
  std::uint32_t id = 0;
  // Before log-in each new certificate counts against the peer's quota (the
  // connection's own is answered again without counting).
  if (!sessionOpen() && !fIssued.issued() && !fCertificateQuota.take(fThread.peerAddress()))
    SRV_LOG("Certificate for %s refused: its quota of certificates before log-in is used up",
            fThread.peerAddress().c_str());
  else
    id = fDirectory.createCertificate(account, fThread.peerAddress(), fIssued, uuid);
  if (!endTransaction(id != 0) && id) {
    fIssued.forget();
    id = 0;
  }
  if (!id) {
    VTRACE(1, web ? "DSL: Failed to create UUID for web." : "DSL: Failed to create UUID for client.");
    writeU16(kFailed);
    VTRACE(1, "%s done.", what);
    return;
  }
  VTRACE(1, web ? "DSL: Created UUID for web=%s" : "DSL: Created UUID for client=%s", guidText(uuid).c_str());
  writeU16(kDone);
  writeGuid(uuid);
  writeU32(id);
  fCertificateId = id;
  VTRACE(1, "%s done.", what);
}

void ClientRequestHandler::processGetCommonRoot() {
  VTRACE(1, "DSL: Getting common root");
  writeU32(fDirectory.commonRootId());
}

void ClientRequestHandler::processWebLogin() {
  VTRACE(1, "DSL: WebLogin");
  fCertificateUuid = readGuid();
  fCertificateId = readU32();
  // A web session has no credentials: it is served as an empty password is.
  if (!fLoopbackOwner.admitsWebSession(fThread.peerIsLoopback(), fOwnerProven)) {
    SRV_LOG("Web log-in from %s refused: %s", fThread.peerAddress().c_str(),
            fThread.peerIsLoopback() ? "the owner's secret was not presented"
                                     : "only this machine may open a web session");
    writeU16(kAlreadyLoggedIn);
    return;
  }
  if (fWebLoggedIn || !DataSessions::instance().beginWebSession()) {
    VTRACE(1, "DSL: Error: Web already logged in");
    writeU16(kAlreadyLoggedIn);
    return;
  }
  fWebLoggedIn = true;
  noteSessionUser();
  writeU16(kDone);
  writeGuid(fDirectory.databaseUuid());
  writeGuid(fDirectory.restorePoint());
  VTRACE(1, "DSL: Web logged in");
}

// The owner of a private server proves it with the secret from the server's
// settings file; the connection may then use the empty password and open a
// web session. Another secret is answered as a wrong password.
void ClientRequestHandler::processOwnerProof() {
  VTRACE(1, "DSL: OwnerProof");
  std::string presented = readText(kLoginTextLimit);
  const bool proven = fLoopbackOwner.proves(fThread.peerIsLoopback(), presented);
  std::fill(presented.begin(), presented.end(), '\0');
  if (!proven) {
    SRV_LOG("Owner proof from %s refused", fThread.peerAddress().c_str());
    writeU16(kWrongPassword);
    return;
  }
  fOwnerProven = true;
  writeU16(kDone);
}

// ------------------------------------------------------------- object requests

WriteSession ClientRequestHandler::writeSession() {
  WriteSession session;
  session.account = fLoggedIn ? fAccount : nullptr;
  session.administrator = session.account && session.account->isSystemAdministrator();
  session.lockedGroups = &fLockedGroups;
  session.storage = &fStorage;
  session.reachable = fReachable;
  return session;
}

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
  SyncTimeStampSet skip;
  readSkipList(skip);
  if (lockFlag && !fLoggedIn) {
    writeU16(kFailed);
    endConnection("a web session may not lock");
  }
  if (lockFlag && refuseGivenUp()) return;

  Vexil::Sync::SyncSessionContext* context = groups().sessionContext();
  VEXIL_ASSERT(context, "context");
  context->clientTimeStamp = clientStamp;
  context->skipTimeStamps = &skip;
  context->fullGroupId = 0;
  struct ClearSkip {
    Vexil::Sync::SyncSessionContext* c;
    ~ClearSkip() { c->skipTimeStamps = nullptr; }
  } clearSkip{context};

  if (objectId && fRemovals.gone(objectId)) {
    VTRACE(1, "Client requested invalid id %X.", unsigned(objectId));
    writeU16(kNoSuchObject);
    return;
  }
  SyncObject* requested = nullptr;
  std::uint32_t fullGroupId = 0;
  if (objectId) {
    try {
      auto* object = dynamic_cast<SyncObject*>(fStorage.getObject(objectId));
      VEXIL_ASSERT(object, "object");
      const std::uint32_t groupId = object->groupId();
      if (lockFlag) {
        if (const char* refused = lockCheck([&] { return fPolicy->mayLockObject(writeSession(), object); })) {
          refuseByRights(objectId, refused);
          return;
        }
        fStorage.unlock(objectId);
        if (groupId) fStorage.getWriteableObject(groupId);
        requested = dynamic_cast<SyncObject*>(fStorage.getWriteableObject(objectId));
        VEXIL_ASSERT(requested, "object");
        if (groupId) fLockedGroups.insert(groupId);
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
  // middle of the objects. These read locks last to the transaction's end:
  // a put's stamp is taken before it commits, so only they keep a change
  // stamped before the answer's stamp from committing after the walk passed
  // its group, where the client's next lock would not see it.
  std::vector<SyncObject*> changed;
  SyncTimeStamp answerStamp;
  try {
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
    answerStamp = SyncTimeStamp::of(groups().currentTimeStamp().value() + 1);
    Vexil::Sync::ChangedObjectsIterator walk;
    for (SyncObject* object = groups().firstChangedObject(walk, groupObjects.data(),
                                                          std::int32_t(groupObjects.size()), clientStamp, requested,
                                                          fullGroupId, &skip);
         object; object = groups().nextChangedObject(walk))
      if (!skip.count(object->tail().lastModified)) changed.push_back(object);
  } catch (const Vexil::Odb::OdbLockError& conflict) {
    giveUpForLockConflict(conflict);
    return;
  }
  // The walk's read locks may have waited for another connection's commit
  // that removed the object: once it stands, it is answered as deleted.
  if (objectId && fRemovals.gone(objectId)) {
    VTRACE(1, "Client requested id %X, deleted meanwhile.", unsigned(objectId));
    writeU16(kNoSuchObject);
    return;
  }
  writeU16(kDone);
  writeStamp(answerStamp);
  for (SyncObject* object : changed) {
    writeU8(1);
    writeU32(object->getId());
    writeObject(object);
  }
  writeU8(0);
  VTRACE(2, "DSL: processGetGroupsAndObject, done.");
}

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
      if (const char* refused = namedGroups.count(id) ? nullptr : mayLockGroup(id)) {
        refuseQuietly(refused);
        return;
      }
      if (fStorage.getWriteableObject(id)) fLockedGroups.insert(id);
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
  } catch (const Vexil::Odb::OdbLockError& conflict) {
    giveUpForLockConflict(conflict);
    return;
  } catch (const Vexil::Exceptions::ExceptionBase&) {
    writeU16(kFailed);
    throw;
  }
  writeU16(kDone);
  const SyncTimeStamp stamp = groups().newTimeStamp();
  writeStamp(stamp);
  groups().sessionContext()->commitTimeStamp = stamp;

  VTRACE(2, "DSL: processPutObjects, receiving...");
  PutConflict conflict;
  receiveObjects(objectIds, conflict);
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
  for (auto [clientId, serverId] : mapping) {
    VEXIL_ASSERT(fStorage.checkId(serverId) == OdbStorage::isAllocatedId, "Internal error. Contact developer.");
    writeU16(1);
    writeU32(clientId);
    writeU32(serverId);
  }
  fStream.incomingIdMap.clear();
  VTRACE(2, "DSL: processPutObjects, adding to groups...");
  if (m) groups().addObjectsToGroups(objectIds.data(), m, stamp);
  writeU16(kDone);
  VTRACE(2, "DSL: processPutObjects, done.");
}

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
  newTransaction();
  writeU16(kBusy);
}

void ClientRequestHandler::refuseByRights(std::uint32_t objectId, const char* rule) {
  SRV_LOG("Request from %s refused for account %s, object %X: %s", description().c_str(),
          fAccount ? fAccount->userId().c_str() : "", unsigned(objectId), rule);
  refuseQuietly(rule);
}

void ClientRequestHandler::refuseQuietly(const char* rule) {
  // As a commit that fails: the whole transaction is given up, the
  // connection goes on.
  fStorage.rollbackAll();
  newTransaction();
  writeU16(kRefused);
  writeText(rule);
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
      conflict = {true, error.what(), error.objectId()};
    }
  };
  for (std::uint32_t& slot : ids) {
    // Class name and id are looked at before the image is read, so that a
    // refused object overwrites nothing.
    const std::uint32_t nameLength = readU32();
    if (nameLength > kMaxClassName) endConnection("class name above its limit");
    std::string className(nameLength, '\0');
    if (nameLength) fStream.read(className.data(), nameLength);
    const std::uint32_t sentId = readU32();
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
              className.c_str(), refusal);
      throw ConnectionEnd(refusal);
    }
    // A stored object must have been named in phase 1 (its chain and group
    // were dealt with there).
    if (stored && std::find(ids.begin(), ids.end(), id) == ids.end()) {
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
    std::vector<std::uint8_t> ahead(4 + nameLength + 4);
    for (int i = 0; i < 4; ++i) ahead[std::size_t(i)] = std::uint8_t(nameLength >> (8 * i));
    std::memcpy(ahead.data() + 4, className.data(), nameLength);
    for (int i = 0; i < 4; ++i) ahead[4 + nameLength + std::size_t(i)] = std::uint8_t(sentId >> (8 * i));
    fStream.unread(ahead);
    bool isNew = false;
    OdbObject* object = fStream.readObject(isNew, true);
    auto* received = dynamic_cast<SyncObject*>(object);
    VEXIL_ASSERT(received, "dynamic_cast<SyncObject*>(object)");
    VTRACE(2, "Received object %08X groupId=%08X", unsigned(received->getId()), unsigned(received->groupId()));
    // A group that arrives in this same put is new, hence this
    // transaction's own.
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
  }
}

void ClientRequestHandler::processCommit() {
  VTRACE(1, "DSL: processCommit()");
  groups().checkModifiedGroupsIntegrity();
  bool committed = false;
  try {
    // A commit past its commit point stands even when a later step of its
    // write failed: the storage answers it committed.
    committed = commitUnlessRemoved() == 1;
  } catch (const Vexil::Odb::OdbLockError& conflict) {
    // Before the commit point: nothing of the transaction stays.
    fStorage.rollback();
    giveUpForLockConflict(conflict);
    return;
  } catch (const Vexil::Odb::OdbCommitUnsettledError& unsettled) {
    // Neither status would be true: the connection ends without one (its
    // transaction rolls back with it), and the client learns the outcome
    // from what it fetches next.
    fStorage.rollback();
    endConnection((std::string("the outcome of its commit is known only after a restart: ") + unsettled.what()).c_str());
  } catch (const Vexil::Exceptions::ExceptionBase& failure) {
    SRV_LOG("Commit of %s failed: %s", description().c_str(), failure.what());
  }
  if (committed) {
    writeU16(kDone);
  } else {
    // The client takes its transaction as given up: so does the server,
    // before another session can read any of it.
    fStorage.rollback();
    fStorage.rollbackAll();
    writeU16(kFailed);
  }
  newTransaction();
  VTRACE(1, "%s done.", "DSL: processCommit()");
}

void ClientRequestHandler::processRollback() {
  VTRACE(2, "DSL: processRollback()");
  const bool rolledBack = fStorage.rollback();
  VEXIL_ASSERT(rolledBack, "Internal error. Contact developer.");
  writeU16(kDone);
  newTransaction();
}

void ClientRequestHandler::processLockWriteObject() {
  VTRACE(2, "DSL: processLockWriteObject()");
  const std::uint32_t id = readU32();
  VTRACE(2, "DSL: processLockWrite(%X)", unsigned(id));
  const SyncTimeStamp clientStamp = readStamp();
  SyncTimeStampSet skip;
  readSkipList(skip);
  if (refuseGivenUp()) return;
  try {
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
    const SyncTimeStamp stamp = object->tail().lastModified;
    if (!(stamp < clientStamp) && !skip.count(stamp)) {
      VTRACE(1, "DSL: processLockWrite(%X), object is changed, try full scheme.", unsigned(id));
      writeU16(kFailed);
      return;
    }
    const std::uint32_t groupId = object->groupId();
    fStorage.unlock(id);
    if (groupId) {
      fStorage.getWriteableObject(groupId);
      fLockedGroups.insert(groupId);
    }
    fStorage.getWriteableObject(id);
  } catch (const Vexil::Odb::OdbLockError& conflict) {
    giveUpForLockConflict(conflict);
    return;
  } catch (const Vexil::Exceptions::ExceptionBase&) {
    writeU16(kFailed);
    throw;
  }
  writeU16(kDone);
  VTRACE(2, "DSL: processLockWriteObject() done.");
}

void ClientRequestHandler::processLockWriteGroup() {
  VTRACE(2, "DSL: processLockWriteGroup()");
  const std::uint32_t id = readU32();
  VTRACE(1, "DSL: processLockWriteGroup(%X)", unsigned(id));
  const SyncTimeStamp clientStamp = readStamp();
  SyncTimeStampSet skip;
  readSkipList(skip);
  if (refuseGivenUp()) return;
  try {
    // A group deleted with what it held (a removed project's) is answered
    // as 132 answers a deleted object; the connection goes on.
    if (fRemovals.gone(id)) {
      VTRACE(1, "DSL: processLockWriteGroup(%X), no such group.", unsigned(id));
      writeU16(kNoSuchObject);
      return;
    }
    if (const char* refused = mayLockGroup(id)) {
      refuseQuietly(refused);
      return;
    }
    auto* group = dynamic_cast<SyncGroupId*>(fStorage.getWriteableObject(id));
    if (!group) {
      // Logged and ended here: no storage error window for a bad id.
      SRV_LOG("Data connection %s asked to lock %X, which is no group", description().c_str(), unsigned(id));
      writeU16(kFailed);
      throw ConnectionEnd("group");
    }
    fLockedGroups.insert(id);
    const SyncTimeStamp stamp = groups().groupTimeStamp(group);
    if (!(stamp < clientStamp) && !skip.count(stamp)) {
      VTRACE(1, "DSL: processLockWriteGroup(%X), group is changed, try full scheme.", unsigned(id));
      writeU16(kFailed);
      return;
    }
  } catch (const ConnectionEnd&) {
    throw;
  } catch (const Vexil::Odb::OdbLockError& conflict) {
    giveUpForLockConflict(conflict);
    return;
  } catch (const Vexil::Exceptions::ExceptionBase&) {
    writeU16(kFailed);
    throw;
  }
  writeU16(kDone);
  VTRACE(2, "DSL: processLockWriteGroup() done.");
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
  OdbObject* object = fStorage.getObject(id);
  if (!object) {
    SRV_LOG("Data connection %s asked for object %X, which does not exist", description().c_str(), unsigned(id));
    throw ConnectionEnd("no such object");
  }
  writeObject(object);
  if (lockBefore == 2) fStorage.unlock(id);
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
