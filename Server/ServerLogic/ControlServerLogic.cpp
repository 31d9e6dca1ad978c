/*
 * Serves one control connection on that connection's thread. run() reads a command code,
 * dispatch() picks the handler, and the handler reads the arguments and writes the answer on the
 * same socket. Log-in sets the role that the administrator's commands test, while shut-down
 * carries its own credentials. A failed read sets fBroken, so a handler can simply return and the
 * loop ends after it. Shut-down leaves the loop another way, with its answer held back until the
 * main thread has stopped or the wait is over. The table of member log-ins is shared by the
 * control connections and has its own lock.
 */
#include "ControlServerLogic.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "PeerText.h"
#include "Server.h"
#include "ServerLog.h"

namespace TolmServer {

namespace {

// Control command codes.
enum : std::int16_t {
  // These are matched against the code as a signed 16-bit number; a value without a case in
  // dispatch() is answered with kStatusUnknown.
  kLogin = 0,
  kPing = 1,
  kStartService = 11,
  kStopService = 12,
  kPauseService = 13,
  kResumeService = 14,
  kServiceList = 15,
  kHistoryList = 16,
  kUserList = 17,
  kActivityList = 18,
  kShutdown = 19,
  kServicePort = 20,
  kServiceListen = 21,
  kFolderList = 24,
  kBackupList = 26,
  kAddBackupItem = 27,
  kRemoveBackupItem = 28,
  kEditBackupItem = 29,
  kServerPath = 30,
  kBackupNow = 31,
  kIntegrityQuery = 32,
  kIntegritySwitch = 33,
};

// kStatusRefused is sent only for a shut-down without an administrator's credentials; a refused
// log-in and the other refused commands that answer with a status send kStatusFailed.
constexpr std::uint16_t kStatusDone = 0;
constexpr std::uint16_t kStatusFailed = 1;
constexpr std::uint16_t kStatusRefused = 0xFFFF;
constexpr std::uint16_t kStatusUnknown = 0xFFFD;

// The main thread closes the storage within this time, or the process ends.
constexpr auto kStoppedWait = std::chrono::milliseconds(200000);
// The history list shows the latest records.
constexpr std::size_t kHistoryListLimit = 10000;
// The services whose connections are data sessions.
constexpr int kDataServices[] = {kHttpService, kTcpService, kNetBiosService};

// The accounts other than administrators logged in on a control connection.
class MemberControlLogIns {
public:
  // One table for the process, built at the first call; the language makes that first construction
  // safe between threads.
  static MemberControlLogIns& instance() {
    static MemberControlLogIns logIns;
    return logIns;
  }
  // False when the account has a control connection already.
  bool add(const std::string& login) {
    // The test and the insertion are one step under the lock, so of two connections logging in
    // with one account at the same moment only one gets true.
    std::lock_guard<std::mutex> guard(fLock);
    return fLogins.insert(login).second;
  }
  void remove(const std::string& login) {
    std::lock_guard<std::mutex> guard(fLock);
    fLogins.erase(login);
  }

private:
  std::mutex fLock;
  std::set<std::string> fLogins;
};

}  // namespace

ControlServer::ControlServer(ServiceBase& owner, ServerSocketThread& thread, Server& server)
    : ClientRequestHandlerBase(owner), fThread(thread), fServer(server) {
  joinOwnersList();
}

// The account's place goes back however the connection ended; otherwise the account would be
// refused a new control connection until the process ends.
ControlServer::~ControlServer() {
  releaseMemberPlace();
  leaveOwnersList();
}

void ControlServer::stop() { fThread.requestStop(); }

std::string ControlServer::description() const { return fLoginName + " from " + fThread.peerAddress(); }

bool ControlServer::readBytes(void* buffer, std::size_t n) {
  auto* at = static_cast<std::uint8_t*>(buffer);
  // A socket read may deliver fewer bytes than asked for, so the loop goes on until all have come.
  // With n of 0 it returns true without touching the socket, which an empty text relies on.
  while (n > 0) {
    // At most 1 << 20 bytes are asked for at a time, which keeps the size within an int.
    const int r = fThread.dataSocket()->read(at, int(std::min<std::size_t>(n, 1 << 20)));
    if (r < 1) {
      // Copied at once, because the calls below may change errno. It is logged only for r below 0:
      // a peer that closed the connection sets no error.
      const int error = errno;
      fBroken = true;
      // A peer past its time limit is told once the thread ends.
      if (!fThread.peerTimedOut())
        SRV_LOG("Control connection %s ended: %s%s", description().c_str(),
                r == 0 ? "its peer closed it in the middle of a command" : "a receive from its peer failed",
                r < 0 && error ? (std::string(" (") + std::strerror(error) + ")").c_str() : "");
      return false;
    }
    at += r;
    n -= std::size_t(r);
  }
  return true;
}

bool ControlServer::writeBytes(const void* bytes, std::size_t n) {
  // A failed write is ignored: the next read ends the connection.
  return fThread.dataSocket()->write(bytes, int(n)) >= 0;
}

bool ControlServer::readU8(std::uint8_t& value) { return readBytes(&value, 1); }

bool ControlServer::readU16(std::uint16_t& value) {
  std::uint8_t b[2];
  if (!readBytes(b, 2)) return false;
  // The low byte comes first: the bytes 34 12 give 0x1234.
  value = std::uint16_t(b[0] | (b[1] << 8));
  return true;
}

bool ControlServer::readU32(std::uint32_t& value) {
  std::uint8_t b[4];
  if (!readBytes(b, 4)) return false;
  // Each byte is widened before its shift: as a plain int, a last byte of 0x80 or more shifted by
  // 24 would reach the sign bit.
  value = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
  return true;
}

bool ControlServer::readText(std::string& text) {
  std::uint32_t count = 0;
  if (!readU32(count)) return false;
  // The count is checked before memory is taken for it, so a peer cannot make the server allocate
  // up to 4 GB with four bytes.
  if (count > kControlTextLimit) {
    SRV_LOG("Control connection from %s sent a text of %u bytes: connection closed", fThread.peerAddress().c_str(),
            unsigned(count));
    // The text's bytes are still unread and would be taken for command codes, so the connection
    // cannot go on.
    fBroken = true;
    return false;
  }
  text.assign(count, '\0');
  return readBytes(text.data(), count);
}

void ControlServer::writeU16(std::uint16_t value) {
  // Split by shifts, low byte first, so the bytes sent do not depend on the machine's own byte
  // order.
  const std::uint8_t b[2] = {std::uint8_t(value), std::uint8_t(value >> 8)};
  writeBytes(b, 2);
}

void ControlServer::writeU32(std::uint32_t value) {
  const std::uint8_t b[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                             std::uint8_t(value >> 24)};
  writeBytes(b, 4);
}

void ControlServer::writeText(const std::string& text) {
  writeU32(std::uint32_t(text.size()));
  if (!text.empty()) writeBytes(text.data(), text.size());
}

void ControlServer::run() {
  fThread.keepSystemTimeouts();
  while (!fThread.stopRequested() && !fBroken) {
    // Between commands the monitor may stay idle once logged in, before
    // that until its time to log in is over; the first byte of a command's
    // code starts its peer time limit.
    ServerSocketThread::RequestCode code;
    // Starts as DeadlinePassed so that the loop below waits at least once. If the time to log in
    // is over, the value still stands after the loop and the next test ends the connection.
    ServerSocketThread::CodeWait wait = ServerSocketThread::CodeWait::DeadlinePassed;
    while (wait == ServerSocketThread::CodeWait::DeadlinePassed && !fThread.logInTimeOver())
      wait = fThread.readRequestCode(code, fThread.logInDeadline());
    if (wait != ServerSocketThread::CodeWait::Read) break;
    if (!fThread.beginRequest()) break;
    dispatch(std::int16_t(code.value()));
    fThread.endRequest();
    if (fShutdown) break;
  }
  // finishShutdown() closes the socket itself, after its late answer, so the ordinary ending below
  // must not run first.
  if (fShutdown) {
    finishShutdown();
    return;
  }
  fThread.closeSocket();
  fThread.setStop();
}

void ControlServer::dispatch(std::int16_t code) {
  switch (code) {
    case kLogin: processLogin(); break;
    case kPing: processPing(); break;
    case kShutdown: processShutdown(); break;
    case kStartService:
    case kStopService:
    case kPauseService:
    case kResumeService: processServiceCommand(code); break;
    case kServiceList: processServiceList(); break;
    case kHistoryList: processHistory(); break;
    case kUserList: processUsers(); break;
    case kActivityList: processEmptyList(true); break;
    case kServicePort: processServicePort(); break;
    case kServiceListen: processServiceListen(); break;
    case kFolderList: processFolderList(); break;
    case kBackupList: processEmptyList(false); break;
    // The two flags say what the command carries: adding sends an item, removing an index, and
    // editing an index followed by an item.
    case kAddBackupItem: processBackupItem(false, true); break;
    case kRemoveBackupItem: processBackupItem(true, false); break;
    case kEditBackupItem: processBackupItem(true, true); break;
    case kServerPath: processServerPath(); break;
    case kBackupNow: processBackupNow(); break;
    case kIntegrityQuery: processIntegrityQuery(); break;
    case kIntegritySwitch: processIntegritySwitch(); break;
    default: processUnknown(); break;
  }
}

ControlLogin ControlServer::checkLogIn(const std::string& user, std::string& password) {
  // Must come before the wipe on the next line, which overwrites the caller's string with zeros.
  const LoopbackOwner::Credential credential = fServer.loopbackOwner().credential(fThread.peerIsLoopback(), password);
  std::fill(password.begin(), password.end(), '\0');
  return fServer.accounts().check(user, credential.password, credential.emptyPasswordAllowed);
}

void ControlServer::processLogin() {
  std::string user;
  std::string password;
  {
    // Covers the reading of both texts and ends with this block, before the account is checked.
    Vexil::Net::DataSocket::SensitiveSection sensitive(*fThread.dataSocket());
    // No status is written when a read fails: fBroken is set by then, and run() ends the
    // connection. The other handlers return early for the same reason.
    if (!readText(user) || !readText(password)) return;
  }
  const ControlLogin login = checkLogIn(user, password);
  // Comes before any field changes, so a member refused a place here leaves an earlier log-in of
  // this connection as it was.
  if (login.role == ControlRole::User && !holdMemberPlace(login.loginName, logField(user))) {
    writeU16(kStatusFailed);
    return;
  }
  fLoginName = shownText(login.loginName);
  // A log-in refused by the account check is stored as well: an administrator's connection that
  // then sends a wrong password loses its rights.
  fRole = login.role;
  // An administrator is not counted among the members, so a place held from an earlier log-in on
  // this connection is free for that account again.
  if (login.role == ControlRole::Administrator) releaseMemberPlace();
  if (login.role != ControlRole::Refused) fThread.noteLoggedIn();
  // Told on each log-in that gets this far, with false as well as true, so a mark from an earlier
  // log-in does not outlast its role.
  fThread.noteAdministrator(login.role == ControlRole::Administrator);
  writeU16(login.role == ControlRole::Refused ? kStatusFailed : kStatusDone);
  if (login.role == ControlRole::Refused)
    SRV_LOG("Control log-in of %s from %s refused", logField(user).c_str(), fThread.peerAddress().c_str());
}

bool ControlServer::holdMemberPlace(const std::string& login, const std::string& shownUser) {
  // A repeated log-in with the same account keeps its place; add() would find the account in the
  // table and refuse the connection because of itself.
  if (fMemberPlace == login) return true;
  MemberControlLogIns& logIns = MemberControlLogIns::instance();
  if (!logIns.add(login)) {
    SRV_LOG("Control log-in of %s from %s refused: the account has a control connection already", shownUser.c_str(),
            fThread.peerAddress().c_str());
    return false;
  }
  if (!fServer.connections().holdsOrdinaryPlace(&fThread)) {
    // Takes back the entry just added, or the account would count as connected although it was
    // refused.
    logIns.remove(login);
    SRV_LOG("Control log-in of %s from %s refused: the places left of the cap are kept for an administrator",
            shownUser.c_str(), fThread.peerAddress().c_str());
    return false;
  }
  // The old place is given up only once the new one is certain: a connection holding a place for
  // one account that fails to get one for another keeps the first. It must precede the assignment,
  // since it removes the account named in fMemberPlace.
  releaseMemberPlace();
  fMemberPlace = login;
  return true;
}

void ControlServer::releaseMemberPlace() {
  // Makes a second call do nothing, so the destructor can call this without knowing whether a
  // place is held.
  if (fMemberPlace.empty()) return;
  MemberControlLogIns::instance().remove(fMemberPlace);
  fMemberPlace.clear();
}

// Needs no log-in.
void ControlServer::processPing() { writeU16(kStatusDone); }

void ControlServer::processUnknown() { writeU16(kStatusUnknown); }

void ControlServer::processShutdown() {
  std::string user;
  std::string password;
  {
    Vexil::Net::DataSocket::SensitiveSection sensitive(*fThread.dataSocket());
    if (!readText(user) || !readText(password)) return;
  }
  // Shutting the server down needs an administrator, whatever else may log in.
  const ControlLogin login = checkLogIn(user, password);
  // Judged by the credentials in this request, not by fRole: a connection that never logged in may
  // send it, and one logged in as administrator must still name the account again.
  if (login.role != ControlRole::Administrator) {
    SRV_LOG("Shut-down request of %s from %s refused", logField(user).c_str(), fThread.peerAddress().c_str());
    writeU16(kStatusRefused);
    return;
  }
  SRV_LOG("Shut-down requested by %s from %s", shownText(login.loginName).c_str(), fThread.peerAddress().c_str());
  fServer.stop();
  // Nothing is answered here on success; run() sees the flag and goes to finishShutdown(), which
  // writes the status.
  fShutdown = true;
}

void ControlServer::finishShutdown() {
  // Only the first request hands over to the main thread and waits for the
  // storage to close; any other finds the shut-down under way.
  if (fServer.claimShutdown(&fThread)) {
    // Waits up to 200000 ms, which is 200 seconds. The status is written after the wait whichever
    // way it ended, and before the _exit below, which runs no destructors or exit handlers.
    const bool stopped = fServer.waitStopped(kStoppedWait);
    writeU16(kStatusDone);
    fThread.closeSocket();
    if (!stopped) {
      SRV_ERROR("SRV: The main thread did not close the database in time: the process ends.");
      ::_exit(kExitShutdownTimedOut);
    }
  } else {
    writeU16(kStatusDone);
    fThread.closeSocket();
  }
  fThread.setStop();
}

void ControlServer::processServiceCommand(std::int16_t code) {
  std::uint32_t index = 0;
  if (!readU32(index)) return;
  // A caller who is not an administrator gets a null service, which skips the action and ends in
  // kStatusFailed.
  ServiceBase* service = isAdministrator() ? fServer.service(int(index)) : nullptr;
  bool done = false;
  if (service) {
    switch (code) {
      case kStartService: done = service->start(); break;
      case kStopService: done = service->stop(); break;
      case kPauseService: done = service->pause(); break;
      // Stands for resume alone, since dispatch() passes only the four service codes here.
      default: done = service->resume(); break;
    }
    SRV_LOG("Control: %s of %s by %s: %s", code == kStartService ? "start" : code == kStopService ? "stop"
                                           : code == kPauseService ? "pause" : "resume",
            service->name().c_str(), fLoginName.c_str(), done ? "done" : "refused");
  }
  writeU16(done ? kStatusDone : kStatusFailed);
}

void ControlServer::processServiceList() {
  if (!isAdministrator()) {
    writeU16(kStatusFailed);
    return;
  }
  writeU16(kStatusDone);
  writeU32(std::uint32_t(fServer.serviceCount()));
  // The position in this list is the index that the start, stop, port and listen commands expect,
  // as they look it up with the same call.
  for (int i = 0; i < fServer.serviceCount(); ++i) {
    ServiceBase* service = fServer.service(i);
    writeText(service->name());
    // Sent as 32 bits, although the command that sets a port reads 16.
    writeU32(service->port());
    writeU32(std::uint32_t(service->state()));
    writeU8(service->listenEnabled() ? 1 : 0);
  }
}

void ControlServer::processHistory() {
  if (!isAdministrator()) {
    writeU16(kStatusFailed);
    return;
  }
  // The ended sessions, then those still open: a connected client shows too.
  // The open ones are asked first: a session ends by entering the file,
  // so one that ends meanwhile is in the file by the time it is read.
  std::vector<HistoryElement> open;
  for (int index : kDataServices) {
    std::vector<HistoryElement> ofService = fServer.service(index)->openSessions();
    open.insert(open.end(), ofService.begin(), ofService.end());
  }
  std::vector<HistoryElement> elements = fServer.history().recentElements(kHistoryListLimit);
  // The limit holds for the ended sessions only: 10000 of them and 3 open ones make 10003 rows. A
  // session that ends between the two reads may show twice, where the opposite order could lose
  // it.
  elements.insert(elements.end(), open.begin(), open.end());
  writeU16(kStatusDone);
  writeU32(std::uint32_t(elements.size()));
  for (const HistoryElement& element : elements) {
    writeU32(std::uint32_t(element.endTime.dayNumber()));
    writeU32(std::uint32_t(element.endTime.msOfDay()));
    writeText(shownText(element.computer));
    writeText(shownText(element.user));
    writeText(shownText(element.activity));
    writeU32(std::uint32_t(element.days));
    writeU32(std::uint32_t(element.ms));
  }
}

void ControlServer::processUsers() {
  if (!isAdministrator()) {
    writeU16(kStatusFailed);
    return;
  }
  std::vector<std::string> names;
  for (int index : kDataServices) {
    std::vector<std::string> more = fServer.service(index)->userNames();
    // Joined without removing repeats: a name reported by two services is listed twice.
    names.insert(names.end(), more.begin(), more.end());
  }
  writeU16(kStatusDone);
  writeU32(std::uint32_t(names.size()));
  for (const std::string& name : names) writeText(shownText(name));
}

void ControlServer::processEmptyList(bool hasIndex) {
  std::uint32_t index = 0;
  // The index is read only to clear it from the stream; the answer is an empty list whatever it
  // was.
  if (hasIndex && !readU32(index)) return;
  if (!isAdministrator()) {
    writeU16(kStatusFailed);
    return;
  }
  writeU16(kStatusDone);
  writeU32(0);
}

void ControlServer::processServicePort() {
  std::uint32_t index = 0;
  std::uint16_t port = 0;
  if (!readU32(index) || !readU16(port)) return;
  ServiceBase* service = isAdministrator() ? fServer.service(int(index)) : nullptr;
  // A running service keeps its port; port 0 would listen anywhere.
  const bool done = service && port != 0 && service->state() == ServiceState::Stopped;
  // A paused service does not get here either: only Stopped passes.
  if (done) service->setPort(port);
  writeU16(done ? kStatusDone : kStatusFailed);
}

void ControlServer::processServiceListen() {
  std::uint32_t index = 0;
  std::uint8_t listen = 0;
  if (!readU32(index) || !readU8(listen)) return;
  ServiceBase* service = isAdministrator() ? fServer.service(int(index)) : nullptr;
  // Unlike the port, this may be changed in any state of the service.
  if (service) service->setListenEnabled(listen != 0);
  writeU16(service ? kStatusDone : kStatusFailed);
}

void ControlServer::processFolderList() {
  std::uint32_t folder = 0;
  if (!readU32(folder)) return;
  // The folder browser is not served: the list ends at once.
  const std::int32_t end = -1;
  // Goes out as four bytes FF with no status before it, and is the same for every role.
  writeU32(std::uint32_t(end));
}

void ControlServer::processBackupItem(bool hasIndex, bool hasItem) {
  std::uint32_t index = 0;
  if (hasIndex && !readU32(index)) return;
  // A removal consists of its index alone, so nothing more is left to read.
  if (!hasItem) return;
  std::uint32_t kind = 0;
  if (!readU32(kind)) return;
  std::uint8_t skip[8];
  std::uint32_t number = 0;
  // Only the low byte selects the layout, so 0x0102 counts as 2. Kind 0 has 12 bytes before the
  // path, kind 1 has 8, kind 2 has 4, and other kinds have none. Reading a wrong number would
  // shift the path's length and all that follows.
  switch (kind & 0xFF) {
    case 0:
      if (!readU32(number) || !readBytes(skip, 8)) return;
      break;
    case 1:
      if (!readBytes(skip, 8)) return;
      break;
    case 2:
      if (!readU32(number)) return;
      break;
    default: break;
  }
  std::string path;
  std::uint8_t overwrite = 0;
  std::uint8_t flag = 0;
  if (!readText(path) || !readU8(overwrite) || !readU8(flag)) return;
  // Automatic backups are not kept by this server; the monitor reloads its list.
}

void ControlServer::processServerPath() {
  if (!isAdministrator()) {
    writeU16(kStatusFailed);
    return;
  }
  writeU16(kStatusDone);
  writeText(fServer.options().dataDir);
}

void ControlServer::processBackupNow() {
  std::string path;
  if (!readText(path)) return;
  // No backups are made on request by this server.
  writeU16(kStatusFailed);
}

// The answer is one byte without a status: someone who is not an administrator gets 0, the same as
// when the checks are off.
void ControlServer::processIntegrityQuery() { writeU8(isAdministrator() && fServer.integrityChecks() ? 1 : 0); }

void ControlServer::processIntegritySwitch() {
  std::uint8_t enabled = 0;
  if (!readU8(enabled)) return;
  // Nothing is answered, and a switch from someone who is not an administrator is dropped silently
  // after its byte was read.
  if (isAdministrator()) fServer.setIntegrityChecks(enabled != 0);
}

void controlConnectionThread(ServerSocketThread& thread) {
  Server* server = Server::instance();
  if (!server || !thread.service()) return;
  // Lives on this thread's stack for the whole connection, so its destructor gives back the
  // account's place and leaves the owners' list once run() returns.
  ControlServer handler(*thread.service(), thread, *server);
  handler.run();
}

}  // namespace TolmServer
