/*
 * Maps Windows-style open parameters onto a POSIX descriptor and does unbuffered reads and writes
 * through it. A successful open comes first; until then the I/O and position calls fail with
 * EBADF. The position lives in fPos, not in the kernel: seek only changes that number, read and
 * write pass it to pread and pwrite and advance it by the bytes moved, and setEndOfFile cuts at
 * it.
 */
#include "_binfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "Platform/_readbuffer.h"

namespace Vexil::BinFiles {

namespace {

constexpr int64_t kMaxPos = INT32_MAX;

int openFlags(uint32_t access, uint32_t creation) {
  int flags = O_CLOEXEC;
  bool r = access & kGenericRead, w = access & kGenericWrite;
  flags |= (r && w) ? O_RDWR : (w ? O_WRONLY : O_RDONLY);
  // Truncation waits until the share lock is held (see open).
  switch (creation) {
    case kCreateNew: flags |= O_CREAT | O_EXCL; break;
    case kCreateAlways: flags |= O_CREAT; break;
    case kOpenAlways: flags |= O_CREAT; break;
    default: break;
  }
  return flags;
}

}  // namespace

DiskFile::DiskFile(const Str& name, uint32_t access, uint32_t creationDisposition, uint32_t shareMode)
    : fName(name), fAccess(access), fCreation(creationDisposition), fShare(shareMode) {}

DiskFile::~DiskFile() { close(); }

bool DiskFile::open() {
  close();
  int fd;
  do {
    fd = ::open(fName.c_str(), openFlags(fAccess, fCreation), 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  bool writes = fAccess & kGenericWrite;
  // A reader that passes kShareRead takes a shared lock, so several such readers coexist;
  // kShareNone takes the exclusive one even for reading. LOCK_NB makes a conflict fail at once
  // instead of waiting.
  if (!(fShare & kShareWrite)) {
    int op = ((writes || fShare == kShareNone) ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int rc;
    do {
      rc = ::flock(fd, op);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      // Saved because close may overwrite errno, which the caller reads.
      int err = errno == EWOULDBLOCK ? EBUSY : errno;
      ::close(fd);
      errno = err;
      return false;
    }
  }
  // Truncating only once the lock is held keeps a refused open from emptying a file that another
  // holder is using.
  if ((fCreation == kCreateAlways || fCreation == kTruncateExisting) && ::ftruncate(fd, 0) != 0) {
    int err = errno;
    ::close(fd);
    errno = err;
    return false;
  }
  fHandle = fd;
  fPos = 0;
  return true;
}

void DiskFile::close() {
  if (fHandle < 0) return;
  ::close(fHandle);  // also drops the share lock
  fHandle = -1;
  fPos = 0;
}

int DiskFile::read(void* buffer, int count) {
  if (fHandle < 0) {
    errno = EBADF;
    return -1;
  }
  if (count < 0) {
    errno = EINVAL;
    return -1;
  }
  // Nothing lies past the addressable range; reading there is the end of file.
  if (count > kMaxPos - fPos) count = static_cast<int>(kMaxPos - fPos);
  auto* p = static_cast<char*>(buffer);
  Platforms::prepareReadBuffer(p, static_cast<std::size_t>(count));
  int done = 0;
  // Short reads are continued until count or the end of the file. An error after some bytes
  // returns those bytes, so a lasting error shows up on the next call.
  while (done < count) {
    ssize_t n = ::pread(fHandle, p + done, static_cast<size_t>(count - done), fPos + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done == 0) return -1;
      break;
    }
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  fPos += done;
  return done;
}

int DiskFile::write(const void* data, int count) {
  if (fHandle < 0) {
    errno = EBADF;
    return -1;
  }
  if (count < 0) {
    errno = EINVAL;
    return -1;
  }
  // Unlike read, which shortens the count, a write that would cross the limit is refused whole.
  if (count > kMaxPos - fPos) {
    errno = EFBIG;
    return -1;
  }
  const auto* p = static_cast<const char*>(data);
  int done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fHandle, p + done, static_cast<size_t>(count - done), fPos + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done == 0) return -1;
      break;
    }
    done += static_cast<int>(n);
  }
  fPos += done;
  return done;
}

int DiskFile::seek(int offset, int origin) {
  if (fHandle < 0) {
    errno = EBADF;
    return -1;
  }
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = fPos; break;
    case 2: {
      struct stat st {};
      if (::fstat(fHandle, &st) != 0) return -1;
      base = st.st_size;
      break;
    }
    default: errno = EINVAL; return -1;  // the library never passes another origin
  }
  int64_t pos = base + offset;
  if (pos < 0) {
    errno = EINVAL;
    return -1;
  }
  // Keeps fPos within 0 to INT32_MAX, so the casts to int here and in tell lose nothing.
  if (pos > kMaxPos) {
    errno = EOVERFLOW;
    return -1;
  }
  fPos = pos;
  return static_cast<int>(pos);
}

int DiskFile::tell() {
  if (fHandle < 0) {
    errno = EBADF;
    return -1;
  }
  return static_cast<int>(fPos);
}

bool DiskFile::flush() {
  if (fHandle < 0) {
    errno = EBADF;
    return false;
  }
  return ::fdatasync(fHandle) == 0;
}

int DiskFile::size() {
  int saved = tell();
  if (saved < 0) return -1;
  // Measures by seeking to the end and back. Past the limit the seek fails, leaves fPos alone and
  // -1 is returned.
  int end = seek(0, 2);
  seek(saved, 0);
  return end;
}

bool DiskFile::setEndOfFile() {
  if (fHandle < 0) {
    errno = EBADF;
    return false;
  }
  int rc;
  do {
    rc = ::ftruncate(fHandle, fPos);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace Vexil::BinFiles
