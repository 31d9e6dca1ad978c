// The newest change each group got from a commit the data service
// acknowledged. A group lock whose client was not sent that change is
// refused from here at once: judging it under the group's look would queue
// the request behind every writer waiting for the group, only to refuse it.
// What is not noted here (a server's own change, the first commit of a
// group since the start) is judged under the look as before.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "_SyncServerMngr.h"

namespace TolmServer {

class CommittedGroupStamps {
public:
  // A commit that put changes stamped `stamp` into the group is durable.
  void note(std::uint32_t groupId, Vexil::Sync::SyncTimeStamp stamp);
  // Whether a change noted for the group is news to a client with this
  // stamp and none of its own stamps.
  bool changedFor(std::uint32_t groupId, Vexil::Sync::SyncTimeStamp clientStamp,
                  const Vexil::Sync::SyncTimeStampSet& own) const;

private:
  mutable std::mutex fLock;
  std::unordered_map<std::uint32_t, std::uint64_t> fNewest;
};

}  // namespace TolmServer
