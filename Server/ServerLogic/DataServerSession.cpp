// Sessions: version and client update, log-in, client certificates, the
// common root, web sessions and the owner's proof.
#include "DataServerLogic.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "DbAccounts.h"
#include "PeerText.h"
#include "ServerLog.h"
#include "_OdbLock.h"
#include "_assert.h"
#include "_datetime.h"
#include "_debug.h"

#include "DataServerRequests.h"

namespace TolmServer {

namespace {

const char* const kUpdateFiles[] = {"tolmclnt.eng", "tolmclnt.trf", "tolmclnt.exe", "tolmclnt.map", "tolmclnt.hlp"};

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
  // The session goes by its account's login as stored: the lookup ends at
  // the first NUL, whatever the peer sent after it.
  const std::string stored = account ? shownText(account->userId().c_str()) : std::string();
  const std::string sent = logField(login);
  if (check == Accounts::LogInCheck::noSuchLogin || check == Accounts::LogInCheck::refused) {
    VTRACE(1, "DSL: Invalid login=%s", sent.c_str());
    if (!fLoggedIn) {
      fAccount = check == Accounts::LogInCheck::refused ? account : nullptr;
      if (fAccount) fAccountLogin = stored;
    }
    status = kNoSuchLogin;
  } else {
    if (!fLoggedIn) {
      fAccount = account;
      fAccountLogin = stored;
    }
    if (check == Accounts::LogInCheck::wrongPassword) {
      VTRACE(1, "DSL: Invalid password for login=%s", sent.c_str());
      status = kWrongPassword;
    } else if (fLoggedIn && fAccount == account) {
      // Logged in already with this account: one entry stays.
    } else if (!DataSessions::instance().addAccount(account)) {
      VTRACE(1, "DSL: Error: User %s already logged in", sent.c_str());
      status = kAlreadyLoggedIn;
    } else {
      // Another account on a logged-in connection takes the old one's place.
      if (fLoggedIn) DataSessions::instance().removeAccount(fAccount);
      fAccount = account;
      fAccountLogin = stored;
      fLoggedIn = true;
      setListedName(stored);
      fThread.noteLoggedIn();
      VTRACE(1, "DSL: User %s logged in", sent.c_str());
    }
  }
  noteSessionUser();
  // The account's credentials vouch for the certificate asked for it.
  if (status == kDone && fQuotaAccount == account->getId()) giveBackQuota();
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

void ClientRequestHandler::giveBackQuota() {
  if (fQuotaTicket) fCertificateQuota.giveBack(*fQuotaTicket);
  fQuotaTicket.reset();
  fQuotaAccount = 0;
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
  // A lock met on the way (an account's group another session holds) is
  // answered busy as in any other request; the connection goes on.
  const bool issuedBefore = fIssued.issued();
  try {
    issueCertificate(web, login, what);
  } catch (const Vexil::Odb::OdbLockError& conflict) {
    if (!issuedBefore) {
      fIssued.forget();
      giveBackQuota();
    }
    giveUpForLockConflict(conflict);
    VTRACE(1, "%s done.", what);
  }
}

void ClientRequestHandler::issueCertificate(bool web, const std::string& login, const char* what) {
  Account* account = nullptr;
  if (!web) {
    Accounts* accounts = fDirectory.accounts();
    account = accounts ? accounts->findAccountByLogin(login.c_str()) : nullptr;
    // A session's certificate is its own account's: placing one writes into
    // the account's group.
    if (account && fLoggedIn && account != fAccount) {
      SRV_LOG("Certificate for login %s refused: the session of %s asked for it", logField(login).c_str(),
              description().c_str());
      account = nullptr;
    }
    if (!account) {
      VTRACE(1, "DSL: Invalid login=%s", logField(login).c_str());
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
    VTRACE(1, "DSL: Invalid login=%s", logField(login).c_str());
    writeU16(kNoSuchLogin);
    VTRACE(1, "%s done.", what);
    return;
  }
  Guid uuid;
  std::uint32_t id = 0;
  // Before log-in each new certificate counts against the quota of the
  // peer's address and the account (the connection's own is answered again
  // without counting).
  const bool counted = !sessionOpen() && !fIssued.issued();
  if (counted) {
    fQuotaTicket = fCertificateQuota.take(fThread.peerAddress(), accountId);
    fQuotaAccount = accountId;
    if (!fQuotaTicket)
      SRV_LOG("Certificate for %s refused: its quota of certificates before log-in is used up",
              fThread.peerAddress().c_str());
  }
  if (sessionOpen() || fIssued.issued() || fQuotaTicket)
    id = fDirectory.createCertificate(account, fThread.peerAddress(), fIssued, uuid);
  if (!endTransaction(id != 0) && id) {
    fIssued.forget();
    id = 0;
  }
  if (!id) {
    // Nothing was made: nothing counts.
    if (counted) giveBackQuota();
    VTRACE(1, web ? "DSL: Failed to create UUID for web." : "DSL: Failed to create UUID for client.");
    writeU16(kFailed);
    VTRACE(1, "%s done.", what);
    return;
  }
  VTRACE(1, web ? "DSL: Created UUID for web=%s" : "DSL: Created UUID for client=%s", guidText(uuid).c_str());
  writeU16(kDone);
  writeGuid(uuid);
  writeU32(id);
  fCertificateUuid = uuid;
  fCertificateId = id;
  VTRACE(1, "%s done.", what);
}

void ClientRequestHandler::processGetCommonRoot() {
  VTRACE(1, "DSL: Getting common root");
  writeU32(fDirectory.commonRootId());
}

void ClientRequestHandler::processWebLogin() {
  VTRACE(1, "DSL: WebLogin");
  const Guid issuedUuid = fCertificateUuid;
  const std::uint32_t issuedId = fCertificateId;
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
  fThread.noteLoggedIn();
  noteSessionUser();
  // The web certificate this connection was issued, now used by its web
  // session, stops counting: a front-end asks one per session.
  if (fQuotaTicket && fQuotaAccount == 0 && issuedId && fCertificateId == issuedId && fCertificateUuid == issuedUuid)
    giveBackQuota();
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

}  // namespace TolmServer
