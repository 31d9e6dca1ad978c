#include "CommittedGroupStamps.h"

#include <algorithm>

namespace TolmServer {

void CommittedGroupStamps::note(std::uint32_t groupId, Vexil::Sync::SyncTimeStamp stamp,
                                std::vector<std::uint32_t> objectIds) {
  std::sort(objectIds.begin(), objectIds.end());
  objectIds.erase(std::unique(objectIds.begin(), objectIds.end()), objectIds.end());
  const std::uint64_t value = stamp.value();
  std::lock_guard guard(fLock);
  if (value <= fFloor) return;
  if (fNewestPutOf.size() + objectIds.size() > kMostKnownObjects || fKeptChanges >= kMostKeptChanges) {
    startAgain();
    // A put too large to know at all is left to the look as well.
    if (objectIds.size() > kMostKnownObjects) fFloor = std::max(fFloor, value);
    if (value <= fFloor) return;
  }
  fNewestNoted = std::max(fNewestNoted, value);
  std::vector<Change>& changes = fChanges[groupId];
  auto at = std::lower_bound(changes.begin(), changes.end(), value,
                             [](const Change& change, std::uint64_t v) { return change.stamp < v; });
  if (at == changes.end() || at->stamp != value) {
    Change added;
    added.stamp = value;
    at = changes.insert(at, added);
    ++fKeptChanges;
  }
  Change& change = *at;
  for (std::uint32_t id : objectIds) {
    const auto [newest, first] = fNewestPutOf.try_emplace(id, Put{groupId, value});
    if (!first) {
      const Put was = newest->second;
      // Put again by a commit noted before this one, or noted already.
      if (was.stamp > value || (was.stamp == value && was.groupId == groupId)) continue;
      if (Change* older = keptChange(was)) --older->carriers;
      newest->second = Put{groupId, value};
    }
    ++change.carriers;
  }
  if (changes.size() > kKeptPerGroup) {
    changes.erase(changes.begin());
    --fKeptChanges;
  }
}

CommittedGroupStamps::Change* CommittedGroupStamps::keptChange(const Put& put) {
  const auto group = fChanges.find(put.groupId);
  if (group == fChanges.end()) return nullptr;
  for (Change& change : group->second)
    if (change.stamp == put.stamp) return &change;
  return nullptr;
}

void CommittedGroupStamps::startAgain() {
  fFloor = std::max(fFloor, fNewestNoted);
  fChanges.clear();
  fNewestPutOf.clear();
  fKeptChanges = 0;
}

bool CommittedGroupStamps::changedFor(std::uint32_t groupId, Vexil::Sync::SyncTimeStamp clientStamp,
                                      const Vexil::Sync::SyncTimeStampSet& own) const {
  std::lock_guard guard(fLock);
  const auto found = fChanges.find(groupId);
  if (found == fChanges.end()) return false;
  for (auto change = found->second.rbegin(); change != found->second.rend(); ++change) {
    if (change->stamp < clientStamp.value()) return false;
    // News while some object of the group still carries it.
    if (!own.count(Vexil::Sync::SyncTimeStamp::of(change->stamp)) && change->carriers) return true;
  }
  return false;
}

}  // namespace TolmServer
