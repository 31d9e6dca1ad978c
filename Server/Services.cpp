/*
 * Runs the listening endpoints of the server. Starting a service opens its socket and one accept
 * thread; each accepted descriptor is wrapped in a ServerSocketThread and launched on the shared
 * connection threads with the service's handler, behind a header skip for HTTP. Handler objects
 * enter themselves in their service's list, through which a stop, the user names and the open
 * sessions reach them. fStartStopLock orders start, stop and destruction, fLock guards the list,
 * and where both are held fStartStopLock comes first.
 */
#include "Services.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ServerLog.h"
#include "_httptunnel.h"
#include "_logtracer.h"

namespace TolmServer {

namespace {

using Vexil::Net::SocksSocketConnection;

// The request header of an HTTP tunnel is bounded and must come soon.
constexpr int kHttpHeaderLimit = 8192;
constexpr std::int64_t kHttpHeaderTimeoutMs = 10000;

// Skips the request header up to the blank line that ends it (CR LF CR LF;
// a bare LF LF does not count). False when the peer went, stalled or sent
// more than the limit.
bool skipHttpHeader(Vexil::Net::HTTPDataSocket& socket) {
  socket.setTimeout(Vexil::DateTime::GTimeDuration::milliseconds(kHttpHeaderTimeoutMs));
  int match = 0;
  // match counts how much of CR LF CR LF has been seen: after "Host: x" CR LF it is 2, and a
  // following letter sets it back to 0. The limit is tested before each read, so a header of
  // exactly 8192 bytes still passes.
  for (int count = 0; match < 4; ++count) {
    if (count >= kHttpHeaderLimit) return false;
    char c = 0;
    // One byte per read, so that nothing after the blank line is taken from the handler, which
    // reads on from there.
    if (socket.readPlain(&c, 1) < 1) return false;
    if (c == '\r' && (match == 0 || match == 2))
      ++match;
    else if (c == '\n' && (match == 1 || match == 3))
      ++match;
    else
      match = 0;
  }
  socket.setTimeout(Vexil::DateTime::GTimeDuration());
  socket.setHeaderDone(true);
  return true;
}

}  // namespace

bool isLoopbackAddress(const std::string& address) {
  in_addr v4{};
  if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

std::string peerAddressKey(const std::string& address) {
  in6_addr v6{};
  // IPv4 text and text that is no address come back unchanged. So do IPv4-mapped addresses: their
  // first eight bytes are all zero, so cutting them to /64 would give every IPv4 peer the same
  // key.
  if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1 || IN6_IS_ADDR_V4MAPPED(&v6)) return address;
  // Clears the interface half: 2001:db8:1:2:3:4:5:6 becomes 2001:db8:1:2::/64.
  std::memset(v6.s6_addr + 8, 0, 8);
  char text[INET6_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET6, &v6, text, sizeof text);
  return std::string(text) + "/64";
}

// ------------------------------------------------------------ handlers

ClientRequestHandlerBase::ClientRequestHandlerBase(ServiceBase& owner) : fOwner(owner) {}

// Does nothing when the derived destructor has left the list already, as it must.
ClientRequestHandlerBase::~ClientRequestHandlerBase() { leaveOwnersList(); }

void ClientRequestHandlerBase::joinOwnersList() {
  if (fListed) return;
  fOwner.addHandler(this);
  fListed = true;
}

// removeHandler waits for the list's lock, and the service calls handlers only under that lock.
// Once this returns, no other thread is inside this handler through the list, and destruction may
// go on.
void ClientRequestHandlerBase::leaveOwnersList() {
  if (!fListed) return;
  fOwner.removeHandler(this);
  fListed = false;
}

// ------------------------------------------------------- listening socket

ListeningSocket::ListeningSocket(ServiceBase& owner, SocketKind kind) : fOwner(owner), fKind(kind) {}

ListeningSocket::~ListeningSocket() { stop(); }

bool ListeningSocket::listen(const std::string& address, std::uint16_t port) {
  // A socket already open keeps its address and port; new ones take effect only after a stop.
  if (fFd >= 0) return true;
  fAddress = address;
  fPort = port;
  const char* host = address.c_str();
  SRV_LOG("Creating socket for listening, address %s : %d ...", host, int(port));
  if (fKind == SocketKind::NetBios) return listenNetBios(port);
  sockaddr_in native{};
  native.sin_family = AF_INET;
  native.sin_port = htons(port);
  if (::inet_pton(AF_INET, host, &native.sin_addr) != 1) {
    SRV_ERROR("Listen address \"%s\" of %s is not an IPv4 address: the service does not listen", host,
              fOwner.name().c_str());
    return fail("not an IPv4 address");
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    // Kept at once, since logging or closing may change errno before the text is made.
    const int error = errno;
    SRV_LOG("Socket creating failed, address %s : %d, Socket error %d", host, int(port), error);
    return fail(std::strerror(error));
  }
  // A restart must not wait for connections of the last run in TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  SRV_LOG("Socket created, binding on address %s : %d ...", host, int(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&native), sizeof native) != 0) {
    const int error = errno;
    SRV_ERROR("Socket binding failed, address %s : %d, Socket error %d", host, int(port), error);
    ::close(fd);
    return fail(std::strerror(error));
  }
  SRV_LOG("Socket binding done, listening , address %s : %d ...", host, int(port));
  if (::listen(fd, SOMAXCONN) != 0) {
    const int error = errno;
    SRV_ERROR("Socket listening failed, address %s : %d, Socket error %d", host, int(port), error);
    ::close(fd);
    return fail(std::strerror(error));
  }
  SRV_LOG("Socket listening done , address %s : %d ", host, int(port));
  fFailure.clear();
  // The descriptor and the cleared stop flag must stand before the thread starts: acceptLoop reads
  // both, and would leave at once on a flag still set from the last stop.
  fFd = fd;
  fStopped.store(false);
  fThread = std::thread([this] {
    Vexil::Debug::LogToFileTracer::ThreadRegistrar registrar;
    acceptLoop();
  });
  return true;
}

// The NetBIOS stand-in: a sequenced-packet socket under the NetBIOS name
// of the service's listen address (the machine's host name when the address
// is the default one) and the low byte of the port.
bool ListeningSocket::listenNetBios(std::uint16_t port) {
  std::string name = fAddress;
  if (name.empty() || name == "0.0.0.0") {
    char host[256] = "";
    ::gethostname(host, sizeof host - 1);
    name = host;
  }
  unsigned char nbName[16];
  // Only the low byte of the port enters the name: ports 260 and 4100 both give 4.
  Vexil::Platforms::NetBios::makeName(name.c_str(), std::uint8_t(port & 0xFF), nbName);
  if (!fNetBios.listen(nbName)) {
    const int error = errno;
    SRV_ERROR("Socket listening failed, address %s : %d, Socket error %d", name.c_str(), int(port & 0xFF), error);
    return fail(std::strerror(error));
  }
  SRV_LOG("Socket listening done , address %s : %d ", name.c_str(), int(port & 0xFF));
  // A second copy of the handle for the accept loop and the shutdown; fNetBios stays the one that
  // closes it.
  fFd = fNetBios.handle();
  fStopped.store(false);
  fThread = std::thread([this] {
    Vexil::Debug::LogToFileTracer::ThreadRegistrar registrar;
    acceptLoop();
  });
  return true;
}

bool ListeningSocket::fail(const std::string& why) {
  fFailure = why;
  return false;
}

void ListeningSocket::stop() {
  // Set before the shutdown, so that the accept it wakes finds the flag and leaves without logging
  // a failure. The join comes before the close, or the number could be given to another descriptor
  // while the loop still accepts on it. A second call finds fFd below zero and returns. Must not
  // be called on the accept thread, which cannot join itself.
  fStopped.store(true);
  if (fFd < 0) return;
  // Wakes the pending accept; the descriptor closes once the thread has left.
  ::shutdown(fFd, SHUT_RDWR);
  if (fThread.joinable()) fThread.join();
  if (fKind == SocketKind::NetBios)
    fNetBios.stop();  // closes it and gives the name back
  else
    ::close(fFd);
  fFd = -1;
}

void ListeningSocket::acceptLoop() {
  const bool netBios = fKind == SocketKind::NetBios;
  while (!fStopped.load()) {
    if (!netBios) SRV_LOG("Waiting for new TCP connection ...");
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(fFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) {
      if (fStopped.load()) break;
      if (!netBios) SRV_LOG("TCP Connection waiting failed, Socket error %d", errno);
      if (errno == EINVAL || errno == EBADF) break;  // the socket is gone
      continue;
    }
    if (netBios) {
      // A peer of this machine's stand-in: no address, and no loopback
      // identity either.
      handOver(fd, "NetBIOS", false);
      continue;
    }
    // Stays empty for any other address family, and an empty text is not loopback.
    char text[INET6_ADDRSTRLEN] = "";
    if (peer.ss_family == AF_INET)
      ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
    else if (peer.ss_family == AF_INET6)
      ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, text, sizeof text);
    SRV_LOG("TCP Connection established");
    handOver(fd, text, isLoopbackAddress(text));
  }
}

void ListeningSocket::handOver(int fd, const std::string& peer, bool loopback) {
  // Dead peers of long connections must not keep their session for ever.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  auto* connection = new SocksSocketConnection(fd, nullptr, Vexil::String::String(peer.c_str()));
  Vexil::Net::DataSocket* socket = nullptr;
  Vexil::Net::HTTPDataSocket* tunnel = nullptr;
  if (fKind == SocketKind::Http) {
    tunnel = new Vexil::Net::HTTPDataSocket(connection, false);
    // Stays false until skipHttpHeader has found the blank line.
    tunnel->setHeaderDone(false);
    tunnel->setEchoKeepAlive(true);
    socket = tunnel;
  } else {
    socket = new Vexil::Net::TCPDataSocket(connection);
  }
  auto thread = std::make_unique<ServerSocketThread>(socket, fd, peer, loopback, &fOwner);
  // A copy, so a connection keeps the handler that was set when it was accepted.
  ConnectionHandler handler = fOwner.handler();
  if (tunnel) {
    // The header is read on the connection's thread, never on this one.
    handler = [tunnel, handler](ServerSocketThread& connection) {
      if (!skipHttpHeader(*tunnel)) {
        SRV_LOG("HTTP request header from %s not complete: connection closed", connection.peerAddress().c_str());
        return;
      }
      // With no handler set, the connection ends once its header is read.
      if (handler) handler(connection);
    };
  }
  fOwner.connections().launch(std::move(thread), std::move(handler));
}

// ----------------------------------------------------------------- services

ServiceBase::ServiceBase(std::string name, std::uint16_t port, SocketKind kind, ConnectionThreads& connections)
    : fName(std::move(name)), fPort(port), fConnections(connections), fSocket(*this, kind) {}

ServiceBase::~ServiceBase() {
  // Also ends a service that is not stoppable, but does not ask the listed handlers to stop.
  std::lock_guard<std::mutex> guard(fStartStopLock);
  fSocket.stop();
}

bool ServiceBase::start() {
  std::lock_guard<std::mutex> guard(fStartStopLock);
  if (!fListenEnabled) return false;
  if (fState.load() == ServiceState::Running) return true;
  // For a paused service the socket is still open, so listen answers true and start works as a
  // resume.
  if (!fSocket.listen(fListenAddress, fPort)) return false;
  fState.store(ServiceState::Running);
  return true;
}

bool ServiceBase::stop() {
  std::lock_guard<std::mutex> guard(fStartStopLock);
  if (!fStoppable || fState.load() == ServiceState::Stopped) return false;
  // The accept thread ends first, so no new connection is handed over while the handlers are being
  // stopped.
  fSocket.stop();
  {
    // Held over the whole loop, so no handler can finish its destructor while it is being called.
    // A handler's stop must therefore not wait for its connection to leave the list, which needs
    // this lock, nor change the list itself, which would upset the loop.
    std::lock_guard<std::recursive_mutex> guard(fLock);
    for (ClientRequestHandlerBase* handler : fHandlers) handler->stop();
  }
  fState.store(ServiceState::Stopped);
  return true;
}

// Pausing leaves the socket accepting; only a running service pauses, and
// only a paused one resumes, so the state never claims a socket it lacks.
bool ServiceBase::pause() {
  ServiceState running = ServiceState::Running;
  // Compared and set in one step: with a separate test and store, a stop in between would have its
  // Stopped overwritten by Paused.
  return fState.compare_exchange_strong(running, ServiceState::Paused);
}

bool ServiceBase::resume() {
  ServiceState paused = ServiceState::Paused;
  return fState.compare_exchange_strong(paused, ServiceState::Running);
}

void ServiceBase::setPort(std::uint16_t port) {
  // Ignored without a word while running or paused, since the socket is then bound to the old
  // port.
  if (fState.load() == ServiceState::Stopped) fPort = port;
}

void ServiceBase::addHandler(ClientRequestHandlerBase* handler) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  fHandlers.push_back(handler);
}

void ServiceBase::removeHandler(ClientRequestHandlerBase* handler) {
  std::lock_guard<std::recursive_mutex> guard(fLock);
  std::erase(fHandlers, handler);
}

std::vector<std::string> ServiceBase::userNames() {
  std::vector<std::string> names;
  std::lock_guard<std::recursive_mutex> guard(fLock);
  for (ClientRequestHandlerBase* handler : fHandlers) {
    // A user with two connections is named twice; connections not logged in are left out.
    std::string name = handler->userName();
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

std::vector<HistoryElement> ServiceBase::openSessions() {
  std::vector<HistoryElement> sessions;
  std::lock_guard<std::recursive_mutex> guard(fLock);
  for (ClientRequestHandlerBase* handler : fHandlers) {
    // Made anew for each handler, so nothing of one session carries over into the next.
    HistoryElement session;
    if (handler->openSession(session)) sessions.push_back(std::move(session));
  }
  return sessions;
}

}  // namespace TolmServer
