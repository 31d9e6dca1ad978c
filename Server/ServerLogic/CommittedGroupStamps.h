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
  // At most this many objects' newest puts and groups' changes are known:
  // past either bound the table starts again empty, and what was committed
  // before is judged under the look.
  static constexpr std::size_t kMostKnownObjects = 1 << 17;
  static constexpr std::size_t kMostKeptChanges = 1 << 16;

  // Before a commit, under its write locks: the objects it put, stamped
  // `stamp`, into the group (where they lie after the put) carry no older
  // change from the moment others can see the commit, before it is noted.
  // A commit that fails then leaves older changes counted short, which
  // only leaves more to the look.
  void putAgain(std::uint32_t groupId, Vexil::Sync::SyncTimeStamp stamp,
                const std::vector<std::uint32_t>& objectIds);
  // The commit stands. Commits may be noted out of the order of their
  // stamps, and without putAgain before.
  void note(std::uint32_t groupId, Vexil::Sync::SyncTimeStamp stamp, std::vector<std::uint32_t> objectIds);
  // Whether a change noted for the group is news to a client with this
  // stamp and none of its own stamps. False where only the look can tell.
  bool changedFor(std::uint32_t groupId, Vexil::Sync::SyncTimeStamp clientStamp,
                  const Vexil::Sync::SyncTimeStampSet& own) const;

private:
  struct Change {
    std::uint64_t stamp = 0;
    // Its objects that no later noted commit put again, here or in
    // another group.
    std::size_t carriers = 0;
  };
  struct Put {
    std::uint32_t groupId = 0;
    std::uint64_t stamp = 0;
  };
  // Whether the put is the object's newest: an older change it carried
  // loses it.
  bool becomesNewest(std::uint32_t objectId, const Put& put);
  Change* keptChange(const Put& put);
  void keepWithinBounds();

  mutable std::mutex fLock;
  // Oldest first.
  std::unordered_map<std::uint32_t, std::vector<Change>> fChanges;
  std::size_t fKeptChanges = 0;
  // Each object's newest put the table was told of.
  std::unordered_map<std::uint32_t, Put> fNewestPutOf;
  std::uint64_t fNewestSeen = 0;
  // A put at or below it may be older than what the table forgot when it
  // started again: it is not taken.
  std::uint64_t fFloor = 0;
};

}  // namespace TolmServer
