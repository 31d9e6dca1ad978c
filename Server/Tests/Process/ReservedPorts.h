// Loopback ports for servers that the tests start, stop and start again.
// A port picked by binding to port 0 and closing is free only for a moment:
// another test running beside this one may get the same port from the
// kernel while this test's server is down (before its first start, across
// a restart or a restore) and the server then cannot listen. So a test port
// lies outside the kernel's ephemeral range, where no connect() and no bind
// to port 0 lands, and is reserved for the life of the process by a lock on
// its byte of one file that every test process shares.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ServerTest {

namespace ports_detail {

// The kernel's range for the ports it hands out by itself.
inline std::pair<int, int> ephemeralRange() {
  int low = 32768, high = 60999;
  std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
  in >> low >> high;
  return {low, high};
}

// True when a server (which sets SO_REUSEADDR) could listen on the port now.
inline bool bindable(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// A port the kernel chose, for a machine whose ephemeral range leaves no
// room outside it.
inline std::uint16_t kernelChosenPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  std::uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// The file whose bytes stand for the ports: one lock per port held.
inline std::string lockFilePath() {
  return (std::filesystem::temp_directory_path() / ("tolm-test-ports-" + std::to_string(::getuid()) + ".lock"))
      .string();
}

class Reservations {
public:
  static Reservations& instance() {
    static Reservations reservations;
    return reservations;
  }

  std::uint16_t take() {
    std::lock_guard<std::mutex> guard(fLock);
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const std::uint16_t port = fCandidates.empty() ? kernelChosenPort() : fCandidates[fPick(fRandom)];
      if (port != 0 && reserveLocked(port)) return port;
    }
    return kernelChosenPort();
  }

  // Reserves this port when it is free and no process holds it.
  bool reserve(std::uint16_t port) {
    std::lock_guard<std::mutex> guard(fLock);
    return reserveLocked(port);
  }

private:
  Reservations() : fRandom(std::random_device{}()) {
    const auto [low, high] = ephemeralRange();
    for (int port = 10000; port <= 65535; ++port)
      if (port < low || port > high) fCandidates.push_back(std::uint16_t(port));
    // Too few outside the range: the kernel's choice, still reserved.
    if (fCandidates.size() < 1000) fCandidates.clear();
    fPick = std::uniform_int_distribution<std::size_t>(0, fCandidates.empty() ? 0 : fCandidates.size() - 1);
  }

  bool reserveLocked(std::uint16_t port) {
    openForThisProcess();
    if (fHeld.count(port) || !lockByte(port, F_WRLCK)) return false;
    if (!bindable(port)) {
      lockByte(port, F_UNLCK);
      return false;
    }
    fHeld.insert(port);
    return true;
  }

  // A forked child opens the file again: the locks of an open file belong
  // to it, and the parent's would count as the child's own.
  void openForThisProcess() {
    if (fOwner == ::getpid()) return;
    fOwner = ::getpid();
    fHeld.clear();
    fFd = ::open(lockFilePath().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  }

  // The lock goes with the process, however it ends.
  bool lockByte(std::uint16_t port, short type) {
    if (fFd < 0) return true;
    struct flock byte {};
    byte.l_type = type;
    byte.l_whence = SEEK_SET;
    byte.l_start = port;
    byte.l_len = 1;
    return ::fcntl(fFd, F_OFD_SETLK, &byte) == 0;
  }

  std::mutex fLock;
  pid_t fOwner = 0;
  int fFd = -1;
  std::vector<std::uint16_t> fCandidates;
  std::set<std::uint16_t> fHeld;
  std::mt19937 fRandom;
  std::uniform_int_distribution<std::size_t> fPick;
};

}  // namespace ports_detail

// A loopback port free now that no other test process holds, kept for this
// process until it ends.
inline std::uint16_t freeLoopbackPort() { return ports_detail::Reservations::instance().take(); }

}  // namespace ServerTest
