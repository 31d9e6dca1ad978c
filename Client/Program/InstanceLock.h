// One client per data folder: an exclusive flock on a lock file there. The
// descriptor is close-on-exec, so the private server never inherits it.
#pragma once

#include <string>

namespace ClientProgram {

class InstanceLock {
public:
  InstanceLock() = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  // False when another process holds the folder, or when the file cannot
  // be opened (openError() then gives the system's error).
  bool acquire(const std::string& dataFolder);
  int openError() const { return fOpenError; }
  void release();
  bool held() const { return fFd >= 0; }

  static constexpr const char* kFileName = "tolmclnt.lock";

private:
  int fFd = -1;
  int fOpenError = 0;
};

}  // namespace ClientProgram
