#include "CommittedGroupStamps.h"

#include <algorithm>

namespace TolmServer {

void CommittedGroupStamps::note(std::uint32_t groupId, Vexil::Sync::SyncTimeStamp stamp,
                                std::vector<std::uint32_t> objectIds) {
  std::sort(objectIds.begin(), objectIds.end());
  objectIds.erase(std::unique(objectIds.begin(), objectIds.end()), objectIds.end());
  const std::uint64_t value = stamp.value();
  std::lock_guard guard(fLock);
  std::vector<Change>& changes = fChanges[groupId];
  auto at = std::lower_bound(changes.begin(), changes.end(), value,
                             [](const Change& change, std::uint64_t v) { return change.stamp < v; });
  if (at == changes.end() || at->stamp != value) {
    Change added;
    added.stamp = value;
    added.followed =
        objectIds.size() <= kFollowedObjects && fCarrierOf.size() + objectIds.size() <= kMostFollowedObjects;
    at = changes.insert(at, std::move(added));
  } else if (at->followed && at->carriers.size() + objectIds.size() > kFollowedObjects) {
    forgetChange(groupId, *at);
    at->followed = false;
  }
  const std::size_t index = std::size_t(at - changes.begin());
  for (std::uint32_t id : objectIds) {
    if (const auto found = fCarrierOf.find(id); found != fCarrierOf.end()) {
      const Carrier was = found->second;
      // A commit noted before this one put it again later.
      if (was.stamp > value || (was.stamp == value && was.groupId == groupId)) continue;
      dropCarrier(id, was);
    }
    Change& change = changes[index];
    if (!change.followed) continue;
    change.carriers.push_back(id);
    fCarrierOf.emplace(id, Carrier{groupId, value});
  }
  if (changes.size() > kKeptPerGroup) {
    forgetChange(groupId, changes.front());
    changes.erase(changes.begin());
  }
}

void CommittedGroupStamps::dropCarrier(std::uint32_t objectId, const Carrier& was) {
  fCarrierOf.erase(objectId);
  const auto group = fChanges.find(was.groupId);
  if (group == fChanges.end()) return;
  for (Change& change : group->second)
    if (change.stamp == was.stamp) {
      auto& carriers = change.carriers;
      carriers.erase(std::remove(carriers.begin(), carriers.end(), objectId), carriers.end());
      return;
    }
}

void CommittedGroupStamps::forgetChange(std::uint32_t groupId, Change& change) {
  for (std::uint32_t id : change.carriers) {
    const auto found = fCarrierOf.find(id);
    if (found != fCarrierOf.end() && found->second.groupId == groupId && found->second.stamp == change.stamp)
      fCarrierOf.erase(found);
  }
  change.carriers.clear();
}

bool CommittedGroupStamps::changedFor(std::uint32_t groupId, Vexil::Sync::SyncTimeStamp clientStamp,
                                      const Vexil::Sync::SyncTimeStampSet& own) const {
  std::lock_guard guard(fLock);
  const auto found = fChanges.find(groupId);
  if (found == fChanges.end()) return false;
  bool belowOwn = false;
  for (auto change = found->second.rbegin(); change != found->second.rend(); ++change) {
    if (change->stamp < clientStamp.value()) return false;
    if (own.count(Vexil::Sync::SyncTimeStamp::of(change->stamp))) {
      belowOwn = true;
      continue;
    }
    // Followed, it is news while some object of the group still carries it.
    if (change->followed) {
      if (!change->carriers.empty()) return true;
      continue;
    }
    // Not followed: news on top; below the client's own, the client may
    // have put all of its objects again, which only the look can tell.
    return !belowOwn;
  }
  return false;
}

}  // namespace TolmServer
