// What the master storage's root reaches, known from the collection at the
// start through every commit since, by the collection's own rule: from the
// root along every reference to a stored object, owning or not. The
// references the collection's marking met are kept as a graph; each commit
// replaces the references of the objects it stored once it stands on disk,
// before its locks go, so nobody sees a removal a failed commit takes back.
//
// Every object the root reaches has a level and at least one referrer the
// root reaches at a lower level (its support). A commit that only adds
// references gives levels to what they reach anew; one that takes away the
// last support of an object marks the whole graph again from the root, in
// memory: a removal costs at most one mark, never more.
//
// An object no longer reached is removed (the next start collects it) once
// it is settled: the collection kept it, or since it was made the root
// reached it while it names no holder or a holder it names refers to it.
// A new object reached only through another's reference (a new task a
// to-do names while its parent, checked out, does not list it yet) is not
// settled: its holder has yet to send it, so losing that reference leaves
// it waiting, not removed. An object a waiting one holds (one moved into
// a new task its parent does not list yet) waits with it, whatever it was
// before. No work on a waiting object is refused. The
// start's collection keeps a waiting object the waiting rule keeps (one
// whose holder is checked out: its holder's change that files it is still
// on the holder's client), with what it refers to, and they stay waiting;
// it frees the others with the removed ones.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Vexil::Odb {
class OdbObject;
class OdbStorage;
}

namespace TolmServer {

class ReachableObjects {
public:
  // An object a commit stored (or made): the ids of the stored objects it
  // refers to as that commit left it, and those of them that hold it (its
  // parent, folder or owner, as its own link fields name them).
  struct Change {
    std::uint32_t id = 0;
    std::vector<std::uint32_t> references;
    std::vector<std::uint32_t> holders;
  };

  // Whether an object the root does not reach at the start waits for its
  // holder; `reached` tells what the root reaches. Read only.
  using WaitingRule = std::function<bool(Vexil::Odb::OdbStorage& storage, Vexil::Odb::OdbObject* object,
                                         const std::function<bool(std::uint32_t)>& reached)>;

  ReachableObjects() = default;
  ReachableObjects(const ReachableObjects&) = delete;
  ReachableObjects& operator=(const ReachableObjects&) = delete;

  // Runs the storage's collection and keeps the graph of what it kept.
  // Throws what the collection throws (nothing is kept then).
  void collect(Vexil::Odb::OdbStorage& storage);
  // Before collect: none keeps every object the root does not reach out.
  void setWaitingRule(WaitingRule rule) { fWaitingRule = std::move(rule); }
  // The ids an object's own fields name as its holders (its parent, list
  // or task), read from its image without the storage: the collection
  // keeps them for the objects no commit stores since.
  using HolderFields = void (*)(const Vexil::Odb::OdbObject* object, std::vector<std::uint32_t>& holders);
  void setHolderFields(HolderFields fields) { fHolderFields = fields; }
  // Takes what the root reaches as the storage holds it now: a root the
  // storage was given after the collection. The caller works in the storage.
  void adoptFromRoot(Vexil::Odb::OdbStorage& storage);
  // False until collect has run: nothing is told removed then.
  bool tracking() const;

  bool removed(std::uint32_t id) const;
  // Stored, not reached and not settled: a new object whose holder has not
  // sent it yet.
  bool waiting(std::uint32_t id) const;
  // The first of `ids` that is removed (0: none).
  std::uint32_t firstRemoved(const std::vector<std::uint32_t>& ids) const;
  // Applies a commit that stands; the count of objects it removed.
  std::size_t apply(const std::vector<Change>& changes);

  // Settled objects the root no longer reaches: those removed, and those
  // a waiting object holds.
  std::size_t removedCount() const;
  // The objects that refer to `id` as the graph holds them (none while not
  // tracking): a record's holder when the record comes without it.
  std::vector<std::uint32_t> referrers(std::uint32_t id) const;

private:
  static constexpr std::uint32_t kFar = 0xFFFFFFFFu;

  struct Node {
    std::uint32_t level = kFar;  // kFar: not reached from the root
    std::uint32_t support = 0;   // referrers reached at a lower level
    bool settled = false;        // see above
  };
  Node* find(std::uint32_t id);
  const Node* find(std::uint32_t id) const;
  Node& node(std::uint32_t id);
  bool isRemoved(std::uint32_t id) const;
  // One of the holders the object names refers to it and waits, unreached
  // (never settled, or held by a waiting one itself).
  bool heldByWaiting(std::uint32_t id) const;
  // An object's references, sorted, as the last commit that stored it (or
  // the collection) left them.
  const std::uint32_t* targetsOf(std::uint32_t id, std::uint32_t& count) const;
  bool refersTo(std::uint32_t from, std::uint32_t to) const;
  // Replaces the graph by the collection's records: per object its id, the
  // count of its references and the references.
  // The records from `waitingAt` on are those of waiting objects;
  // `holders` holds per object its id, the count of its holders and them.
  void build(std::vector<std::uint32_t>&& kept, std::uint32_t root, std::size_t waitingAt,
             const std::vector<std::uint32_t>& holders);
  // The holders an object names, as its last commit or the collection saw them.
  void holdersOf(std::uint32_t id, std::vector<std::uint32_t>& out) const;
  // The levels and supports from a mark from the root; the count of
  // settled objects it no longer reaches that were reached before.
  std::size_t markFromRoot();
  // A reached object that is not settled becomes so when it names no
  // holder or a holder it names refers to it.
  void settleIfHeld(std::uint32_t id);
  void countRemoved();
  // The referrers index: the collection's, and whole lists of the objects
  // whose referrers a commit changed since.
  std::vector<std::uint32_t>& ownReferrers(std::uint32_t id);
  void dropReferrer(std::uint32_t target, std::uint32_t referrer);
  void addReferrer(std::uint32_t target, std::uint32_t referrer);

  WaitingRule fWaitingRule;
  HolderFields fHolderFields = nullptr;
  mutable std::mutex fLock;
  bool fTracking = false;
  std::uint32_t fRoot = 0;
  // The graph at the collection, by id from fFirst: object i refers to
  // fTargets[fTargetStart[i] .. fTargetStart[i + 1]) and is referred to by
  // fReferrers[fReferrerStart[i] .. fReferrerStart[i + 1]).
  std::uint32_t fFirst = 0;
  std::vector<std::uint32_t> fTargetStart, fTargets, fReferrerStart, fReferrers;
  // The holders each object named at the collection, the same way.
  std::vector<std::uint32_t> fHolderStart, fStartHolders;
  std::vector<Node> fNodes;  // by id from fFirst
  // Objects outside that range; the references of every object a commit
  // stored since (sorted), what holds it, and changed referrer lists.
  std::unordered_map<std::uint32_t, Node> fOtherNodes;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> fChangedTargets, fHolders, fChangedReferrers;
  std::size_t fRemovedCount = 0;
};

}  // namespace TolmServer
