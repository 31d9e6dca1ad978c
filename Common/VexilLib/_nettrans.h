// The client's byte stream to the server: socket addresses, client sockets
// that connect (TCP, NetBIOS stand-in), and data sockets that buffer writes.
//
// Writes collect in a 1024-byte buffer that goes out when it fills, before a
// read, on flush or close, and 100 ms after the last write (one socket timer
// multiplexer of the library's timer thread carries those flushes). Nothing
// here throws: failures show as "not connected" and negative counts.
//
// The timer thread serves every socket of the process, so it never waits on
// one: its flush only tries the buffer lock (the owner, holding it, sends
// the buffer itself or re-arms the timer) and sends without blocking,
// leaving what the peer does not take for a later tick. `write` leaves the
// buffer lock before it re-arms the timer.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "_datetime.h"
#include "_string.h"
#include "_synchro.h"
#include "_timers.h"

namespace Vexil::Platforms::Sockets {

using Str = Vexil::String::String;

// The system address behind a library address.
class SocketAddr {
public:
  SocketAddr(const SocketAddr&) = delete;
  SocketAddr& operator=(const SocketAddr&) = delete;
  virtual ~SocketAddr() = default;

  virtual Str toString() const = 0;
  virtual std::uint16_t port() const = 0;
  // Bytes of the address as kept (the bytes at raw()).
  virtual int length() const = 0;
  // The address in the form connect() takes; 0 (errno set) when none can be made.
  virtual socklen_t toNative(sockaddr_storage& native) const = 0;

  void* raw() const { return fAddress; }

protected:
  explicit SocketAddr(void* address) : fAddress(address) {}

private:
  void* fAddress;
};

// An IPv4 address, 16 bytes.
class TCPSocketAddr final : public SocketAddr {
public:
  TCPSocketAddr() : SocketAddr(&fAddr) { fAddr.sin_family = AF_INET; }
  Str toString() const override;
  std::uint16_t port() const override;
  int length() const override { return int(sizeof(sockaddr_in)); }
  socklen_t toNative(sockaddr_storage& native) const override;

  sockaddr_in fAddr{};
};
static_assert(sizeof(sockaddr_in) == 16);

inline constexpr std::uint16_t kAfNetBios = 17;

#pragma pack(push, 1)
// The NetBIOS address layout: family, name type, 15 name bytes and the number.
struct NetBiosAddress {
  std::uint16_t family = kAfNetBios;
  std::uint16_t type = 0;
  unsigned char name[16] = {};
};
#pragma pack(pop)
static_assert(sizeof(NetBiosAddress) == 20);

// A NetBIOS address; connects through the stand-in's socket file of the name.
class NBSocketAddr final : public SocketAddr {
public:
  NBSocketAddr() : SocketAddr(&fAddr) {}
  Str toString() const override;
  std::uint16_t port() const override { return fAddr.name[15]; }
  int length() const override { return int(sizeof(NetBiosAddress)); }
  socklen_t toNative(sockaddr_storage& native) const override;

  NetBiosAddress fAddr;
};

}  // namespace Vexil::Platforms::Sockets

namespace Vexil::Net {

using Str = Vexil::String::String;

// ---------------------------------------------------------------- addresses

class SocketAddress {
public:
  SocketAddress() = default;
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;
  virtual ~SocketAddress() = default;
};

class SocksSocketAddress : public SocketAddress {
public:
  // Host, port and the platform address bytes (the shorter length of the two).
  virtual void assign(const SocksSocketAddress& other);
  virtual void resolve() {}

  const Str& host() const { return fHost; }
  std::uint16_t port() const { return fPort; }
  Platforms::Sockets::SocketAddr& platformAddress() const { return *fPlatform; }

protected:
  SocksSocketAddress(const Str& host, std::uint16_t port, Platforms::Sockets::SocketAddr* platform);

  Str fHost;
  std::uint16_t fPort;
  Platforms::Sockets::SocketAddr* fPlatform;  // the embedded address of the subclass
};

class TCPSocketAddress : public SocksSocketAddress {
public:
  TCPSocketAddress() : TCPSocketAddress(Str(), 0, false) {}
  TCPSocketAddress(const Str& host, std::uint16_t port, bool resolveNow = false);
  // The port in network order, and the host as a dotted address or name; a
  // failed lookup leaves 255.255.255.255, to which the connect then fails.
  void resolve() override;

private:
  Platforms::Sockets::TCPSocketAddr fTcp;
};

class NBSocketAddress : public SocksSocketAddress {
public:
  static constexpr std::uint8_t kDefaultNumber = 15;

  NBSocketAddress() : NBSocketAddress(Str(), kDefaultNumber) {}
  // The first 15 characters of the name, NUL-padded; the 16th byte is the number.
  NBSocketAddress(const Str& name, std::uint8_t number);

private:
  Platforms::Sockets::NBSocketAddr fNb;
};

// --------------------------------------------------------------- connection

class SocketConnection;

// Receives a connection's events; the client sets none.
class SocketConnectionDelegate {
public:
  virtual ~SocketConnectionDelegate() = default;
  virtual int onConnectionEvent(SocketConnection& connection, int event) = 0;
};

// A connected system socket, from which a data socket is built.
class SocketConnection {
public:
  SocketConnection() = default;
  SocketConnection(const SocketConnection&) = delete;
  SocketConnection& operator=(const SocketConnection&) = delete;
  virtual ~SocketConnection() = default;

  // Passes an event on to the delegate (0 without one); the client never calls it.
  virtual int notify(int event) = 0;
  virtual int handle() const = 0;
  virtual const Str& peerAddressText() const = 0;
};

template <class Platform>
class SocksSocketConnectionT : public SocketConnection {
public:
  SocksSocketConnectionT(int socket, SocketConnectionDelegate* delegate, const Str& peer)
      : fSocket(socket), fDelegate(delegate), fPeer(peer) {}

  int notify(int event) override { return fDelegate ? fDelegate->onConnectionEvent(*this, event) : 0; }
  int handle() const override { return fSocket; }
  const Str& peerAddressText() const override { return fPeer; }

private:
  int fSocket;
  SocketConnectionDelegate* fDelegate;
  Str fPeer;
};

using SocksSocketConnection = SocksSocketConnectionT<Platforms::Win32Platform>;

// ------------------------------------------------------------- data sockets

// The byte stream the object streams read and write. A secure layer can sit
// under it (see SocksDataSocket's transport hooks) without changing callers.
class DataSocket {
public:
  // Takes the connection over (it is freed with the data socket).
  explicit DataSocket(SocketConnection* connection) : fConnection(connection) {}
  DataSocket(const DataSocket&) = delete;
  DataSocket& operator=(const DataSocket&) = delete;
  virtual ~DataSocket();

  // The count taken, or -1.
  virtual int write(const void* data, int count) = 0;
  virtual void flush() {}
  // The count read; 0 when the peer closed, -1 on error, -2 on time-out.
  virtual int read(void* buffer, int count, bool peek = false) = 0;
  virtual int available() = 0;
  virtual bool isConnected() = 0;
  virtual void close() = 0;

  using SteadyClock = std::chrono::steady_clock;

  // The limit of each send and receive; 0 (the default) waits as long as
  // one takes. Set and read by the socket's owner thread only.
  void setTimeout(const DateTime::GTimeDuration& timeout) { fTimeout = timeout; }
  const DateTime::GTimeDuration& timeout() const { return fTimeout; }
  // How often a wait longer than this wakes to look at its own limit (0:
  // each wait sleeps for its whole limit). The system enforces the wait on
  // the socket itself, and its time-out there is set only when it changes:
  // with an interval no longer than any limit used (a server's shortest
  // bound), waits of different limits need no system call of their own.
  void setWakeInterval(const DateTime::GTimeDuration& interval) { fWakeInterval = interval; }
  // A read bounded by `deadline` instead of the time-out (none: no limit),
  // for a wait in which the peer owes nothing yet (a server's wait for the
  // next request): -2 when the deadline came first, which does not count as
  // the peer's time-out; else as read.
  int readBefore(void* buffer, int count, std::optional<SteadyClock::time_point> deadline);
  // Inside a server's request: a receive waits at most `stall` for a byte,
  // a send at most `stall` with its peer taking none of what waits for it
  // (a peer that keeps taking its reply, however slowly, is never cut off
  // by it), and no wait goes on past `end` (none: no such end). Setting
  // them starts the count of waitedInAll() again; clearRequestLimits()
  // lets each wait take up to the time-out.
  void setRequestLimits(SteadyClock::duration stall, std::optional<SteadyClock::time_point> end);
  void clearRequestLimits();
  bool pastRequestEnd() const;
  SteadyClock::duration waitedInAll() const { return fWaited; }
  // While request limits are set, asked before each wait and whenever the
  // wait wakes (the wake interval), with how long the sends and receives
  // have waited in all so far: false gives the wait up, the call failing
  // as on a broken connection. Set and cleared by the socket's owner thread.
  using WaitCheck = std::function<bool(SteadyClock::duration waitedInAll)>;
  void setWaitCheck(WaitCheck check) { fWaitCheck = std::move(check); }
  // True once a send or receive gave up because the time-out ran out.
  bool timedOut() const { return fTimedOut.load(); }
  // Takes what the peer can take now, never waiting for it: the count
  // taken (sent, or left in the socket's own buffer to go with it), 0 when
  // it takes nothing now, -1 when the stream is broken. Bytes taken go out
  // before any written later. A socket that cannot tell takes nothing.
  virtual int writeWithoutWaiting(const void* data, int count);
  SocketConnection* connection() const { return fConnection.get(); }

  // Traffic of a sensitive section (log-in, passwords) is never hex-dumped:
  // whoever traces the bytes of this socket asks isSensitive() first.
  // Sections nest; the keep-alive timer may ask from its own thread.
  void enterSensitive() { fSensitiveDepth.fetch_add(1); }
  void leaveSensitive() { fSensitiveDepth.fetch_sub(1); }
  bool isSensitive() const { return fSensitiveDepth.load() > 0; }

  class SensitiveSection {
  public:
    explicit SensitiveSection(DataSocket& socket) : fSocket(socket) { fSocket.enterSensitive(); }
    ~SensitiveSection() { fSocket.leaveSensitive(); }
    SensitiveSection(const SensitiveSection&) = delete;
    SensitiveSection& operator=(const SensitiveSection&) = delete;

  private:
    DataSocket& fSocket;
  };

protected:
  // Where the current receive, or send, must end (none: no limit).
  std::optional<SteadyClock::time_point> receiveDeadline() const;
  std::optional<SteadyClock::time_point> sendDeadline() const;
  // The system time-out a wait uses when its limit allows (ms, 0: none).
  int usualWaitMilliseconds() const;
  void noteTimedOut() { fTimedOut.store(true); }
  // A receive that reached its deadline: the peer's time-out, unless it
  // was a read before a deadline of the caller's.
  void noteReceiveTimedOut();
  // Counts a wait that began at `began` into waitedInAll(), and whether a
  // wait that has taken `waited` so far may go on (the wait check).
  void noteWaited(SteadyClock::time_point began);
  bool mayKeepWaiting(SteadyClock::duration waited) const;

private:
  DateTime::GTimeDuration fTimeout;
  DateTime::GTimeDuration fWakeInterval;
  bool fInRequest = false;
  SteadyClock::duration fStall{};
  std::optional<SteadyClock::time_point> fRequestEnd;
  SteadyClock::duration fWaited{};
  WaitCheck fWaitCheck;
  std::optional<SteadyClock::time_point> fReadDeadline;
  bool fReadingBefore = false;
  bool fReadDeadlinePassed = false;
  std::atomic<bool> fTimedOut{false};
  std::unique_ptr<SocketConnection> fConnection;
  std::atomic<int> fSensitiveDepth{0};
};

class SocksDataSocket : public DataSocket {
public:
  static constexpr int kBufferSize = 1024;
  static constexpr int kFlushDelay = 100;  // ms after the last write

  explicit SocksDataSocket(SocketConnection* connection);
  // Removes the flush timer; does not close the socket.
  ~SocksDataSocket() override;

  // Writes gather in the buffer, which is sent whenever it is full; a large
  // block's whole buffers' worth go out of the caller's memory at once.
  int write(const void* data, int count) override;
  void flush() override;
  int read(void* buffer, int count, bool peek = false) override;
  int available() override;
  bool isConnected() override { return fConnected.load(); }
  // A stream socket's: the buffer first, then as much of the bytes as the
  // system takes at once. A sequenced-packet socket takes nothing (its
  // packets keep their bounds through the buffered write).
  int writeWithoutWaiting(const void* data, int count) override;
  // Clears connected, flushes, shuts sending down and closes the socket.
  void close() override;

  // Bytes waiting in the write buffer.
  int bufferedBytes();
  // For the timer thread: buffers the bytes when the buffer is free and has
  // room for them, else takes nothing; never waits. True when taken.
  bool writeIfFree(const void* data, int count);
  // Set by every read.
  bool hasRead() const { return fReadDone != 0; }

protected:
  // Transport hooks, each with the socket's time-out: the plain system calls.
  // A secure layer overrides them to carry the same bytes encrypted.
  virtual int sendRaw(const void* data, int count);
  // The same send without waiting: the count taken, 0 when the peer has no
  // room now, -1 on error.
  virtual int sendRawNow(const void* data, int count);
  virtual int recvRaw(void* buffer, int count, bool peek);
  virtual int availableRaw();

private:
  // Runs `io`, one blocking send or receive, until it moves bytes, fails,
  // or `deadline` passes (-2), setting the socket's system time-out
  // (`option`, whose current value is `systemMs`) only when it changes.
  template <class Io>
  int waitFor(int option, int& systemMs, std::optional<SteadyClock::time_point> deadline, Io io);
  static void flushCallback(void* self);
  // The timer's flush: never waits for the buffer lock nor for the peer.
  void flushFromTimer();
  // Under the buffer lock: one send of the buffer; false when it failed.
  bool sendBufferOnce();
  // Under the buffer lock, with the buffer sent: the whole buffers' worth
  // of a large block, sent straight from it (a stream socket's); false
  // when a send failed.
  bool sendWholeBuffersOf(const std::uint8_t*& next, int& left);
  // Sequenced-packet sockets deliver whole packets: one is kept here and
  // handed out over as many reads as the caller needs.
  int readPacket(void* buffer, int count, bool peek);
  // A byte stream is received in blocks of up to kReadAheadSize: a request
  // read field by field costs one receive, not one for each field.
  int readStream(void* buffer, int count, bool peek);

  int fSocket;
  // The system time-outs set on the socket (ms, 0: none).
  int fSystemReceiveMs = 0;
  int fSystemSendMs = 0;
  int fFill = 0;
  int fFlushDelay = kFlushDelay;
  Timers::TimerElement* fFlushSlot = nullptr;  // guarded by the multiplexer's lock
  std::atomic<bool> fConnected{true};           // also cleared by the timer's flush
  bool fSendFailed = false;  // under the buffer lock: the stream is broken, nothing more is sent
  Synchro::CondCriticalSectionObject<1> fBufferLock;
  std::uint8_t fReadDone = 0;
  std::unique_ptr<std::uint8_t[]> fPacket;  // sequenced-packet sockets only
  int fPacketPos = 0;
  int fPacketEnd = 0;
  static constexpr int kReadAheadSize = 4096;
  std::unique_ptr<std::uint8_t[]> fReadAhead;  // received, not yet read
  int fAheadPos = 0;
  int fAheadEnd = 0;
  std::uint8_t fBuffer[kBufferSize];
};

class TCPDataSocket : public SocksDataSocket {
public:
  using SocksDataSocket::SocksDataSocket;
};

// ----------------------------------------------------------- client sockets

class ClientSocket {
public:
  ClientSocket(const ClientSocket&) = delete;
  ClientSocket& operator=(const ClientSocket&) = delete;
  // Frees both addresses; the data socket belongs to the caller.
  virtual ~ClientSocket();

  virtual void connect() = 0;
  // Takes the address over as the target, then connects.
  virtual void connect(SocksSocketAddress* address) = 0;
  virtual void disconnect() = 0;
  virtual DataSocket* createDataSocket(SocketConnection* connection) = 0;
  virtual SocksSocketAddress* createAddress() = 0;
  // A new system socket; -1 with errno on failure.
  virtual int createSocket() = 0;

  // Ignored while connected.
  void setUseProxy(bool useProxy);
  // Takes the address over.
  void setProxyAddress(SocksSocketAddress* address);
  // While the flag is set, refreshes it from the data socket.
  bool isConnected();

  bool useProxy() const { return fUseProxy != 0; }
  SocksSocketAddress* address() const { return fAddress; }
  SocksSocketAddress* proxyAddress() const { return fProxyAddress; }
  // Created by a successful connect; the caller owns it.
  DataSocket* dataSocket() const { return fDataSocket; }

protected:
  explicit ClientSocket(SocksSocketAddress* address) : fAddress(address) {}

  SocksSocketAddress* fAddress;
  SocksSocketAddress* fProxyAddress = nullptr;
  std::uint8_t fConnected = 0;
  std::uint8_t fUseProxy = 0;
  DataSocket* fDataSocket = nullptr;
};

class SocksClientSocket : public ClientSocket {
public:
  // Resolves the target (or the proxy), connects and creates the data
  // socket; every step is logged, failures leave the socket not connected.
  void connect() override;
  void connect(SocksSocketAddress* address) override;
  void disconnect() override;
  DataSocket* createDataSocket(SocketConnection* connection) override;

protected:
  explicit SocksClientSocket(SocksSocketAddress* address);
};

class TCPClientSocket : public SocksClientSocket {
public:
  explicit TCPClientSocket(SocksSocketAddress* address = nullptr) : SocksClientSocket(address) {}
  DataSocket* createDataSocket(SocketConnection* connection) override;
  SocksSocketAddress* createAddress() override;
  int createSocket() override;
};

// The NetBIOS connection type, on the stand-in's sequenced-packet sockets.
class NBClientSocket : public SocksClientSocket {
public:
  explicit NBClientSocket(SocksSocketAddress* address = nullptr) : SocksClientSocket(address) {}
  SocksSocketAddress* createAddress() override;
  int createSocket() override;
};

// ------------------------------------------------------- process-wide state

class SocksInitializer {
public:
  // Once per process: creates the socket timer multiplexer (100 ms).
  static void initSocks();
  static bool isStarted();
  // The socket timer multiplexer; starts the sockets when needed.
  static Timers::Timer& timer();

  // Frees the multiplexer at exit.
  class Cleanup {
  public:
    Cleanup() = default;
    Cleanup(const Cleanup&) = delete;
    Cleanup& operator=(const Cleanup&) = delete;
    ~Cleanup();
  };

private:
  static Cleanup sCleanup;
};

inline constexpr int kSocketTimerResolution = 100;

}  // namespace Vexil::Net
