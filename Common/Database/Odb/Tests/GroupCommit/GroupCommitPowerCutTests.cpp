// Eight storage threads commit at once and read each other's items; the
// power is cut at a step of a shared write (every unsynced write lost), and
// again at a page of the recovery that follows. After the last open every
// commit that returned is there, the one each thread had under way is whole
// or absent, and no thread was told a value that did not survive: a reader
// owes the write that carries what it read before it tells it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <latch>
#include <map>
#include <random>

#include "../PowerCut/DurableState.h"
#include "../ServerTxn/ServerTxnSupport.h"
#include "../Storage/CrashChild.h"
#include "ToldNotes.h"
#include "_OdbStorageLog.h"

namespace GroupCommitPowerCut {
namespace {

using GroupCommitTest::readTold;
using GroupCommitTest::Told;

using namespace ServerTxnTest;

constexpr int kThreads = 8;
constexpr int kRounds = 30;
constexpr int kKilled = 128 + SIGKILL;
constexpr int kSurvived = 10;

struct Folders {
  Vexil::Testing::TempDir dir{"odbgroupcut"};
  Vexil::Testing::TempDir shadow{"odbgroupshadow"};
  std::string db() const { return dir.path("db"); }
  std::string master() const { return dir.path("db/master"); }
  std::string notes(int t) const { return dir.path("thread" + std::to_string(t)); }
};

// A child whose syncs of the storage's folder are recorded; its end is a crash.
template <class Body>
int recordedChild(const Folders& folders, Body&& body) {
  return OdbTest::runInChild([&] {
    PowerCutTest::recordSyncs(folders.db(), folders.shadow.path(""));
    return body();
  });
}

void cut(const Folders& folders) { PowerCutTest::cutPower(folders.db(), folders.shadow.path(""), "master"); }

// Appends one line; notes are what a thread told, outside the storage.
bool note(int fd, const std::string& line) {
  const std::string text = line + "\n";
  return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::uint32_t ownItem(const std::vector<std::uint32_t>& own, int t) { return own[std::size_t(2 * t)]; }

// Round r of thread t reads its neighbour's first item in a transaction of
// its own and tells the value once what it read is durable, then sets both
// of its items to r and links the first to a new item.
int commitUntilCut(const Folders& folders, OdbPageLog::GroupCrashStep step, int count, bool checkpointEveryWrite) {
  ::mkdir(folders.db().c_str(), 0700);
  auto storage = openMaster(folders.master());
  if (!storage) return 20;
  if (checkpointEveryWrite) storage->imp()->pageLog().setCheckpointBytes(0);
  std::vector<std::uint32_t> own;
  storage->beginTransaction();
  for (int i = 0; i < 2 * kThreads; ++i) {
    own.push_back((new (storage.get()) TxnItem)->getId());
    setText(*storage, new (storage.get()) TxnItem, std::string(5000, 'f'));
  }
  if (storage->commit() != 1) return 21;
  {
    std::ofstream seed(folders.dir.path("seed"));
    for (std::uint32_t id : own) seed << id << "\n";
  }
  OdbPageLog::setGroupCrashPoint(step, count);
  std::vector<std::unique_ptr<StorageThread>> threads;
  for (int t = 0; t < kThreads; ++t) threads.push_back(std::make_unique<StorageThread>(*storage));
  std::latch start(kThreads);
  std::vector<std::future<int>> ends;
  for (int t = 0; t < kThreads; ++t) {
    ends.push_back(threads[std::size_t(t)]->post([&, t] {
      const int fd = ::open(folders.notes(t).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (fd < 0) return 1;
      start.arrive_and_wait();
      const std::uint32_t neighbour = ownItem(own, (t + 1) % kThreads);
      for (int r = 1; r <= kRounds; ++r) {
        storage->beginTransaction();
        const std::uint32_t seen = static_cast<TxnItem*>(storage->getObject(neighbour))->fValue;
        storage->awaitDurableSeen();
        if (!note(fd, "saw " + std::to_string(seen))) return 1;
        storage->rollback();

        storage->beginTransaction();
        auto* first = static_cast<TxnItem*>(storage->getWriteableObject(own[std::size_t(2 * t)]));
        auto* second = static_cast<TxnItem*>(storage->getWriteableObject(own[std::size_t(2 * t + 1)]));
        auto* fresh = new (storage.get()) TxnItem;
        fresh->fValue = std::uint32_t(t * 1000 + r);
        first->fValue = std::uint32_t(r);
        first->fNext = fresh;
        second->fValue = std::uint32_t(r);
        if (!note(fd, "pending " + std::to_string(r) + " " + std::to_string(fresh->getId()))) return 1;
        if (storage->commit() != 1) return 2;
        if (!note(fd, "done " + std::to_string(r))) return 1;
      }
      ::close(fd);
      return 0;
    }));
  }
  int failed = 0;
  for (auto& end : ends) failed += end.get();
  return failed ? 22 : kSurvived;
}

struct CutCase {
  OdbPageLog::GroupCrashStep step;
  const char* name;
  bool checkpointEveryWrite;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class GroupCommitPowerCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(GroupCommitPowerCut, EveryToldCommitAndEveryToldReadSurvive) {
  std::mt19937 random(4321u + unsigned(GetParam().step));
  const int count = 1 + int(random() % 25);
  SCOPED_TRACE(std::string(GetParam().name) + " #" + std::to_string(count));
  Folders folders;
  ASSERT_TRUE(folders.dir.ok() && folders.shadow.ok());
  ASSERT_EQ(recordedChild(folders, [&] {
              return commitUntilCut(folders, GetParam().step, count, GetParam().checkpointEveryWrite);
            }),
            kKilled);
  cut(folders);
  // The recovery cut at its first page, then again at a later one of the
  // recovery that follows (each starts anew), then one that ends: the open
  // goes on and ends without a close.
  for (const int page : {1, 2 + int(random() % 40), 0}) {
    const int code = recordedChild(folders, [&] {
      OdbPageLog::setCrashByKill(true);
      if (page) OdbPageLog::setCrashPoint(OdbPageLog::kCrashInRecovery, page);
      return openMaster(folders.master()) ? kSurvived : 2;
    });
    cut(folders);
    ASSERT_TRUE(code == kKilled || code == kSurvived) << code;
    if (!page) {
      EXPECT_EQ(code, kSurvived);
    }
  }

  std::vector<std::uint32_t> own;
  {
    std::ifstream seed(folders.dir.path("seed"));
    for (std::uint32_t id = 0; seed >> id;) own.push_back(id);
  }
  ASSERT_EQ(own.size(), std::size_t(2 * kThreads));
  auto storage = openMaster(folders.master());
  ASSERT_TRUE(storage);
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(false));
  storage->beginTransaction();
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE("thread " + std::to_string(t));
    const Told told = readTold(folders.notes(t));
    const auto* first = static_cast<TxnItem*>(storage->findObject(ownItem(own, t)));
    const auto* second = static_cast<TxnItem*>(storage->findObject(own[std::size_t(2 * t + 1)]));
    ASSERT_TRUE(first && second);
    const int value = int(first->fValue);
    EXPECT_EQ(second->fValue, first->fValue);
    EXPECT_GE(value, told.done);
    EXPECT_LE(value, std::max(told.done, told.pending));
    for (const auto& [round, id] : told.made) {
      const auto* made = static_cast<TxnItem*>(storage->findObject(id));
      if (round > value) {
        EXPECT_EQ(made, nullptr) << "round " << round << " is not committed";
        continue;
      }
      ASSERT_NE(made, nullptr) << "round " << round;
      EXPECT_EQ(made->fValue, std::uint32_t(t * 1000 + round));
    }
    // What the thread before this one read of it.
    const Told reader = readTold(folders.notes((t + kThreads - 1) % kThreads));
    EXPECT_LE(reader.seen, std::uint32_t(value)) << "a reader was told a value that was lost";
  }
  storage->rollback();
  EXPECT_EQ(storage->close(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    CutInASharedWrite, GroupCommitPowerCut,
    ::testing::Values(CutCase{OdbPageLog::kGroupBeforeWrite, "BeforeTheWrite", false},
                      CutCase{OdbPageLog::kGroupAfterLogSync, "AfterTheLogSync", false},
                      CutCase{OdbPageLog::kGroupBetweenPageWrites, "BetweenPageWrites", false},
                      CutCase{OdbPageLog::kGroupBeforeReplies, "BeforeTheReplies", false},
                      CutCase{OdbPageLog::kGroupBetweenPageWrites, "BetweenPageWritesWithCheckpoints", true},
                      CutCase{OdbPageLog::kGroupAfterSync, "InACheckpoint", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace GroupCommitPowerCut
