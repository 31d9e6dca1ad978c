// The transaction block's loop against a real client storage: a table of
// body behaviours, each run in one outermost block, with the pauses
// recorded by an injected sleeper.
#include <gtest/gtest.h>

#include <new>
#include <set>
#include <string>
#include <vector>

#include "../Support/SyncTestSupport.h"

SYNC_TEST_REGISTER_CLASSES()

using namespace SyncTest;

namespace {

enum class Step {
  kSucceed,
  kErrorWait,      // retryTransaction(0, 1)
  kErrorNoWait,    // retryTransaction(0, 0)
  kCancel,         // cancelTransaction
  kRestore,        // RestoreDetected
  kBadAlloc,       // not a library exception
  kNestedFailOnce  // an inner block fails on the first run only
};

enum class Outcome { kNone, kErrorDetected, kBadAlloc };

struct BlockCase {
  const char* name;
  std::vector<Step> script;  // step of run i; the last repeats
  int runs;
  int commits;
  int rollbacks;
  std::vector<int> waitSeconds;
  std::vector<int> syncEvents;
  int fetches;  // refreshes (request 128)
  Outcome outcome;
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

const Vexil::Platforms::Guid kRestorePoint{0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};

class TxnBlockTable : public SyncStorageTest, public ::testing::WithParamInterface<BlockCase> {
protected:
  void act(Step step, int run) {
    SyncClientTransactMngr& m = SyncClientTransactMngr::instance();
    switch (step) {
      case Step::kSucceed:
        return;
      case Step::kErrorWait:
        m.retryTransaction(false, true);
      case Step::kErrorNoWait:
        m.retryTransaction(false, false);
      case Step::kCancel:
        m.cancelTransaction("The object went away.");
      case Step::kRestore:
        throw SyncClientTransactMngr::RestoreDetected(kRestorePoint);
      case Step::kBadAlloc:
        throw std::bad_alloc();
      case Step::kNestedFailOnce: {
        const std::uint32_t outer = storage->threadAtStorage()->tsn();
        inBlock([&] {
          // The inner block begins nothing: same storage transaction.
          EXPECT_EQ(storage->threadAtStorage()->tsn(), outer);
          EXPECT_TRUE(m.isInTransaction());
          if (run == 0) m.retryTransaction(false, false);
        });
        return;
      }
    }
  }
};

TEST_P(TxnBlockTable, RunsRetriesAndEndsAsTheBodyAsks) {
  const BlockCase& c = GetParam();
  int runs = 0;
  std::uint32_t lastThing = 0;
  Outcome outcome = Outcome::kNone;
  std::string message;
  std::set<std::uint32_t> transactions;
  try {
    inBlock([&] {
      const int run = runs++;
      // Each attempt runs in a storage transaction of its own.
      transactions.insert(storage->threadAtStorage()->tsn());
      auto* thing = new (storage.get()) Thing;
      thing->fValue = std::uint32_t(run);
      lastThing = thing->getId();
      act(c.script[std::min<std::size_t>(std::size_t(run), c.script.size() - 1)], run);
    });
  } catch (const SyncClientTransactMngr::ErrorDetected& e) {
    outcome = Outcome::kErrorDetected;
    message = e.message();
  } catch (const std::bad_alloc&) {
    outcome = Outcome::kBadAlloc;
  }

  EXPECT_EQ(runs, c.runs);
  EXPECT_EQ(transactions.size(), std::size_t(c.runs));
  EXPECT_EQ(recorder.commits, c.commits);
  EXPECT_EQ(recorder.rollbacks, c.rollbacks);
  EXPECT_EQ(recorder.waitSeconds, c.waitSeconds);
  EXPECT_EQ(recorder.syncEvents, c.syncEvents);
  EXPECT_EQ(server.fetches, c.fetches);
  EXPECT_EQ(outcome, c.outcome);
  // Every busy period ended; no transaction stays open.
  EXPECT_EQ(recorder.depth, 0);
  EXPECT_FALSE(SyncClientTransactMngr::instance().isInTransaction());
  // Only a committed run leaves its object behind.
  EXPECT_EQ(storage->checkId(lastThing) == OdbStorage::isAllocatedId, c.commits > 0 && outcome == Outcome::kNone);
  if (outcome == Outcome::kErrorDetected && c.script.back() == Step::kCancel) {
    EXPECT_EQ(message, "The object went away.");
  }
  if (outcome == Outcome::kErrorDetected && c.script.back() == Step::kErrorWait) {
    EXPECT_EQ(message, SyncClientTransactMngr::kServerBusyText);
  }
  // Each wait slept its seconds in 50 ms slices.
  std::uint64_t expectedMs = 0;
  for (int s : c.waitSeconds) expectedMs += std::uint64_t(s) * 1000;
  EXPECT_EQ(sleeper.totalMs, expectedMs);
}

using S = Step;
INSTANTIATE_TEST_SUITE_P(
    Bodies, TxnBlockTable,
    ::testing::Values(
        BlockCase{"Success", {S::kSucceed}, 1, 1, 0, {}, {2}, 0, Outcome::kNone},
        BlockCase{"ErrorWaitFourTimes", {S::kErrorWait}, 4, 0, 4, {2, 4, 8}, {1, 1, 1, 1}, 0, Outcome::kErrorDetected},
        BlockCase{"ErrorThenSuccess", {S::kErrorNoWait, S::kSucceed}, 2, 1, 1, {}, {1, 2}, 0, Outcome::kNone},
        // The rollback, then a refresh in a transaction of its own that
        // commits; the cancel's text reaches the caller.
        BlockCase{"CancelRefreshes", {S::kCancel}, 1, 1, 1, {}, {1, 2}, 1, Outcome::kErrorDetected},
        // Restores retry without using up attempts: three restores and then
        // three server-busy failures still end in success.
        BlockCase{"RestoresDoNotCountAsRetries",
                  {S::kRestore, S::kRestore, S::kRestore, S::kErrorNoWait, S::kErrorNoWait, S::kErrorNoWait,
                   S::kSucceed},
                  7, 1, 6, {}, {1, 3, 1, 3, 1, 3, 1, 1, 1, 2}, 0, Outcome::kNone},
        BlockCase{"NestedFailureRetriedByOuter", {S::kNestedFailOnce}, 2, 1, 1, {}, {1, 2}, 0, Outcome::kNone},
        BlockCase{"BadAllocRolledBack", {S::kBadAlloc}, 1, 0, 1, {}, {1}, 0, Outcome::kBadAlloc}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

using TxnBlock = SyncStorageTest;

TEST_F(TxnBlock, RestoreReplaysBeforeTheNextAttemptWithTheLastUuid) {
  int runs = 0;
  std::vector<bool> restoredAtStart;
  inBlock([&] {
    restoredAtStart.push_back(cache()->restorePointUuid() == kRestorePoint);
    if (runs++ == 0) throw SyncClientTransactMngr::RestoreDetected(kRestorePoint);
  });
  EXPECT_EQ(restoredAtStart, (std::vector<bool>{false, true}));
  EXPECT_EQ(cache()->restorePointUuid(), kRestorePoint);
}

TEST_F(TxnBlock, RefreshFlagOfARetryRefreshesInsideTheNextAttempt) {
  int runs = 0;
  inBlock([&] {
    if (runs++ == 0) SyncClientTransactMngr::instance().retryTransaction(true, false);
  });
  EXPECT_EQ(runs, 2);
  ASSERT_EQ(server.fetches, 1);
  EXPECT_TRUE(server.fetchesInTransaction[0]);
  // The fetch moved the cache's stamp; the retry committed it.
  EXPECT_EQ(cache()->timeStamp().value(), 10u);
}

// A refresh after a cancel that fails itself must not replace the cancel,
// nor end the process by throwing while the cancel unwinds.
TEST_F(TxnBlock, FailedRefreshAfterCancelKeepsTheCancel) {
  server.failReads = true;
  try {
    inBlock([] { SyncClientTransactMngr::instance().cancelTransaction("The object went away."); });
    FAIL() << "the cancel must reach the caller";
  } catch (const SyncClientTransactMngr::ErrorDetected& e) {
    EXPECT_STREQ(e.message(), "The object went away.");
    EXPECT_EQ(e.cancel, 1);
  }
  EXPECT_EQ(server.fetches, 1);
  EXPECT_FALSE(SyncClientTransactMngr::instance().isInTransaction());
  EXPECT_EQ(recorder.depth, 0);
  // The refresh's own transaction rolled back too.
  EXPECT_EQ(recorder.rollbacks, 2);
}

// A server that gave the transaction up for other sessions' locks, the
// block holding no group lock to take first: it runs again with a refresh
// after pauses of 50 ms growing to 250 ms, and those
// answers use up none of the three attempts of other failures.
TEST_F(TxnBlock, BusyServerRunsTheBlockAgainWithRefreshAndGrowingPauses) {
  SyncClientTransactMngr& m = SyncClientTransactMngr::instance();
  int runs = 0;
  inBlock([&] {
    const int run = runs++;
    if (run < 5) m.serverBusy();
    if (run < 8) m.retryTransaction(false, false);
  });
  EXPECT_EQ(runs, 9);
  EXPECT_EQ(server.fetches, 5);
  EXPECT_EQ(sleeper.totalMs, 50u + 100u + 200u + 250u + 250u);
  EXPECT_EQ(recorder.commits, 1);
  EXPECT_EQ(recorder.depth, 0);
}

// Busy for longer than the block's busy time, with no other session's
// change coming in: the caller gets the busy text, the pauses stayed
// within that time, nothing stays open.
TEST_F(TxnBlock, BusyServerBeyondItsTimeReachesTheCallerAsBusy) {
  int runs = 0;
  try {
    inBlock([&] {
      ++runs;
      SyncClientTransactMngr::instance().serverBusy();
    });
    FAIL() << "a server busy for good must reach the caller";
  } catch (const SyncClientTransactMngr::ErrorDetected& e) {
    EXPECT_STREQ(e.message(), SyncClientTransactMngr::kServerBusyText);
    EXPECT_EQ(e.cancel, 0);
  }
  EXPECT_LE(sleeper.totalMs, CurTransactBlock::kBusyBudgetMs);
  EXPECT_GT(sleeper.totalMs, CurTransactBlock::kBusyBudgetMs - 1000);
  // 50 ms doubling to 250 ms: three pauses to 350 ms, then 38 of 250 ms,
  // and one run more at once, whose refresh brings no other's change.
  EXPECT_EQ(runs, 43);
  EXPECT_FALSE(SyncClientTransactMngr::instance().isInTransaction());
  EXPECT_EQ(recorder.depth, 0);
  EXPECT_EQ(recorder.commits, 0);
}

// The server gives the commit up: both sides rolled it back, and the whole
// block runs again, its changes made anew.
TEST_F(TxnBlock, CommitTheServerGivesUpRunsTheBlockAgain) {
  server.commitStatuses = {SyncClientTransactMngr::kBusyCode, SyncClientTransactMngr::kBusyCode};
  int runs = 0;
  std::uint32_t id = 0;
  inBlock([&] {
    ++runs;
    SyncClientTransactMngr::instance().refresh();
    id = (new (storage.get()) Thing)->getId();
  });
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(server.serverCommits, 3);
  EXPECT_EQ(sleeper.totalMs, 150u);
  EXPECT_EQ(recorder.commits, 1);
  EXPECT_TRUE(storage->isAllocated(id));
  EXPECT_FALSE(SyncClientTransactMngr::instance().isInTransaction());
}

TEST_F(TxnBlock, NestedBeginIsRefused) {
  SyncClientTransactMngr& m = SyncClientTransactMngr::instance();
  m.beginTransaction();
  EXPECT_THROW(m.beginTransaction(), Vexil::Debug::ExAssertFailed);
  EXPECT_EQ(m.transactionLevel(), 1);
  m.rollback();
}

TEST_F(TxnBlock, WaitReportsOneStepPerSlice) {
  struct Steps : SyncClientTransactMngr::ProgressEventHandler {
    void onProgress(int code, const char*, std::int32_t number) override {
      if (code == PROGRESS_STEP) ++steps;
      if (code == PROGRESS_TOTAL) total = number;
      if (code == PROGRESS_END) ++ends;
    }
    int steps = 0, total = 0, ends = 0;
  } steps;
  SyncClientTransactMngr::instance().progressEvent().attach(&steps);
  SyncClientTransactMngr::instance().waitWithProgress(2);
  EXPECT_EQ(steps.total, 40);
  EXPECT_EQ(steps.steps, 40);
  EXPECT_EQ(steps.ends, 1);
  EXPECT_EQ(sleeper.totalMs, 2000u);
}

TEST_F(TxnBlock, LocalIdsTheStorageLacksAreNotFetched) {
  SyncClientTransactMngr& m = SyncClientTransactMngr::instance();
  Vexil::Odb::OdbIllegalIdInfo info{0x1234, 0, 0};
  EXPECT_EQ(m.onOdbError(storage.get(), Vexil::Odb::ODB_ERR_ILLEGAL_ID, "", &info), 0);
  EXPECT_EQ(server.fetches, 0);
}

TEST_F(TxnBlock, ObjectsReadWithoutTrackingAreNotRecorded) {
  std::uint32_t id = 0;
  inBlock([&] { id = (new (storage.get()) Thing)->getId(); });
  SyncClientTransactMngr& m = SyncClientTransactMngr::instance();
  m.setAccessTracking(false);
  storage->getObject(id);
  EXPECT_EQ(m.readObjects().count(id), 0u);
  m.setAccessTracking(true);
  storage->getObject(id);
  EXPECT_EQ(m.readObjects().count(id), 1u);
}

}  // namespace
