// Runs the real tolmsrv9x on a temporary data folder and talks to it over
// loopback. Every wait is bounded: for the "ready" line, for bytes, for the exit.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ReservedPorts.h"
#include "Tests/Support/TempDir.h"

extern char** environ;

namespace ServerTest {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kWaitMs = 20000;

inline int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A spawned program: killed with the object while still running; its exit
// is waited for through a pidfd, so every wait is bounded.
class ChildProcess {
public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (fPid > 0 && !fExitCode) {
      ::kill(fPid, SIGKILL);
      int status = 0;
      ::waitpid(fPid, &status, 0);
    }
    if (fPidFd >= 0) ::close(fPidFd);
  }

  // Starts argv[0]; each descriptor given (not -1) becomes the child's
  // standard input, output or error.
  bool spawn(std::vector<std::string> argv, int in, int out, int err) {
    if (fPidFd >= 0) ::close(fPidFd);
    fPidFd = -1;
    fExitCode.reset();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const int rc = ::posix_spawn(&fPid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      fPid = -1;
      return false;
    }
    fPidFd = int(::syscall(SYS_pidfd_open, fPid, 0));
    return true;
  }

  // The exit code (128 + signal for a killed child), or nothing when the
  // child did not end in time.
  std::optional<int> waitExit(int ms) {
    if (fExitCode || fPid <= 0) return fExitCode;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    if (fPidFd >= 0) {
      pollfd p{fPidFd, POLLIN, 0};
      while (::poll(&p, 1, msLeft(deadline)) < 0) {
      }
      if (!(p.revents & POLLIN)) return std::nullopt;
    }
    int status = 0;
    if (::waitpid(fPid, &status, 0) != fPid) return std::nullopt;
    fExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return fExitCode;
  }

  void signal(int sig) {
    if (fPid > 0 && !fExitCode) ::kill(fPid, sig);
  }
  pid_t pid() const { return fPid; }

private:
  pid_t fPid = -1;
  int fPidFd = -1;
  std::optional<int> fExitCode;
};

class ServerProcess {
public:
  ServerProcess() = default;
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess() {
    if (fOut >= 0) ::close(fOut);
    if (fErr >= 0) ::close(fErr);
  }

  bool start(const std::vector<std::string>& arguments) {
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return false;
    // A run that compares builds names another server binary.
    const char* other = std::getenv("TOLM_TEST_SERVER_BINARY");
    std::vector<std::string> all{other && *other ? other : TOLMSRV9X_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    fDrained = false;
    const bool started = fChild.spawn(std::move(all), -1, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    fOut = out[0];
    fErr = err[0];
    return started;
  }

  // True once the server printed its "ready" line; false when it ended first
  // (what it wrote to its error output is then in stderrText()).
  bool waitReady(int ms = kWaitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (fStdout.find("tolmsrv9x: ready") != std::string::npos) return true;
      if (!readSome(fOut, fStdout, deadline)) {
        if (Clock::now() < deadline) waitExit(msLeft(deadline));
        return false;
      }
    }
  }

  // The exit code, or nothing when the process did not end in time.
  std::optional<int> waitExit(int ms = kWaitMs) {
    const bool first = !fDrained;
    std::optional<int> code = fChild.waitExit(ms);
    if (code && first) {
      fDrained = true;
      drain();
    }
    return code;
  }

  void signal(int sig) { fChild.signal(sig); }
  pid_t pid() const { return fChild.pid(); }
  const std::string& stdoutText() const { return fStdout; }
  const std::string& stderrText() const { return fStderr; }

private:
  static bool readSome(int fd, std::string& into, Clock::time_point deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, msLeft(deadline)) != 1) return false;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, std::size_t(n));
    return true;
  }
  void drain() {
    const auto deadline = Clock::now() + std::chrono::milliseconds(2000);
    while (readSome(fOut, fStdout, deadline)) {
    }
    while (readSome(fErr, fStderr, deadline)) {
    }
  }

  ChildProcess fChild;
  int fOut = -1;
  int fErr = -1;
  bool fDrained = false;
  std::string fStdout;
  std::string fStderr;
};

// One connection to a port of the server, with little-endian helpers.
class Connection {
public:
  explicit Connection(std::uint16_t port) : Connection(port, "127.0.0.1") {}
  // To an IPv4 address, from `from` when given (the address the server
  // sees the connection come from).
  Connection(std::uint16_t port, const char* to, const char* from = nullptr) {
    fFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (from) {
      ::inet_pton(AF_INET, from, &a.sin_addr);
      if (::bind(fFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fFd);
        fFd = -1;
        return;
      }
    }
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, to, &a.sin_addr);
    if (::connect(fFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fFd);
      fFd = -1;
    }
  }
  ~Connection() {
    if (fFd >= 0) ::close(fFd);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return fFd >= 0; }
  // A small receive buffer: a peer that reads nothing fills it soon.
  void shrinkReceiveBuffer(int bytes) { ::setsockopt(fFd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes); }

  Connection& u8(std::uint8_t v) { return raw(&v, 1); }
  Connection& u16(std::uint16_t v) {
    const std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
    return raw(b, 2);
  }
  Connection& u32(std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    return raw(b, 4);
  }
  Connection& text(const std::string& t) {
    u32(std::uint32_t(t.size()));
    return raw(t.data(), t.size());
  }
  Connection& raw(const void* data, std::size_t n) {
    fPending.insert(fPending.end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + n);
    return *this;
  }
  bool send() {
    const bool ok = ::send(fFd, fPending.data(), fPending.size(), MSG_NOSIGNAL) == ssize_t(fPending.size());
    fPending.clear();
    return ok;
  }

  // Exactly n bytes, or fewer when the peer closed or the time ran out.
  Bytes read(std::size_t n, int ms = kWaitMs) {
    Bytes got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < n) {
      pollfd p{fFd, POLLIN, 0};
      if (::poll(&p, 1, msLeft(deadline)) != 1) break;
      std::uint8_t buffer[4096];
      const ssize_t r = ::recv(fFd, buffer, std::min(sizeof buffer, n - got.size()), 0);
      if (r <= 0) break;
      got.insert(got.end(), buffer, buffer + r);
    }
    return got;
  }
  std::optional<std::uint16_t> readU16() {
    const Bytes b = read(2);
    if (b.size() != 2) return std::nullopt;
    return std::uint16_t(b[0] | (b[1] << 8));
  }
  std::optional<std::uint32_t> readU32() {
    const Bytes b = read(4);
    if (b.size() != 4) return std::nullopt;
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
  }
  std::optional<std::string> readText() {
    const auto n = readU32();
    if (!n) return std::nullopt;
    const Bytes b = read(*n);
    if (b.size() != *n) return std::nullopt;
    return std::string(b.begin(), b.end());
  }
  // True when the peer closes (end of stream) within the time.
  bool closedByPeer(int ms = kWaitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      pollfd p{fFd, POLLIN, 0};
      if (::poll(&p, 1, msLeft(deadline)) != 1) return false;
      std::uint8_t buffer[256];
      const ssize_t r = ::recv(fFd, buffer, sizeof buffer, 0);
      if (r <= 0) return true;
    }
  }

  // The peer reads the end of the stream; the connection still receives.
  void shutdownSending() { ::shutdown(fFd, SHUT_WR); }
  // Everything the peer sends until it closes; true when it closed within
  // the time.
  bool readUntilClosed(std::string& into, int ms = kWaitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      pollfd p{fFd, POLLIN, 0};
      if (::poll(&p, 1, msLeft(deadline)) != 1) return false;
      char buffer[4096];
      const ssize_t r = ::recv(fFd, buffer, sizeof buffer, 0);
      if (r <= 0) return true;
      into.append(buffer, std::size_t(r));
    }
  }

private:
  int fFd = -1;
  Bytes fPending;
};

inline constexpr std::uint16_t kPing = 1;
inline constexpr std::uint16_t kLogin = 0;
inline constexpr std::uint16_t kShutdown = 19;

// The lines of the server's log that hold this text.
inline std::vector<std::string> logLines(const std::string& log, const std::string& what) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find(what) != std::string::npos) lines.push_back(line);
  return lines;
}

// Waits, bounded, until the log holds `count` lines with this text; the
// log file's changes wake the wait.
inline bool waitForLogLines(const std::string& path, const std::string& what, std::size_t count, int ms = kWaitMs) {
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0) return false;
  ::inotify_add_watch(watch, path.c_str(), IN_MODIFY);
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  bool found = false;
  for (;;) {
    if (logLines(readFile(path), what).size() >= count) {
      found = true;
      break;
    }
    pollfd p{watch, POLLIN, 0};
    if (::poll(&p, 1, msLeft(deadline)) != 1) break;
    char events[4096];
    while (::read(watch, events, sizeof events) > 0) {
    }
  }
  ::close(watch);
  return found;
}

// A data folder with its settings file; the data and control services
// listen on free loopback ports. The server is one started by hand whose
// settings let this machine log in as Admin with the empty password.
class ServerFolder {
public:
  ServerFolder() : fDir("tolmsrv") {
    fDataPort = freeLoopbackPort();
    do fControlPort = freeLoopbackPort();
    while (fControlPort == fDataPort);
    fSections["TCP Server Service"] = {{"Listen Port", std::to_string(fDataPort)}, {"Listen Address", "127.0.0.1"}};
    fSections["Server Control Service"] = {{"Listen Port", std::to_string(fControlPort)},
                                           {"Listen Address", "127.0.0.1"}};
    fSections["General"] = {{"Allow Empty Password From Loopback", "1"}};
  }

  void set(const std::string& section, const std::string& key, const std::string& value) {
    fSections[section][key] = value;
  }
  void remove(const std::string& section, const std::string& key) { fSections[section].erase(key); }
  void writeIni() const {
    std::string text;
    for (const auto& [section, keys] : fSections) {
      text += "[" + section + "]\n";
      for (const auto& [key, value] : keys) text += key + "=" + value + "\n";
    }
    writeFile(iniPath(), text);
  }
  std::vector<std::string> arguments() const { return {"--data-dir", fDir.root(), "--ini", iniPath()}; }
  bool start(ServerProcess& server) const {
    writeIni();
    return server.start(arguments());
  }

  std::string iniPath() const { return fDir.path("TolsSrv.ini"); }
  std::string path(const std::string& name) const { return fDir.path(name); }
  const std::string& root() const { return fDir.root(); }
  std::uint16_t dataPort() const { return fDataPort; }
  std::uint16_t controlPort() const { return fControlPort; }

private:
  Vexil::Testing::TempDir fDir;
  std::uint16_t fDataPort = 0;
  std::uint16_t fControlPort = 0;
  std::map<std::string, std::map<std::string, std::string>> fSections;
};

inline std::optional<std::uint16_t> ping(Connection& c) {
  c.u16(kPing).send();
  return c.readU16();
}

inline std::optional<std::uint16_t> adminLogin(Connection& c) {
  c.u16(kLogin).text("Admin").text("").send();
  return c.readU16();
}

}  // namespace ServerTest
