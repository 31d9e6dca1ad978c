// Where the large runs of a group chain begin: a put places its objects of
// one group as one run, all with one stamp, and a client's own runs are
// what a lock request looks past (hasChangeNotSent). Kept in memory only,
// a few newest runs per group record; an entry is a hint that the reader
// proves against the chain (the member it names still carries the stamp and
// its predecessor an older one), so a rolled-back or outdated entry costs
// nothing but the walk it would have saved.
//
// Server build only.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Vexil::Sync {

class SyncRunStarts {
public:
  // Runs shorter than this are walked.
  static constexpr std::uint32_t kLongRun = 9;
  static constexpr std::size_t kKeptPerRecord = 8;

  // The run of `count` objects stamped `stamp` placed in the record's chain
  // begins with `headId`.
  void note(std::uint32_t recordId, std::uint64_t stamp, std::uint32_t headId, std::uint32_t count);
  // The run's start is now `headId` (0: forgotten): the noted one left the
  // chain, or a walk found where the run begins.
  void moveHead(std::uint32_t recordId, std::uint64_t stamp, std::uint32_t headId);
  // The noted head of the record's run with the stamp; 0 when none.
  std::uint32_t headOf(std::uint32_t recordId, std::uint64_t stamp);
  void clear();

private:
  struct Run {
    std::uint64_t stamp;
    std::uint32_t headId;
  };
  // Adds the run, in place of the oldest when the record has its share.
  static void keep(std::vector<Run>& runs, std::uint64_t stamp, std::uint32_t headId);

  std::mutex fLock;
  std::unordered_map<std::uint32_t, std::vector<Run>> fRuns;
};

}  // namespace Vexil::Sync
