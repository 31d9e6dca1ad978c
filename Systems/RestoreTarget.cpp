#include "RestoreTarget.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <thread>
#include <vector>

#include "Platform/_namedlock.h"

extern char** environ;

namespace Systems {

bool serverRunsIn(const std::string& folder) {
  return !folder.empty() && Vexil::Platforms::NamedLock::isLockedElsewhere(kServerLockName, folder);
}

std::string stoppableServerFolder(const std::string& reportedPath) {
  if (reportedPath.empty() || reportedPath[0] != '/') return {};
  struct stat st {};
  if (::stat(reportedPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return serverRunsIn(reportedPath) ? reportedPath : std::string();
}

bool sameFolder(const std::string& a, const std::string& b) {
  std::error_code error;
  return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, error) && !error;
}

bool waitForServerExit(const std::string& folder, int timeoutMs, const std::function<void(int)>& sleep) {
  constexpr int kStepMs = 50;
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
  std::string path(self, std::size_t(n));
  const std::size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/tolmsrv9x";
}

bool startServerDetached(const std::string& program, const std::string& folder) {
  if (program.empty() || ::access(program.c_str(), X_OK) != 0) return false;
  std::vector<std::string> args{program, "--data-dir", folder};
  std::vector<char*> argv;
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
  if (rc != 0) return false;
  // Reaped when it ends, so no zombie stays behind while the monitor runs.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace Systems
