// Many threads committing small changes to one server storage at once, as
// the data connections of a busy server do: every commit must pass the
// commit-time check, and the storage must be sound and hold every commit.
#include <atomic>
#include <latch>

#include "ServerTxnSupport.h"

namespace ServerTxnTest {
namespace {

using ConcurrentCommits = ServerStorageTest;

TEST_F(ConcurrentCommits, EveryCommitPassesTheCheckAndStays) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 60;
  std::vector<std::uint32_t> own;
  for (int t = 0; t < kThreads; ++t) own.push_back(committedItem(0, "start"));
  storage->commit();

  std::vector<std::unique_ptr<StorageThread>> threads;
  for (int t = 0; t < kThreads; ++t) threads.push_back(std::make_unique<StorageThread>(*storage));
  std::latch start(kThreads);
  std::atomic<int> failures{0};
  std::vector<std::future<std::vector<std::uint32_t>>> made;
  for (int t = 0; t < kThreads; ++t) {
    made.push_back(threads[std::size_t(t)]->post([&, t] {
      std::vector<std::uint32_t> created;
      start.arrive_and_wait();
      for (int r = 0; r < kRounds; ++r) {
        try {
          storage->beginTransaction();
          // A change to the thread's own item, a new item and a freed text:
          // pages of the heap and its free chains shared by every thread.
          auto* mine = static_cast<TxnItem*>(storage->getWriteableObject(own[std::size_t(t)]));
          mine->fValue = std::uint32_t(r + 1);
          setText(*storage, mine, std::string(std::size_t(16 + (r * 7 + t) % 200), char('a' + t)));
          auto* fresh = new (storage.get()) TxnItem;
          fresh->fValue = std::uint32_t(t * 1000 + r);
          setText(*storage, fresh, "made by a thread");
          created.push_back(fresh->getId());
          if (storage->commit() != 1) ++failures;
        } catch (...) {
          ++failures;
          storage->rollbackAll();
        }
      }
      return created;
    }));
  }
  std::vector<std::vector<std::uint32_t>> created;
  for (auto& m : made) created.push_back(m.get());
  threads.clear();
  EXPECT_EQ(failures.load(), 0);

  storage->rollbackAll();
  storage->close();
  storage = openMaster(dir.path("master"));
  ASSERT_TRUE(storage);
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(true));
  storage->beginTransaction();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(item(own[std::size_t(t)])->fValue, std::uint32_t(kRounds));
    ASSERT_EQ(created[std::size_t(t)].size(), std::size_t(kRounds));
    for (int r = 0; r < kRounds; ++r) {
      const TxnItem* fresh = item(created[std::size_t(t)][std::size_t(r)]);
      ASSERT_NE(fresh, nullptr);
      EXPECT_EQ(fresh->fValue, std::uint32_t(t * 1000 + r));
      EXPECT_EQ(textOf(fresh), "made by a thread");
    }
  }
}

}  // namespace
}  // namespace ServerTxnTest
