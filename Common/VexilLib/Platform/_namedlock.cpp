#include "Platform/_namedlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

namespace Vexil::Platforms {

namespace {

// Names such as "Global\\tolm server" become file-name safe; long names are
// cut and keep a hash of the whole so distinct names stay distinct.
std::string lockFileName(const std::string& name) {
  std::string safe;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    safe += (std::isalnum(u) || c == '-' || c == '_' || c == '.') ? c : '_';
  }
  if (safe.size() > 100) {
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    safe = safe.substr(0, 80) + "-" + hex;
  }
  return "tolm-" + std::to_string(::getuid()) + "-" + safe + ".lock";
}

std::string lockDirectory(const std::string& directory) {
  if (!directory.empty()) return directory;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && runtime[0] == '/' ? runtime : "/tmp";
}

}  // namespace

NamedLock::NamedLock(const std::string& name, const std::string& directory)
    : fPath(lockDirectory(directory) + "/" + lockFileName(name)) {}

NamedLock::~NamedLock() { release(); }

bool NamedLock::tryAcquire() {
  if (fFd >= 0) return true;
  // O_NOFOLLOW: a link planted under the name must not redirect the create.
  int fd = ::open(fPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return false;
  }
  fFd = fd;
  return true;
}

void NamedLock::release() {
  if (fFd < 0) return;
  // The file stays: removing it would race a newcomer that already opened it.
  ::close(fFd);
  fFd = -1;
}

bool NamedLock::isLockedElsewhere(const std::string& name, const std::string& directory) {
  NamedLock probe(name, directory);
  int fd = ::open(probe.fPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

}  // namespace Vexil::Platforms
