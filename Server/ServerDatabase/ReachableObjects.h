// What the master storage's root reaches, known from the collection at the
// start through every commit since. The collection runs at every start, so
// whatever no root reaches then is gone; what a commit takes out of the tree
// afterwards stays stored until the next start, and is told apart here
// without a walk of the database: the references the collection's marking
// met are kept as a graph, each commit replaces the references of the
// objects it changed, and only an object that lost a referrer is looked at.
// It is searched back through its referrers towards the root, nearest to
// the root first, so a live one is confirmed in a few steps; when no chain
// of referrers reaches the root, it is removed with every object that only
// it, or another removed one, reaches. A new object that nothing in the tree
// holds yet is not removed: it waits until something does.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Vexil::Odb {
class OdbStorage;
}

namespace TolmServer {

class ReachableObjects {
public:
  // An object a commit changed (or made), with the ids of the live objects
  // it refers to as stored by that commit, and those of them it holds (its
  // owning references).
  struct Change {
    std::uint32_t id = 0;
    std::vector<std::uint32_t> references;
    std::vector<std::uint32_t> held;
  };
  // What apply did, for undo.
  struct Applied {
    std::vector<std::pair<Change, bool>> before;  // each changed object's references before; false: none known
    std::vector<std::uint32_t> removed;           // the objects it took out of the tree
    std::vector<std::uint32_t> linked;            // waiting objects it brought into the tree
    bool empty() const { return before.empty(); }
  };

  ReachableObjects() = default;
  ReachableObjects(const ReachableObjects&) = delete;
  ReachableObjects& operator=(const ReachableObjects&) = delete;

  // Runs the storage's collection and keeps the graph of what it kept.
  // Throws what the collection throws (nothing is kept then).
  void collect(Vexil::Odb::OdbStorage& storage);
  // Adds what the root reaches that the graph does not hold yet: a root the
  // storage was given after the collection. The caller works in the storage.
  void adoptFromRoot(Vexil::Odb::OdbStorage& storage);
  // False until collect has run: nothing is told removed then.
  bool tracking() const;

  bool removed(std::uint32_t id) const;
  // A new object since the start that no root has reached yet.
  bool waiting(std::uint32_t id) const;
  // The first of `ids` that is removed (0: none).
  std::uint32_t firstRemoved(const std::vector<std::uint32_t>& ids) const;
  // Applies a commit's changes unless one of `touched` was removed
  // meanwhile (that one is answered, and nothing is applied); 0 when
  // applied, with `applied` filled for undo.
  std::uint32_t applyUnlessRemoved(const std::vector<std::uint32_t>& touched, const std::vector<Change>& changes,
                                   Applied& applied);
  // Takes back what apply did for a commit that failed.
  void undo(const Applied& applied);

  std::size_t removedCount() const;
  // The objects that refer to `id` as the graph holds them (none while not
  // tracking): a record's holder when the record comes without it.
  std::vector<std::uint32_t> referrers(std::uint32_t id) const;

private:
  static constexpr std::uint32_t kFar = 0xFFFFFFFFu;

  // The references of an object as the graph holds them, and its referrers.
  const std::vector<std::uint32_t>* changedTargets(std::uint32_t id) const;
  void targetsOf(std::uint32_t id, std::vector<std::uint32_t>& out) const;
  void referrersOf(std::uint32_t id, std::vector<std::uint32_t>& out) const;
  std::uint32_t depthOf(std::uint32_t id) const;
  bool inBase(std::uint32_t id) const { return id >= fFirst && id - fFirst < fBaseDepth.size(); }
  std::vector<std::uint32_t>& ownReferrers(std::uint32_t id);
  // Replaces the object's references; the ids it no longer refers to go
  // into `dropped`.
  struct Edge {
    std::uint32_t referrer;
    std::uint32_t target;
  };
  void replace(std::uint32_t id, std::vector<std::uint32_t> references, std::vector<std::uint32_t>* dropped,
               std::vector<Edge>* added);
  // Neither removed nor waiting: reached from the root.
  bool inTree(std::uint32_t id) const;
  // The object's owning references (as the last commit that changed it
  // stored them) include `id`.
  bool holds(std::uint32_t holder, std::uint32_t id) const;
  // Waiting objects a new reference of an object in the tree reaches, and
  // what they reach of the waiting ones, are in the tree now.
  void link(const std::vector<Edge>& added, std::vector<std::uint32_t>& linked);
  // True when a chain of referrers leads from `id` to the root; else every
  // object met on the way (all of them unreachable) is in `met`.
  bool reachesRoot(std::uint32_t id, std::vector<std::uint32_t>& met) const;
  // Removes what no longer reaches the root among the candidates and what
  // only they reach; the removed ids are appended to `removed`.
  void removeUnreachable(std::vector<std::uint32_t> candidates, std::vector<std::uint32_t>& removed);
  // The removed object is reached again: it and what it reaches of the
  // removed ones are back.
  void bringBack(std::uint32_t id);
  void build(std::vector<std::uint32_t>&& kept, std::uint32_t root);

  mutable std::mutex fLock;
  bool fTracking = false;
  std::uint32_t fRoot = 0;
  // The graph at the collection, by id from fFirst: object i refers to
  // fTargets[fTargetStart[i] .. fTargetStart[i + 1]) and is referred to by
  // fReferrers[fReferrerStart[i] .. fReferrerStart[i + 1]); fBaseDepth is
  // its distance from the root (kFar: not kept).
  std::uint32_t fFirst = 0;
  std::vector<std::uint32_t> fTargetStart, fTargets, fReferrerStart, fReferrers, fBaseDepth;
  // Objects whose references or referrers changed since: the whole lists.
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> fChangedTargets, fChangedReferrers;
  std::unordered_map<std::uint32_t, std::uint32_t> fNewDepth;
  std::unordered_set<std::uint32_t> fRemoved;
  // New objects since the start that nothing in the tree holds yet.
  std::unordered_set<std::uint32_t> fPending;
  // What the objects changed since the start hold (sorted ids).
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> fHeld;
};

}  // namespace TolmServer
