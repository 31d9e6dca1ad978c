// Named mutexes and single-instance checks between processes: an flock on a
// lock file whose name is derived from the mutex name. The lock belongs to
// the object (its open file) and ends with it or with the process.
#pragma once

#include <string>

namespace Vexil::Platforms {

class NamedLock {
public:
  // `directory` empty: $XDG_RUNTIME_DIR, else /tmp.
  explicit NamedLock(const std::string& name, const std::string& directory = {});
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

  // True when this object now holds the lock (or already did); never waits.
  bool tryAcquire();
  void release();
  bool isHeld() const { return fFd >= 0; }
  const std::string& lockFile() const { return fPath; }

  // True when some other holder has the lock at this moment.
  static bool isLockedElsewhere(const std::string& name, const std::string& directory = {});

private:
  std::string fPath;
  int fFd = -1;
};

}  // namespace Vexil::Platforms
