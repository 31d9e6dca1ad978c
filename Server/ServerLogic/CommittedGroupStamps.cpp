#include "CommittedGroupStamps.h"

namespace TolmServer {

void CommittedGroupStamps::note(std::uint32_t groupId, Vexil::Sync::SyncTimeStamp stamp) {
  std::lock_guard guard(fLock);
  std::uint64_t& newest = fNewest[groupId];
  if (newest < stamp.value()) newest = stamp.value();
}

bool CommittedGroupStamps::changedFor(std::uint32_t groupId, Vexil::Sync::SyncTimeStamp clientStamp,
                                      const Vexil::Sync::SyncTimeStampSet& own) const {
  std::uint64_t newest = 0;
  {
    std::lock_guard guard(fLock);
    const auto found = fNewest.find(groupId);
    if (found == fNewest.end()) return false;
    newest = found->second;
  }
  // The client's own newest change hides what lies below it: the look
  // decides then.
  return newest >= clientStamp.value() && !own.count(Vexil::Sync::SyncTimeStamp::of(newest));
}

}  // namespace TolmServer
