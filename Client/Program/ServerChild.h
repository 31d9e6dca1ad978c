// A started server program: spawned with no inherited descriptors and a
// parent-death signal, waited for through a pidfd so every wait is bounded,
// and always reaped.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace ClientProgram {

class ServerChild {
public:
  ServerChild() = default;
  ServerChild(const ServerChild&) = delete;
  ServerChild& operator=(const ServerChild&) = delete;
  ~ServerChild();

  // Starts argv[0] in workFolder; its standard output and error go to
  // outputFile (appended), its standard input is /dev/null.
  bool spawn(const std::vector<std::string>& argv, const std::string& workFolder, const std::string& outputFile);
  // Takes over a process: a left-over of an earlier run is not our child
  // and can be waited for but not reaped; one we forked ourselves is reaped.
  bool adopt(pid_t pid, bool ourChild = false);

  bool running() const { return fPid > 0 && !fExitCode; }
  pid_t pid() const { return fPid; }
  // The exit code (128 + signal), or nothing when it did not end in time.
  std::optional<int> waitExit(int ms);
  void signal(int sig);
  // SIGTERM, a bounded wait, then SIGKILL and a wait until it is gone.
  int terminate(int graceMs);

private:
  pid_t fPid = -1;
  int fPidFd = -1;
  bool fOwnChild = false;
  std::optional<int> fExitCode;
};

}  // namespace ClientProgram
