// Loopback helpers for the transport tests: a listening socket on 127.0.0.1,
// bounded reads of the peer's end, a hand-moved clock for the socket timer
// and a tracer that keeps its lines.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "_debug.h"
#include "_nettrans.h"
#include "Tests/Support/CapturingTracer.h"

namespace NetTest {

using Bytes = std::vector<std::uint8_t>;

class LoopbackListener {
public:
  LoopbackListener() {
    fSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(fSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fSocket, 8) == 0 &&
        ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&a), &length) == 0)
      fPort = ntohs(a.sin_port);
  }
  ~LoopbackListener() { ::close(fSocket); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::uint16_t port() const { return fPort; }
  // The accepted socket, or -1 when none came within the time.
  int accept(int milliseconds = 5000) {
    pollfd p{fSocket, POLLIN, 0};
    if (::poll(&p, 1, milliseconds) != 1) return -1;
    return ::accept4(fSocket, nullptr, nullptr, SOCK_CLOEXEC);
  }

private:
  int fSocket = -1;
  std::uint16_t fPort = 0;
};

// Reads until `count` bytes came or the time ran out.
inline Bytes readBytes(int fd, std::size_t count, int milliseconds = 5000) {
  Bytes got;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (got.size() < count) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) != 1) break;
    std::uint8_t buf[4096];
    ssize_t n = ::recv(fd, buf, std::min(sizeof buf, count - got.size()), 0);
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  return got;
}

// Bytes the kernel holds for fd right now.
inline int pendingBytes(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Waits (bounded) until the kernel holds something to read for fd.
inline bool waitReadable(int fd, int milliseconds = 5000) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, milliseconds) == 1;
}

inline bool sendAll(int fd, const Bytes& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// A clock that only moves when told; safe to read from the timer thread.
class ManualClock : public Vexil::Timers::TimeSource {
public:
  Vexil::Timers::TimerClock::time_point now() override {
    return fStart + std::chrono::milliseconds(fOffset.load());
  }
  void advance(int milliseconds) { fOffset.fetch_add(milliseconds); }

private:
  const Vexil::Timers::TimerClock::time_point fStart = Vexil::Timers::TimerClock::now();
  std::atomic<std::int64_t> fOffset{0};
};

// Puts the socket timer on a manual clock for the scope; advance() moves the
// clock and runs one tick.
class ManualSocketTimer {
public:
  ManualSocketTimer() { Vexil::Net::SocksInitializer::timer().setTimeSource(&fClock); }
  ~ManualSocketTimer() { Vexil::Net::SocksInitializer::timer().setTimeSource(nullptr); }
  ManualSocketTimer(const ManualSocketTimer&) = delete;
  ManualSocketTimer& operator=(const ManualSocketTimer&) = delete;

  void advance(int milliseconds) {
    fClock.advance(milliseconds);
    Vexil::Net::SocksInitializer::timer().tick();
  }

private:
  ManualClock fClock;
};

using Vexil::Testing::CapturingTracer;

inline Bytes pattern(std::size_t n, unsigned seed = 1) {
  Bytes b(n);
  std::uint32_t x = seed * 2654435761u + 12345u;
  for (auto& v : b) {
    x = x * 1103515245u + 12345u;
    v = std::uint8_t(x >> 16);
  }
  return b;
}

}  // namespace NetTest
