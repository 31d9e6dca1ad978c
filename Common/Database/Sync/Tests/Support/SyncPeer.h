// A scripted server for the data protocol: the client's connection is one
// end of a socket pair read and written through the real object socket
// stream; the test holds the other end, writes the server's replies there
// before the client acts and afterwards takes every byte the client wrote.
// A connection that broke is replaced at the next read or write by a new
// pair carrying the next scripted replies, a new server session the
// transaction manager hears of (the client frame reconnects the same way);
// without one the client gets the stream's error.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

#include "_OdbSocketStream.h"
#include "_OdbStorage.h"
#include "_OdbStream.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncServerConnection.h"
#include "_nettrans.h"

namespace SyncTest {

using Bytes = std::vector<std::uint8_t>;

// Little-endian pieces of a transcript.
struct Wire {
  Bytes b;
  Wire& u8(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Wire& u16(std::uint16_t v) { return u8(std::uint8_t(v)).u8(std::uint8_t(v >> 8)); }
  Wire& u32(std::uint32_t v) { return u16(std::uint16_t(v)).u16(std::uint16_t(v >> 16)); }
  Wire& stamp(std::uint64_t v) { return u32(std::uint32_t(v)).u32(std::uint32_t(v >> 32)); }
  Wire& bytes(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
  // An object as the object stream writes it.
  Wire& object(const Bytes& image) { return bytes(image); }
};

// The object stream's bytes of one object, as its storage would send it.
class ByteOutStream : public Vexil::Odb::OdbObjectOutStream {
public:
  void write(const void* data, std::uint32_t n) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
  }
  Bytes bytes;
};

inline Bytes streamed(Vexil::Odb::OdbObject* object) {
  ByteOutStream out;
  Vexil::Odb::writeObject(out, object, true);
  return out.bytes;
}

class PeerConnection : public Vexil::Sync::ServerConnection {
public:
  PeerConnection() { open(Bytes{}); }
  ~PeerConnection() override { closePeer(); }

  // ---- the client's side ----
  void write(const void* data, std::uint32_t n) override {
    ensure();
    guarded([&] { fStream->write(data, n); });
  }
  void read(void* data, std::uint32_t n) override {
    ensure();
    guarded([&] { fStream->read(data, n); });
  }
  bool isConnected() const override { return fSocket && !fBroken && !fClosed; }
  void closeSocket() override {
    fClosed = true;
    ++closes;
  }
  void ensureConnected() override { ensure(); }

  // ---- the server's side ----
  // Replies the client will read, in order.
  void reply(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fPeer, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("peer send");
      done += std::size_t(n);
    }
  }
  void reply(const Wire& w) { reply(w.b); }
  // After the replies so far the server closes its end.
  void dropAfterReplies() { ::shutdown(fPeer, SHUT_WR); }
  // The link is down, as the client frame finds it before a request.
  void breakLink() { fBroken = true; }
  // The replies of the connection that replaces a broken one.
  void scriptNextConnection(const Bytes& replies) { fNext.push_back(replies); }
  // Everything the client wrote since the last call, over all connections.
  Bytes takeRequests() {
    drain();
    Bytes out;
    out.swap(fRequests);
    return out;
  }

  int connections = 0;
  int closes = 0;

private:
  template <class F>
  void guarded(F&& f) {
    try {
      f();
    } catch (const Vexil::Odb::ObjectSocketStream::Error&) {
      fBroken = true;
      throw;
    }
  }
  void ensure() {
    if (isConnected() || fNext.empty()) return;
    Bytes replies = fNext.front();
    fNext.pop_front();
    open(replies);
    Vexil::Sync::SyncClientTransactMngr::instance().serverSessionStarted();
  }
  void open(const Bytes& replies) {
    drain();
    closePeer();
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
    // A test that expects a reply it never scripted fails instead of hanging.
    timeval limit{10, 0};
    ::setsockopt(fds[0], SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    fSocket = std::make_unique<Vexil::Net::TCPDataSocket>(new Vexil::Net::SocksSocketConnection(fds[0], nullptr, "client"));
    fStream = std::make_unique<Vexil::Odb::ObjectSocketStream>(fSocket.get(), nullptr);
    fPeer = fds[1];
    fBroken = false;
    fClosed = false;
    ++connections;
    reply(replies);
  }
  void drain() {
    if (fPeer < 0) return;
    std::uint8_t buffer[4096];
    for (;;) {
      const ssize_t n = ::recv(fPeer, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      fRequests.insert(fRequests.end(), buffer, buffer + n);
    }
  }
  void closePeer() {
    fStream.reset();
    fSocket.reset();
    if (fPeer >= 0) ::close(fPeer);
    fPeer = -1;
  }

  std::unique_ptr<Vexil::Net::DataSocket> fSocket;
  std::unique_ptr<Vexil::Odb::ObjectSocketStream> fStream;
  int fPeer = -1;
  bool fBroken = false;
  bool fClosed = false;
  std::deque<Bytes> fNext;
  Bytes fRequests;
};

}  // namespace SyncTest
