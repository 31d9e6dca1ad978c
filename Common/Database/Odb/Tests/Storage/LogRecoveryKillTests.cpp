// Commits that live only in the log: a child commits many rounds without a
// checkpoint and is killed between a commit's log sync and its page writes;
// further children are killed while their open writes the log's commits
// into the files. Another child runs with a small log that is written again
// from its start after every few commits, commits rounds of different sizes
// (so earlier rounds' records lie behind the current end) and is killed at
// a random round. Each reopened storage holds exactly the last round whose
// commit was logged.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "_OdbStorageImp.h"
#include "_OdbStorageLog.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace log_recovery_kill_tests {

using namespace StorageTest;

constexpr int kItems = 3000;

std::vector<std::uint32_t> chain(OdbStorage& storage) {
  std::vector<std::uint32_t> ids;
  for (auto* item = static_cast<TestItem*>(storage.getNamedRoot("items")); item; item = item->fNext.get())
    ids.push_back(item->getId());
  return ids;
}

// Round r: every `step`-th item gets r, the "round" root too.
void writeRound(OdbStorage& storage, const std::vector<std::uint32_t>& ids, std::uint32_t round, std::size_t step) {
  for (std::size_t i = 0; i < ids.size(); i += step) static_cast<TestItem*>(storage.getObject(ids[i]))->fValue = round;
  static_cast<TestItem*>(storage.getNamedRoot("round"))->fValue = round;
}

// Argument: "<first round> <last round> <checkpoint bytes> <seed>". Commits
// the rounds and is killed after the last one's log sync; sizes vary with
// the seed.
int commitRounds(const std::string& folder, const std::string& argument) {
  std::istringstream in(argument);
  std::uint32_t first = 1, rounds = 1, checkpointBytes = 0;
  unsigned seed = 0;
  in >> first >> rounds >> checkpointBytes >> seed;
  OdbStorage storage(Vexil::String::String((folder + "/store").c_str()), kMaxSize, true, kLockBudget);
  if (!storage.open()) return 2;
  storage.imp()->pageLog().setCheckpointBytes(checkpointBytes);
  const std::vector<std::uint32_t> ids = chain(storage);
  std::mt19937 random(seed);
  for (std::uint32_t r = first; r <= rounds; ++r) {
    // Every item (many pages) now and then, a few pages otherwise.
    const std::size_t step = random() % 4 == 0 ? 1 : 200 + random() % 800;
    writeRound(storage, ids, r, step);
    if (r == rounds) {
      OdbPageLog::setCrashByKill(true);
      OdbPageLog::setCrashPoint(OdbPageLog::kCrashAfterLogFlush);
    }
    storage.commit();
  }
  return 10;  // not killed
}
ChildScenarioRegistration roundsScenario("commit-rounds", &commitRounds);

// Argument: the page of the recovery at which the child is killed.
int openKilledInRecovery(const std::string& folder, const std::string& argument) {
  OdbPageLog::setCrashByKill(true);
  OdbPageLog::setCrashPoint(OdbPageLog::kCrashInRecovery, std::atoi(argument.c_str()));
  OdbStorage storage(Vexil::String::String((folder + "/store").c_str()), kMaxSize, true, kLockBudget);
  storage.open();
  return 10;  // recovery wrote fewer pages
}
ChildScenarioRegistration recoveryScenario("open-killed-in-recovery", &openKilledInRecovery);

class LogRecoveryKill : public ::testing::Test {
protected:
  void SetUp() override {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    TestItem* head = nullptr;
    for (int i = 0; i < kItems; ++i) {
      auto* item = new (&storage) TestItem;
      item->fNext = head;
      head = item;
    }
    storage.setNamedRoot("items", head);
    storage.setNamedRoot("round", new (&storage) TestItem);
    storage.commit();
    ASSERT_EQ(storage.close(), 1);
  }

  // The storage opens whole at `round`: the marker, and every item at the
  // round that last wrote it (at most `round`, and the round's own items).
  void expectRound(std::uint32_t round) {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    EXPECT_TRUE(storage.imp()->checkStorageIntegrity(true));
    EXPECT_EQ(static_cast<TestItem*>(storage.getNamedRoot("round"))->fValue, round);
    const std::vector<std::uint32_t> ids = chain(storage);
    ASSERT_EQ(ids.size(), std::size_t(kItems));
    EXPECT_EQ(static_cast<TestItem*>(storage.getObject(ids[0]))->fValue, round);  // every round writes item 0
    int ahead = 0;
    for (std::uint32_t id : ids) ahead += static_cast<TestItem*>(storage.getObject(id))->fValue > round ? 1 : 0;
    EXPECT_EQ(ahead, 0);
    ASSERT_EQ(storage.close(), 1);
  }

  TempDir dir;
};

TEST_F(LogRecoveryKill, ALogOfManyCommitsIsWrittenAgainAfterKillsDuringItsRecovery) {
  constexpr std::uint32_t kRounds = 60;
  ASSERT_EQ(runChildScenario("commit-rounds", dir.path(), "1 " + std::to_string(kRounds) + " 1000000000 7"), 128 + SIGKILL);
  ASSERT_GT(readFileBytes(dir.file("LOGS/CURRENT.LOG")).size(), std::size_t(kRounds) * 4112);  // no checkpoint
  // Killed early, late and in the middle of the writing (every round
  // writes two pages at least).
  for (const std::uint32_t page : {1u, 2 * kRounds - 1, kRounds}) {
    SCOPED_TRACE("killed at page " + std::to_string(page));
    ASSERT_EQ(runChildScenario("open-killed-in-recovery", dir.path(), std::to_string(page)), 128 + SIGKILL);
  }
  expectRound(kRounds);
}

TEST_F(LogRecoveryKill, ALogWrittenAgainFromItsStartKeepsEveryLoggedRound) {
  std::random_device device;
  const unsigned seed = std::getenv("ODB_LOG_ROUNDS_SEED") ? unsigned(std::atoi(std::getenv("ODB_LOG_ROUNDS_SEED")))
                                                            : device();
  SCOPED_TRACE("ODB_LOG_ROUNDS_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  std::uint32_t round = 0;
  for (int kill = 0; kill < 4; ++kill) {
    // A log of 40 to 100 pages: a round of every item (about 60 pages)
    // fills it, and rounds of a few pages follow behind restart records.
    const std::uint32_t checkpointBytes = (40 + random() % 60) * 4112;
    const std::uint32_t last = round + 5 + random() % 30;
    const std::string argument = std::to_string(round + 1) + " " + std::to_string(last) + " " +
                                 std::to_string(checkpointBytes) + " " + std::to_string(random());
    SCOPED_TRACE("argument " + argument);
    ASSERT_EQ(runChildScenario("commit-rounds", dir.path(), argument), 128 + SIGKILL);
    expectRound(last);
    round = last;
  }
}

}  // namespace log_recovery_kill_tests
