#include "ReachableObjects.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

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
// of its references and the references, one after the other; those from
// `waitingAt` on are of the objects kept as waiting.
class KeptRecorder final : public Vexil::Odb::KeptObjectObserver {
public:
  KeptRecorder(OdbStorage& storage, const ReachableObjects::WaitingRule& rule,
               ReachableObjects::HolderFields holderFields)
      : fStorage(storage), fRule(rule), fHolderFields(holderFields) {}
  void kept(OdbObject* object, std::uint32_t id, const std::uint32_t* references, std::uint32_t count) override {
    if (records.empty()) root = id;  // the marking starts at the root
    records.push_back(id);
    records.push_back(count);
    records.insert(records.end(), references, references + count);
    if (!fHolderFields) return;
    fNamed.clear();
    fHolderFields(object, fNamed);
    // Only holders that are stored objects it refers to.
    std::uint32_t n = 0;
    for (std::uint32_t holder : fNamed)
      if (holder != id && std::find(references, references + count, holder) != references + count) {
        if (n++ == 0) {
          holders.push_back(id);
          holders.push_back(0);
        }
        holders.push_back(holder);
      }
    if (n) holders[holders.size() - n - 1] = n;
  }
  bool keepsWaiting(OdbObject* object, bool (*marked)(const void*, std::uint32_t), const void* marks) override {
    if (!fRule) return false;
    return fRule(fStorage, object, [&](std::uint32_t id) { return marked(marks, id); });
  }
  void waitingFrom(std::uint32_t) override {
    if (waitingAt == kNone) waitingAt = records.size();
  }
  static constexpr std::size_t kNone = ~std::size_t(0);
  std::vector<std::uint32_t> records;
  std::uint32_t root = 0;
  std::size_t waitingAt = kNone;
  std::vector<std::uint32_t> holders;  // per object with holders: id, count, holders

private:
  OdbStorage& fStorage;
  const ReachableObjects::WaitingRule& fRule;
  ReachableObjects::HolderFields fHolderFields;
  std::vector<std::uint32_t> fNamed;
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
  KeptRecorder recorder(storage, fWaitingRule, fHolderFields);
  {
    KeptObserverScope scope(&recorder);
    storage.GC();
  }
  std::lock_guard<std::mutex> guard(fLock);
  // A storage the collection passes over (a client's) tells nothing.
  if (recorder.records.empty()) return;
  const std::size_t waitingAt = std::min(recorder.waitingAt, recorder.records.size());
  build(std::move(recorder.records), recorder.root, waitingAt, recorder.holders);
}

void ReachableObjects::build(std::vector<std::uint32_t>&& kept, std::uint32_t root, std::size_t waitingAt,
                             const std::vector<std::uint32_t>& holders) {
  std::uint32_t low = root, high = root;
  for (std::size_t at = 0; at < kept.size(); at += 2 + kept[at + 1]) {
    low = std::min(low, kept[at]);
    high = std::max(high, kept[at]);
  }
  const std::size_t range = std::size_t(high - low) + 1;
  const auto inRange = [&](std::uint32_t id) { return id >= low && id - low < range; };
  fFirst = low;
  fRoot = root;
  fTargetStart.assign(range + 1, 0);
  std::vector<std::uint32_t> referrerCount(range + 1, 0);
  // Each object once, its references sorted without repeats (repeats and
  // zeros end up as zeros at the end, skipped below).
  for (std::size_t at = 0; at < kept.size(); at += 2 + kept[at + 1]) {
    auto first = kept.begin() + std::ptrdiff_t(at + 2);
    auto last = first + std::ptrdiff_t(kept[at + 1]);
    std::sort(first, last);
    auto end = std::unique(first, last);
    std::fill(end, last, 0u);
    if (first != end && *first == 0) {
      std::rotate(first, first + 1, end);
      *--end = 0;
    }
    fTargetStart[kept[at] - low + 1] = std::uint32_t(end - first);
    for (auto it = first; it != end; ++it)
      if (inRange(*it)) ++referrerCount[*it - low + 1];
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
    for (std::uint32_t k = 0; out < fTargetStart[id - low + 1]; ++k) {
      const std::uint32_t target = kept[at + 2 + k];
      fTargets[out++] = target;
      if (inRange(target)) fReferrers[referrerCount[target - low]++] = id;
    }
  }
  fHolderStart.assign(range + 1, 0);
  for (std::size_t at = 0; at < holders.size(); at += 2 + holders[at + 1])
    if (inRange(holders[at])) fHolderStart[holders[at] - low + 1] = holders[at + 1];
  for (std::size_t i = 1; i <= range; ++i) fHolderStart[i] += fHolderStart[i - 1];
  fStartHolders.assign(fHolderStart[range], 0);
  for (std::size_t at = 0; at < holders.size(); at += 2 + holders[at + 1])
    if (inRange(holders[at]))
      std::copy_n(holders.begin() + std::ptrdiff_t(at + 2), holders[at + 1],
                  fStartHolders.begin() + fHolderStart[holders[at] - low]);
  fNodes.assign(range, Node{});
  fOtherNodes.clear();
  fChangedTargets.clear();
  fHolders.clear();
  fChangedReferrers.clear();
  // What the root reached is settled; what was kept waiting still waits.
  for (std::size_t at = 0; at < waitingAt; at += 2 + kept[at + 1]) fNodes[kept[at] - low].settled = true;
  markFromRoot();
  fTracking = true;
}

void ReachableObjects::adoptFromRoot(OdbStorage& storage) {
  if (!tracking()) return;
  OdbObject* root = storage.imp()->systemRoot();
  if (!root) return;
  // The walk reads the storage outside the graph's lock: a commit holds
  // the storage while it gives the graph its changes.
  std::vector<Change> found;
  std::vector<std::uint32_t> work{root->getId()};
  std::unordered_map<std::uint32_t, bool> seen{{root->getId(), true}};
  while (!work.empty()) {
    const std::uint32_t id = work.back();
    work.pop_back();
    OdbObject* object = storage.checkId(id) == OdbStorage::isAllocatedId ? storage.findObject(id) : nullptr;
    if (!object) continue;
    Vexil::Odb::OdbIdSet ids;
    object->collectReferencedIds(ids, false);
    Change change{id, {}, {}};
    for (const auto& ref : ids)
      if (ref.key && storage.checkId(ref.key) == OdbStorage::isAllocatedId) change.references.push_back(ref.key);
    sortUnique(change.references);
    for (std::uint32_t ref : change.references)
      if (seen.emplace(ref, true).second) work.push_back(ref);
    found.push_back(std::move(change));
  }
  std::lock_guard<std::mutex> guard(fLock);
  for (Change& change : found) {
    std::uint32_t count = 0;
    const std::uint32_t* old = targetsOf(change.id, count);
    const std::vector<std::uint32_t>& references = change.references;
    for (std::uint32_t k = 0; k < count; ++k)
      if (!std::binary_search(references.begin(), references.end(), old[k])) dropReferrer(old[k], change.id);
    for (std::uint32_t ref : references)
      if (!std::binary_search(old, old + count, ref)) addReferrer(ref, change.id);
    node(change.id).settled = true;
    fChangedTargets[change.id] = std::move(change.references);
  }
  fRoot = root->getId();
  markFromRoot();
}

bool ReachableObjects::tracking() const {
  std::lock_guard<std::mutex> guard(fLock);
  return fTracking;
}

ReachableObjects::Node* ReachableObjects::find(std::uint32_t id) {
  if (id >= fFirst && id - fFirst < fNodes.size()) return &fNodes[id - fFirst];
  const auto it = fOtherNodes.find(id);
  return it == fOtherNodes.end() ? nullptr : &it->second;
}

const ReachableObjects::Node* ReachableObjects::find(std::uint32_t id) const {
  return const_cast<ReachableObjects*>(this)->find(id);
}

ReachableObjects::Node& ReachableObjects::node(std::uint32_t id) {
  if (Node* known = find(id)) return *known;
  return fOtherNodes[id];
}

bool ReachableObjects::isRemoved(std::uint32_t id) const {
  const Node* n = find(id);
  return n && n->settled && n->level == kFar && !heldByWaiting(id);
}

void ReachableObjects::holdersOf(std::uint32_t id, std::vector<std::uint32_t>& out) const {
  out.clear();
  const auto named = fHolders.find(id);
  if (named != fHolders.end()) {
    out = named->second;
    return;
  }
  // Not stored since the collection: as the collection read it.
  if (id < fFirst || id - fFirst >= fNodes.size() || fHolderStart.empty()) return;
  const std::uint32_t i = id - fFirst;
  out.assign(fStartHolders.begin() + fHolderStart[i], fStartHolders.begin() + fHolderStart[i + 1]);
}

bool ReachableObjects::heldByWaiting(std::uint32_t id) const {
  // Up the holders, each once: holders refer back to what they hold, so a
  // walk that did not keep to what it has seen would go round.
  std::vector<std::uint32_t> work{id};
  std::unordered_set<std::uint32_t> seen{id};
  std::vector<std::uint32_t> holders;
  for (std::size_t at = 0; at < work.size(); ++at) {
    const std::uint32_t held = work[at];
    holdersOf(held, holders);
    for (std::uint32_t holder : holders) {
      const Node* h = find(holder);
      if (!h || h->level != kFar || !refersTo(holder, held)) continue;
      if (!h->settled) return true;
      if (seen.insert(holder).second) work.push_back(holder);
    }
  }
  return false;
}

bool ReachableObjects::removed(std::uint32_t id) const {
  std::lock_guard<std::mutex> guard(fLock);
  return fTracking && isRemoved(id);
}

std::uint32_t ReachableObjects::firstRemoved(const std::vector<std::uint32_t>& ids) const {
  std::lock_guard<std::mutex> guard(fLock);
  if (!fTracking || fRemovedCount == 0) return 0;
  for (std::uint32_t id : ids)
    if (isRemoved(id)) return id;
  return 0;
}

bool ReachableObjects::waiting(std::uint32_t id) const {
  std::lock_guard<std::mutex> guard(fLock);
  // One no commit has named yet is new too (a group made by a put).
  const Node* n = find(id);
  return fTracking && (!n || (n->level == kFar && (!n->settled || heldByWaiting(id))));
}

std::size_t ReachableObjects::removedCount() const {
  std::lock_guard<std::mutex> guard(fLock);
  return fRemovedCount;
}

const std::uint32_t* ReachableObjects::targetsOf(std::uint32_t id, std::uint32_t& count) const {
  const auto it = fChangedTargets.find(id);
  if (it != fChangedTargets.end()) {
    count = std::uint32_t(it->second.size());
    return it->second.data();
  }
  if (id < fFirst || id - fFirst >= fNodes.size()) {
    count = 0;
    return nullptr;
  }
  const std::uint32_t i = id - fFirst;
  count = fTargetStart[i + 1] - fTargetStart[i];
  return fTargets.data() + fTargetStart[i];
}

bool ReachableObjects::refersTo(std::uint32_t from, std::uint32_t to) const {
  std::uint32_t count = 0;
  const std::uint32_t* targets = targetsOf(from, count);
  return std::binary_search(targets, targets + count, to);
}

std::vector<std::uint32_t> ReachableObjects::referrers(std::uint32_t id) const {
  std::lock_guard<std::mutex> guard(fLock);
  if (!fTracking) return {};
  const auto it = fChangedReferrers.find(id);
  if (it != fChangedReferrers.end()) return it->second;
  if (id < fFirst || id - fFirst >= fNodes.size()) return {};
  const std::uint32_t i = id - fFirst;
  return {fReferrers.begin() + fReferrerStart[i], fReferrers.begin() + fReferrerStart[i + 1]};
}

std::vector<std::uint32_t>& ReachableObjects::ownReferrers(std::uint32_t id) {
  const auto it = fChangedReferrers.find(id);
  if (it != fChangedReferrers.end()) return it->second;
  std::vector<std::uint32_t> base;
  if (id >= fFirst && id - fFirst < fNodes.size()) {
    const std::uint32_t i = id - fFirst;
    base.assign(fReferrers.begin() + fReferrerStart[i], fReferrers.begin() + fReferrerStart[i + 1]);
  }
  return fChangedReferrers.emplace(id, std::move(base)).first->second;
}

void ReachableObjects::dropReferrer(std::uint32_t target, std::uint32_t referrer) {
  std::vector<std::uint32_t>& referrers = ownReferrers(target);
  const auto it = std::find(referrers.begin(), referrers.end(), referrer);
  if (it == referrers.end()) return;
  // Order does not matter: the last one takes its place.
  *it = referrers.back();
  referrers.pop_back();
}

void ReachableObjects::addReferrer(std::uint32_t target, std::uint32_t referrer) {
  ownReferrers(target).push_back(referrer);
}

void ReachableObjects::settleIfHeld(std::uint32_t id) {
  Node& n = node(id);
  if (n.settled || n.level == kFar) return;
  // What the start kept waiting names its holders as the collection read
  // them, until a commit stores it.
  std::vector<std::uint32_t> holders;
  holdersOf(id, holders);
  if (holders.empty() || std::any_of(holders.begin(), holders.end(),
                                     [&](std::uint32_t holder) { return refersTo(holder, id); }))
    n.settled = true;
}

void ReachableObjects::countRemoved() {
  fRemovedCount = 0;
  for (const Node& n : fNodes)
    if (n.settled && n.level == kFar) ++fRemovedCount;
  for (const auto& [id, n] : fOtherNodes)
    if (n.settled && n.level == kFar) ++fRemovedCount;
}

std::size_t ReachableObjects::markFromRoot() {
  const std::size_t removedBefore = fRemovedCount;
  for (Node& n : fNodes) n.level = kFar, n.support = 0;
  for (auto& [id, n] : fOtherNodes) n.level = kFar, n.support = 0;
  // Breadth first: a level is the distance from the root, and each object
  // reached is supported by every referrer one level nearer.
  std::vector<std::uint32_t> current{fRoot}, next;
  node(fRoot).level = 0;
  node(fRoot).settled = true;
  for (std::uint32_t level = 0; !current.empty(); ++level) {
    next.clear();
    for (std::uint32_t id : current) {
      std::uint32_t count = 0;
      const std::uint32_t* targets = targetsOf(id, count);
      for (std::uint32_t k = 0; k < count; ++k) {
        Node& t = node(targets[k]);
        if (t.level == kFar) {
          t.level = level + 1;
          next.push_back(targets[k]);
        }
        if (t.level == level + 1) ++t.support;
      }
      settleIfHeld(id);
    }
    current.swap(next);
  }
  countRemoved();
  return fRemovedCount > removedBefore ? fRemovedCount - removedBefore : 0;
}

std::size_t ReachableObjects::apply(const std::vector<Change>& changes) {
  std::lock_guard<std::mutex> guard(fLock);
  if (!fTracking) return 0;
  struct Edge {
    std::uint32_t from, to;
  };
  std::vector<Edge> added;
  std::vector<std::uint32_t> gone, gained, referredAnew;
  bool unsupported = false;
  for (const Change& change : changes) {
    std::vector<std::uint32_t> references = change.references;
    sortUnique(references);
    std::uint32_t count = 0;
    const std::uint32_t* old = targetsOf(change.id, count);
    gone.clear();
    gained.clear();
    std::set_difference(old, old + count, references.begin(), references.end(), std::back_inserter(gone));
    std::set_difference(references.begin(), references.end(), old, old + count, std::back_inserter(gained));
    const std::uint32_t level = node(change.id).level;
    for (std::uint32_t target : gone) {
      dropReferrer(target, change.id);
      Node& t = node(target);
      if (level != kFar && t.level != kFar && level < t.level && --t.support == 0) unsupported = true;
    }
    for (std::uint32_t target : gained) {
      addReferrer(target, change.id);
      // From an object reached before this commit; those reached by it
      // pass on all their references below.
      if (level != kFar) added.push_back({change.id, target});
      referredAnew.push_back(target);
    }
    fChangedTargets[change.id] = std::move(references);
    std::vector<std::uint32_t> holders;
    for (std::uint32_t holder : change.holders)
      if (holder != change.id) holders.push_back(holder);
    sortUnique(holders);
    // Kept when empty too: what the collection read is no longer so.
    fHolders[change.id] = std::move(holders);
  }
  // An object lost its last support: only a mark tells what still reaches it.
  if (unsupported) return markFromRoot();
  // New references from reached objects: what they reach anew is reached,
  // one level below its referrer, and so is what that reaches.
  std::vector<std::uint32_t> work;
  const auto reach = [&](std::uint32_t from, std::uint32_t to) {
    const std::uint32_t level = node(from).level;
    if (level == kFar) return;
    Node& t = node(to);
    if (t.level == kFar) {
      if (t.settled) --fRemovedCount;  // reached again: live again
      t.level = level + 1;
      work.push_back(to);
    }
    if (level < t.level) ++t.support;
  };
  for (const Edge& edge : added) reach(edge.from, edge.to);
  for (std::size_t at = 0; at < work.size(); ++at) {
    std::uint32_t count = 0;
    const std::uint32_t* targets = targetsOf(work[at], count);
    for (std::uint32_t k = 0; k < count; ++k) reach(work[at], targets[k]);
  }
  // Who may be settled now: what is reached anew, what the commit stored
  // (its holders may have changed) and what it referred to anew (a holder
  // may list it now).
  for (std::uint32_t id : work) settleIfHeld(id);
  for (const Change& change : changes) settleIfHeld(change.id);
  for (std::uint32_t id : referredAnew) settleIfHeld(id);
  return 0;
}

}  // namespace TolmServer
