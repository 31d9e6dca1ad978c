// What the committed changes' table is checked against: where each object
// lies and the stamp of the put that last wrote it, and the look's answer
// from that. With the ids and stamp sets the table's tests name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "_SyncServerMngr.h"

namespace CommittedStampsModel {

// The look finds news where a member of the group has a stamp at or above
// the client's that is not one of its own.
class World {
public:
  void put(std::uint32_t object, std::uint32_t group, std::uint64_t stamp) { fAt[object] = {group, stamp}; }
  bool lookFinds(std::uint32_t group, std::uint64_t clientStamp, const std::set<std::uint64_t>& own) const {
    for (const auto& [object, at] : fAt)
      if (at.first == group && at.second >= clientStamp && !own.count(at.second)) return true;
    return false;
  }

private:
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint64_t>> fAt;
};

inline std::vector<std::uint32_t> objectsFrom(std::uint32_t first, std::size_t count) {
  std::vector<std::uint32_t> ids;
  for (std::size_t i = 0; i < count; ++i) ids.push_back(first + std::uint32_t(i));
  return ids;
}

template <class Stamps>
Vexil::Sync::SyncTimeStampSet stamps(const Stamps& values) {
  Vexil::Sync::SyncTimeStampSet set;
  for (std::uint64_t v : values) set.insert(Vexil::Sync::SyncTimeStamp::of(v));
  return set;
}
inline Vexil::Sync::SyncTimeStampSet stamps(std::initializer_list<std::uint64_t> values) {
  return stamps<std::initializer_list<std::uint64_t>>(values);
}

}  // namespace CommittedStampsModel
