// Crashes around a commit with blob changes: a child process changes a blob,
// creates another one and dies inside the transaction, after the data
// commit or after the blob log was emptied. Reopening yields the state of
// the last commit that reached the data file.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "BlobTestSupport.h"
#include "_OdbStorageLog.h"

using namespace BlobTest;
namespace fs = std::filesystem;

namespace {

const auto kOldBytes = pattern(6000, 1);
const auto kNewBytes = pattern(9000, 2);
const auto kCreatedBytes = pattern(100, 3);

// Argument: "in-txn", "after-data-commit" or "after-cut".
int changeBlobsAndCrash(const std::string& folder, const std::string& point) {
  OdbStorage storage(Vexil::String::String((folder + "/store").c_str()), kMaxSize, true, kLockBudget);
  if (!storage.open()) return 2;
  const auto facts = readFacts(folder + "/ids.txt");
  auto* a = static_cast<BlobHolder*>(storage.getObject(std::stoul(facts.at("a"))));
  writeAt(a->fBlob, 0, kNewBytes);
  auto* created = new (&storage) BlobHolder;
  writeAt(created->fBlob, 0, kCreatedBytes);
  writeFacts(folder + "/child.txt", {{"created", std::to_string(created->getId())},
                                     {"file", created->fBlob.getFileName().c_str()}});
  if (point == "in-txn") ::kill(::getpid(), SIGKILL);
  OdbThreadTransaction::setCrashPoint(point == "after-data-commit"
                                          ? OdbThreadTransaction::CrashPoint::kAfterDataCommit
                                          : OdbThreadTransaction::CrashPoint::kAfterLogCut);
  storage.commit();
  return 10;  // the crash point was not reached
}
ChildScenarioRegistration crashScenario("blob-crash", &changeBlobsAndCrash);

struct CrashCase {
  const char* point;
  int exitCode;
  bool logLeft;    // the blob log still holds the transaction's records
  bool committed;  // the data commit happened
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.point; }

class BlobCrash : public ::testing::TestWithParam<CrashCase> {
protected:
  void SetUp() override {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    auto* a = new (&storage) BlobHolder;
    writeAt(a->fBlob, 0, kOldBytes);
    storage.commit();
    writeFacts(dir.file("ids.txt"), {{"a", std::to_string(a->getId())}});
    ASSERT_EQ(storage.close(), 1);
  }
  std::uint8_t commitByteOnDisk() const { return std::uint8_t(fileBytes(dir.file("store.odb")).at(122)); }

  TempDir dir;
};

TEST_P(BlobCrash, ReopenKeepsTheLastDataCommit) {
  const CrashCase& c = GetParam();
  ASSERT_EQ(runChildScenario("blob-crash", dir.path(), c.point), c.exitCode);
  const std::uintmax_t logSize = fs::file_size(dir.file("BLOBS/LOG/BLOB.LOG"));
  EXPECT_EQ(logSize > 0, c.logLeft);
  const auto child = readFacts(dir.file("child.txt"));

  {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    auto* a = static_cast<BlobHolder*>(storage.getObject(std::stoul(readFacts(dir.file("ids.txt")).at("a"))));
    EXPECT_EQ(contentOf(a->fBlob), c.committed ? kNewBytes : kOldBytes);
    EXPECT_EQ(a->fBlob.getSize(), c.committed ? 9000u : 6000u);
    const auto id = std::stoul(child.at("created"));
    if (c.committed) {
      auto* created = static_cast<BlobHolder*>(storage.getObject(id));
      EXPECT_EQ(contentOf(created->fBlob), kCreatedBytes);
    } else {
      EXPECT_NE(storage.checkId(id), OdbStorage::isAllocatedId);
      EXPECT_FALSE(fs::exists(child.at("file")));
    }
    EXPECT_EQ(storage.close(), 1);
  }
  // Whatever the crash left, the byte is back at 1: the next crash inside a
  // transaction is replayed.
  EXPECT_EQ(commitByteOnDisk(), 1);

  if (!c.committed) return;
  ASSERT_EQ(runChildScenario("blob-crash", dir.path(), "in-txn"), 128 + SIGKILL);
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  auto* a = static_cast<BlobHolder*>(storage.getObject(std::stoul(readFacts(dir.file("ids.txt")).at("a"))));
  EXPECT_EQ(contentOf(a->fBlob), kNewBytes);
  EXPECT_FALSE(fs::exists(readFacts(dir.file("child.txt")).at("file")));
  EXPECT_EQ(storage.close(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    CrashTable, BlobCrash,
    ::testing::Values(CrashCase{"in-txn", 128 + SIGKILL, true, false},
                      CrashCase{"after-data-commit", OdbThreadTransaction::kCrashExitCode, true, true},
                      CrashCase{"after-cut", OdbThreadTransaction::kCrashExitCode, false, true}),
    [](const ::testing::TestParamInfo<CrashCase>& info) {
      std::string name = info.param.point;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

}  // namespace
