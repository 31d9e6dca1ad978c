#include "ReachableObjects.h"

#include <algorithm>
#include <functional>
#include <queue>

#include "_OdbObject.h"
#include "_OdbServerGC.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_OdbTransferStream.h"

namespace TolmServer {

using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;

namespace {

// What the collection's marking meets: per kept object its id, the count
// of its references and the references, one after the other.
class KeptRecorder final : public Vexil::Odb::KeptObjectObserver {
public:
  void kept(std::uint32_t id, const std::uint32_t* references, std::uint32_t count) override {
    if (records.empty()) root = id;  // the marking starts at the root
    records.push_back(id);
    records.push_back(count);
    records.insert(records.end(), references, references + count);
  }
  std::vector<std::uint32_t> records;
  std::uint32_t root = 0;
};

// Installed for one collection, whatever it throws.
class KeptObserverScope {
public:
  explicit KeptObserverScope(Vexil::Odb::KeptObjectObserver* observer) { Vexil::Odb::setKeptObjectObserver(observer); }
  ~KeptObserverScope() { Vexil::Odb::setKeptObjectObserver(nullptr); }
  KeptObserverScope(const KeptObserverScope&) = delete;
  KeptObserverScope& operator=(const KeptObserverScope&) = delete;
};

void sortUnique(std::vector<std::uint32_t>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace

void ReachableObjects::collect(OdbStorage& storage) {
  KeptRecorder recorder;
  {
    KeptObserverScope scope(&recorder);
    storage.GC();
  }
  std::lock_guard<std::mutex> guard(fLock);
  // A storage the collection passes over (a client's) tells nothing.
  if (recorder.records.empty()) return;
  build(std::move(recorder.records), recorder.root);
}

void ReachableObjects::build(std::vector<std::uint32_t>&& kept, std::uint32_t root) {
  std::uint32_t low = root, high = root;
  for (std::size_t at = 0; at < kept.size(); at += 2 + kept[at + 1]) {
    low = std::min(low, kept[at]);
    high = std::max(high, kept[at]);
  }
  const std::size_t range = std::size_t(high - low) + 1;
  fFirst = low;
  fRoot = root;
  fTargetStart.assign(range + 1, 0);
  std::vector<std::uint32_t> referrerCount(range + 1, 0);
  // Each object once, its references without repeats.
  for (std::size_t at = 0; at < kept.size(); at += 2 + kept[at + 1]) {
    auto first = kept.begin() + std::ptrdiff_t(at + 2);
    auto last = first + std::ptrdiff_t(kept[at + 1]);
    std::sort(first, last);
    const auto end = std::unique(first, last);
    // Repeats become zeros at the end, skipped below.
    std::fill(end, last, 0u);
    fTargetStart[kept[at] - low + 1] = std::uint32_t(end - first);
    for (auto it = first; it != end; ++it) ++referrerCount[*it - low + 1];
  }
  for (std::size_t i = 1; i <= range; ++i) {
    fTargetStart[i] += fTargetStart[i - 1];
    referrerCount[i] += referrerCount[i - 1];
  }
  fTargets.assign(fTargetStart[range], 0);
  fReferrers.assign(referrerCount[range], 0);
  fReferrerStart = referrerCount;
  for (std::size_t at = 0; at < kept.size(); at += 2 + kept[at + 1]) {
    const std::uint32_t id = kept[at];
    std::uint32_t out = fTargetStart[id - low];
    for (std::uint32_t k = 0; k < kept[at + 1]; ++k) {
      const std::uint32_t target = kept[at + 2 + k];
      if (!target) break;
      fTargets[out++] = target;
      fReferrers[referrerCount[target - low]++] = id;
    }
  }
  // Distances from the root: the search back from an object goes nearest
  // to the root first.
  fBaseDepth.assign(range, kFar);
  std::queue<std::uint32_t> next;
  fBaseDepth[root - low] = 0;
  next.push(root);
  while (!next.empty()) {
    const std::uint32_t id = next.front();
    next.pop();
    const std::uint32_t depth = fBaseDepth[id - low] + 1;
    for (std::uint32_t k = fTargetStart[id - low]; k < fTargetStart[id - low + 1]; ++k) {
      std::uint32_t& d = fBaseDepth[fTargets[k] - low];
      if (d != kFar) continue;
      d = depth;
      next.push(fTargets[k]);
    }
  }
  fChangedTargets.clear();
  fChangedReferrers.clear();
  fNewDepth.clear();
  fRemoved.clear();
  fPending.clear();
  fHeld.clear();
  fTracking = true;
}

void ReachableObjects::adoptFromRoot(OdbStorage& storage) {
  std::lock_guard<std::mutex> guard(fLock);
  if (!fTracking) return;
  OdbObject* root = storage.imp()->systemRoot();
  if (!root) return;
  std::vector<std::uint32_t> work{root->getId()};
  std::unordered_set<std::uint32_t> seen{root->getId()};
  while (!work.empty()) {
    const std::uint32_t id = work.back();
    work.pop_back();
    OdbObject* object = storage.checkId(id) == OdbStorage::isAllocatedId ? storage.findObject(id) : nullptr;
    if (!object) continue;
    Vexil::Odb::OdbIdSet ids;
    object->collectReferencedIds(ids, false);
    std::vector<std::uint32_t> references;
    for (const auto& ref : ids)
      if (ref.key && storage.checkId(ref.key) == OdbStorage::isAllocatedId) references.push_back(ref.key);
    replace(id, references, nullptr, nullptr);
    if (depthOf(id) == kFar) fNewDepth[id] = 1;
    for (std::uint32_t ref : references)
      if (seen.insert(ref).second) work.push_back(ref);
  }
}

bool ReachableObjects::tracking() const {
  std::lock_guard<std::mutex> guard(fLock);
  return fTracking;
}

bool ReachableObjects::removed(std::uint32_t id) const {
  std::lock_guard<std::mutex> guard(fLock);
  return fRemoved.count(id) != 0;
}

std::uint32_t ReachableObjects::firstRemoved(const std::vector<std::uint32_t>& ids) const {
  std::lock_guard<std::mutex> guard(fLock);
  if (fRemoved.empty()) return 0;
  for (std::uint32_t id : ids)
    if (fRemoved.count(id)) return id;
  return 0;
}

bool ReachableObjects::waiting(std::uint32_t id) const {
  std::lock_guard<std::mutex> guard(fLock);
  return fPending.count(id) != 0;
}

std::size_t ReachableObjects::removedCount() const {
  std::lock_guard<std::mutex> guard(fLock);
  return fRemoved.size();
}

const std::vector<std::uint32_t>* ReachableObjects::changedTargets(std::uint32_t id) const {
  const auto it = fChangedTargets.find(id);
  return it == fChangedTargets.end() ? nullptr : &it->second;
}

void ReachableObjects::targetsOf(std::uint32_t id, std::vector<std::uint32_t>& out) const {
  out.clear();
  if (const std::vector<std::uint32_t>* changed = changedTargets(id)) {
    out = *changed;
    return;
  }
  if (!inBase(id)) return;
  const std::uint32_t i = id - fFirst;
  out.assign(fTargets.begin() + fTargetStart[i], fTargets.begin() + fTargetStart[i + 1]);
}

std::vector<std::uint32_t> ReachableObjects::referrers(std::uint32_t id) const {
  std::lock_guard<std::mutex> guard(fLock);
  std::vector<std::uint32_t> out;
  if (fTracking) referrersOf(id, out);
  return out;
}

void ReachableObjects::referrersOf(std::uint32_t id, std::vector<std::uint32_t>& out) const {
  out.clear();
  const auto it = fChangedReferrers.find(id);
  if (it != fChangedReferrers.end()) {
    out = it->second;
    return;
  }
  if (!inBase(id)) return;
  const std::uint32_t i = id - fFirst;
  out.assign(fReferrers.begin() + fReferrerStart[i], fReferrers.begin() + fReferrerStart[i + 1]);
}

std::uint32_t ReachableObjects::depthOf(std::uint32_t id) const {
  const auto it = fNewDepth.find(id);
  if (it != fNewDepth.end()) return it->second;
  return inBase(id) ? fBaseDepth[id - fFirst] : kFar;
}

std::vector<std::uint32_t>& ReachableObjects::ownReferrers(std::uint32_t id) {
  const auto it = fChangedReferrers.find(id);
  if (it != fChangedReferrers.end()) return it->second;
  std::vector<std::uint32_t> base;
  referrersOf(id, base);
  return fChangedReferrers.emplace(id, std::move(base)).first->second;
}

void ReachableObjects::replace(std::uint32_t id, std::vector<std::uint32_t> references,
                               std::vector<std::uint32_t>* dropped, std::vector<Edge>* added) {
  sortUnique(references);
  std::vector<std::uint32_t> old;
  targetsOf(id, old);  // sorted: the base lists are, and so is every list replaced here
  std::vector<std::uint32_t> gone, gained;
  std::set_difference(old.begin(), old.end(), references.begin(), references.end(), std::back_inserter(gone));
  std::set_difference(references.begin(), references.end(), old.begin(), old.end(), std::back_inserter(gained));
  for (std::uint32_t target : gone) {
    std::vector<std::uint32_t>& referrers = ownReferrers(target);
    const auto it = std::find(referrers.begin(), referrers.end(), id);
    if (it != referrers.end()) referrers.erase(it);
    if (dropped) dropped->push_back(target);
  }
  for (std::uint32_t target : gained) {
    ownReferrers(target).push_back(id);
    if (added) added->push_back({id, target});
  }
  fChangedTargets[id] = std::move(references);
}

bool ReachableObjects::reachesRoot(std::uint32_t id, std::vector<std::uint32_t>& met) const {
  met.clear();
  if (id == fRoot) return true;
  using Entry = std::pair<std::uint32_t, std::uint32_t>;  // depth, id
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  std::unordered_set<std::uint32_t> seen{id};
  open.emplace(depthOf(id), id);
  std::vector<std::uint32_t> referrers;
  while (!open.empty()) {
    const std::uint32_t current = open.top().second;
    open.pop();
    met.push_back(current);
    referrersOf(current, referrers);
    for (std::uint32_t referrer : referrers) {
      if (referrer == fRoot) return true;
      if (fRemoved.count(referrer) || !seen.insert(referrer).second) continue;
      open.emplace(depthOf(referrer), referrer);
    }
  }
  return false;
}

void ReachableObjects::removeUnreachable(std::vector<std::uint32_t> candidates, std::vector<std::uint32_t>& removed) {
  std::vector<std::uint32_t> met, targets;
  while (!candidates.empty()) {
    const std::uint32_t id = candidates.back();
    candidates.pop_back();
    if (id == fRoot || fRemoved.count(id)) continue;
    if (reachesRoot(id, met)) continue;
    // Nothing that reaches one of them is reached: all go, and what they
    // refer to has lost a referrer.
    for (std::uint32_t gone : met) {
      // Never in the tree since the start: nothing was taken out.
      if (fPending.count(gone) || !fRemoved.insert(gone).second) continue;
      removed.push_back(gone);
      targetsOf(gone, targets);
      for (std::uint32_t target : targets)
        if (!fRemoved.count(target)) candidates.push_back(target);
    }
  }
}

std::uint32_t ReachableObjects::applyUnlessRemoved(const std::vector<std::uint32_t>& touched,
                                                   const std::vector<Change>& changes, Applied& applied) {
  std::lock_guard<std::mutex> guard(fLock);
  applied = Applied{};
  if (!fTracking) return 0;
  for (std::uint32_t id : touched)
    if (fRemoved.count(id)) return id;
  std::vector<std::uint32_t> dropped;
  std::vector<Edge> added;
  std::vector<std::uint32_t> made;
  for (const Change& change : changes) {
    Change before{change.id, {}, {}};
    targetsOf(change.id, before.references);
    if (const auto held = fHeld.find(change.id); held != fHeld.end()) before.held = held->second;
    const bool known = changedTargets(change.id) || depthOf(change.id) != kFar;
    if (!known) made.push_back(change.id);
    applied.before.emplace_back(std::move(before), known);
    replace(change.id, change.references, &dropped, &added);
  }
  // A new object is as near to the root as its nearest referrer.
  std::vector<std::uint32_t> referrers;
  for (std::uint32_t id : made) {
    referrersOf(id, referrers);
    std::uint32_t depth = kFar;
    for (std::uint32_t referrer : referrers) depth = std::min(depth, depthOf(referrer));
    fNewDepth[id] = depth == kFar ? kFar : depth + 1;
  }
  // A new object that nothing in the tree holds (one hung from a parent its
  // maker holds, not sent yet) is not in the tree yet: it waits, and work
  // on it is no work on a deleted object. It enters the tree when an object
  // of the tree holds it: a reference to it from elsewhere (a to-do naming
  // its task's list) keeps it reachable but does not make it a part.
  for (const Change& change : changes) {
    fHeld[change.id] = change.held;
    std::sort(fHeld[change.id].begin(), fHeld[change.id].end());
  }
  for (std::uint32_t id : made) fPending.insert(id);
  link(added, applied.linked);
  removeUnreachable(std::move(dropped), applied.removed);
  return 0;
}

bool ReachableObjects::inTree(std::uint32_t id) const { return !fRemoved.count(id) && !fPending.count(id); }

bool ReachableObjects::holds(std::uint32_t holder, std::uint32_t id) const {
  const auto it = fHeld.find(holder);
  return it != fHeld.end() && std::binary_search(it->second.begin(), it->second.end(), id);
}

void ReachableObjects::link(const std::vector<Edge>& added, std::vector<std::uint32_t>& linked) {
  std::vector<std::uint32_t> work;
  for (const Edge& edge : added)
    if (fPending.count(edge.target) && inTree(edge.referrer) && holds(edge.referrer, edge.target))
      work.push_back(edge.target);
  while (!work.empty()) {
    const std::uint32_t id = work.back();
    work.pop_back();
    if (!fPending.erase(id)) continue;
    linked.push_back(id);
    const auto it = fHeld.find(id);
    if (it == fHeld.end()) continue;
    for (std::uint32_t part : it->second)
      if (fPending.count(part)) work.push_back(part);
  }
}

void ReachableObjects::undo(const Applied& applied) {
  std::lock_guard<std::mutex> guard(fLock);
  if (!fTracking || applied.empty()) return;
  std::vector<std::uint32_t> dropped;
  std::unordered_set<std::uint32_t> made;
  for (auto it = applied.before.rbegin(); it != applied.before.rend(); ++it) {
    replace(it->first.id, it->first.references, &dropped, nullptr);
    fHeld[it->first.id] = it->first.held;
    if (it->second) continue;
    made.insert(it->first.id);
    fNewDepth.erase(it->first.id);
  }
  // The objects it made were never stored: their ids are free again. What
  // it brought into the tree waits again.
  for (std::uint32_t id : made) {
    fRemoved.erase(id);
    fPending.erase(id);
    fHeld.erase(id);
  }
  for (std::uint32_t id : applied.linked)
    if (!made.count(id)) fPending.insert(id);
  // What a restored reference of an object in the tree reaches is back.
  for (const auto& [before, known] : applied.before)
    if (known && inTree(before.id))
      for (std::uint32_t target : before.references) bringBack(target);
  // What only the commit's new references kept in the tree is out again.
  dropped.erase(std::remove_if(dropped.begin(), dropped.end(), [&](std::uint32_t id) { return made.count(id) != 0; }),
                dropped.end());
  std::vector<std::uint32_t> ignored;
  removeUnreachable(std::move(dropped), ignored);
}

void ReachableObjects::bringBack(std::uint32_t id) {
  std::vector<std::uint32_t> work{id}, targets;
  while (!work.empty()) {
    const std::uint32_t current = work.back();
    work.pop_back();
    if (!fRemoved.erase(current)) continue;
    targetsOf(current, targets);
    work.insert(work.end(), targets.begin(), targets.end());
  }
}

}  // namespace TolmServer
