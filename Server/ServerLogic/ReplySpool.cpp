#include "ReplySpool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ServerLog.h"

namespace TolmServer {

namespace {

// The pieces a drain hands over, and the blocks the file is written in.
constexpr std::size_t kPiece = 256u << 10;
// The room a file takes at a time.
constexpr std::uint64_t kExtent = 1u << 20;
// Memory kept for the next reply; a larger reply's goes back.
constexpr std::size_t kKeptCapacity = 256u << 10;

[[noreturn]] void spoolFailed(const std::string& folder, int error) {
  SRV_ERROR("A reply could not be built in %s: %s", folder.c_str(), std::strerror(error));
  throw Vexil::Odb::ObjectSocketStream::Error("Cannot build the reply");
}

void shrinkLarge(std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (bytes.capacity() > kKeptCapacity) bytes.shrink_to_fit();
}

}  // namespace

ReplySpool::ReplySpool(std::string folder, SpoolRoom& room, std::size_t inMemory)
    : fFolder(std::move(folder)), fRoom(room), fInMemory(inMemory) {
  if (fFolder.empty()) {
    std::error_code error;
    fFolder = std::filesystem::temp_directory_path(error).string();
  }
}

ReplySpool::~ReplySpool() {
  clear();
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
  if (!inFileMode()) {
    // What was handed over makes room at the front.
    if (fHeadSent > 0 && fHeadSent >= fHead.size() / 2) {
      fHead.erase(fHead.begin(), fHead.begin() + std::ptrdiff_t(fHeadSent));
      fHeadSent = 0;
    }
    const std::size_t kept = std::min(count, fInMemory > inMemory() ? fInMemory - inMemory() : 0);
    fHead.insert(fHead.end(), bytes, bytes + kept);
    bytes += kept;
    count -= kept;
  }
  if (count == 0) return;
  fTail.insert(fTail.end(), bytes, bytes + count);
  if (fTail.size() >= kPiece) writeTail();
}

void ReplySpool::writeTail() {
  const std::uint64_t need = fFileBytes + fTail.size();
  while (fRoomTaken < need) {
    if (!fRoom.take(fFolder, kExtent))
      throw NoRoom("the reply's spool may take no more of the disk of " + fFolder + " (" +
                   std::to_string(size()) + " bytes kept)");
    fRoomTaken += kExtent;
  }
  if (fFile < 0) openFile();
  const std::uint8_t* at = fTail.data();
  std::size_t left = fTail.size();
  while (left > 0) {
    const ssize_t n = ::pwrite(fFile, at, left, off_t(fFileBytes));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) spoolFailed(fFolder, n < 0 ? errno : ENOSPC);
    fFileBytes += std::uint64_t(n);
    at += n;
    left -= std::size_t(n);
  }
  fTail.clear();
}

void ReplySpool::handOverWithoutWaiting(const TakeNow& take) {
  while (inMemory() > 0) {
    const int n = take(fHead.data() + fHeadSent, inMemory());
    if (n < 0) throw Vexil::Odb::ObjectSocketStream::Error("Cannot send data");
    if (n == 0) return;
    fHeadSent += std::size_t(n);
  }
  fHead.clear();
  fHeadSent = 0;
  // A peer that caught up takes what waits in memory at once again.
  if (fFileBytes == 0 && !fTail.empty() && fTail.size() <= fInMemory) fHead.swap(fTail);
}

void ReplySpool::drain(const std::function<void(const void* data, std::size_t count)>& send) {
  struct Forget {
    ReplySpool& spool;
    ~Forget() { spool.clear(); }
  } forget{*this};
  for (std::size_t at = fHeadSent; at < fHead.size(); at += kPiece)
    send(fHead.data() + at, std::min(kPiece, fHead.size() - at));
  std::vector<std::uint8_t> piece(fFileBytes ? kPiece : 0);
  for (std::uint64_t at = 0; at < fFileBytes;) {
    const std::size_t want = std::size_t(std::min<std::uint64_t>(kPiece, fFileBytes - at));
    const ssize_t n = ::pread(fFile, piece.data(), want, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) spoolFailed(fFolder, n < 0 ? errno : EIO);
    send(piece.data(), std::size_t(n));
    at += std::uint64_t(n);
  }
  for (std::size_t at = 0; at < fTail.size(); at += kPiece)
    send(fTail.data() + at, std::min(kPiece, fTail.size() - at));
}

void ReplySpool::clear() {
  shrinkLarge(fHead);
  fHeadSent = 0;
  shrinkLarge(fTail);
  // A file is written only for a peer far behind a large reply; its bytes
  // and its room go back at once.
  if (fFile >= 0 && fFileBytes > 0 && ::ftruncate(fFile, 0) != 0) {
    ::close(fFile);
    fFile = -1;
  }
  fFileBytes = 0;
  if (fRoomTaken > 0) fRoom.giveBack(fRoomTaken);
  fRoomTaken = 0;
}

}  // namespace TolmServer
