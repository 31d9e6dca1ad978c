// Many threads locking random objects of one master storage, with random
// commits and rollbacks. Every thread must end, no wait may run into its
// time-out (a lost wake-up would), and nothing may stay locked or queued.
// ODB_LOCK_STRESS_ITERATIONS sets the transactions per thread (the
// sanitizer run uses more).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>

#include "ServerLockSupport.h"
#include "_OdbContext.h"
#include "_OdbMulti.h"

using namespace ServerLockTest;

namespace {

// Twice as many threads as objects, so that threads keep meeting on the same objects and have to
// wait for each other.
constexpr int kThreads = 32;
constexpr int kObjects = 16;

// One instance is shared by all threads with no mutex, so each counter is atomic. The slots of
// errors are indexed by OdbLockError::kind().
struct Tally {
  std::atomic<int> committed{0};
  std::atomic<int> rolledBack{0};
  std::atomic<int> errors[5] = {};
  std::atomic<int> refused{0};
  std::atomic<int> other{0};
};

void run(OdbStorage& storage, const std::vector<std::uint32_t>& ids, unsigned seed, int count, Tally& tally) {
  if (!storage.login()) {
    ++tally.refused;
    return;
  }
  odbThreadContext()->fLockWaitTime = kLongWait;
  // A fixed seed gives each thread the same random numbers in every run, but how the threads
  // interleave still varies.
  std::mt19937 random(seed);
  auto pick = [&](unsigned n) { return unsigned(random() % n); };
  for (int i = 0; i < count; ++i) {
    storage.beginTransaction();
    try {
      const unsigned steps = 1 + pick(4);
      for (unsigned s = 0; s < steps; ++s) {
        const std::uint32_t id = ids[pick(unsigned(ids.size()))];
        switch (pick(6)) {
          case 0:
          case 1:
            // The second draw happens only if getObject returned an object; about half of those
            // are unlocked before the transaction ends.
            if (storage.getObject(id) && pick(2)) storage.unlock(id);
            break;
          case 2:
            storage.findObject(id);
            break;
          case 3:
            storage.getWriteableObject(id);
            break;
          case 4:
            storage.getObjectIfWritable(id);
            break;
          default:
            storage.getLockState(id);
            break;
        }
      }
      if (pick(2)) {
        storage.commit();
        ++tally.committed;
      } else {
        storage.rollback();
        ++tally.rolledBack;
      }
    } catch (const OdbLockError& e) {
      // A kind of 5 or more is counted in slot 3, so kind 7 cannot index past the array.
      ++tally.errors[e.kind() < 5 ? e.kind() : 3];
      // The exception skipped the commit or rollback above, so the transaction is ended here
      // before the next round begins another.
      storage.rollback();
    } catch (...) {
      ++tally.other;
      storage.rollback();
    }
  }
  storage.logout();
}

TEST(LockStress, ThirtyTwoThreadsLockRandomObjectsAndAllEnd) {
  MasterStorage master(kObjects);
  // Taken once the master has its own login, so the comparison at the end shows whether every
  // worker's context is gone.
  const int before = OdbContextManager::instance().threadCount();
  Tally tally;
  std::vector<std::thread> threads;
  std::atomic<int> ended{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Seeds run from 1234 to 1265; with the default 60 rounds that makes 1920 transactions.
      run(master.storage(), master.ids(), 1234u + unsigned(t), stressIterations(), tally);
      ++ended;
    });
  // The threads use locals of this test by reference, and the checks below need final counts.
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(ended, kThreads);
  EXPECT_EQ(tally.refused, 0);
  EXPECT_EQ(tally.other, 0);
  // Deadlocks are only printed, not checked: locking in random order can produce them
  // legitimately.
  EXPECT_EQ(tally.errors[OdbLockError::kReadTimeout], 0);
  EXPECT_EQ(tally.errors[OdbLockError::kWriteTimeout], 0);
  EXPECT_EQ(tally.errors[OdbLockError::kUpgradeRefused], 0);
  EXPECT_GT(tally.committed + tally.rolledBack, 0);
  for (int i = 0; i < kObjects; ++i) {
    EXPECT_EQ(master.lockWord(i), 0) << i;
    EXPECT_TRUE(master.queue(i).empty()) << i;
  }
  EXPECT_EQ(OdbContextManager::instance().threadCount(), before);
  std::printf("transactions committed %d, rolled back %d, deadlocks refused %d\n", tally.committed.load(),
              tally.rolledBack.load(), tally.errors[OdbLockError::kDeadlock].load());
}

}  // namespace
