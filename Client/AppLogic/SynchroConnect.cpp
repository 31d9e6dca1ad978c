// The controller itself: connect and log-in handshake, on-line and off-line
// states, the ensure-connected decision, disconnection and the idle timer.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "AccessRights.h"
#include "AppHost.h"
#include "AppMessages.h"
#include "ConnectionIdentity.h"
#include "DbAccounts.h"
#include "OperationController.h"
#include "SentChangesJournal.h"
#include "SessionHoldings.h"
#include "SynchroLogic.h"
#include "_OdbSocketStream.h"
#include "_SyncClntManager.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

using Vexil::Platforms::Guid;
using Vexil::Sync::SyncClientManager;
using Vexil::Sync::SyncClientTransactMngr;

namespace {

constexpr std::uint16_t kRequestVersion = 0;
constexpr std::uint16_t kRequestLogin = 151;
constexpr std::uint16_t kRequestCertificate = 153;

std::string guidText(const Guid& g) {
  // Room for the 36 characters of a GUID's usual text form and the closing zero.
  char text[37];
  Vexil::Platforms::guidToText(g, text);
  return text;
}

// The link is closed before the throw, so unread bytes of a bad reply cannot be taken for the
// start of the next one.
[[noreturn]] void protocolError(Transport::ServerConnection& c, const char* what) {
  VTRACE(1, "Invalid response from server: %s. Disconnecting.", what);
  c.disconnect();
  throw SyncClientTransactMngr::ProtocolError(SyncClientTransactMngr::kInvalidResponseText);
}

// Copies the bytes because a byte array need not be aligned for a Guid. The caller must supply at
// least sizeof(Guid) bytes.
Guid guidOf(const std::uint8_t* bytes) {
  Guid g;
  std::memcpy(&g, bytes, sizeof g);
  return g;
}

// The link went down during the log-in exchange.
class LinkLost : public Vexil::Exceptions::ExceptionBase {
public:
  LinkLost() : ExceptionBase("The connection broke during the log-in") {}
};

// Set for the time of the log-in exchange.
class Flag {
public:
  // The destructor sets the flag to false rather than to its former value, so two sections on the
  // same flag must not be nested: the inner one would end the outer one early.
  explicit Flag(bool& flag) : fFlag(flag) { fFlag = true; }
  ~Flag() { fFlag = false; }
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

private:
  bool& fFlag;
};

}  // namespace

SynchroLogic& SynchroLogic::instance() {
  static SynchroLogic logic;
  return logic;
}

SynchroLogic::SynchroLogic() = default;

SynchroLogic::~SynchroLogic() {
  // setStorage attaches the handlers once and sets this flag, so an instance that was never given
  // a storage has nothing to detach.
  if (fHandlersAttached) {
    auto& m = SyncClientTransactMngr::instance();
    m.progressEvent().detach(this);
    m.syncEvent().detach(this);
  }
}

void SynchroLogic::log(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // The finished line is passed as an argument to "%s", so a percent sign that came in with a name
  // or an error text is not formatted a second time. vsnprintf cuts lines longer than 511
  // characters.
  VTRACE(1, "%s", line);
  if (fLogObserver) fLogObserver(line);
}

void SynchroLogic::prepare(const Transport::ConnectionSettings& settings, ConnectionIdentity* identity,
                           const std::string& login, const std::string& password) {
  fLogin = login;
  fPassword = password;
  fOwnerSecret = settings.ownerSecret;
  fIdentity = identity;
  // Ends the old connection before the new one is built. The assignment alone would construct the
  // second while the first still existed.
  fConnection.reset();
  fConnection = std::make_unique<Transport::ServerConnection>(settings);
  fConnection->ensureConnectedEvent().attach(this);
  fConnection->setStorage(fStorage);
  fRestoreMarkPending = false;
}

void SynchroLogic::offlineInit(Vexil::Odb::OdbStorage* storage, const Transport::ConnectionSettings& settings,
                               ConnectionIdentity* identity, const std::string& login, const std::string& password) {
  log("SynchroLogic::offlineInit(%p,%s)", static_cast<void*>(storage), login.c_str());
  prepare(settings, identity, login, password);
  // The new connection must be bound to the storage even when it is the
  // one already in use.
  fStorage = nullptr;
  setStorage(storage);
}

// Connects at once, while offlineInit only binds the storage and leaves connecting to the first
// request. If no profile is open yet, afterLogin leaves the restore point pending and setStorage
// settles it later.
void SynchroLogic::connectLogin(const Transport::ConnectionSettings& settings, ConnectionIdentity* identity,
                                const std::string& login, const std::string& password) {
  log("SynchroLogic::connectLogin(%s)", login.c_str());
  prepare(settings, identity, login, password);
  connect();
}

bool SynchroLogic::isConnected() const { return fConnection && fConnection->isConnected(); }

// Once the flag is set, ensureConnected throws WorkingOffline unless the host reports that it
// needs to be on-line. A plain disconnect leaves the flag alone, so the next request reconnects.
void SynchroLogic::setOffline() {
  fOffline = true;
  disconnect();
  updateStatusText();
}

void SynchroLogic::setOnline() {
  fOffline = false;
  updateStatusText();
}

void SynchroLogic::goOnline() {
  setOnline();
  if (!fConnection || isConnected()) return;
  // Connected at once: a restore of the server since, or why the server
  // cannot be reached, is told now rather than at some later step.
  connectWithProgress();
}

void SynchroLogic::disconnect() {
  log("SynchroLogic::disconnect()");
  if (fConnection) {
    fConnection->timer().setEnabled(false);
    fConnection->disconnect();
  }
  updateStatusText();
}

void SynchroLogic::updateStatusText() { AppHost::current().setStatusText(2, fOffline ? " Offline" : " Online"); }

void SynchroLogic::onIdleTimer() {
  // The client stays on-line: the next request reconnects.
  if (isConnected()) disconnect();
}

void SynchroLogic::logout() {
  disconnect();
  // The transaction manager was given a bare pointer to the connection in setStorage, so it is
  // shut down before the connection is destroyed.
  SyncClientTransactMngr::instance().shutdown();
  fConnection.reset();
  fStorage = nullptr;
  fIdentity = nullptr;
  fRestoreUuid = Guid{};
  fRestoreMarkPending = false;
  SentChangesJournal::instance().close();
  // The next log-in is told of a restore not yet marked again.
  fRestoreDropPending = false;
  // Nobody is logged in: the panel says neither on-line nor off-line.
  AppHost::current().setStatusText(2, "");
}

// Begins an operation that stays open until hideProgress ends it, so the two calls must be paired.
// Code that can throw in between is better served by a BusySection, as in connect.
void SynchroLogic::showProgress(const std::string& text) {
  OperationController& c = OperationController::instance();
  c.beginOperation(OperationController::bfProgress | OperationController::bfHourglass);
  c.setText(text.c_str());
}

void SynchroLogic::hideProgress() { OperationController::instance().endOperation(); }

// PROGRESS_START and PROGRESS_END open and close one operation and must arrive in pairs; text and
// steps go to the controller in between. Other codes have no effect.
void SynchroLogic::onProgress(int code, const char* text, std::int32_t) {
  OperationController& c = OperationController::instance();
  switch (code) {
    case Vexil::Sync::PROGRESS_START:
      c.beginOperation(OperationController::bfProgress | OperationController::bfHourglass);
      break;
    case Vexil::Sync::PROGRESS_TEXT:
      c.setText(text);
      break;
    case Vexil::Sync::PROGRESS_STEP:
      c.step();
      break;
    case Vexil::Sync::PROGRESS_END:
      c.endOperation();
      break;
    default:
      break;
  }
}

void SynchroLogic::onSyncEvent(std::uint8_t code) {
  // A rollback invalidates nothing kept here; a restore the account.
  if (code == Vexil::Sync::EVC_SYNC_RESTORE_DETECTED) accountAfterRestore();
  if (code == Vexil::Sync::EVC_SYNC_CHANGES_NOT_KEPT) tellChangesNotKept();
  if (code == Vexil::Sync::EVC_SYNC_DELETED_NOT_SENT) tellDeletedNotSent();
  if (code == Vexil::Sync::EVC_SYNC_STORAGE_REFUSES_COMMITS) endOnStorageFailure();
  // noteCommitted takes the storage by reference, so the event is passed over when none is bound,
  // as after a log-out.
  if (code == Vexil::Sync::EVC_SYNC_CHANGES_SENT && fStorage) SentChangesJournal::instance().noteCommitted(*fStorage);
  // Descriptions are entered inside the transaction block, before the check-out or check-in they
  // name. After a rollback they would name something that did not happen.
  if (code == Vexil::Sync::EVC_SYNC_AFTER_ROLLBACK) SentChangesJournal::instance().dropDescriptions();
}

void SynchroLogic::accountAfterRestore() {
  AccessRights& rights = AccessRights::instance();
  // Cleared first, so that the early return below, or a fetch that throws, leaves the rights
  // without an account instead of with an object from before the restore.
  rights.setAccount(nullptr);
  const std::uint32_t id = SyncClientManager::instance().currentAccountId();
  if (!id || !fStorage || !fStorage->hasMasterId(id)) return;
  log("The account %X is fetched again after the restore.", unsigned(id));
  SyncClientTransactMngr::instance().getObjectSync(id, false);
  // The server's id is translated to the local one before the lookup. If the object found is not
  // an Account, the cast gives null and the rights stay without an account.
  rights.setAccount(dynamic_cast<Account*>(fStorage->findObject(fStorage->toObjectId(id))));
}

void SynchroLogic::endOnStorageFailure() {
  // The file and the system's reason: a full disk needs room before the
  // next start can recover anything.
  std::string where;
  if (fStorage) {
    // An error number of 0 has no useful system text, so "a write failed" stands in for it.
    // Without a storage the whole bracketed part stays empty.
    const int error = fStorage->writeFailure();
    where = std::string(" (") + (error ? std::strerror(error) : "a write failed") + ", writing the profile " +
            fStorage->dataFilePath().c_str() + ")";
  }
  log("The profile's data can no longer be saved (a disk write failed%s): the user is told, the program ends.",
      where.c_str());
  AppHost& host = AppHost::current();
  host.message(-1,
               "Changes can no longer be saved on this computer: writing to its disk failed" + where +
                   ". Nothing more is sent to the server, and the program ends now. If the disk is full, free room "
                   "on it; then start the program again: it recovers everything saved so far.",
               BoxKind::Error, btOk);
  host.endProgram();
}

// Leaves by an exception on both answers: WorkingOffline if the user agrees to work off-line,
// UserAbort if not. Callers rely on this and have no code for a return, for example exchange after
// a failed connect.
[[noreturn]] void SynchroLogic::workOfflineNotice(int number) {
  if (AppHost::current().workOfflineNotice(number, appMessage(number))) {
    setOffline();
    throw WorkingOffline();
  }
  throw UserAbort();
}

void SynchroLogic::connectWithProgress() {
  OperationController::BusySection progress(OperationController::bfProgress | OperationController::bfHourglass,
                                            appMessage(47).c_str());
  connect();
}

void SynchroLogic::connect() {
  log("connect()");
  // Refused while the data of a restored server still waits to be dropped; the log-in would
  // otherwise go on over data that is about to go.
  if (fRestoreDropPending) throw RestoreMet();
  updateStatusText();
  if (!fConnection) throw UserAbort();
  {
    OperationController::BusySection progress(OperationController::bfProgress | OperationController::bfHourglass,
                                              appMessage(49).c_str());
    try {
      handshake();
      AppHost& host = AppHost::current();
      Transport::IdleTimer& timer = fConnection->timer();
      timer.setHandler([this] { onIdleTimer(); });
      // The interval comes from the host only with a profile open and bit 0x02 set in its flags.
      // Flags of 0x01 give 0, flags of 0x03 give goOfflineMs. Bit 0x01 is the one ensureConnected
      // tests before it asks the user.
      timer.setInterval(host.profileOpen() && (host.connectFlags() & 0x02) ? host.goOfflineMs() : 0);
    } catch (const Vexil::Exceptions::ExceptionBase& e) {
      log("Error while connecting %s", e.what());
      // A link on which the log-in failed is closed before the error goes on; left open,
      // isConnected would report it as usable and ensureConnected would send requests over it.
      if (fConnection) fConnection->disconnect();
      throw;
    }
  }
  updateStatusText();
  if (!isConnected()) throw UserAbort();
  // Only a successful log-in clears the off-line state. An attempt made while off-line that fails
  // before this point does not put the client on-line.
  setOnline();
  // The server ended the old session's transaction with it, locks and all:
  // a transaction that had spoken to it starts over on this one.
  SyncClientTransactMngr::instance().serverSessionStarted();
}

// The connection raises this event when it needs a link. During the log-in a reconnect from here
// would start a second log-in inside the first, so LinkLost unwinds to handshake, which starts the
// exchange over.
void SynchroLogic::onEnsureConnected() {
  if (fInHandshake) throw LinkLost();
  ensureConnected();
}

void SynchroLogic::handshake() {
  Transport::ServerConnection& c = *fConnection;
  const Flag inHandshake(fInHandshake);
  // A broken link is tried twice: after the first break the loop reconnects, after the second it
  // gives up with a ProtocolError. Other exceptions from exchange, such as a UserAbort, pass
  // straight through without a retry.
  for (int attempt = 1;; ++attempt) {
    std::string broken;
    try {
      exchange();
      return;
    } catch (const LinkLost& e) {
      broken = e.what();
    } catch (const Vexil::Odb::ObjectSocketStream::Error& e) {
      broken = e.what();  // the reply ended early: the link broke, or the reply was cut
    }
    log("Error while connecting %s", broken.c_str());
    c.disconnect();
    if (attempt > 1) throw SyncClientTransactMngr::ProtocolError(SyncClientTransactMngr::kInvalidResponseText);
    log("The connection broke during the log-in. Connecting again.");
  }
}

// One pass asks for the version, then for a client certificate if there is none, then logs in.
// Only a wrong password leads to another pass; status 0 leaves the loop, and the other outcomes
// throw. The order matters, since the log-in request sends the client's UUID and certificate id.
void SynchroLogic::exchange() {
  Transport::ServerConnection& c = *fConnection;
  // Replies are outside input: a long or impossible reply closes the link
  // as a protocol error.
  const auto replyEnd = [&] {
    if (c.pendingBytes() > 0) protocolError(c, "reply longer than its request allows");
  };
  for (;;) {
    if (!c.isConnected()) c.connect();
    if (!c.isConnected()) {
      log("Failed to connect. Working offline.");
      updateStatusText();
      workOfflineNotice(55);
    }
    updateStatusText();

    c.writeWord(kRequestVersion);
    const std::uint32_t version = c.readU32();
    replyEnd();
    if (version != kTransportVersion) {
      log("Version mismatch detected (client=%d, server=%d). Trying autoupdate.", int(kTransportVersion),
          int(version));
      // There is no way on with a different version: both branches throw, and only the choice to
      // work off-line also changes the client's state.
      switch (AppHost::current().updateOffer(version)) {
        case UpdateChoice::WorkOffline:
          setOffline();
          throw WorkingOffline();
        default:
          throw UserAbort();
      }
    }

    if (!fIdentity->hasClientUuid()) {
      log("First time connecting to server. Getting a UUID.");
      c.writeWord(kRequestCertificate);
      c.writeString(fLogin);
      const std::int16_t status = c.readWord();
      if (status == 0) {
        std::uint8_t uuid[16];
        c.read(uuid, sizeof uuid);
        const std::uint32_t certificate = c.readU32();
        replyEnd();
        // Tested before the identity is given the certificate, so an empty UUID is not stored and
        // sent with later log-ins.
        if (guidOf(uuid).isNull()) protocolError(c, "empty client certificate");
        log("Received UUID=%s", guidText(guidOf(uuid)).c_str());
        fIdentity->setClientCertificate(uuid, certificate);
        log("Received Clinet Certificate, ID = %x", certificate);
      } else if (status == 4) {
        replyEnd();
        workOfflineNotice(51);
      } else {
        throw Error(50, appMessage(50));
      }
    }

    std::int16_t status = 0;
    {
      Transport::ServerConnection::SensitiveSection sensitive(c);
      c.writeWord(kRequestLogin);
      c.writeString(fLogin);
      // With no password given, the owner secret from the connection settings goes in its place.
      c.writeString(fPassword.empty() ? fOwnerSecret : fPassword);
      c.write(fIdentity->clientUuid(), 16);
      c.writeU32(fIdentity->certificateId());
      status = c.readWord();
    }
    // On success the reply continues with the account and the ids, which afterLogin reads. The
    // test for leftover bytes therefore comes only after this line, for the replies that consist
    // of a status alone.
    if (status == 0) break;
    replyEnd();
    if (status == 4) {
      log("Invalid account. Working offline.");
      // Done before the notice, so the client is off-line even if the user declines and the notice
      // ends in a UserAbort.
      setOffline();
      workOfflineNotice(51);
    } else if (status == 5) {
      log("Invalid password. Ask for correct password...");
      // Works on a copy, so fPassword keeps its value when the user cancels the question.
      std::string password = fPassword;
      if (!AppHost::current().askPassword(password)) throw UserAbort();
      fPassword = password;
      // The user may have taken longer than the server gives a connection
      // to log in: the retry starts on a new one, however often asked.
      c.disconnect();
    } else if (status == 6) {
      log("Invalid already logged in.");
      throw Error(99, appMessage(99));
    } else {
      log("Invalid response from server %d", int(status));
      throw Error(53, appMessage(53));
    }
  }
  afterLogin();
}

// Reads the rest of the log-in reply in the order sent: account id, server UUID, restore point.
// The checks come before anything is stored, so a malformed reply leaves the current account and
// the remembered restore point as they were.
void SynchroLogic::afterLogin() {
  Transport::ServerConnection& c = *fConnection;
  const std::uint32_t account = c.readU32();
  std::uint8_t serverUuid[16];
  c.read(serverUuid, sizeof serverUuid);
  std::uint8_t restore[16];
  c.read(restore, sizeof restore);
  if (c.pendingBytes() > 0) protocolError(c, "reply longer than its request allows");
  if (account == 0 || guidOf(serverUuid).isNull())
    protocolError(c, "log-in reply without an account or server id");
  SyncClientManager::instance().setCurrentAccountId(account);
  fRestoreUuid = guidOf(restore);

  AppHost& host = AppHost::current();
  if (!host.profileOpen()) {
    log("No profile yes. Remember to mark restore UUID asap.");
    // The last restore point is kept with the profile, so it cannot be compared yet. setStorage
    // makes the comparison, or marks the point, once a profile is bound.
    fRestoreMarkPending = true;
  } else {
    fRestoreMarkPending = false;
    // An all-zero restore point never counts as a restore.
    const Guid last = fRestoreUuid.isNull() ? fRestoreUuid : SyncClientManager::instance().getRestorePointUuid();
    if (restoreToTell(last)) {
      log("Restore UUID mismatch. Server=%s, client=%s", guidText(fRestoreUuid).c_str(), guidText(last).c_str());
      // Does not return: RestoreMet ends the log-in here, and the server UUID below is not
      // compared in this attempt.
      serverWasRestored(true);
    }
  }

  // The first log-in ties the identity to this server. From then on a server with another UUID is
  // refused, and the user is offered to work off-line.
  if (!fIdentity->hasServerUuid()) {
    fIdentity->setServerUuid(serverUuid);
    log("First time logged in. Server UUID=%s", guidText(guidOf(serverUuid)).c_str());
  } else if (std::memcmp(fIdentity->serverUuid(), serverUuid, 16) != 0) {
    log("Wrong server UUID=%s, clinet=%s", guidText(guidOf(serverUuid)).c_str(),
        guidText(guidOf(fIdentity->serverUuid())).c_str());
    workOfflineNotice(54);
  }
}

// With insideCommand the drop is queued and RestoreMet ends the running command. Without it, as
// when setStorage finds the restore, the data is dropped before this returns.
void SynchroLogic::serverWasRestored(bool insideCommand) {
  AppHost& host = AppHost::current();
  // Set before the notice: its event loop may run timers that ask the server.
  fRestoreDropPending = true;
  host.message(204, appMessage(204), BoxKind::Information, btOk);
  if (!insideCommand) {
    dropSessionAfterRestore();
    return;
  }
  // Windows and the command's dialogs and objects are still on the stack:
  // the command ends here, and the data goes once it has unwound.
  log("The command under way ends; the server's data goes after it.");
  host.atTopOfEventLoop([this] { dropSessionAfterRestore(); });
  throw RestoreMet();
}

bool SynchroLogic::restoreToTell(const Guid& last) const {
  // The drop's own fetch may log in again before the restore point is marked.
  return !fRestoreUuid.isNull() && fRestoreUuid != last && !fDroppingRestore;
}

void SynchroLogic::dropSessionAfterRestore() {
  // The queued call may run after a log-out, which clears this flag. There is nothing left to drop
  // then.
  if (!fRestoreDropPending) return;
  AppHost::current().closeDataWindows();
  // Comes after the windows are closed, since they may still use what the session holds, and
  // before restoreDetected below, so that no manager or account outlives the objects it points to.
  SessionHoldings::instance().drop();
  // Cleared before the block below, because that block may have to connect, and connect and
  // ensureConnected both throw RestoreMet while the flag is set.
  fRestoreDropPending = false;
  log("Marking new restore UUID.");
  // A copy, because a log-in during the block assigns fRestoreUuid anew. The point marked is the
  // one this drop was started for.
  const Guid uuid = fRestoreUuid;
  auto& m = SyncClientTransactMngr::instance();
  try {
    const Flag dropping(fDroppingRestore);
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { m.restoreDetected(uuid); });
  } catch (const Vexil::Exceptions::ExceptionBase& e) {
    // The restore point stays unmarked: the next connection tells it again.
    log("The server's data was not dropped after the restore: %s", e.message());
    return;
  }
  tellWhatTheRestoreTook();
}

// Returns only with a connection; every refusal is an exception. Off-line, it connects without a
// question if the host needs to be on-line. On-line with the link down, it asks first when a
// profile is open and bit 0x01 is set, and a No ends in UserAbort.
void SynchroLogic::ensureConnected() {
  AppHost& host = AppHost::current();
  // Nothing is fetched into the data the restore dropped.
  if (fRestoreDropPending) throw RestoreMet();
  if (fOffline) {
    // During painting the off-line state is not left, even if the host needs to be on-line:
    // connecting shows progress and may open dialogs, which would interfere with the paint under
    // way.
    if (!fInPaint && host.needOnline()) {
      connectWithProgress();
      return;
    }
    throw WorkingOffline();
  }
  if (isConnected()) return;
  if (host.profileOpen() && (host.connectFlags() & 0x01)) {
    if (host.message(48, appMessage(48), BoxKind::Information, btYes | btNo) != Answer::Yes) throw UserAbort();
  }
  connectWithProgress();
}

}  // namespace AppLogic
