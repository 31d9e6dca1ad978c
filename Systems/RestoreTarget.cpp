/*
 * Tells whether a server works on a data folder, where it is reached and whether it answers, and
 * starts one on the folder. A held lock shows a running server, the folder's ini file gives its
 * address, and a two-byte ping over TCP shows that it serves. The two waits repeat the lock test
 * and the ping, pausing through the caller's sleep function. Nothing here stops a server; the
 * message texts only tell the user which one to log in to.
 */
#include "RestoreTarget.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "Platform/_ini.h"
#include "Platform/_namedlock.h"
#include "RestoreRun.h"

extern char** environ;

namespace Systems {

bool serverRunsIn(const std::string& folder) {
  return !folder.empty() && Vexil::Platforms::NamedLock::isLockedElsewhere(kServerLockName, folder);
}

std::string stoppableServerFolder(const std::string& reportedPath) {
  if (reportedPath.empty() || reportedPath[0] != '/') return {};
  struct stat st {};
  if (::stat(reportedPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  // The path is the server's own and may name a folder of another machine that exists here too, so
  // the lock must be held here as well.
  return serverRunsIn(reportedPath) ? reportedPath : std::string();
}

bool sameFolder(const std::string& a, const std::string& b) {
  std::error_code error;
  // Compares the folders themselves, not their spelling, so a symbolic link to the folder matches.
  // A missing folder counts as different.
  return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, error) && !error;
}

bool waitForServerExit(const std::string& folder, int timeoutMs, const std::function<void(int)>& sleep) {
  constexpr int kStepMs = 50;
  // The lock is tested before the time, so it is looked at once more after the last pause. With a
  // timeout of 120 the tests come at 0, 50, 100 and 150, and the last one gives up.
  for (int waited = 0;; waited += kStepMs) {
    if (!serverRunsIn(folder)) return true;
    if (waited >= timeoutMs) return false;
    sleep(kStepMs);
  }
}

std::string serverProgramBesideMonitor() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length must come from its result.
  std::string path(self, std::size_t(n));
  const std::size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/tolmsrv9x";
}

std::optional<StartedServer> startServerDetached(const std::string& program, const std::string& folder) {
  if (program.empty() || ::access(program.c_str(), X_OK) != 0) return std::nullopt;
  std::vector<std::string> args{program, "--data-dir", folder};
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay unchanged until the spawn. No shell is
  // involved, so a folder name with spaces remains one argument.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own session: the server outlives the monitor and its terminal.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Every descriptor above the standard three stays with the monitor.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::nullopt;
  // Shared ownership, because the detached thread and the returned StartedServer can each outlive
  // the other.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  // Reaped when it ends, so no zombie stays behind while the monitor runs.
  std::thread([pid, ended] {
    int status = 0;
    // A signal can interrupt the wait; without the retry the server would be reported as ended
    // while it still runs.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ended->store(true);
  }).detach();
  return StartedServer{pid, ended};
}

namespace {

// "Listen Port" as the server reads it: 1 to 65535, else the built-in port.
std::uint16_t listenPort(const Vexil::Platforms::IniDocument& ini, const char* section, std::uint16_t builtIn) {
  std::string text;
  if (!ini.read(section, "Listen Port", text)) return builtIn;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number in range: "2002" is taken, while "2002x", "0" and "70000" give
  // the built-in port.
  return error == std::errc() && end == text.data() + text.size() && value >= 1 && value <= 65535
             ? std::uint16_t(value)
             : builtIn;
}

// A connected socket to the address, or -1 once the time is up.
int connectWithin(const ServerAddress& address, int timeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(address.host.c_str(), std::to_string(address.controlPort).c_str(), &hints, &found) != 0)
    return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    // Non-blocking, so that poll can limit the wait for the connection. The socket stays that way
    // for the caller, which therefore polls before each recv.
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      pollfd p{fd, POLLOUT, 0};
      // A failed connection makes the socket writable too, so only SO_ERROR tells success from
      // refusal.
      int error = 0;
      socklen_t length = sizeof error;
      if (errno != EINPROGRESS || ::poll(&p, 1, timeoutMs) != 1 ||
          ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        ::close(fd);
        fd = -1;
      }
    }
  }
  ::freeaddrinfo(found);
  return fd;
}

}  // namespace

ServerAddress serverAddressOf(const std::string& folder) {
  ServerAddress address;
  Vexil::Platforms::IniDocument ini;
  // Without a readable ini file the defaults stand: localhost, control port 2002, data port 2000.
  if (!ini.load((folder + "/" + kServerIniName).c_str())) return address;
  address.controlPort = listenPort(ini, "Server Control Service", address.controlPort);
  address.dataPort = listenPort(ini, "TCP Server Service", address.dataPort);
  std::string listen;
  // A service on all addresses is reached by this machine's name.
  if (ini.read("Server Control Service", "Listen Address", listen) && !listen.empty() && listen != "0.0.0.0" &&
      listen != "::")
    address.host = listen;
  return address;
}

bool controlPortAnswers(const ServerAddress& address, int timeoutMs) {
  const int fd = connectWithin(address, timeoutMs);
  if (fd < 0) return false;
  // The ping needs no log-in; any reply of its two bytes is an answer.
  const std::uint8_t ping[2] = {1, 0};
  // MSG_NOSIGNAL makes a connection closed by the server an error return; a SIGPIPE could end the
  // monitor.
  bool answered = ::send(fd, ping, sizeof ping, MSG_NOSIGNAL) == ssize_t(sizeof ping);
  std::uint8_t reply[2];
  std::size_t got = 0;
  // TCP may deliver the two bytes separately. A timeout, an error or a close before the second one
  // counts as no answer.
  while (answered && got < sizeof reply) {
    pollfd p{fd, POLLIN, 0};
    const ssize_t n = ::poll(&p, 1, timeoutMs) == 1 ? ::recv(fd, reply + got, sizeof reply - got, 0) : -1;
    if (n <= 0) answered = false;
    else got += std::size_t(n);
  }
  ::close(fd);
  return answered;
}

bool waitForServerAnswer(const ServerAddress& address, const std::function<bool()>& ended, int timeoutMs,
                         const std::function<void(int)>& sleep) {
  constexpr int kStepMs = 100;
  for (int waited = 0;; waited += kStepMs) {
    // The port is tried before the end of the server and the time are looked at, so it is asked at
    // least once even with a timeout of 0.
    if (controlPortAnswers(address, kStepMs)) return true;
    if (ended() || waited >= timeoutMs) return false;
    sleep(kStepMs);
  }
}

std::string serverLogPath(const std::string& folder) { return folder + "/tolmsrv9x.log"; }

std::vector<std::string> lastServerLogLines(const std::string& folder, std::size_t count) {
  std::ifstream in(serverLogPath(folder));
  std::deque<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    // "time source,line thread | elapsed | text": the text alone.
    const std::size_t first = line.find(" | ");
    // In "a | b | text" the separators start at 1 and 5, so the first 8 characters go and "text"
    // is left. A line with fewer than two separators is kept whole.
    const std::size_t second = first == std::string::npos ? first : line.find(" | ", first + 3);
    if (second != std::string::npos) line.erase(0, second + 3);
    lines.push_back(line);
    if (lines.size() > count) lines.pop_front();
  }
  return {lines.begin(), lines.end()};
}

std::string serverToStopText(const std::string& question, const std::string& folder, const ServerAddress& address) {
  return question + "\n\nThe server that holds " + folder + " listens on " + address.host + ", control port " +
         std::to_string(address.controlPort) + " (data port " + std::to_string(address.dataPort) +
         "). Log in to that server to stop it.";
}

std::string serverSilentText(const std::string& failure, const std::string& folder, const ServerAddress& address,
                             bool ended, const std::vector<std::string>& logLines) {
  const std::string where = address.host + ", control port " + std::to_string(address.controlPort);
  // The flag chooses between a server that exited and one that stayed silent until the time was
  // up, since the user has to look for different causes.
  std::string text = failure + "\n\nThe server started again on " + folder +
                     (ended ? " ended before it answered on " + where + "." : " did not answer on " + where + " in time.");
  if (logLines.empty()) return text + " It wrote no log (" + serverLogPath(folder) + ").";
  text += " The last lines of its log (" + serverLogPath(folder) + "):";
  for (const std::string& line : logLines) text += "\n" + line;
  return text;
}

}  // namespace Systems
