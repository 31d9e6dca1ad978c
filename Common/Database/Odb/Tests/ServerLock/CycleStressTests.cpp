// Writers taking a few objects in random order (so that their waits close
// cycles often) beside yielding readers that let go and read again when
// they give way, as the fetch does. Every thread must end, no wait may run
// into its time-out (a lost wake-up or a waiter kept behind others for good
// would), and nothing may stay locked or queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <random>
#include <thread>

#include "ServerLockSupport.h"
#include "_OdbContext.h"
#include "_OdbMulti.h"

using namespace ServerLockTest;

namespace cycle_stress {

constexpr int kWriters = 12;
constexpr int kReaders = 8;
constexpr int kObjects = 6;

struct Tally {
  std::atomic<int> committed{0};
  std::atomic<int> errors[6] = {};
  std::atomic<int> refused{0};
  std::atomic<int> other{0};
  std::atomic<int> readsDone{0};
};

// Runs `count` transactions of `steps(random)`, committed, or rolled back
// with the lock error counted. `aged`: each transaction has an age.
template <class Steps>
void transactions(OdbStorage& storage, unsigned seed, int count, bool aged, Tally& tally, Steps&& steps) {
  if (!storage.login()) {
    ++tally.refused;
    return;
  }
  odbThreadContext()->fLockWaitTime = kLongWait;
  std::mt19937 random(seed);
  for (int i = 0; i < count; ++i) {
    if (aged) setTransactionTicket(nextTransactionTicket());
    storage.beginTransaction();
    try {
      steps(random);
      storage.commit();
      ++tally.committed;
    } catch (const OdbLockError& e) {
      ++tally.errors[e.kind() < 6 ? e.kind() : 3];
      storage.rollback();
    } catch (...) {
      ++tally.other;
      storage.rollback();
    }
  }
  if (aged) setTransactionTicket(0);
  storage.logout();
}

void write(OdbStorage& storage, const std::vector<std::uint32_t>& ids, unsigned seed, int count, Tally& tally) {
  transactions(storage, seed, count, false, tally, [&](std::mt19937& random) {
    const unsigned steps = 2 + random() % 2;
    for (unsigned s = 0; s < steps; ++s) {
      const std::uint32_t id = ids[random() % ids.size()];
      // Read first and upgrade later, or write at once.
      if (random() % 3 == 0) storage.getObject(id);
      storage.getWriteableObject(id);
      // Others get in between the steps, as between a client's requests.
      std::this_thread::yield();
    }
  });
}

// Reads every object (in id order) and lets them go, as a fetch walks its
// groups; giving way, it lets go of what it read, waits for what it met
// holding nothing and walks again.
void read(OdbStorage& storage, const std::vector<std::uint32_t>& ids, int count, Tally& tally) {
  if (!storage.login()) {
    ++tally.refused;
    return;
  }
  odbThreadContext()->fLockWaitTime = kLongWait;
  storage.beginTransaction();
  for (int i = 0; i < count; ++i) {
    YieldingReader yielding(true);
    std::vector<std::uint32_t> held;
    try {
      for (;;) {
        try {
          for (std::uint32_t id : ids) {
            storage.getObject(id);
            held.push_back(id);
            std::this_thread::yield();
          }
          break;
        } catch (const OdbLockError& e) {
          if (e.kind() != OdbLockError::kYielded) throw;
          ++tally.errors[e.kind()];
          for (std::uint32_t id : held) storage.unlock(id);
          held.clear();
          try {
            storage.getObject(e.objectId());
            storage.unlock(e.objectId());
          } catch (const OdbLockError&) {
            // The walk meets it again.
          }
        }
      }
      ++tally.readsDone;
    } catch (const OdbLockError& e) {
      ++tally.errors[e.kind() < 6 ? e.kind() : 3];
    } catch (...) {
      ++tally.other;
    }
    for (std::uint32_t id : held) storage.unlock(id);
  }
  storage.rollback();
  storage.logout();
}

// A rights check between a writer's steps, as a lock request makes one:
// reads a few objects under the check's mark and lets go of what it read;
// given way, it lets go and judges again, the last round without the mark.
void check(OdbStorage& storage, const std::vector<std::uint32_t>& ids, std::mt19937& random, Tally& tally) {
  constexpr int kRounds = 3;
  const auto letGo = [&](const std::vector<std::uint32_t>& before) {
    std::vector<std::uint32_t> now;
    readLockedIds(storage, now);
    for (std::uint32_t id : now)
      if (std::find(before.begin(), before.end(), id) == before.end()) storage.unlock(id);
  };
  for (int round = 1;; ++round) {
    std::vector<std::uint32_t> before;
    readLockedIds(storage, before);
    try {
      CheckingReader checking(round < kRounds);
      for (int k = 0; k < 2; ++k) {
        storage.getObject(ids[random() % ids.size()]);
        std::this_thread::yield();
      }
      letGo(before);
      return;
    } catch (const OdbLockError& e) {
      letGo(before);
      if (e.kind() != OdbLockError::kYielded || round >= kRounds) throw;
      ++tally.errors[OdbLockError::kYielded];
    }
  }
}

// A writer whose transaction has an age and whose steps are a write, a read
// it keeps, or a rights check.
void writeAndCheck(OdbStorage& storage, const std::vector<std::uint32_t>& ids, unsigned seed, int count,
                   Tally& tally) {
  transactions(storage, seed, count, true, tally, [&](std::mt19937& random) {
    const unsigned steps = 2 + random() % 3;
    for (unsigned s = 0; s < steps; ++s) {
      const std::uint32_t id = ids[random() % ids.size()];
      switch (random() % 4) {
        case 0:
          storage.getObject(id);
          break;
        case 1:
          check(storage, ids, random, tally);
          break;
        default:
          storage.getWriteableObject(id);
          break;
      }
      std::this_thread::yield();
    }
  });
}

// Every thread ended without a time-out or an unexpected error, each of
// the `readers` did all its reads, something committed, and nothing is
// left locked, queued or logged in.
void expectAllEnded(MasterStorage& master, Tally& tally, int readers, int threadsBefore, const char* givenWay) {
  EXPECT_EQ(tally.refused, 0);
  EXPECT_EQ(tally.other, 0);
  EXPECT_EQ(tally.errors[OdbLockError::kReadTimeout], 0);
  EXPECT_EQ(tally.errors[OdbLockError::kWriteTimeout], 0);
  EXPECT_EQ(tally.readsDone, readers * stressIterations());
  EXPECT_GT(tally.committed, 0);
  for (int i = 0; i < kObjects; ++i) {
    EXPECT_EQ(master.lockWord(i), 0) << i;
    EXPECT_TRUE(master.queue(i).empty()) << i;
  }
  EXPECT_EQ(OdbContextManager::instance().threadCount(), threadsBefore);
  std::printf("committed %d, deadlocks %d, upgrades refused %d, %s %d\n", tally.committed.load(),
              tally.errors[OdbLockError::kDeadlock].load(), tally.errors[OdbLockError::kUpgradeRefused].load(),
              givenWay, tally.errors[OdbLockError::kYielded].load());
}

TEST(LockStress, WritersWhoseChecksGiveWayAllEnd) {
  MasterStorage master(kObjects);
  const int before = OdbContextManager::instance().threadCount();
  Tally tally;
  std::vector<std::thread> threads;
  for (int t = 0; t < kWriters; ++t)
    threads.emplace_back(
        [&, t] { writeAndCheck(master.storage(), master.ids(), 991u + unsigned(t), stressIterations(), tally); });
  for (int t = 0; t < kReaders / 2; ++t)
    threads.emplace_back([&] { read(master.storage(), master.ids(), stressIterations(), tally); });
  for (std::thread& t : threads) t.join();

  expectAllEnded(master, tally, kReaders / 2, before, "waits given way");
}

TEST(LockStress, WritersClosingCyclesBesideYieldingReadersAllEnd) {
  MasterStorage master(kObjects);
  const int before = OdbContextManager::instance().threadCount();
  Tally tally;
  std::vector<std::thread> threads;
  for (int t = 0; t < kWriters; ++t)
    threads.emplace_back([&, t] { write(master.storage(), master.ids(), 777u + unsigned(t), stressIterations(), tally); });
  for (int t = 0; t < kReaders; ++t)
    threads.emplace_back([&] { read(master.storage(), master.ids(), stressIterations(), tally); });
  for (std::thread& t : threads) t.join();

  expectAllEnded(master, tally, kReaders, before, "reads given way");
}

}  // namespace cycle_stress
