// A control server on a loopback port for the monitor's tests: it reads each
// request whole by the command's layout, records it and writes the reply the
// test gives for it (optionally closing the connection after it). Runs on
// its own thread; the monitor's calls stay synchronous on the test's thread.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace MonitorTest {

using Bytes = std::vector<std::uint8_t>;

// Little-endian reply bytes.
class Wire {
public:
  Wire& u8(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Wire& u16(std::uint16_t v) { return u8(std::uint8_t(v)).u8(std::uint8_t(v >> 8)); }
  Wire& u32(std::uint32_t v) { return u16(std::uint16_t(v)).u16(std::uint16_t(v >> 16)); }
  // The length goes first as a u32 and there is no terminator: "TCP" becomes 03 00 00 00 54 43 50.
  Wire& text(const std::string& t) {
    u32(std::uint32_t(t.size()));
    b.insert(b.end(), t.begin(), t.end());
    return *this;
  }
  Wire& raw(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
  Bytes b;
};

struct Request {
  std::uint16_t code = 0;
  Bytes fields;  // the bytes after the code
};

// Empty bytes mean that nothing is sent; closeAfter works with or without them.
struct Reply {
  Bytes bytes;
  bool closeAfter = false;
};

// One thread accepts and serves, so a second connection waits until the first has ended. fLock
// guards the answer, the requests and the connection count, which the test's thread and the
// server's thread share.
class FakeControlServer {
public:
  using Answer = std::function<Reply(const Request&)>;

  // By default every command gets status 0 (none for those without a reply).
  FakeControlServer() {
    fListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the system picks a free one, and getsockname reads it back. The
    // socket listens before the constructor returns, so a test can connect at once.
    socklen_t length = sizeof a;
    ::bind(fListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fListen, 4);
    ::getsockname(fListen, reinterpret_cast<sockaddr*>(&a), &length);
    fPort = ntohs(a.sin_port);
    ::pipe2(fWake, O_CLOEXEC);
    fThread = std::thread([this] { run(); });
  }
  ~FakeControlServer() {
    // The byte is never read, so the pipe stays readable and ends whichever poll the thread is in
    // or comes to next. The join comes before the closes, so the thread cannot use a closed
    // descriptor.
    const char x = 1;
    (void)!::write(fWake[1], &x, 1);
    fThread.join();
    ::close(fListen);
    ::close(fWake[0]);
    ::close(fWake[1]);
  }

  std::uint16_t port() const { return fPort; }

  void answer(Answer a) {
    std::lock_guard guard(fLock);
    fAnswer = std::move(a);
  }

  std::vector<Request> requests() {
    std::lock_guard guard(fLock);
    return fRequests;
  }
  std::vector<std::uint16_t> codes() {
    std::vector<std::uint16_t> out;
    // requests() takes the lock itself, and a std::mutex must not be locked twice by one thread,
    // so there is no guard here.
    for (const Request& r : requests()) out.push_back(r.code);
    return out;
  }
  void clearRequests() {
    std::lock_guard guard(fLock);
    fRequests.clear();
  }
  // Waits (at most 10 s) until n requests have come in.
  bool waitRequests(std::size_t n) {
    std::unique_lock guard(fLock);
    return fChanged.wait_for(guard, std::chrono::seconds(10), [&] { return fRequests.size() >= n; });
  }
  // How many connections were accepted.
  int connections() {
    std::lock_guard guard(fLock);
    return fConnections;
  }

  static bool hasReply(std::uint16_t code) {
    return code != 27 && code != 28 && code != 29 && code != 33;
  }

private:
  // Reads exactly n bytes from the connection, or gives up when it closes or
  // the test ends.
  bool readExactly(int fd, std::uint8_t* into, std::size_t n) {
    while (n > 0) {
      pollfd p[2] = {{fd, POLLIN, 0}, {fWake[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) return false;
      // The wake-up is looked at before the data, so the end of a test wins over bytes still
      // waiting.
      if (p[1].revents) return false;
      const ssize_t r = ::recv(fd, into, n, 0);
      if (r <= 0) return false;
      into += r;
      n -= std::size_t(r);
    }
    return true;
  }
  bool field(int fd, Bytes& fields, std::size_t n) {
    const std::size_t at = fields.size();
    fields.resize(at + n);
    return readExactly(fd, fields.data() + at, n);
  }
  bool u32(int fd, Bytes& fields, std::uint32_t& v) {
    if (!field(fd, fields, 4)) return false;
    const std::uint8_t* b = fields.data() + fields.size() - 4;
    v = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    return true;
  }
  bool text(int fd, Bytes& fields) {
    std::uint32_t n = 0;
    // The bound of 1 MiB keeps a wrong length from allocating up to 4 GiB; such a request ends the
    // connection.
    return u32(fd, fields, n) && n < (1u << 20) && field(fd, fields, n);
  }
  // The kind decides the schedule bytes: 12 for kind 0, 8 for kind 1, 4 for kind 2. Any other kind
  // has none, and the text and two more bytes follow directly.
  bool item(int fd, Bytes& fields) {
    std::uint32_t kind = 0, v = 0;
    if (!u32(fd, fields, kind)) return false;
    bool ok = true;
    if (kind == 0) ok = u32(fd, fields, v) && field(fd, fields, 8);
    if (kind == 1) ok = field(fd, fields, 8);
    if (kind == 2) ok = u32(fd, fields, v);
    return ok && text(fd, fields) && field(fd, fields, 2);
  }
  // Each layout must take exactly what the monitor sends: a byte left over would be read as part
  // of the next command's code. A code not listed counts as one without fields.
  bool readFields(int fd, std::uint16_t code, Bytes& f) {
    std::uint32_t v = 0;
    switch (code) {
      case 0:
      case 19: return text(fd, f) && text(fd, f);
      case 11: case 12: case 13: case 14: case 18: case 24: case 28: return u32(fd, f, v);
      case 20: return u32(fd, f, v) && field(fd, f, 2);
      case 21: return u32(fd, f, v) && field(fd, f, 1);
      case 27: return item(fd, f);
      case 29: return u32(fd, f, v) && item(fd, f);
      case 31: return text(fd, f);
      case 33: return field(fd, f, 1);
      default: return true;
    }
  }

  bool serve(int fd) {
    for (;;) {
      std::uint8_t c[2];
      if (!readExactly(fd, c, 2)) return true;
      Request request;
      request.code = std::uint16_t(c[0] | c[1] << 8);
      if (!readFields(fd, request.code, request.fields)) return true;
      Answer answer;
      {
        // Recorded before the reply goes out, so a monitor call that waited for its reply finds
        // its request in the list. The answer is copied, so it runs without the lock and may
        // itself use requests().
        std::lock_guard guard(fLock);
        fRequests.push_back(request);
        answer = fAnswer;
      }
      fChanged.notify_all();
      Reply reply;
      // An answer function replaces the default wholly, so it must itself leave out the reply for
      // commands without one.
      if (answer) reply = answer(request);
      else if (hasReply(request.code)) reply.bytes = Wire().u16(0).b;
      // MSG_NOSIGNAL turns a send to a closed connection into an error; otherwise SIGPIPE would by
      // default end the whole test program.
      if (!reply.bytes.empty() && ::send(fd, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL) < 0) return true;
      if (reply.closeAfter) return true;
    }
  }

  void run() {
    for (;;) {
      pollfd p[2] = {{fListen, POLLIN, 0}, {fWake[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 || p[1].revents) return;
      const int fd = ::accept4(fListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      {
        std::lock_guard guard(fLock);
        ++fConnections;
      }
      serve(fd);
      ::close(fd);
    }
  }

  int fListen = -1;
  int fWake[2] = {-1, -1};
  std::uint16_t fPort = 0;
  std::thread fThread;
  std::mutex fLock;
  std::condition_variable fChanged;
  Answer fAnswer;
  std::vector<Request> fRequests;
  int fConnections = 0;
};

}  // namespace MonitorTest
