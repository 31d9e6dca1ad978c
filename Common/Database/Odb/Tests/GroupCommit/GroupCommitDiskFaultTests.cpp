// Eight storage threads commit at once and read each other's items when the
// disk starts failing (EIO or a full disk, on the page log's writes or syncs
// or on the data file's), after which the storage shuts down as the server
// does. Each committer is told what became of its commit: a commit told
// committed is there after the next open, one told failed is not (nothing
// of it), one told unknown is whole or absent; and no value a reader was
// told is lost. Checked after a plain restart and after a power cut.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <latch>
#include <map>

#include "../PowerCut/DurableState.h"
#include "../ServerTxn/ServerTxnSupport.h"
#include "../Storage/CrashChild.h"
#include "ToldNotes.h"
#include "_OdbException.h"
#include "_OdbTransaction.h"

namespace GroupCommitDiskFault {
namespace {

using GroupCommitTest::readTold;
using GroupCommitTest::Told;

using namespace ServerTxnTest;

constexpr int kThreads = 8;
constexpr int kRounds = 30;

struct Folders {
  Vexil::Testing::TempDir dir{"odbgroupfault"};
  Vexil::Testing::TempDir shadow{"odbgroupfaultshadow"};
  std::string db() const { return dir.path("db"); }
  std::string master() const { return dir.path("db/master"); }
  std::string notes(int t) const { return dir.path("thread" + std::to_string(t)); }
};

bool note(int fd, const std::string& line) {
  const std::string text = line + "\n";
  return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

struct Fault {
  const char* name;
  const char* call;     // "pwrite" or "sync"
  const char* nameEnd;  // the file that fails
  int error;
  bool checkpointEveryWrite;  // the data file's syncs come at every write
  bool cut;                   // a power cut after the shutdown
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

// Round r of thread t: a read of the neighbour's first item, told once
// durable; then both own items set to r, the first linked to a new item.
// Each commit's outcome is noted: "done", "failed" (the storage says nothing
// of it stands) or "unknown" (only the next open tells). A thread stops at
// its first failure; the storage then shuts down.
int commitUntilTheDiskFails(const Folders& folders, const Fault& fault, int count) {
  ::mkdir(folders.db().c_str(), 0700);
  PowerCutTest::recordSyncs(folders.db(), folders.shadow.path(""));
  auto storage = openMaster(folders.master());
  if (!storage) return 20;
  if (fault.checkpointEveryWrite) storage->imp()->pageLog().setCheckpointBytes(0);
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
  PowerCutTest::failCalls(fault.call, fault.nameEnd, count, fault.error);
  {
    std::vector<std::unique_ptr<StorageThread>> threads;
    for (int t = 0; t < kThreads; ++t) threads.push_back(std::make_unique<StorageThread>(*storage));
    std::latch start(kThreads);
    std::vector<std::future<int>> ends;
    for (int t = 0; t < kThreads; ++t) {
      ends.push_back(threads[std::size_t(t)]->post([&, t] {
        const int fd = ::open(folders.notes(t).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return 1;
        start.arrive_and_wait();
        const std::uint32_t neighbour = own[std::size_t(2 * ((t + 1) % kThreads))];
        int r = 1;
        try {
          for (; r <= kRounds; ++r) {
            storage->beginTransaction();
            const std::uint32_t seen = static_cast<TxnItem*>(storage->getObject(neighbour))->fValue;
            storage->awaitDurableSeen();
            note(fd, "saw " + std::to_string(seen));
            storage->rollback();

            storage->beginTransaction();
            auto* first = static_cast<TxnItem*>(storage->getWriteableObject(own[std::size_t(2 * t)]));
            auto* second = static_cast<TxnItem*>(storage->getWriteableObject(own[std::size_t(2 * t + 1)]));
            auto* fresh = new (storage.get()) TxnItem;
            fresh->fValue = std::uint32_t(t * 1000 + r);
            first->fValue = std::uint32_t(r);
            first->fNext = fresh;
            second->fValue = std::uint32_t(r);
            note(fd, "pending " + std::to_string(r) + " " + std::to_string(fresh->getId()));
            if (storage->commit() != 1) return 2;
            note(fd, "done " + std::to_string(r));
          }
        } catch (const OdbCommitUnsettledError&) {
          note(fd, "unknown " + std::to_string(r));
        } catch (const OdbExceptionBase&) {
          note(fd, "failed " + std::to_string(r));
        }
        try {
          storage->rollbackAll();
        } catch (const OdbExceptionBase&) {
        }
        ::close(fd);
        return 0;
      }));
    }
    int failed = 0;
    for (auto& end : ends) failed += end.get();
    if (failed) return 22;
  }
  const bool refuses = storage->imp()->refusesCommits();
  // The reason is kept for the server's word to its clients, whichever
  // file failed.
  const int kept = storage->writeFailure();
  storage->close();
  if (PowerCutTest::failedCalls() == 0) return 23;
  if (kept != fault.error) return 25;
  return refuses ? 0 : 24;
}

class GroupCommitDiskFault : public ::testing::TestWithParam<Fault> {};

TEST_P(GroupCommitDiskFault, EachCommitIsToldAsItIsAndNothingHalfStays) {
  const Fault fault = GetParam();
  // Early (the first writes) and in full flow.
  for (const int count : {2, 9}) {
    SCOPED_TRACE("fails from call " + std::to_string(count));
    Folders folders;
    ASSERT_TRUE(folders.dir.ok() && folders.shadow.ok());
    ASSERT_EQ(OdbTest::runInChild([&] { return commitUntilTheDiskFails(folders, fault, count); }), 0);
    if (fault.cut) PowerCutTest::cutPower(folders.db(), folders.shadow.path(""), "master");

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
    int toldOtherwise = 0;
    for (int t = 0; t < kThreads; ++t) {
      SCOPED_TRACE("thread " + std::to_string(t));
      const Told told = readTold(folders.notes(t));
      toldOtherwise += told.failed || told.unknown;
      const auto* first = static_cast<TxnItem*>(storage->findObject(own[std::size_t(2 * t)]));
      const auto* second = static_cast<TxnItem*>(storage->findObject(own[std::size_t(2 * t + 1)]));
      ASSERT_TRUE(first && second);
      const int value = int(first->fValue);
      EXPECT_EQ(second->fValue, first->fValue);
      EXPECT_GE(value, told.done) << "a commit told committed is lost";
      if (told.failed) {
        EXPECT_LT(value, told.failed) << "a commit told failed stayed";
      }
      EXPECT_LE(value, std::max(told.done, told.unknown));
      for (const auto& [round, id] : told.made) {
        const auto* made = static_cast<TxnItem*>(storage->findObject(id));
        if (round > value) {
          EXPECT_EQ(made, nullptr) << "round " << round << " is not committed";
          continue;
        }
        ASSERT_NE(made, nullptr) << "round " << round;
        EXPECT_EQ(made->fValue, std::uint32_t(t * 1000 + round));
      }
      const Told reader = readTold(folders.notes((t + kThreads - 1) % kThreads));
      EXPECT_LE(reader.seen, std::uint32_t(value)) << "a reader was told a value that was lost";
    }
    // The fault struck under the threads, not after them.
    EXPECT_GT(toldOtherwise, 0);
    storage->rollback();
    EXPECT_EQ(storage->close(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, GroupCommitDiskFault,
    ::testing::Values(Fault{"LogWriteEIO", "pwrite", "/LOGS/CURRENT.LOG", EIO, false, false},
                      Fault{"LogWriteFullDisk", "pwrite", "/LOGS/CURRENT.LOG", ENOSPC, false, false},
                      Fault{"LogWriteFullDiskThenPowerCut", "pwrite", "/LOGS/CURRENT.LOG", ENOSPC, false, true},
                      Fault{"LogSyncEIO", "sync", "/LOGS/CURRENT.LOG", EIO, false, false},
                      Fault{"LogSyncEIOThenPowerCut", "sync", "/LOGS/CURRENT.LOG", EIO, false, true},
                      Fault{"DataWriteFullDisk", "pwrite", "/master.odb", ENOSPC, false, false},
                      Fault{"DataSyncEIOThenPowerCut", "sync", "/master.odb", EIO, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace GroupCommitDiskFault
