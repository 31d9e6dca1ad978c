// An administrator's forced check-in: the one change of another account's
// hold an administrator may send. The object comes back as it was stored,
// its hold released and nothing else changed (the holder's id and the
// check-out value stay as they were).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace Vexil::Sync {
class SyncObject;
}

namespace TolmServer {

class ForcedCheckin {
public:
  void beginPut() { fBefore.clear(); }
  // An object held by another account that the put names, before it
  // leaves its group's chain.
  void noteBefore(Vexil::Sync::SyncObject* stored);
  // The received object is one noted, released and otherwise unchanged.
  bool onlyReleased(Vexil::Sync::SyncObject* received) const;

private:
  std::map<std::uint32_t, std::vector<std::uint8_t>> fBefore;  // object -> its image as stored
};

}  // namespace TolmServer
