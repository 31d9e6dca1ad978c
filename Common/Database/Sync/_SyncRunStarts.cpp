// Where the large runs of a group chain begin (a hint, proven by its reader).
#ifdef VEXIL_SERVER_BUILD

#include "_SyncRunStarts.h"

#include <algorithm>

namespace Vexil::Sync {

void SyncRunStarts::note(std::uint32_t recordId, std::uint64_t stamp, std::uint32_t headId, std::uint32_t count) {
  if (count < kLongRun) return;
  std::lock_guard guard(fLock);
  std::vector<Run>& runs = fRuns[recordId];
  for (Run& run : runs)
    // A later put of the same transaction joins the run noted first.
    if (run.stamp == stamp) return;
  keep(runs, stamp, headId);
}

void SyncRunStarts::keep(std::vector<Run>& runs, std::uint64_t stamp, std::uint32_t headId) {
  if (runs.size() < kKeptPerRecord) {
    runs.push_back({stamp, headId});
    return;
  }
  auto oldest = std::min_element(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.stamp < b.stamp; });
  if (oldest->stamp < stamp) *oldest = {stamp, headId};
}

void SyncRunStarts::moveHead(std::uint32_t recordId, std::uint64_t stamp, std::uint32_t headId) {
  std::lock_guard guard(fLock);
  std::vector<Run>& runs = fRuns[recordId];
  for (Run& run : runs)
    if (run.stamp == stamp) {
      run.headId = headId;
      return;
    }
  if (headId) keep(runs, stamp, headId);
}

std::uint32_t SyncRunStarts::headOf(std::uint32_t recordId, std::uint64_t stamp) {
  std::lock_guard guard(fLock);
  const auto found = fRuns.find(recordId);
  if (found == fRuns.end()) return 0;
  for (const Run& run : found->second)
    if (run.stamp == stamp) return run.headId;
  return 0;
}

void SyncRunStarts::clear() {
  std::lock_guard guard(fLock);
  fRuns.clear();
}

}  // namespace Vexil::Sync

#endif  // VEXIL_SERVER_BUILD
