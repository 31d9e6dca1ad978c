// Threads logged in to two storages at once: each storage's lock manager
// knows its own objects only, and the same id names different objects in
// each. A wait in one storage is no edge of the other's wait-for graph.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ServerLockSupport.h"

using namespace ServerLockTest;

namespace two_storage_locks {

// Until the lock id stands in the object's queue or the step has ended.
template <class T>
bool queuedOrEnded(MasterStorage& master, int i, std::uint16_t lid, std::future<T>& step) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    for (std::uint16_t queued : master.queue(i))
      if (queued == lid) return true;
    if (!isWaiting(step)) return false;
    std::this_thread::yield();
  }
  return false;
}

// W holds y in the first storage and waits in the second for the object
// whose id is x's there; T holds x in the first and asks for y. T waits for
// W, and W for H, who waits for nobody: no cycle. Read as a wait for the
// first storage's x, W's wait made T's request a deadlock, and moving W's
// element (a node of the second storage's queue) to the front of the first
// storage's queue for x (where C waits) broke both queues.
TEST(TwoStorageLocks, AWaitInTheOtherStorageIsNoEdgeOfThisOnesCycles) {
  MasterStorage one(2), two(2);
  const std::uint32_t x = one.id(0), y = one.id(1);
  ASSERT_EQ(two.id(0), x) << "the case needs the same id in both storages";
  // Declared so that each ends before the one waiting for it.
  StorageThread c(one.storage(), kLongWait), t(one.storage(), kLongWait), w(one.storage(), kLongWait);
  StorageThread h(two.storage(), kLongWait);
  ASSERT_TRUE(w.call([&] {
    if (!two.storage().login()) return false;
    two.storage().beginTransaction();
    return true;
  }));
  t.call([&] { return one.storage().getWriteableObject(x); });
  w.call([&] { return one.storage().getWriteableObject(y); });
  h.call([&] { return two.storage().getWriteableObject(x); });
  auto queuedForX = c.post([&] { return one.storage().getWriteableObject(x); });
  ASSERT_TRUE(one.waitQueued(0, c.lid()));
  auto waitsInTwo = w.post([&] { return two.storage().getWriteableObject(x); });
  ASSERT_TRUE(two.waitQueued(0, w.lid()));

  auto asksForY = t.post([&] { return one.storage().getWriteableObject(y); });
  ASSERT_TRUE(queuedOrEnded(one, 1, t.lid(), asksForY)) << "refused: " << lockErrorOf(asksForY);
  EXPECT_EQ(one.queue(0), (std::vector<std::uint16_t>{c.lid()}));
  EXPECT_EQ(two.queue(0), (std::vector<std::uint16_t>{w.lid()}));

  // Each lets go in turn; every wait ends granted.
  h.call([&] { two.storage().rollback(); });
  ASSERT_TRUE(finishes(waitsInTwo));
  EXPECT_EQ(lockErrorOf(waitsInTwo), -1);
  w.call([&] {
    two.storage().rollback();
    two.storage().logout();
    one.storage().rollback();
  });
  ASSERT_TRUE(finishes(asksForY));
  EXPECT_EQ(lockErrorOf(asksForY), -1);
  t.call([&] { one.storage().rollback(); });
  ASSERT_TRUE(finishes(queuedForX));
  EXPECT_EQ(lockErrorOf(queuedForX), -1);
  c.call([&] { one.storage().rollback(); });
  EXPECT_TRUE(one.queue(0).empty());
  EXPECT_TRUE(two.queue(0).empty());
}

}  // namespace two_storage_locks
