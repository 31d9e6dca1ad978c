// A child commits rounds of a transaction that changes every page of a
// large heap and is killed at a point chosen at random: during the first
// writes (while before-images go to the log), between the data pages of
// the commit, or at one of the commit's steps. The reopened storage holds
// exactly the last committed round, or the round in flight when the kill
// came after its commit was logged.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "_MapFile.h"
#include "_OdbStorageImp.h"
#include "_OdbStorageLog.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace commit_kill_tests {

using namespace StorageTest;

namespace {

constexpr int kItems = 12000;
constexpr std::uint32_t kMaxRoundsPerChild = 3;

enum KillKind : int {
  kAtWriteFault = 0,    // the n-th first write to a page of the round
  kBetweenPageWrites,   // after n data pages of the commit are on the file
  kAfterLogFlush,
  kAfterFileFlush,      // after the n-th map file's pages are on disk
  kBeforeTruncate,
  kAfterTruncate,       // the commit is complete
  kKillKinds
};

const char* const kKindNames[kKillKinds] = {"at write fault",  "between page writes", "after log flush",
                                            "after file flush", "before truncate",     "after truncate"};

std::string idsFile(const std::string& folder) { return folder + "/ids.txt"; }

std::vector<std::uint32_t> readIds(const std::string& folder) {
  std::vector<std::uint32_t> ids;
  std::ifstream in(idsFile(folder));
  for (std::uint32_t id; in >> id;) ids.push_back(id);
  return ids;
}

std::atomic<int> gFaultsLeft{-1};

void killAtFault(void*, void*) {
  if (gFaultsLeft.fetch_sub(1) == 1) ::kill(::getpid(), SIGKILL);
}

// One round: every item and a new round marker get the round's value.
void writeRound(OdbStorage& storage, const std::vector<std::uint32_t>& ids, std::uint32_t round) {
  for (std::uint32_t id : ids) static_cast<TestItem*>(storage.getObject(id))->fValue = round;
  auto* marker = new (&storage) TestItem;
  marker->fValue = round;
  OdbObject* old = storage.getNamedRoot("round");
  storage.setNamedRoot("round", marker);
  delete old;
}

// Argument: "<kill round> <kind> <n>"; rounds before the kill round commit
// normally.
int commitUntilKilled(const std::string& folder, const std::string& argument) {
  std::istringstream in(argument);
  std::uint32_t killRound = 1;
  int kind = 0, n = 1;
  in >> killRound >> kind >> n;
  const std::vector<std::uint32_t> ids = readIds(folder);
  OdbStorage storage(Vexil::String::String((folder + "/store").c_str()), kMaxSize, true, kLockBudget);
  if (!storage.open()) return 2;
  std::uint32_t round = static_cast<TestItem*>(storage.getObject(ids.front()))->fValue;
  for (std::uint32_t r = 1; r <= killRound; ++r) {
    ++round;
    if (r == killRound && kind == kAtWriteFault) {
      gFaultsLeft.store(n);
      MapFile::setWriteFaultObserver(&killAtFault, nullptr);
    }
    writeRound(storage, ids, round);
    if (r == killRound) {
      switch (kind) {
        case kBetweenPageWrites:
          MapFile::setFailAfterPageWrites(n);
          OdbPageLog::setCrashPoint(OdbPageLog::kCrashOnFlushFailure);
          break;
        case kAfterLogFlush: OdbPageLog::setCrashPoint(OdbPageLog::kCrashAfterLogFlush); break;
        case kAfterFileFlush: OdbPageLog::setCrashPoint(OdbPageLog::kCrashAfterFileFlush, n); break;
        case kBeforeTruncate: OdbPageLog::setCrashPoint(OdbPageLog::kCrashBeforeTruncate); break;
        case kAfterTruncate: OdbPageLog::setCrashPoint(OdbPageLog::kCrashAfterTruncate); break;
        default: break;
      }
    }
    // Pages a commit keeps writable take no fault in the next round: the
    // round that dies at its n-th first write starts with none kept.
    if (kind == kAtWriteFault && r + 1 == killRound) storage.imp()->baseFile().setKeepPages(0);
    storage.commit();
    recordRound(folder, round);
  }
  return 10;  // the kill point was not reached
}
ChildScenarioRegistration commitKillScenario("commit-until-killed", &commitUntilKilled);

}  // namespace

TEST(CommitKill, ReopenYieldsTheLastCommittedOrTheInFlightRoundExactly) {
  TempDir dir;
  {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    std::ofstream out(idsFile(dir.path()));
    for (int i = 0; i < kItems; ++i) out << (new (&storage) TestItem)->getId() << '\n';
    storage.setNamedRoot("round", new (&storage) TestItem);
    storage.commit();
    ASSERT_EQ(storage.close(), 1);
  }
  recordRound(dir.path(), 0);
  const std::vector<std::uint32_t> ids = readIds(dir.path());
  ASSERT_EQ(ids.size(), std::size_t(kItems));

  std::random_device device;
  const unsigned seed = std::getenv("ODB_COMMIT_KILL_SEED") ? unsigned(std::atoi(std::getenv("ODB_COMMIT_KILL_SEED")))
                                                             : device();
  SCOPED_TRACE("ODB_COMMIT_KILL_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  for (int kill = 0; kill < 2 * kKillKinds; ++kill) {
    // Every kind at least once, the rest at random.
    const int kind = kill < kKillKinds ? kill : int(random() % kKillKinds);
    const std::uint32_t killRound = 1 + random() % kMaxRoundsPerChild;
    int n = 1;
    if (kind == kAtWriteFault) n = 1 + int(random() % 100);
    if (kind == kBetweenPageWrites) n = int(random() % 100);
    if (kind == kAfterFileFlush) n = 1 + int(random() % 2);
    const std::string argument = std::to_string(killRound) + " " + std::to_string(kind) + " " + std::to_string(n);
    SCOPED_TRACE(std::string(kKindNames[kind]) + ", argument " + argument);

    const std::uint32_t before = recordedRound(dir.path());
    const int code = runChildScenario("commit-until-killed", dir.path(), argument);
    ASSERT_EQ(code, kind == kAtWriteFault ? 128 + SIGKILL : OdbPageLog::kCrashExitCode);
    const std::uint32_t committed = recordedRound(dir.path());
    ASSERT_EQ(committed, before + killRound - 1);
    // The log sync is the commit point: every kill at a commit step comes after it.
    const std::uint32_t expected = kind == kAtWriteFault ? committed : committed + 1;

    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    EXPECT_TRUE(storage.imp()->checkStorageIntegrity(true));
    int wrong = 0;
    for (std::uint32_t id : ids) {
      auto* item = static_cast<TestItem*>(storage.findObject(id));
      if (!item || item->fValue != expected) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "items not at round " << expected;
    auto* marker = static_cast<TestItem*>(storage.getNamedRoot("round"));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->fValue, expected);
    ASSERT_EQ(storage.close(), 1);
    recordRound(dir.path(), expected);
  }
}

}  // namespace commit_kill_tests
