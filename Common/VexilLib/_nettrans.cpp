#include "_nettrans.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>

#include "Platform/_nbstandin.h"
#include "Platform/_platform.h"
#include "Platform/_readbuffer.h"
#include "_debug.h"
#include "_hashtable.h"

VEXIL_TRACE_GROUP()

// connect's log lines are written whatever the trace level.
#define NET_LOG(...)                                                        \
  do {                                                                      \
    ::Vexil::Debug::DebugTracer& netTracer_ = ::Vexil::Debug::currentTracer(); \
    netTracer_.location(__FILE__, __LINE__);                                \
    netTracer_.message(__VA_ARGS__);                                        \
    netTracer_.endLine();                                                   \
  } while (0)

namespace Vexil::Platforms::Sockets {

Str TCPSocketAddr::toString() const {
  char text[INET_ADDRSTRLEN] = {};
  if (!::inet_ntop(AF_INET, &fAddr.sin_addr, text, sizeof text)) return Str();
  return Str(text);
}

std::uint16_t TCPSocketAddr::port() const { return ntohs(fAddr.sin_port); }

socklen_t TCPSocketAddr::toNative(sockaddr_storage& native) const {
  std::memset(&native, 0, sizeof native);
  std::memcpy(&native, &fAddr, sizeof fAddr);
  reinterpret_cast<sockaddr_in&>(native).sin_family = AF_INET;
  return sizeof fAddr;
}

Str NBSocketAddr::toString() const {
  const auto* name = reinterpret_cast<const char*>(fAddr.name);
  return Str(name, int(::strnlen(name, NetBios::kNameLength)));
}

socklen_t NBSocketAddr::toNative(sockaddr_storage& native) const {
  std::memset(&native, 0, sizeof native);
  socklen_t length = 0;
  if (!NetBios::socketAddress(fAddr.name, reinterpret_cast<sockaddr_un&>(native), length)) return 0;
  return length;
}

}  // namespace Vexil::Platforms::Sockets

namespace Vexil::Net {

namespace {

// 0 when the socket is ready within the time, else -2.
int waitReady(int fd, short events, int milliseconds) {
  pollfd p{fd, events, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, milliseconds);
  } while (rc < 0 && errno == EINTR);
  return rc == 1 ? 0 : -2;
}

// MSG_NOSIGNAL: a peer that has gone must show as an error, not kill the process.
int sendNow(int fd, const void* data, int count) {
  ssize_t r;
  do {
    r = ::send(fd, data, std::size_t(count), MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (r < 0 && errno == EINTR);
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  return int(r);
}

using SteadyClock = std::chrono::steady_clock;

// Milliseconds from now to the deadline, rounded up; 0 once it passed.
int millisecondsUntil(SteadyClock::time_point deadline) {
  const auto left = deadline - SteadyClock::now();
  if (left <= SteadyClock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > INT_MAX ? INT_MAX : int(ms);
}

std::optional<SteadyClock::time_point> deadlineAfter(const DateTime::GTimeDuration& limit) {
  const std::int64_t ms = limit.toMilliseconds();
  if (ms <= 0) return std::nullopt;
  return SteadyClock::now() + std::chrono::milliseconds(ms);
}

// The bytes sent on the socket that its peer has not taken yet; -1 when
// the system cannot tell.
int waitingForPeer(int fd) {
  int bytes = 0;
  return fd >= 0 && ::ioctl(fd, SIOCOUTQ, &bytes) == 0 ? bytes : -1;
}

bool isSequencedPacket(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_SEQPACKET;
}

// A stream socket sends each block as it is written: the stream buffers
// its own writes and sends the last short block of a message at the flush,
// which Nagle's algorithm would hold back until the peer's delayed
// acknowledgement (about 40 ms) while the peer waits for exactly that block.
// Sockets that are not TCP refuse the option, which changes nothing.
void sendBlocksAtOnce(int fd) {
  const int on = 1;
  if (fd >= 0) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Largest packet a sequenced-packet peer may send; ours send at most 1024.
constexpr int kPacketCapacity = 65536;

// Socket-close entries: kept for the server; the client never fills them.
using CloseEntries = Containers::Hashtable<std::uint32_t>;

struct SocketStatics {
  std::mutex lock;
  std::atomic<bool> started{false};
  Timers::Timer* timer = nullptr;
  CloseEntries* closeEntries = nullptr;
};

SocketStatics& statics() {
  static SocketStatics* instance = new SocketStatics;  // outlives every static user
  return *instance;
}

}  // namespace

// ------------------------------------------------------------ process state

SocksInitializer::Cleanup SocksInitializer::sCleanup;

void SocksInitializer::initSocks() {
  SocketStatics& s = statics();
  if (s.started.load(std::memory_order_acquire)) return;
  std::lock_guard guard(s.lock);
  if (s.started.load(std::memory_order_relaxed)) return;
  s.timer = new Timers::Timer(kSocketTimerResolution);
  s.closeEntries = new CloseEntries(113);
  s.started.store(true, std::memory_order_release);
}

bool SocksInitializer::isStarted() { return statics().started.load(std::memory_order_acquire); }

Timers::Timer& SocksInitializer::timer() {
  initSocks();
  return *statics().timer;
}

SocksInitializer::Cleanup::~Cleanup() {
  SocketStatics& s = statics();
  std::lock_guard guard(s.lock);
  if (!s.started.load()) return;
  s.started.store(false);
  delete s.timer;
  s.timer = nullptr;
  delete s.closeEntries;
  s.closeEntries = nullptr;
}

// ---------------------------------------------------------------- addresses

SocksSocketAddress::SocksSocketAddress(const Str& host, std::uint16_t port, Platforms::Sockets::SocketAddr* platform)
    : fHost(host), fPort(port), fPlatform(platform) {
  SocksInitializer::initSocks();
}

void SocksSocketAddress::assign(const SocksSocketAddress& other) {
  if (&other == this) return;
  fHost = other.fHost;
  fPort = other.fPort;
  const int length = std::min(fPlatform->length(), other.fPlatform->length());
  std::memcpy(fPlatform->raw(), other.fPlatform->raw(), std::size_t(length));
}

TCPSocketAddress::TCPSocketAddress(const Str& host, std::uint16_t port, bool resolveNow)
    : SocksSocketAddress(host, port, &fTcp) {
  if (resolveNow) resolve();
}

void TCPSocketAddress::resolve() {
  fTcp.fAddr.sin_family = AF_INET;
  fTcp.fAddr.sin_port = htons(fPort);
  std::uint32_t address = INADDR_NONE;
  Platforms::Win32Platform::resolveHost(address, fHost);
  fTcp.fAddr.sin_addr.s_addr = address;
}

NBSocketAddress::NBSocketAddress(const Str& name, std::uint8_t number) : SocksSocketAddress(name, number, &fNb) {
  Platforms::NetBios::makeName(name.c_str(), number, fNb.fAddr.name);
}

// ------------------------------------------------------------- data sockets

DataSocket::~DataSocket() = default;

int DataSocket::readBefore(void* buffer, int count, std::optional<SteadyClock::time_point> deadline) {
  fReadDeadline = deadline;
  fReadingBefore = true;
  fReadDeadlinePassed = false;
  const int r = read(buffer, count, false);
  fReadingBefore = false;
  // A tunnel's read tells a time-out as nothing read.
  if (r <= 0 && fReadDeadlinePassed) return -2;
  return r;
}

std::optional<SteadyClock::time_point> DataSocket::receiveDeadline() const {
  return fReadingBefore ? fReadDeadline : sendDeadline();
}

// A wait ends once bytes move: its deadline, taken when it begins, bounds
// a stall of the peer, not the request's whole time.
std::optional<SteadyClock::time_point> DataSocket::sendDeadline() const {
  std::optional<SteadyClock::time_point> deadline = deadlineAfter(fTimeout);
  if (fInRequest) {
    const SteadyClock::time_point stalled = SteadyClock::now() + fStall;
    if (!deadline || stalled < *deadline) deadline = stalled;
    if (fRequestEnd && *fRequestEnd < *deadline) deadline = fRequestEnd;
  }
  return deadline;
}

void DataSocket::setRequestLimits(SteadyClock::duration stall, std::optional<SteadyClock::time_point> end) {
  fInRequest = true;
  fStall = std::max(stall, SteadyClock::duration::zero());
  fRequestEnd = end;
  fWaited = SteadyClock::duration::zero();
}

bool DataSocket::pastRequestEnd() const { return fInRequest && fRequestEnd && SteadyClock::now() >= *fRequestEnd; }

void DataSocket::clearRequestLimits() {
  fInRequest = false;
  fRequestEnd.reset();
  fWaited = SteadyClock::duration::zero();
}

int DataSocket::writeWithoutWaiting(const void*, int) { return 0; }

void DataSocket::noteWaited(SteadyClock::time_point began) {
  if (!fInRequest || fReadingBefore) return;
  fWaited += SteadyClock::now() - began;
}

bool DataSocket::mayKeepWaiting(SteadyClock::duration waited) const {
  if (!fInRequest || fReadingBefore || !fWaitCheck) return true;
  return fWaitCheck(fWaited + waited);
}

int DataSocket::usualWaitMilliseconds() const {
  std::int64_t ms = fTimeout.toMilliseconds();
  const std::int64_t wake = fWakeInterval.toMilliseconds();
  if (wake > 0 && (ms <= 0 || wake < ms)) ms = wake;
  if (ms <= 0) return 0;
  return ms > INT_MAX ? INT_MAX : int(ms);
}

void DataSocket::noteReceiveTimedOut() {
  if (fReadingBefore)
    fReadDeadlinePassed = true;
  else
    noteTimedOut();
}

SocksDataSocket::SocksDataSocket(SocketConnection* connection)
    : DataSocket(connection), fSocket(connection ? connection->handle() : -1) {
  SocksInitializer::initSocks();
  if (isSequencedPacket(fSocket))
    fPacket = std::make_unique<std::uint8_t[]>(kPacketCapacity);
  else
    sendBlocksAtOnce(fSocket);
}

SocksDataSocket::~SocksDataSocket() {
  // First of all: waits for a tick that may be flushing this socket.
  SocksInitializer::timer().remove(fFlushSlot);
}

void SocksDataSocket::flushCallback(void* self) {
  // Qualified: the timer must not reach a subclass that is being destroyed.
  static_cast<SocksDataSocket*>(self)->SocksDataSocket::flushFromTimer();
}

// Runs inside the multiplexer's tick, under its lock, for every socket of
// the process: one peer that does not read must not hold up the others.
void SocksDataSocket::flushFromTimer() {
  Timers::Timer& timer = SocksInitializer::timer();
  timer.remove(fFlushSlot);
  // The owner holds the lock while it writes or flushes: it sends the
  // buffer itself, or re-arms the timer once it has left the lock.
  if (!fBufferLock.tryEnter()) return;
  while (fFill > 0) {
    const int sent = fSendFailed ? -1 : sendRawNow(fBuffer, fFill);
    if (sent < 0) {
      fSendFailed = true;
      fConnected.store(false);
      break;
    }
    if (sent == 0) {
      // No room at the peer now: a later tick tries again.
      fFlushSlot = timer.add(&flushCallback, this, fFlushDelay, false);
      break;
    }
    std::memmove(fBuffer, fBuffer + sent, std::size_t(fFill - sent));
    fFill -= sent;
  }
  fBufferLock.leave();
}

bool SocksDataSocket::writeIfFree(const void* data, int count) {
  if (count <= 0 || !fBufferLock.tryEnter()) return false;
  const bool fits = kBufferSize - fFill >= count;
  if (fits) {
    std::memcpy(fBuffer + fFill, data, std::size_t(count));
    fFill += count;
  }
  fBufferLock.leave();
  if (fits) SocksInitializer::timer().set(fFlushSlot, &flushCallback, this, fFlushDelay, false);
  return fits;
}

int SocksDataSocket::bufferedBytes() {
  Synchro::CondCriticalSectionBlock<1> guard(fBufferLock);
  return fFill;
}

bool SocksDataSocket::sendBufferOnce() {
  if (fFill == 0) return true;
  // Bytes lost half-way leave a stream no peer can follow: after a failed
  // send, a flush or close must not wait on the peer once more.
  if (fSendFailed) return false;
  const int sent = sendRaw(fBuffer, fFill);
  if (sent <= 0) {
    if (sent == -2) noteTimedOut();
    fSendFailed = true;
    fConnected.store(false);
    return false;
  }
  std::memmove(fBuffer, fBuffer + sent, std::size_t(fFill - sent));
  fFill -= sent;
  return true;
}

int SocksDataSocket::write(const void* data, int count) {
  if (count < 0) return -1;
  const auto* next = static_cast<const std::uint8_t*>(data);
  int left = count;
  fBufferLock.enter();
  for (;;) {
    const int space = kBufferSize - fFill;
    if (space >= left) {
      if (left > 0) std::memcpy(fBuffer + fFill, next, std::size_t(left));
      fFill += left;
      fBufferLock.leave();
      // Outside the buffer lock: the multiplexer's lock comes first.
      SocksInitializer::timer().set(fFlushSlot, &flushCallback, this, fFlushDelay, false);
      return count;
    }
    std::memcpy(fBuffer + fFill, next, std::size_t(space));
    fFill = kBufferSize;
    next += space;
    left -= space;
    if (!sendBufferOnce() || !sendWholeBuffersOf(next, left)) {
      fBufferLock.leave();
      return -1;
    }
  }
}

bool SocksDataSocket::sendWholeBuffersOf(const std::uint8_t*& next, int& left) {
  if (fPacket || fFill > 0 || left < kBufferSize) return true;
  // As many buffers' worth as the block holds go in sends of their own
  // from the caller's memory, not one send for each; the rest is buffered
  // as ever.
  const int whole = left - left % kBufferSize;
  for (int sent = 0; sent < whole;) {
    const int n = sendRaw(next + sent, whole - sent);
    if (n <= 0) {
      if (n == -2) noteTimedOut();
      fSendFailed = true;
      fConnected.store(false);
      return false;
    }
    sent += n;
  }
  next += whole;
  left -= whole;
  return true;
}

int SocksDataSocket::writeWithoutWaiting(const void* data, int count) {
  if (count <= 0 || fPacket) return 0;
  Synchro::CondCriticalSectionBlock<1> guard(fBufferLock);
  if (fSendFailed) return -1;
  while (fFill > 0) {
    const int sent = sendRawNow(fBuffer, fFill);
    if (sent == 0) return 0;
    if (sent < 0) {
      fSendFailed = true;
      fConnected.store(false);
      return -1;
    }
    std::memmove(fBuffer, fBuffer + sent, std::size_t(fFill - sent));
    fFill -= sent;
  }
  const int sent = sendRawNow(data, count);
  if (sent < 0) {
    fSendFailed = true;
    fConnected.store(false);
  }
  return sent;
}

void SocksDataSocket::flush() {
  {
    // Every read flushes first: with nothing buffered it stops no timer,
    // whose lock every connection of the process shares.
    Synchro::CondCriticalSectionBlock<1> guard(fBufferLock);
    if (fFill == 0) return;
  }
  SocksInitializer::timer().remove(fFlushSlot);
  Synchro::CondCriticalSectionBlock<1> guard(fBufferLock);
  // A short send leaves a rest that no timer would send any more.
  while (fFill > 0 && sendBufferOnce()) {
  }
}

int SocksDataSocket::read(void* buffer, int count, bool peek) {
  flush();
  fReadDone = 1;
  if (count <= 0) return 0;  // an empty receive would look like a closed peer
  const int r = fPacket ? readPacket(buffer, count, peek) : readStream(buffer, count, peek);
  if (r == 0 || r == -1) fConnected.store(false);
  if (r == -2) noteReceiveTimedOut();
  return r;
}

int SocksDataSocket::readPacket(void* buffer, int count, bool peek) {
  if (fPacketPos == fPacketEnd) {
    iovec part{fPacket.get(), std::size_t(kPacketCapacity)};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    const int r = waitFor(SO_RCVTIMEO, fSystemReceiveMs, receiveDeadline(),
                          [&] { return int(::recvmsg(fSocket, &message, 0)); });
    if (r <= 0) return r;
    if (message.msg_flags & MSG_TRUNC) {  // bytes were lost: the stream is broken
      errno = EMSGSIZE;
      return -1;
    }
    fPacketPos = 0;
    fPacketEnd = int(r);
  }
  const int n = std::min(count, fPacketEnd - fPacketPos);
  std::memcpy(buffer, fPacket.get() + fPacketPos, std::size_t(n));
  if (!peek) fPacketPos += n;
  return n;
}

int SocksDataSocket::readStream(void* buffer, int count, bool peek) {
  if (fAheadPos == fAheadEnd) {
    // A read as large as the block goes straight to the caller's buffer.
    if (!peek && count >= kReadAheadSize) return recvRaw(buffer, count, false);
    if (!fReadAhead) fReadAhead = std::make_unique<std::uint8_t[]>(std::size_t(kReadAheadSize));
    const int r = recvRaw(fReadAhead.get(), kReadAheadSize, false);
    if (r <= 0) return r;
    fAheadPos = 0;
    fAheadEnd = r;
  }
  const int n = std::min(count, fAheadEnd - fAheadPos);
  std::memcpy(buffer, fReadAhead.get() + fAheadPos, std::size_t(n));
  if (!peek) fAheadPos += n;
  return n;
}

int SocksDataSocket::available() {
  if (fPacket && fPacketPos < fPacketEnd) return fPacketEnd - fPacketPos;
  return (fAheadEnd - fAheadPos) + availableRaw();
}

void SocksDataSocket::close() {
  fConnected.store(false);
  flush();
  Synchro::CondCriticalSectionBlock<1> guard(fBufferLock);
  if (fSocket < 0) return;
  ::shutdown(fSocket, SHUT_WR);
  ::close(fSocket);
  fSocket = -1;  // no later send may reach a reused descriptor
}

template <class Io>
int SocksDataSocket::waitFor(int option, int& systemMs, std::optional<SteadyClock::time_point> deadline, Io io) {
  const int usual = usualWaitMilliseconds();
  const SteadyClock::time_point began = SteadyClock::now();
  struct Spend {
    SocksDataSocket& socket;
    SteadyClock::time_point began;
    ~Spend() { socket.noteWaited(began); }
  } spend{*this, began};
  for (;;) {
    if (!mayKeepWaiting(SteadyClock::now() - began)) {
      errno = ECANCELED;
      return -1;
    }
    int ms = usual;
    if (deadline) {
      const int left = millisecondsUntil(*deadline);
      if (left == 0) return -2;
      // A wait shorter than the usual one, or the last stretch of a longer
      // one, sets a time-out of its own; a wait that began a moment ago
      // (up to one part in 64) keeps the usual one.
      if (ms == 0 || left < ms - ms / 64) ms = left;
    }
    if (ms != systemMs) {
      const timeval limit{ms / 1000, (ms % 1000) * 1000};
      if (::setsockopt(fSocket, SOL_SOCKET, option, &limit, sizeof limit) == 0) systemMs = ms;
    }
    const int r = io();
    if (r >= 0) return r;
    if (errno == EINTR) continue;
    // Anything but the time-out is a failure; the time-out is looked at
    // against the deadline, or woke a wait that has none.
    if (errno != EAGAIN && errno != EWOULDBLOCK) return r;
    if (systemMs == 0) return r;
  }
}

int SocksDataSocket::sendRaw(const void* data, int count) {
  // What the system takes at once needs no wait, nor a look at what the
  // peer has still to take: most replies go so.
  if (count > 0)
    if (const int now = sendNow(fSocket, data, count); now != 0) return now;
  for (;;) {
    const int waiting = waitingForPeer(fSocket);
    const int r = waitFor(SO_SNDTIMEO, fSystemSendMs, sendDeadline(),
                          [&] { return int(::send(fSocket, data, std::size_t(count), MSG_NOSIGNAL)); });
    // The system takes more of a send only once its peer has taken a good
    // part of what it holds: a slow peer takes bytes all the while the
    // send waits, and that is no stall.
    if (r != -2 || waiting <= 0 || pastRequestEnd() || waitingForPeer(fSocket) >= waiting) return r;
  }
}

int SocksDataSocket::sendRawNow(const void* data, int count) { return sendNow(fSocket, data, count); }

int SocksDataSocket::recvRaw(void* buffer, int count, bool peek) {
  if (count > 0) Platforms::prepareReadBuffer(buffer, std::size_t(count));
  return waitFor(SO_RCVTIMEO, fSystemReceiveMs, receiveDeadline(),
                 [&] { return int(::recv(fSocket, buffer, std::size_t(count), peek ? MSG_PEEK : 0)); });
}

int SocksDataSocket::availableRaw() {
  int count = 0;
  if (::ioctl(fSocket, FIONREAD, &count) != 0) return 0;
  return count;
}

// ----------------------------------------------------------- client sockets

ClientSocket::~ClientSocket() {
  delete fAddress;
  delete fProxyAddress;
}

void ClientSocket::setUseProxy(bool useProxy) {
  if (fConnected) return;
  fUseProxy = useProxy ? 1 : 0;
}

void ClientSocket::setProxyAddress(SocksSocketAddress* address) {
  if (address == fProxyAddress) return;
  delete fProxyAddress;
  fProxyAddress = address;
}

bool ClientSocket::isConnected() {
  if (fConnected) fConnected = (fDataSocket && fDataSocket->isConnected()) ? 1 : 0;
  return fConnected != 0;
}

SocksClientSocket::SocksClientSocket(SocksSocketAddress* address) : ClientSocket(address) {
  SocksInitializer::initSocks();
}

void SocksClientSocket::connect() {
  if (!fAddress) fAddress = createAddress();
  NET_LOG("Creating socket ... ");
  const int fd = createSocket();
  if (fd < 0) {
    NET_LOG("Can't create socket, socket error %d", errno);
    return;
  }
  NET_LOG("Socket created successfully ");

  SocksSocketAddress* peer = fAddress;
  if (fUseProxy) {
    if (!fProxyAddress) {
      // Going around the proxy would send a proxy request to the server itself.
      ::close(fd);
      NET_LOG("Can't connect to server, socket error %d", EDESTADDRREQ);
      return;
    }
    fProxyAddress->resolve();
    NET_LOG("Proxy connection enabled, proxy address %s : %d", fProxyAddress->host().c_str(),
            int(fProxyAddress->port()));
    peer = fProxyAddress;
  } else {
    fAddress->resolve();
  }
  NET_LOG("remote address %s : %d", fAddress->host().c_str(), int(fAddress->port()));
  NET_LOG("Connecting to server ...");

  sockaddr_storage native;
  const socklen_t length = peer->platformAddress().toNative(native);
  int rc = length ? ::connect(fd, reinterpret_cast<const sockaddr*>(&native), length) : -1;
  if (rc != 0 && errno == EINTR) {
    // The connection goes on in the background; wait for its outcome.
    int error = 0;
    socklen_t errorLength = sizeof error;
    if (waitReady(fd, POLLOUT, -1) == 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorLength) == 0) {
      rc = error == 0 ? 0 : -1;
      errno = error;
    }
  }
  if (rc != 0) {
    const int error = errno;
    ::close(fd);
    NET_LOG("Can't connect to server, socket error %d", error);
    return;
  }
  NET_LOG("Connected");
  fDataSocket = createDataSocket(new SocksSocketConnection(fd, nullptr, peer->platformAddress().toString()));
  fConnected = 1;
}

void SocksClientSocket::connect(SocksSocketAddress* address) {
  if (address != fAddress) {
    delete fAddress;
    fAddress = address;
  }
  connect();
}

void SocksClientSocket::disconnect() {
  if (!fConnected) return;
  if (fDataSocket) fDataSocket->close();
  fConnected = 0;
}

DataSocket* SocksClientSocket::createDataSocket(SocketConnection* connection) {
  return new SocksDataSocket(connection);
}

DataSocket* TCPClientSocket::createDataSocket(SocketConnection* connection) { return new TCPDataSocket(connection); }

SocksSocketAddress* TCPClientSocket::createAddress() { return new TCPSocketAddress(); }

int TCPClientSocket::createSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

SocksSocketAddress* NBClientSocket::createAddress() { return new NBSocketAddress(); }

int NBClientSocket::createSocket() { return Platforms::NetBios::createSocket(); }

}  // namespace Vexil::Net
