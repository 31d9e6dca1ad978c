// The newest changes each group got from commits the data service
// acknowledged. A group lock whose client was not sent one of them is
// refused from here at once: judging it under the group's look would queue
// the request behind every writer waiting for the group, only to refuse it.
// That holds as well below the client's own newest change, where a writer
// that commits again and again finds its last commit on top: what others
// committed before it is still news to the client while some object of the
// group carries it. What is not noted here (a server's own change, the
// first commits of a group since the start, changes older than the few
// kept) is judged under the look as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "_SyncServerMngr.h"

namespace TolmServer {

class CommittedGroupStamps {
public:
  // Changes kept per group, the newest.
  static constexpr std::size_t kKeptPerGroup = 8;
  // A change of more objects is kept without them: whether a later commit
  // put each of them again is not followed.
  static constexpr std::size_t kFollowedObjects = 64;
  // Objects followed in all groups at most: past it, a new change is kept
  // without its objects.
  static constexpr std::size_t kMostFollowedObjects = 1 << 16;

  // A commit that put the objects, stamped `stamp`, into the group (where
  // they lie after the put) is durable. Commits may be noted out of the
  // order of their stamps.
  void note(std::uint32_t groupId, Vexil::Sync::SyncTimeStamp stamp, std::vector<std::uint32_t> objectIds);
  // Whether a change noted for the group is news to a client with this
  // stamp and none of its own stamps. False where only the look can tell.
  bool changedFor(std::uint32_t groupId, Vexil::Sync::SyncTimeStamp clientStamp,
                  const Vexil::Sync::SyncTimeStampSet& own) const;

private:
  struct Change {
    std::uint64_t stamp = 0;
    // Whether its objects are followed: then `carriers` are those of them
    // that no later noted commit put again, here or in another group.
    bool followed = false;
    std::vector<std::uint32_t> carriers;
  };
  struct Carrier {
    std::uint32_t groupId = 0;
    std::uint64_t stamp = 0;
  };
  // The object no longer carries the change it was noted with.
  void dropCarrier(std::uint32_t objectId, const Carrier& was);
  void forgetChange(std::uint32_t groupId, Change& change);

  mutable std::mutex fLock;
  // Oldest first.
  std::unordered_map<std::uint32_t, std::vector<Change>> fChanges;
  // Each followed object and the change it carries.
  std::unordered_map<std::uint32_t, Carrier> fCarrierOf;
};

}  // namespace TolmServer
