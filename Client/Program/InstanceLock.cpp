/*
 * Holds the data folder for one process through a lock on an open descriptor; closing it gives the
 * lock up, and the file stays.
 */
#include "InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace ClientProgram {

InstanceLock::~InstanceLock() { release(); }

bool InstanceLock::acquire(const std::string& dataFolder) {
  release();
  fOpenError = 0;
  const std::string path = dataFolder + "/" + kFileName;
  // O_NOFOLLOW makes the open fail on a symbolic link of this name.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    fOpenError = errno;
    return false;
  }
  // LOCK_NB returns at once instead of waiting. The open error stays 0 here, which tells a failed
  // lock from a failed open.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fFd = fd;
  return true;
}

void InstanceLock::release() {
  if (fFd < 0) return;
  ::close(fFd);
  fFd = -1;
}

}  // namespace ClientProgram
