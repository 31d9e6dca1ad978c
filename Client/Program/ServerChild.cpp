/*
 * Runs one server process at a time from its start to its recorded end. spawn and adopt both set
 * the pid, a pidfd and the ownership flag and clear the exit code, and both refuse while running()
 * holds. waitExit polls the pidfd and stores the code, which is what turns running() false;
 * terminate and the destructor rely on that.
 */
#include "ServerChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace ClientProgram {

namespace {

int pidfdOpen(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }

void closeFrom(int first) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
  const long max = ::sysconf(_SC_OPEN_MAX);
  for (long fd = first; fd < max; ++fd) ::close(int(fd));
}

}  // namespace

ServerChild::~ServerChild() {
  // An adopted process is ended here too, after up to two seconds of grace.
  if (running()) terminate(2000);
  if (fPidFd >= 0) ::close(fPidFd);
}

bool ServerChild::spawn(const std::vector<std::string>& argv, const std::string& workFolder,
                        const std::string& outputFile) {
  if (argv.empty() || running()) return false;
  // Built before the fork, since allocating in the child is not async-signal-safe. The pointers
  // lead into argv's own strings.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that died before prctl took effect sends no death signal any more; the changed
    // parent pid shows it.
    if (::getppid() != parent) ::_exit(127);
    if (in >= 0) ::dup2(in, 0);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    closeFrom(3);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::chdir(workFolder.c_str()) != 0) ::_exit(127);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  if (pid < 0) return false;
  fPid = pid;
  fOwnChild = true;
  fExitCode.reset();
  fPidFd = pidfdOpen(pid);
  return true;
}

bool ServerChild::adopt(pid_t pid, bool ourChild) {
  if (running()) return false;
  // Opened before any field changes, so a pid that is already gone leaves the object as it was.
  const int fd = pidfdOpen(pid);
  if (fd < 0) return false;
  if (fPidFd >= 0) ::close(fPidFd);
  fPid = pid;
  fPidFd = fd;
  fOwnChild = ourChild;
  fExitCode.reset();
  return true;
}

std::optional<int> ServerChild::waitExit(int ms) {
  if (fExitCode || fPid <= 0) return fExitCode;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  if (fPidFd >= 0) {
    for (;;) {
      // Recomputed in each round, so that interrupted polls do not stretch the deadline.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
      pollfd p{fPidFd, POLLIN, 0};
      const int n = ::poll(&p, 1, left.count() > 0 ? int(left.count()) : 0);
      if (n > 0) break;
      if (n == 0 || errno != EINTR) return std::nullopt;
    }
  }
  // Only a parent can reap, so the real status of a foreign process stays unknown and its end
  // counts as 0.
  if (!fOwnChild) {
    fExitCode = 0;
    return fExitCode;
  }
  int status = 0;
  pid_t got;
  do got = ::waitpid(fPid, &status, 0);
  while (got < 0 && errno == EINTR);
  if (got != fPid) return std::nullopt;
  // A process killed by SIGKILL (9) yields 128 + 9 = 137.
  fExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return fExitCode;
}

void ServerChild::signal(int sig) {
  if (!running()) return;
  if (fPidFd >= 0 && ::syscall(SYS_pidfd_send_signal, fPidFd, sig, nullptr, 0) == 0) return;
  ::kill(fPid, sig);
}

int ServerChild::terminate(int graceMs) {
  if (!running()) return fExitCode.value_or(0);
  signal(SIGTERM);
  if (auto code = waitExit(graceMs)) return *code;
  signal(SIGKILL);
  // A killed process always ends; this wait only covers a stuck kernel.
  if (auto code = waitExit(60000)) return *code;
  return -1;
}

}  // namespace ClientProgram
