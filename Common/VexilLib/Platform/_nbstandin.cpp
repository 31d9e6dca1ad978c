/*
 * Maps 16-byte names to Unix-domain sockets in a folder private to the user, and listens on them.
 * socketAddress joins the folder from runtimeFolder with the file name from socketFileName, and
 * NBListener::listen binds the result after taking a lock file beside it. The lock is held as long
 * as the socket is open, and stop gives it up last. Failures come back as return values with the
 * reason in errno.
 */
#include "Platform/_nbstandin.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace Vexil::Platforms::NetBios {

namespace {

bool isPrivateFolder(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  // A symlink, a foreign owner or open permissions could let another user
  // take a name or read the traffic.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    errno = EPERM;
    return false;
  }
  return true;
}

bool ensureFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // A folder that already existed may have been made by someone else, so it gets the same check as
  // a new one.
  return isPrivateFolder(path);
}

}  // namespace

// Longer text is cut at kNameLength, shorter text is padded with zeros, and a null text gives only
// zeros before the number.
void makeName(const char* text, std::uint8_t number, unsigned char name[16]) {
  std::memset(name, 0, 16);
  for (int i = 0; text && i < kNameLength && text[i]; ++i) name[i] = static_cast<unsigned char>(text[i]);
  name[kNameLength] = number;
}

bool runtimeFolder(std::string& folder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    std::string base(runtime);
    struct stat st {};
    // Only a missing base directory leads on to /tmp. If the base exists but its subfolder is
    // refused, the call fails.
    if (::stat(base.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      folder = base + "/tolm-nb";
      return ensureFolder(folder);
    }
  }
  folder = "/tmp/tolm-nb-" + std::to_string(::geteuid());
  return ensureFolder(folder);
}

std::string socketFileName(const unsigned char name[16]) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string file;
  // Other bytes are written as '%' and two hex digits, which keeps '/' out of the path. The text
  // "AB C" with number 0x20 gives "AB%20C.20".
  for (int i = 0; i < kNameLength && name[i]; ++i) {
    unsigned char c = name[i];
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (plain) {
      file += static_cast<char>(c);
    } else {
      file += '%';
      file += kHex[c >> 4];
      file += kHex[c & 15];
    }
  }
  file += '.';
  file += kHex[name[kNameLength] >> 4];
  file += kHex[name[kNameLength] & 15];
  return file;
}

bool socketAddress(const unsigned char name[16], sockaddr_un& address, socklen_t& length) {
  std::string folder;
  if (!runtimeFolder(folder)) return false;
  std::string path = folder + "/" + socketFileName(name);
  // A path as long as sun_path is refused too, since the terminating NUL needs a place.
  if (path.size() >= sizeof(address.sun_path)) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

int createSocket() { return ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0); }

bool NBListener::listen(const unsigned char name[16], int backlog) {
  // A running listener gives up its old name first, even when the new one then cannot be taken.
  stop();
  sockaddr_un address;
  socklen_t length = 0;
  if (!socketAddress(name, address, length)) return false;
  // The lock file tells a live listener from a socket file left behind by a
  // program that ended (connecting to find out would reach a live server).
  const std::string lockPath = std::string(address.sun_path) + ".lock";
  int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return false;
  // Getting the lock shows that no other listener holds this name. Only then may the leftover
  // socket file be removed, which must happen before bind, as bind refuses an existing path.
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock);
    errno = EADDRINUSE;
    return false;
  }
  ::unlink(address.sun_path);
  int fd = createSocket();
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, backlog) != 0) {
    int error = errno;
    if (fd >= 0) ::close(fd);
    ::close(lock);
    errno = error;
    return false;
  }
  fSocket = fd;
  fLock = lock;
  fPath = address.sun_path;
  return true;
}

// Returns a connected descriptor that the caller must close, -2 when the time runs out, or -1 on
// an error. A negative time skips the poll and blocks in accept4.
int NBListener::accept(int milliseconds) {
  if (fSocket < 0) {
    errno = EBADF;
    return -1;
  }
  if (milliseconds >= 0) {
    pollfd p{fSocket, POLLIN, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, milliseconds);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) return -2;
    if (rc < 0) return -1;
  }
  int fd;
  do {
    fd = ::accept4(fSocket, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Does nothing when no socket is open, so it may be called repeatedly. The lock file itself
// remains on disk.
void NBListener::stop() {
  if (fSocket < 0) return;
  ::shutdown(fSocket, SHUT_RDWR);  // wakes a thread blocked in accept
  ::close(fSocket);
  fSocket = -1;
  ::unlink(fPath.c_str());  // still ours: the lock is held until here
  ::close(fLock);
  fLock = -1;
  fPath.clear();
}

}  // namespace Vexil::Platforms::NetBios
