/*
 * Tracks which committed stamps of a group are still carried by some object, to answer whether the
 * group holds news for a client. Each change counts its carriers, the objects whose newest put it
 * is; a newer put of an object takes it off the older change. When the records outgrow their
 * bounds, all are dropped and stamps up to the newest one seen are ignored from then on.
 */
#include "CommittedGroupStamps.h"

#include <algorithm>

namespace TolmServer {

// Takes the objects off their older changes but adds no change itself; note counts them later. If
// object 7 is carried by stamp 10 and put again at 12, change 10 loses a carrier now and change 12
// gains one when its commit is noted.
void CommittedGroupStamps::putAgain(std::uint32_t groupId, Vexil::Sync::SyncTimeStamp stamp,
                                    const std::vector<std::uint32_t>& objectIds) {
  const std::uint64_t value = stamp.value();
  std::lock_guard guard(fLock);
  fNewestSeen = std::max(fNewestSeen, value);
  // A put is told once, before its commit is noted.
  if (value <= fFloor || keptChange(Put{groupId, value})) return;
  for (std::uint32_t id : objectIds) becomesNewest(id, Put{groupId, value});
  keepWithinBounds();
}

void CommittedGroupStamps::note(std::uint32_t groupId, Vexil::Sync::SyncTimeStamp stamp,
                                std::vector<std::uint32_t> objectIds) {
  std::sort(objectIds.begin(), objectIds.end());
  // A repeated id would be counted twice as a carrier but taken off only once.
  objectIds.erase(std::unique(objectIds.begin(), objectIds.end()), objectIds.end());
  const std::uint64_t value = stamp.value();
  std::lock_guard guard(fLock);
  fNewestSeen = std::max(fNewestSeen, value);
  if (value <= fFloor) return;
  std::vector<Change>& changes = fChanges[groupId];
  // Commits may arrive out of stamp order. The list must stay ascending, because changedFor stops
  // at the first older stamp.
  auto at = std::lower_bound(changes.begin(), changes.end(), value,
                             [](const Change& change, std::uint64_t v) { return change.stamp < v; });
  if (at == changes.end() || at->stamp != value) {
    Change added;
    added.stamp = value;
    at = changes.insert(at, added);
    ++fKeptChanges;
  }
  Change& change = *at;
  for (std::uint32_t id : objectIds)
    if (becomesNewest(id, Put{groupId, value})) ++change.carriers;
  if (changes.size() > kKeptPerGroup) {
    // The oldest change goes, which can be the one just added; the reference to it must not be
    // used after this.
    changes.erase(changes.begin());
    --fKeptChanges;
  }
  keepWithinBounds();
}

bool CommittedGroupStamps::becomesNewest(std::uint32_t objectId, const Put& put) {
  const auto [newest, first] = fNewestPutOf.try_emplace(objectId, put);
  if (first) return true;
  const Put was = newest->second;
  // Put again by a commit told before this one.
  if (was.stamp > put.stamp) return false;
  // Taken off older changes before its commit.
  if (was.stamp == put.stamp && was.groupId == put.groupId) return true;
  // The older change may already have been dropped from its group, and its count must not fall
  // below zero.
  if (Change* older = keptChange(was); older && older->carriers) --older->carriers;
  newest->second = put;
  return true;
}

CommittedGroupStamps::Change* CommittedGroupStamps::keptChange(const Put& put) {
  const auto group = fChanges.find(put.groupId);
  if (group == fChanges.end()) return nullptr;
  for (Change& change : group->second)
    if (change.stamp == put.stamp) return &change;
  return nullptr;
}

void CommittedGroupStamps::keepWithinBounds() {
  if (fNewestPutOf.size() <= kMostKnownObjects && fKeptChanges <= kMostKeptChanges) return;
  // What it forgets may have put again the objects of a commit told later
  // with an older stamp.
  fFloor = fNewestSeen;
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
    // All remaining changes are older still. An equal stamp is examined: with changes 8, 10 and
    // 12, client stamp 10 and 12 among its own, the carriers of 10 decide.
    if (change->stamp < clientStamp.value()) return false;
    // News while some object of the group still carries it.
    if (!own.count(Vexil::Sync::SyncTimeStamp::of(change->stamp)) && change->carriers) return true;
  }
  return false;
}

}  // namespace TolmServer
