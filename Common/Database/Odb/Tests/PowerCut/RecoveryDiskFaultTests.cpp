// A disk that fails while the open recovers commits from the page log (a
// page write, a sync of the files, the emptying of the log; an I/O error or
// a full disk): the open is refused naming the file, the system's reason
// and the way out, and the next open on a sound disk recovers every commit.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../Storage/CrashChild.h"
#include "../Storage/StorageTestSupport.h"
#include "DurableState.h"

namespace recovery_disk_fault_tests {

using namespace StorageTest;

struct DiskFault {
  const char* name;
  const char* call;  // see PowerCutTest::failCalls
  const char* file;
  int error;
};

void PrintTo(const DiskFault& f, std::ostream* os) { *os << f.name; }

class RecoveryDiskFault : public ::testing::TestWithParam<DiskFault> {};

// The words of an open that fails.
std::string openRefusal(const TempDir& dir) {
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  try {
    EXPECT_FALSE(storage.open());
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// The storage opens holding the item of value 5 it committed.
void expectTheCommitThere(const TempDir& dir) {
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  auto* root = static_cast<TestItem*>(storage.getRoot());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->fValue, 5u);
  EXPECT_EQ(storage.close(), 1);
}

TEST_P(RecoveryDiskFault, TheOpenNamesTheFileAndTheWayOutAndTheNextOpenRecovers) {
  const DiskFault fault = GetParam();
  TempDir dir;
  // Committed, never closed: the commit is in the log alone.
  ASSERT_EQ(OdbTest::runInChild([&] {
              OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
              if (!storage.open()) return 2;
              auto* item = new (&storage) TestItem;
              item->fValue = 5;
              storage.setRoot(item);
              storage.commit();
              ::kill(::getpid(), SIGKILL);
              return 3;
            }),
            128 + SIGKILL);

  PowerCutTest::failCalls(fault.call, fault.file, 1, fault.error);
  const std::string message = openRefusal(dir);
  EXPECT_GT(PowerCutTest::failedCalls(), 0);
  PowerCutTest::failCalls(fault.call, "", 1, 0);
  EXPECT_NE(message.find(dir.file(fault.file + 1)), std::string::npos) << message;
  EXPECT_NE(message.find(std::strerror(fault.error)), std::string::npos) << message;
  EXPECT_NE(message.find("open the storage again once the disk is mended"), std::string::npos) << message;

  expectTheCommitThere(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RecoveryDiskFault,
    ::testing::Values(DiskFault{"PageWriteFullDisk", "pwrite", "/store.odb", ENOSPC},
                      DiskFault{"PageWriteEIO", "pwrite", "/store.odb", EIO},
                      DiskFault{"FileSyncEIO", "sync", "/store.odb", EIO},
                      DiskFault{"LogEmptyingEIO", "pwrite", "/LOGS/CURRENT.LOG", EIO},
                      DiskFault{"LogSyncEIO", "sync", "/LOGS/CURRENT.LOG", EIO}),
    [](const auto& info) { return std::string(info.param.name); });

// The storage's folder on a file system turned read-only: the open cannot
// even open the page log. It is refused naming the log, the system's reason
// and the way out, and opens once the folder can be written again. Mounting
// needs root: a machine that does not allow it skips the test, saying so.
TEST(RecoveryDiskFault, AFolderTurnedReadOnlyFailsTheOpenNamingTheLogAndTheWayOut) {
  TempDir dir;
  MountedTmpfs disk(dir.path(), "size=16m,mode=0700");
  if (!disk.why().empty()) GTEST_SKIP() << "Skipped: " << disk.why();
  {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    auto* item = new (&storage) TestItem;
    item->fValue = 5;
    storage.setRoot(item);
    ASSERT_EQ(storage.commit(), 1);
    ASSERT_EQ(storage.close(), 1);
  }
  ASSERT_EQ(disk.remount(MS_RDONLY, nullptr), "");
  const std::string message = openRefusal(dir);
  EXPECT_NE(message.find(dir.file("LOGS/CURRENT.LOG")), std::string::npos) << message;
  EXPECT_NE(message.find(std::strerror(EROFS)), std::string::npos) << message;
  EXPECT_NE(message.find("open the storage again once the disk is mended"), std::string::npos) << message;

  ASSERT_EQ(disk.remount(0, nullptr), "");
  expectTheCommitThere(dir);
}

}  // namespace recovery_disk_fault_tests
