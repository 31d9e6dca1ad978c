#include "ReplySpool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ServerLog.h"
#include "_OdbSocketStream.h"

namespace TolmServer {

namespace {

constexpr std::size_t kPiece = 65536;

[[noreturn]] void spoolFailed(const std::string& folder, int error) {
  SRV_ERROR("A reply could not be built in %s: %s", folder.c_str(), std::strerror(error));
  throw Vexil::Odb::ObjectSocketStream::Error("Cannot build the reply");
}

}  // namespace

ReplySpool::ReplySpool(std::string folder, std::size_t inMemory) : fFolder(std::move(folder)), fInMemory(inMemory) {
  if (fFolder.empty()) {
    std::error_code error;
    fFolder = std::filesystem::temp_directory_path(error).string();
  }
}

ReplySpool::~ReplySpool() {
  if (fFile >= 0) ::close(fFile);
}

void ReplySpool::openFile() {
  // Unnamed where the file system allows: nothing is left behind, whatever
  // happens to the process.
  fFile = ::open(fFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fFile >= 0) return;
  std::string path = fFolder + "/replyXXXXXX";
  fFile = ::mkostemp(path.data(), O_CLOEXEC);
  if (fFile < 0) spoolFailed(fFolder, errno);
  ::unlink(path.c_str());
}

void ReplySpool::append(const void* data, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (fFileBytes == 0 && fHead.size() < fInMemory) {
    const std::size_t kept = std::min(count, fInMemory - fHead.size());
    fHead.insert(fHead.end(), bytes, bytes + kept);
    bytes += kept;
    count -= kept;
  }
  if (count == 0) return;
  if (fFile < 0) openFile();
  while (count > 0) {
    const ssize_t n = ::pwrite(fFile, bytes, count, off_t(fFileBytes));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) spoolFailed(fFolder, n < 0 ? errno : ENOSPC);
    fFileBytes += std::uint64_t(n);
    bytes += n;
    count -= std::size_t(n);
  }
}

void ReplySpool::drain(const std::function<void(const void* data, std::size_t count)>& send) {
  struct Forget {
    ReplySpool& spool;
    ~Forget() { spool.clear(); }
  } forget{*this};
  for (std::size_t at = 0; at < fHead.size(); at += kPiece) send(fHead.data() + at, std::min(kPiece, fHead.size() - at));
  std::vector<std::uint8_t> piece(fFileBytes ? kPiece : 0);
  for (std::uint64_t at = 0; at < fFileBytes;) {
    const std::size_t want = std::size_t(std::min<std::uint64_t>(kPiece, fFileBytes - at));
    const ssize_t n = ::pread(fFile, piece.data(), want, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) spoolFailed(fFolder, n < 0 ? errno : EIO);
    send(piece.data(), std::size_t(n));
    at += std::uint64_t(n);
  }
}

void ReplySpool::clear() {
  fHead.clear();
  // A large reply's memory goes back; the file is kept for the next one.
  if (fHead.capacity() > kPiece) fHead.shrink_to_fit();
  if (fFile >= 0 && fFileBytes > 0 && ::ftruncate(fFile, 0) != 0) {
    ::close(fFile);
    fFile = -1;
  }
  fFileBytes = 0;
}

}  // namespace TolmServer
