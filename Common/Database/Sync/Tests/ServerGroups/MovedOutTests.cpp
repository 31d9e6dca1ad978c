// Objects that leave a group: the manager remembers which left, and when,
// so a fetch of that group can follow them, also after a new open; what it
// no longer knows (older than its log holds, or forgotten) it says so.
#include <algorithm>
#include <cstring>

#include "ServerGroupsSupport.h"
#include "_SyncMovesOutLog.h"

namespace ServerGroupsTest {
namespace {

class MovedOut : public ServerGroupsFixture {
protected:
  std::vector<std::uint32_t> movedSince(const SyncGroupId* group, std::uint64_t since, bool* known = nullptr) {
    std::vector<std::uint32_t> ids;
    const bool all = manager().movedOutSince(group->getId(), stampOf(since), ids);
    if (known) *known = all;
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // A put of the items: out of their chains, their images (new groups)
  // stored, back into the chains with one stamp.
  void put(const std::vector<std::pair<Item*, SyncGroupId*>>& moves, std::uint64_t stamp) {
    std::vector<std::uint32_t> ids;
    for (const auto& [item, group] : moves) ids.push_back(item->getId());
    manager().removeObjectsFromGroups(ids.data(), std::uint32_t(ids.size()));
    for (const auto& [item, group] : moves) item->storeGroupId(group->getId());
    manager().addObjectsToGroups(ids.data(), std::uint32_t(ids.size()), stampOf(stamp));
  }
};

TEST_F(MovedOut, APutThatMovesAnObjectIsRememberedByTheGroupItLeft) {
  SyncGroupId* from = newGroup();
  SyncGroupId* to = newGroup();
  const std::vector<Item*> items = addItems(from, 3, manager().newTimeStamp().value());
  const std::uint64_t first = manager().newTimeStamp().value();
  // items[0] moves, items[1] is changed where it is.
  put({{items[0], to}, {items[1], from}}, first);
  const std::uint64_t second = manager().newTimeStamp().value();
  put({{items[2], to}}, second);

  bool known = false;
  EXPECT_EQ(movedSince(from, first, &known), (std::vector<std::uint32_t>{items[0]->getId(), items[2]->getId()}));
  EXPECT_TRUE(known);
  EXPECT_EQ(movedSince(from, second), std::vector<std::uint32_t>{items[2]->getId()});
  EXPECT_TRUE(movedSince(from, second + 1).empty());
  EXPECT_TRUE(movedSince(to, first, &known).empty());
  EXPECT_TRUE(known);
}

TEST_F(MovedOut, TheServersOwnMoveIsRememberedToo) {
  SyncGroupId* from = newGroup();
  SyncGroupId* to = newGroup();
  Item* item = addItems(from, 1, manager().newTimeStamp().value())[0];
  const std::uint64_t stamp = manager().newTimeStamp().value();
  item->setGroupId(to->getId());
  EXPECT_EQ(movedSince(from, stamp), std::vector<std::uint32_t>{item->getId()});
}

// After a new open, what moved before is known from the database's moves
// log; a client whose stamp is older than the log knows is told so.
TEST_F(MovedOut, MovesBeforeTheOpenAreKnownFromTheLog) {
  SyncGroupId* from = newGroup();
  SyncGroupId* to = newGroup();
  const std::uint32_t fromId = from->getId();
  Item* item = addItems(from, 1, manager().newTimeStamp().value())[0];
  const std::uint32_t itemId = item->getId();
  const std::uint64_t before = manager().newTimeStamp().value();
  put({{item, to}}, before);
  commitAndReopen();
  std::vector<std::uint32_t> ids;
  EXPECT_TRUE(manager().movedOutSince(fromId, stampOf(before), ids));
  EXPECT_EQ(ids, std::vector<std::uint32_t>{itemId});
  ids.clear();
  EXPECT_FALSE(manager().movedOutSince(fromId, stampOf(1), ids));
  const std::uint64_t after = manager().newTimeStamp().value();
  ids.clear();
  EXPECT_TRUE(manager().movedOutSince(fromId, stampOf(after), ids));
  EXPECT_TRUE(ids.empty());
}

// The log holds the newest moves only: after an open, a move it let go is
// no longer known, the newest still is.
TEST_F(MovedOut, TheLogLetsItsOldestMovesGo) {
  SyncGroupId* to = newGroup();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> moved;  // group left, item
  std::vector<std::uint64_t> stamps;
  for (std::uint32_t i = 0; i <= SyncMovesOutLog::kCapacity; ++i) {
    // A group each: no group's own limit is met.
    SyncGroupId* from = newGroup();
    Item* item = addItems(from, 1, manager().newTimeStamp().value())[0];
    stamps.push_back(manager().newTimeStamp().value());
    put({{item, to}}, stamps.back());
    moved.emplace_back(from->getId(), item->getId());
  }
  commitAndReopen();
  std::vector<std::uint32_t> ids;
  EXPECT_FALSE(manager().movedOutSince(moved.front().first, stampOf(stamps.front()), ids));
  EXPECT_TRUE(manager().movedOutSince(moved[1].first, stampOf(stamps[1]), ids));
  EXPECT_EQ(ids, std::vector<std::uint32_t>{moved[1].second});
  ids.clear();
  EXPECT_TRUE(manager().movedOutSince(moved.back().first, stampOf(stamps.back()), ids));
  EXPECT_EQ(ids, std::vector<std::uint32_t>{moved.back().second});
}

// A log whose counters lie outside its ring (a damaged file) is started
// again at the open: the moves before it are not known, later ones are.
TEST_F(MovedOut, ADamagedLogStartsAgain) {
  SyncGroupId* from = newGroup();
  SyncGroupId* to = newGroup();
  const std::uint32_t fromId = from->getId(), toId = to->getId();
  Item* item = addItems(from, 1, manager().newTimeStamp().value())[0];
  const std::uint32_t itemId = item->getId();
  const std::uint64_t before = manager().newTimeStamp().value();
  put({{item, to}}, before);
  auto* log = storage->getNamedRoot(kSyncMovesRootName);
  ASSERT_NE(log, nullptr);
  // The count, after the known-from stamp and the next slot.
  const std::uint32_t outside = 0xFFFFFFF0u;
  std::memcpy(reinterpret_cast<char*>(log) + Vexil::Odb::kOdbObjectImageOffset + 12, &outside, sizeof outside);
  commitAndReopen();
  std::vector<std::uint32_t> ids;
  EXPECT_FALSE(manager().movedOutSince(fromId, stampOf(before), ids));
  const std::uint64_t after = manager().newTimeStamp().value();
  auto* again = dynamic_cast<Item*>(storage->getWriteableObject(itemId));
  ASSERT_NE(again, nullptr);
  put({{again, object<SyncGroupId>(fromId)}}, after);
  ids.clear();
  EXPECT_TRUE(manager().movedOutSince(toId, stampOf(after), ids));
  EXPECT_EQ(ids, std::vector<std::uint32_t>{itemId});
}

// Only the newest moves of a group are kept: below the oldest kept one a
// group's moves are no longer known.
TEST_F(MovedOut, AGroupKeepsItsNewestMovesOnly) {
  SyncGroupId* from = newGroup();
  SyncGroupId* to = newGroup();
  const std::vector<Item*> items =
      addItems(from, std::uint32_t(SyncServerManager::kMovesKeptPerGroup + 1), manager().newTimeStamp().value());
  std::vector<std::uint64_t> stamps;
  for (Item* item : items) {
    stamps.push_back(manager().newTimeStamp().value());
    put({{item, to}}, stamps.back());
  }
  bool known = true;
  EXPECT_EQ(movedSince(from, stamps[0], &known).size(), SyncServerManager::kMovesKeptPerGroup);
  EXPECT_FALSE(known);
  EXPECT_EQ(movedSince(from, stamps[1], &known).size(), SyncServerManager::kMovesKeptPerGroup);
  EXPECT_TRUE(known);
}

}  // namespace
}  // namespace ServerGroupsTest
