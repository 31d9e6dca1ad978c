// A disk that fails (full, or an I/O error) while a commit grows the data
// file past its first mapping: the commit fails naming the file, the
// system's reason and the way out, the storage refuses further commits, and the next open
// on a sound disk holds every commit that was told done (the failed one
// whole or not at all, as its fault's place decides), and grows on.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "../Storage/StorageTestSupport.h"
#include "DurableState.h"
#include "_OdbException.h"
#include "_OdbStorageImp.h"

namespace growth_disk_fault_tests {

using namespace StorageTest;

constexpr std::uint32_t kFirstMapping = 0x100000;
constexpr std::uint32_t kBlock = 600 * 1024;

// One commit: an item holding `value` before the root's chain, naming a
// block of its own filled with the value's byte.
void addValue(OdbStorage& storage, std::uint32_t value) {
  auto* item = new (&storage) TestItem;
  item->fValue = value;
  auto* block = static_cast<char*>(storage.allocateRawData(kBlock));
  std::memset(block, int(value), kBlock);
  item->fWide = storage.imp()->heap().offsetOf(block);
  item->fNext = static_cast<TestItem*>(storage.getRoot());
  storage.setRoot(item);
}

// The chain's values, newest first; 0 for an item whose block is not whole.
std::vector<std::uint32_t> chain(OdbStorage& storage) {
  std::vector<std::uint32_t> values;
  const char* base = static_cast<const char*>(storage.imp()->baseFile().getBase());
  for (auto* item = static_cast<TestItem*>(storage.getRoot()); item && values.size() < 100; item = item->fNext.get()) {
    bool whole = true;
    for (std::uint32_t at = 0; whole && at < kBlock; at += 512)
      whole = static_cast<unsigned char>(base[item->fWide + at]) == item->fValue;
    values.push_back(whole ? item->fValue : 0);
  }
  return values;
}

enum class Outcome { kThere, kGone, kEither };

struct DiskFault {
  const char* name;
  const char* call;  // see PowerCutTest::failCalls
  const char* file;
  int error;
  Outcome failedCommit;  // after the next open
};

void PrintTo(const DiskFault& f, std::ostream* os) { *os << f.name; }

class GrowthDiskFault : public ::testing::TestWithParam<DiskFault> {};

TEST_P(GrowthDiskFault, TheCommitNamesTheFileAndTheReasonAndTheNextOpenHoldsWhatWasToldDone) {
  const DiskFault fault = GetParam();
  TempDir dir;
  std::string message;
  {
    OdbStorage storage(dir.storagePath(), kFirstMapping, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    addValue(storage, 1);
    ASSERT_EQ(storage.commit(), 1);
    PowerCutTest::failCalls(fault.call, fault.file, 1, fault.error);
    addValue(storage, 2);
    ASSERT_GT(storage.imp()->baseFile().getSize(), kFirstMapping);
    try {
      storage.commit();
      ADD_FAILURE() << "the commit was told done";
    } catch (const std::exception& e) {
      message = e.what();
    }
    EXPECT_GT(PowerCutTest::failedCalls(), 0);
    PowerCutTest::failCalls(fault.call, "", 1, 0);
    EXPECT_TRUE(storage.refusesCommits());
    // Kept for whoever tells why nothing more is saved.
    EXPECT_EQ(storage.writeFailure(), fault.error);
    storage.rollbackAll();
    storage.close();
  }
  EXPECT_NE(message.find(dir.file(fault.file + 1)), std::string::npos) << message;
  EXPECT_NE(message.find(std::strerror(fault.error)), std::string::npos) << message;
  EXPECT_NE(message.find("open the storage again once the disk is mended or has room."), std::string::npos) << message;

  OdbStorage storage(dir.storagePath(), kFirstMapping, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  EXPECT_TRUE(storage.imp()->checkStorageIntegrity(true));
  std::vector<std::uint32_t> values = chain(storage);
  if (fault.failedCommit == Outcome::kThere || (fault.failedCommit == Outcome::kEither && values.size() == 2)) {
    EXPECT_EQ(values, (std::vector<std::uint32_t>{2, 1}));
  } else {
    EXPECT_EQ(values, (std::vector<std::uint32_t>{1}));
  }
  // It grows on.
  const std::uint32_t next = values.front() + 1;
  addValue(storage, next);
  addValue(storage, next + 1);
  ASSERT_EQ(storage.commit(), 1);
  ASSERT_EQ(storage.close(), 1);
  OdbStorage again(dir.storagePath(), kFirstMapping, true, kLockBudget);
  ASSERT_TRUE(again.open());
  values.insert(values.begin(), {next + 1, next});
  EXPECT_EQ(chain(again), values);
  EXPECT_TRUE(again.imp()->checkStorageIntegrity(true));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, GrowthDiskFault,
    ::testing::Values(DiskFault{"PageWriteFullDisk", "pwrite", "/store.odb", ENOSPC, Outcome::kThere},
                      DiskFault{"PageWriteEIO", "pwrite", "/store.odb", EIO, Outcome::kThere},
                      DiskFault{"LogWriteFullDisk", "pwrite", "/LOGS/CURRENT.LOG", ENOSPC, Outcome::kGone},
                      DiskFault{"LogSyncEIO", "sync", "/LOGS/CURRENT.LOG", EIO, Outcome::kEither}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace growth_disk_fault_tests
