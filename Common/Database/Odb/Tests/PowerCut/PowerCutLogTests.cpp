// The page log is the only durable copy of every commit since the last
// checkpoint. Power cuts that drop every unsynced write, during a storage's
// life and again at each step of the recovery that follows; read errors of
// the log; torn records and records an earlier round of the log left
// behind: every commit that returned survives, and nothing else comes back.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../Storage/CrashChild.h"
#include "../Storage/StorageTestSupport.h"
#include "DurableState.h"
#include "_OdbException.h"
#include "_OdbStorageImp.h"
#include "_OdbStorageLog.h"

namespace power_cut_log_tests {

using namespace StorageTest;
using namespace PowerCutTest;
namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr int kKilled = 128 + SIGKILL;
constexpr int kSurvived = 10;

// A storage opened at a first mapping of one slot grows past it at its
// first growing commit.
constexpr std::uint32_t kOneSlot = 0x100000;
constexpr std::uint32_t kGrowingBlock = 600 * 1024;

std::unique_ptr<OdbStorage> openStorage(const TempDir& dir, std::uint32_t firstMapping = kMaxSize) {
  auto storage = std::make_unique<OdbStorage>(dir.storagePath(), firstMapping, true, kLockBudget);
  if (!storage->open()) return nullptr;
  return storage;
}

// One commit: a new item holding `value` in front of the root's chain; a
// growing one also names a block of its own filled with the value's byte.
void commitValue(OdbStorage& storage, std::uint32_t value, bool growing = false) {
  auto* item = new (&storage) TestItem;
  item->fValue = value;
  if (growing) {
    auto* block = static_cast<char*>(storage.allocateRawData(kGrowingBlock));
    std::memset(block, int(value), kGrowingBlock);
    item->fWide = storage.imp()->heap().offsetOf(block);
  }
  item->fNext = static_cast<TestItem*>(storage.getRoot());
  storage.setRoot(item);
  storage.commit();
}

// The values of the root's chain, newest first; 0 for an item whose block
// does not hold its value's byte throughout.
std::vector<std::uint32_t> chain(OdbStorage& storage) {
  std::vector<std::uint32_t> values;
  const char* base = static_cast<const char*>(storage.imp()->baseFile().getBase());
  for (auto* item = static_cast<TestItem*>(storage.getRoot()); item && values.size() < 100; item = item->fNext.get()) {
    bool whole = true;
    for (std::uint32_t at = 0; item->fWide && whole && at < kGrowingBlock; at += 512)
      whole = static_cast<unsigned char>(base[item->fWide + at]) == item->fValue;
    values.push_back(whole ? item->fValue : 0);
  }
  return values;
}

std::vector<std::uint32_t> countDown(std::uint32_t from) {
  std::vector<std::uint32_t> values;
  for (std::uint32_t v = from; v > 0; --v) values.push_back(v);
  return values;
}

void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::uint32_t u32At(const Bytes& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}

// A log's layout, whatever its format: records follow the header.
struct LogLayout {
  std::size_t header;
  std::size_t record;
  explicit LogLayout(const Bytes& log)
      : header(std::size_t(log[0]) | std::size_t(log[1]) << 8), record(u32At(log, 26) + 16) {}
  std::size_t at(std::size_t i) const { return header + i * record; }
  // Records up to the first all-zero head (the log's room beyond its end).
  std::size_t count(const Bytes& log) const {
    std::size_t n = 0;
    while (at(n + 1) <= log.size() && std::any_of(log.begin() + at(n), log.begin() + at(n) + 12, [](unsigned char b) { return b; }))
      ++n;
    return n;
  }
};

// Runs body in a child whose syncs are recorded; the child's end is a crash.
template <class Body>
int recordedChild(const TempDir& dir, const TempDir& shadow, Body&& body) {
  return OdbTest::runInChild([&] {
    recordSyncs(dir.path(), shadow.path());
    return body();
  });
}

// ---- power cuts during a storage's life and its recovery ----

// An open killed at one step; the step's count-th time.
struct OpenCut {
  OdbPageLog::CrashStep step;
  int count;
};

int openAndDie(const TempDir& dir, OpenCut cut, std::uint32_t firstMapping) {
  OdbPageLog::setCrashByKill(true);
  OdbPageLog::setCrashPoint(cut.step, cut.count);
  auto storage = openStorage(dir, firstMapping);
  return storage ? kSurvived : 2;
}

struct CutPlan {
  int commits;
  // The first open after the cut is killed once its recovery synced the
  // files, before the log was emptied; else at each page it writes.
  bool afterSyncFirst;
  // Each commit grows the data file, from a first mapping of one slot, far
  // past it; the recoveries are killed at every 37th page they write.
  bool growing = false;
  // A checkpoint once the log passes this many bytes (0: the storage's
  // own): the grown file synced, later commits in the log alone.
  std::uint32_t checkpointBytes = 0;
};

void PrintTo(const CutPlan& plan, std::ostream* os) {
  *os << plan.commits << (plan.growing ? " growing" : "") << " commits"
      << (plan.afterSyncFirst ? ", after the sync first" : "")
      << (plan.checkpointBytes ? ", checkpoints on the way" : "");
}

class PowerCuts : public ::testing::TestWithParam<CutPlan> {};

TEST_P(PowerCuts, EveryCommitThatReturnedSurvivesCutsAtEveryStepOfTheRecovery) {
  const CutPlan plan = GetParam();
  TempDir dir, shadow;
  const std::uint32_t firstMapping = plan.growing ? kOneSlot : kMaxSize;
  // Created, committed to, never closed: no checkpoint since the creation.
  ASSERT_EQ(recordedChild(dir, shadow, [&] {
              auto storage = openStorage(dir, firstMapping);
              if (!storage) return 2;
              if (plan.checkpointBytes) storage->imp()->pageLog().setCheckpointBytes(plan.checkpointBytes);
              for (int i = 1; i <= plan.commits; ++i) commitValue(*storage, std::uint32_t(i), plan.growing);
              if (plan.growing && storage->imp()->baseFile().getSize() <= kOneSlot + kGrowingBlock) return 4;
              ::kill(::getpid(), SIGKILL);
              return 3;
            }),
            kKilled);
  cutPower(dir.path(), shadow.path());
  const auto cutOpen = [&](OpenCut cut) {
    const int code = recordedChild(dir, shadow, [&] { return openAndDie(dir, cut, firstMapping); });
    cutPower(dir.path(), shadow.path());
    return code;
  };
  if (plan.afterSyncFirst) {
    EXPECT_EQ(cutOpen({OdbPageLog::kCrashAfterRecoverySync, 1}), kKilled);
  }
  // Killed at the first page recovery writes, then at the second of the
  // next recovery, and so on, until one recovery ends; the open goes on
  // then and its process ends without a close, a crash as well.
  int page = 1;
  for (; page < 2000; page += plan.growing ? 37 : 1) {
    const int code = cutOpen({OdbPageLog::kCrashInRecovery, page});
    ASSERT_TRUE(code == kKilled || code == kSurvived) << code;
    if (code == kSurvived) break;
  }
  EXPECT_GT(page, 1);  // the log had pages to write
  for (OdbPageLog::CrashStep step : {OdbPageLog::kCrashAfterLogFlush, OdbPageLog::kCrashBeforeTruncate}) {
    const int code = cutOpen({step, 1});
    ASSERT_TRUE(code == kKilled || code == kSurvived) << code;
  }
  auto storage = openStorage(dir, firstMapping);
  ASSERT_TRUE(storage);
  EXPECT_FALSE(fs::exists(dir.file("LOGS/store.CREATING")));
  EXPECT_EQ(chain(*storage), countDown(std::uint32_t(plan.commits)));
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(true));
}

INSTANTIATE_TEST_SUITE_P(Plans, PowerCuts,
                         ::testing::Values(CutPlan{1, false}, CutPlan{2, false}, CutPlan{3, false}, CutPlan{3, true},
                                           CutPlan{3, false, true}, CutPlan{3, true, true},
                                           CutPlan{3, false, true, 1500000}));

// ---- read errors ----

// A storage with `commits` commits since its creation, all in its log
// alone: the power was cut before a checkpoint.
void makeLoggedCommits(const TempDir& dir, const TempDir& shadow, int commits) {
  ASSERT_EQ(recordedChild(dir, shadow, [&] {
              auto storage = openStorage(dir);
              if (!storage) return 2;
              for (int i = 1; i <= commits; ++i) commitValue(*storage, std::uint32_t(i));
              ::kill(::getpid(), SIGKILL);
              return 3;
            }),
            kKilled);
  cutPower(dir.path(), shadow.path());
}

TEST(LogReadError, FailsTheOpenNamesTheLogAndKeepsItForTheNextOpen) {
  TempDir dir, shadow;
  makeLoggedCommits(dir, shadow, 3);
  const std::string logPath = dir.file("LOGS/CURRENT.LOG");
  const Bytes log = readFileBytes(logPath);
  const LogLayout layout(log);
  ASSERT_GE(layout.count(log), 3u);
  struct Where {
    const char* name;
    std::int64_t offset;
  };
  for (const Where& where : {Where{"header", 2}, Where{"middle record", std::int64_t(layout.at(1) + 100)}}) {
    SCOPED_TRACE(where.name);
    OdbPageLog::setFailLogReadAt(where.offset);
    std::string message;
    try {
      OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
      storage.open();
    } catch (const OdbExceptionBase& e) {
      message = e.what();
    }
    OdbPageLog::setFailLogReadAt(-1);
    EXPECT_NE(message.find("Can't read log file"), std::string::npos) << message;
    EXPECT_NE(message.find(logPath), std::string::npos) << message;
    EXPECT_EQ(readFileBytes(logPath), log);
  }
  auto storage = openStorage(dir);
  ASSERT_TRUE(storage);
  EXPECT_EQ(chain(*storage), countDown(3));
}

// ---- the round an open takes up ----

// A process killed inside the log's reset leaves the next round's header
// written and not synced. An open that finds that header with nothing
// behind it writes no record behind a header the disk may not hold: when
// it ends, the header on disk is the live one.
TEST(ResumedRound, AnOpenLeavesTheLogsHeaderDurable) {
  TempDir dir, shadow;
  recordSyncs(dir.path(), shadow.path());
  {
    auto storage = openStorage(dir);
    ASSERT_TRUE(storage);
    commitValue(*storage, 1);
    ASSERT_EQ(storage->close(), 1);
  }
  const std::string logPath = dir.file("LOGS/CURRENT.LOG");
  Bytes log = readFileBytes(logPath);
  ASSERT_EQ(log.size(), OdbPageLog::kHeaderSize);
  const std::uint32_t next = u32At(log, 30) + 1;
  std::memcpy(&log[30], &next, sizeof next);
  writeBytes(logPath, log);  // no sync

  auto storage = openStorage(dir);
  ASSERT_TRUE(storage);
  const Bytes live = readFileBytes(logPath);
  const Bytes durable = readFileBytes(shadow.file("LOGS/CURRENT.LOG"));
  ASSERT_GE(live.size(), OdbPageLog::kHeaderSize);
  ASSERT_GE(durable.size(), OdbPageLog::kHeaderSize);
  EXPECT_TRUE(std::equal(live.begin(), live.begin() + OdbPageLog::kHeaderSize, durable.begin()));
  commitValue(*storage, 2);
  EXPECT_EQ(storage->close(), 1);
  stopRecording();
}

// ---- torn records ----

// Two commits; the process is killed right after the second one's log
// sync, before any of its pages reached the files.
Bytes makeUnwrittenCommit(const TempDir& dir) {
  EXPECT_EQ(OdbTest::runInChild([&] {
              auto storage = openStorage(dir);
              if (!storage) return 2;
              commitValue(*storage, 1);
              OdbPageLog::setCrashByKill(true);
              OdbPageLog::setCrashPoint(OdbPageLog::kCrashAfterLogFlush);
              commitValue(*storage, 2);
              return 3;
            }),
            kKilled);
  return readFileBytes(dir.file("LOGS/CURRENT.LOG"));
}

TEST(TornRecord, ARecordWithMovedBytesOfTheSameWordSumIsRefused) {
  TempDir dir;
  Bytes log = makeUnwrittenCommit(dir);
  const LogLayout layout(log);
  const std::size_t records = layout.count(log);
  ASSERT_GE(records, 2u);
  // The last commit's first record: the one after the commit before it.
  std::size_t first = records - 1;
  while (first > 0 && !(u32At(log, layout.at(first - 1)) & OdbPageLog::kCommitEnd)) --first;
  // Two different words of its page change places: a torn write whose
  // stale part has the same sum of words.
  const std::size_t page = layout.at(first) + 12;
  std::size_t a = 0, b = 4;
  while (b + 4 <= layout.record - 16 && u32At(log, page + a) == u32At(log, page + b)) b += 4;
  ASSERT_LT(b + 4, layout.record - 16);
  std::swap_ranges(log.begin() + std::ptrdiff_t(page + a), log.begin() + std::ptrdiff_t(page + a + 4),
                   log.begin() + std::ptrdiff_t(page + b));
  writeBytes(dir.file("LOGS/CURRENT.LOG"), log);

  auto storage = openStorage(dir);
  ASSERT_TRUE(storage);
  EXPECT_EQ(chain(*storage), countDown(1));  // the commit before
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(true));
}

// ---- records of an earlier round ----

TEST(EarlierRound, RecordsLeftBehindTheEndOfAShorterRoundAreIgnored) {
  TempDir dir;
  // Round one: four commits, killed after the last one's log sync.
  ASSERT_EQ(OdbTest::runInChild([&] {
              auto storage = openStorage(dir);
              if (!storage) return 2;
              for (std::uint32_t v = 1; v <= 3; ++v) commitValue(*storage, v);
              OdbPageLog::setCrashByKill(true);
              OdbPageLog::setCrashPoint(OdbPageLog::kCrashAfterLogFlush);
              commitValue(*storage, 4);
              return 3;
            }),
            kKilled);
  const Bytes earlier = readFileBytes(dir.file("LOGS/CURRENT.LOG"));
  // Recovery empties the log; round two holds one commit.
  ASSERT_EQ(OdbTest::runInChild([&] {
              auto storage = openStorage(dir);
              if (!storage || chain(*storage) != countDown(4)) return 2;
              auto* root = static_cast<TestItem*>(storage->getRoot());
              root->fValue = 40;
              OdbPageLog::setCrashByKill(true);
              OdbPageLog::setCrashPoint(OdbPageLog::kCrashAfterLogFlush);
              storage->commit();
              return 3;
            }),
            kKilled);
  Bytes log = readFileBytes(dir.file("LOGS/CURRENT.LOG"));
  const LogLayout layout(log), earlierLayout(earlier);
  const std::size_t end = layout.at(layout.count(log));
  ASSERT_LT(end, earlierLayout.at(earlierLayout.count(earlier)));
  // The disk shows the earlier round's records behind the new end.
  if (log.size() < earlier.size()) log.resize(earlier.size());
  std::copy(earlier.begin() + std::ptrdiff_t(end), earlier.end(), log.begin() + std::ptrdiff_t(end));
  writeBytes(dir.file("LOGS/CURRENT.LOG"), log);

  auto storage = openStorage(dir);
  ASSERT_TRUE(storage);
  std::vector<std::uint32_t> expected = countDown(4);
  expected[0] = 40;
  EXPECT_EQ(chain(*storage), expected);
}

}  // namespace

}  // namespace power_cut_log_tests
