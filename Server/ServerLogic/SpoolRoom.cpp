/*
 * Counts, under one lock, the disk room that spool files hold and refuses what would take them
 * past half.
 */
#include "SpoolRoom.h"

#include <sys/statvfs.h>

namespace TolmServer {

SpoolRoom& SpoolRoom::shared() {
  static SpoolRoom room;
  return room;
}

bool SpoolRoom::take(const std::string& folder, std::uint64_t bytes) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return false;
  const std::uint64_t free = std::uint64_t(fs.f_bavail) * fs.f_frsize;
  std::lock_guard<std::mutex> guard(fLock);
  // What the disk would have free without any spool file, halved.
  if (2 * (fTaken + bytes) > free + fTaken) return false;
  // With 8 MB free and 6 taken, 1 more passes (14 against 14); with 7 free and 7 taken it is
  // refused.
  fTaken += bytes;
  return true;
}

void SpoolRoom::giveBack(std::uint64_t bytes) {
  std::lock_guard<std::mutex> guard(fLock);
  fTaken = bytes < fTaken ? fTaken - bytes : 0;
}

std::uint64_t SpoolRoom::taken() const {
  std::lock_guard<std::mutex> guard(fLock);
  return fTaken;
}

}  // namespace TolmServer
