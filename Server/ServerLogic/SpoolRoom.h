// The room on the disk that replies waiting for their peers may take. A
// reply its peer does not take as fast as it is built waits in a file of
// the data folder; the database's own writes (commits, its log, its
// growth) go to the same disk, and must never find it filled by replies.
// So the spool files of all connections together take at most half of the
// room their disk has left for them; a reply that would need more ends its
// connection instead.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace TolmServer {

class SpoolRoom {
public:
  // The room every connection of the process shares.
  static SpoolRoom& shared();

  // Counts `bytes` more as taken in the file system of `folder`; false
  // (nothing taken) when the spool files would then hold more than half
  // of what that file system has free, their own bytes included.
  bool take(const std::string& folder, std::uint64_t bytes);
  void giveBack(std::uint64_t bytes);
  std::uint64_t taken() const;

private:
  mutable std::mutex fLock;
  std::uint64_t fTaken = 0;
};

}  // namespace TolmServer
