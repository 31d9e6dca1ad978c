// A new storage's first open killed at every step, and the folder states a
// power cut leaves (the disk keeps only what was synced, unsynced pages in
// any order): the next open always yields a usable storage, and every
// folder and file the storage creates is synced in its parent.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "_MapFile.h"
#include "_OdbBlob.h"
#include "_OdbBlobManager.h"
#include "_OdbStorageImp.h"
#include "_OdbStorageLog.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace power_cut_tests {

using namespace StorageTest;
namespace fs = std::filesystem;

namespace PowerCut {

#pragma pack(push, 1)
class BlobItem : public OdbObject {
  ODB_DECLARE_CLASS(BlobItem)

public:
  BlobItem() = default;
  explicit BlobItem(OdbVtblTag tag) : OdbObject(tag), fBlob(tag) {}
  OdbBlob fBlob;
};
#pragma pack(pop)

ODB_REGISTER_CLASS(BlobItem, OdbObject, 1)

}  // namespace PowerCut

namespace {

using PowerCut::BlobItem;
using CreationPoint = OdbStorageImp::CreationCrashPoint;

constexpr int kKilled = 128 + SIGKILL;

void writeBytes(const std::string& path, const std::string& bytes, std::size_t at = 0) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(f.good()) << path;
  f.seekp(std::streamoff(at));
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

void blobWrite(BlobItem* item, const std::string& bytes) {
  OdbBlobStream stream(item->fBlob);
  stream.seek(0, 0);
  stream.writeExact(bytes.data(), unsigned(bytes.size()));
}

std::string blobContent(BlobItem* item) {
  OdbBlobStream stream(static_cast<const OdbBlob&>(item->fBlob));
  std::string bytes;
  char buffer[4096];
  for (int n; (n = stream.read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, std::size_t(n));
  return bytes;
}

// The folder opens as a new, empty storage that keeps what is committed
// to it.
void expectNewUsableStorage(const TempDir& dir) {
  std::uint32_t id = 0;
  {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    EXPECT_FALSE(fs::exists(dir.file("LOGS/store.CREATING")));
    EXPECT_EQ(storage.getRoot(), nullptr);
    auto* item = new (&storage) TestItem;
    item->fValue = 42;
    id = item->getId();
    storage.setRoot(item);
    EXPECT_EQ(storage.commit(), 1);
    ASSERT_EQ(storage.close(), 1);
  }
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  auto* item = static_cast<TestItem*>(storage.getRoot());
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->getId(), id);
  EXPECT_EQ(item->fValue, 42u);
}

// ---- a new storage's first open, killed at each step ----

// Argument: "open <creation point>" or "commit <page-log step> <count>
// <failAfterPageWrites>".
int createAndDie(const std::string& folder, const std::string& argument) {
  std::istringstream in(argument);
  std::string where;
  int step = 0, count = 1, failPages = -1;
  in >> where >> step >> count >> failPages;
  if (where == "open") {
    OdbStorageImp::setCreationCrashPoint(static_cast<CreationPoint>(step));
  } else {
    OdbPageLog::setCrashByKill(true);
    OdbPageLog::setCrashPoint(static_cast<OdbPageLog::CrashStep>(step), count);
    MapFile::setFailAfterPageWrites(failPages);
  }
  OdbStorage storage(Vexil::String::String((folder + "/store").c_str()), kMaxSize, true, kLockBudget);
  storage.open();
  return 10;  // still alive: the point was not reached
}
ChildScenarioRegistration createScenario("create-and-die", &createAndDie);

std::string atOpen(CreationPoint point) { return "open " + std::to_string(int(point)); }
std::string atCommit(OdbPageLog::CrashStep step, int count = 1, int failAfterPageWrites = -1) {
  return "commit " + std::to_string(int(step)) + " " + std::to_string(count) + " " +
         std::to_string(failAfterPageWrites);
}

struct KillCase {
  const char* name;
  std::string argument;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class InterruptedCreation : public ::testing::TestWithParam<KillCase> {};

TEST_P(InterruptedCreation, TheNextOpenYieldsAUsableStorage) {
  TempDir dir;
  ASSERT_EQ(runChildScenario("create-and-die", dir.path(), GetParam().argument), kKilled);
  expectNewUsableStorage(dir);
}

INSTANTIATE_TEST_SUITE_P(
    KillPoints, InterruptedCreation,
    ::testing::Values(
        KillCase{"AfterTag", atOpen(CreationPoint::kAfterTag)},
        KillCase{"AfterFilesOpened", atOpen(CreationPoint::kAfterFilesOpened)},
        KillCase{"BeforeFirstCommit", atOpen(CreationPoint::kBeforeFirstCommit)},
        KillCase{"AfterLogFlush", atCommit(OdbPageLog::kCrashAfterLogFlush)},
        KillCase{"DuringFirstPageWrites", atCommit(OdbPageLog::kCrashOnFlushFailure, 1, 1)},
        KillCase{"AfterDataFileFlush", atCommit(OdbPageLog::kCrashAfterFileFlush, 1)},
        KillCase{"AfterLocalMapFlush", atCommit(OdbPageLog::kCrashAfterFileFlush, 2)},
        KillCase{"AfterGlobalMapFlush", atCommit(OdbPageLog::kCrashAfterFileFlush, 3)},
        KillCase{"BeforeTruncate", atCommit(OdbPageLog::kCrashBeforeTruncate)},
        KillCase{"AfterTruncate", atCommit(OdbPageLog::kCrashAfterTruncate)},
        KillCase{"BeforeTagRemoved", atOpen(CreationPoint::kBeforeTagRemoved)},
        KillCase{"AfterTagRemoved", atOpen(CreationPoint::kAfterTagRemoved)}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

// ---- what a power cut during the creation leaves ----

// The tag is synced before any storage file exists, so every torn state of
// the files comes with it.
struct TornCase {
  const char* name;
  void (*tear)(const TempDir& dir);
};

void PrintTo(const TornCase& c, std::ostream* os) { *os << c.name; }

class TornCreation : public ::testing::TestWithParam<TornCase> {};

TEST_P(TornCreation, TheNextOpenYieldsAUsableStorage) {
  TempDir dir;
  // Every file complete, the tag still there.
  ASSERT_EQ(runChildScenario("create-and-die", dir.path(), atOpen(CreationPoint::kBeforeTagRemoved)), kKilled);
  ASSERT_TRUE(fs::exists(dir.file("LOGS/store.CREATING")));
  GetParam().tear(dir);
  expectNewUsableStorage(dir);
}

INSTANTIATE_TEST_SUITE_P(
    States, TornCreation,
    ::testing::Values(
        TornCase{"HeaderPageLost", [](const TempDir& d) { writeBytes(d.file("store.odb"), std::string(4096, '\0')); }},
        TornCase{"DataFileCutAfterItsFirstPage", [](const TempDir& d) { fs::resize_file(d.file("store.odb"), 4096); }},
        TornCase{"GlobalMapEmpty", [](const TempDir& d) { fs::resize_file(d.file("store.gim"), 0); }},
        TornCase{"LocalMapNameLost", [](const TempDir& d) { fs::remove(d.file("store.lim")); }},
        TornCase{"OnlyTheTagKept",
                 [](const TempDir& d) {
                   for (const char* name : {"store.odb", "store.lim", "store.gim", "LOGS/CURRENT.LOG"})
                     fs::remove(d.file(name));
                 }},
        // The log is never written during a creation; a torn one is garbage.
        TornCase{"PageLogGarbage",
                 [](const TempDir& d) {
                   std::ofstream(d.file("LOGS/CURRENT.LOG"), std::ios::binary) << std::string(5000, '\x7F');
                 }}),
    [](const ::testing::TestParamInfo<TornCase>& info) { return std::string(info.param.name); });

TEST(TornCreation, ACompleteStorageIsNeverTakenForAnInterruptedCreation) {
  TempDir dir;
  std::uint32_t id = 0;
  {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    id = (new (&storage) TestItem)->getId();
    storage.commit();
    ASSERT_EQ(storage.close(), 1);
  }
  // The creation of another storage in the folder was interrupted.
  std::ofstream(dir.file("LOGS/other.CREATING")).flush();
  {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    EXPECT_NE(storage.findObject(id), nullptr);
    ASSERT_EQ(storage.close(), 1);
  }
  // Damage without the tag is refused, never formatted over.
  fs::resize_file(dir.file("store.gim"), 0);
  const auto data = readFileBytes(dir.file("store.odb"));
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  EXPECT_ANY_THROW(storage.open());
  EXPECT_EQ(readFileBytes(dir.file("store.odb")), data);
  EXPECT_FALSE(fs::exists(dir.file("LOGS/store.CREATING")));
}

TEST(TornCreation, ADataFileThatCannotBeReadIsNotTakenForANewStorage) {
  TempDir dir;
  fs::create_directory(dir.file("store.odb"));  // readable by nobody as a file
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  EXPECT_THROW(storage.open(), OdbExceptionBase);
  // A tag would make a later open remove whatever the name then holds.
  EXPECT_FALSE(fs::exists(dir.file("LOGS/store.CREATING")));
}

// ---- a page log whose header is damaged ----

// Records follow the log's header; the child dies before the commit.
int changeAfterCreation(const std::string& folder, const std::string&) {
  OdbStorage storage(Vexil::String::String((folder + "/store").c_str()), kMaxSize, true, kLockBudget);
  if (!storage.open()) return 2;
  for (int i = 0; i < 50; ++i) new (&storage) TestItem;
  // The records go to the log unsynced (they wait in memory until then).
  if (!storage.imp()->pageLog().flushLogBuffer()) return 5;
  if (fs::file_size(folder + "/LOGS/CURRENT.LOG") <= OdbPageLog::kHeaderSize) return 4;
  ::kill(::getpid(), SIGKILL);
  return 10;
}
ChildScenarioRegistration changeScenario("change-after-creation", &changeAfterCreation);

// The log's header was synced before any record followed it, so records
// behind a header the disk shows damaged are no sign of a header the disk
// lost: the open is refused, the log and the files stay as they are, and no
// creation starts over the storage.
TEST(DamagedLogHeader, RecordsBehindADamagedHeaderFailTheOpenAndStay) {
  for (const std::string& damage : {std::string(4096, '\0'), std::string(30, '\x5A')}) {
    TempDir dir;
    ASSERT_EQ(runChildScenario("change-after-creation", dir.path()), kKilled);
    writeBytes(dir.file("LOGS/CURRENT.LOG"), damage);
    const auto log = readFileBytes(dir.file("LOGS/CURRENT.LOG"));
    const auto data = readFileBytes(dir.file("store.odb"));
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    EXPECT_THROW(storage.open(), OdbExceptionBase);
    EXPECT_EQ(readFileBytes(dir.file("LOGS/CURRENT.LOG")), log);
    EXPECT_EQ(readFileBytes(dir.file("store.odb")), data);
    EXPECT_FALSE(fs::exists(dir.file("LOGS/store.CREATING")));
  }
}

// ---- folders ----

std::set<std::string>& syncedFolders() {
  static std::set<std::string> folders;
  return folders;
}

void recordSync(const char* folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  syncedFolders().insert(path);
}

class FolderSyncs : public ::testing::Test {
protected:
  void SetUp() override {
    syncedFolders().clear();
    BlobFiles::setSyncObserver(&recordSync);
  }
  void TearDown() override { BlobFiles::setSyncObserver(nullptr); }
  bool synced(const std::string& folder) const { return syncedFolders().count(folder) != 0; }

  TempDir dir;
};

TEST_F(FolderSyncs, EveryFolderAndFileTheStorageCreatesIsDurableInItsParent) {
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  EXPECT_TRUE(synced(dir.path()));  // LOGS
  syncedFolders().clear();
  ASSERT_TRUE(storage.open());
  EXPECT_TRUE(synced(dir.file("LOGS")));  // CURRENT.LOG and the creation tag
  EXPECT_TRUE(synced(dir.path()));        // the storage files

  syncedFolders().clear();
  auto* item = new (&storage) BlobItem;
  blobWrite(item, "content");
  storage.commit();
  const std::set<std::string> expected = {dir.path(),                        // BLOBS
                                          dir.file("BLOBS"),                 // LOG and the blob's folders
                                          dir.file("BLOBS/LOG"),             // BLOB.LOG
                                          dir.file("BLOBS/AB"), dir.file("BLOBS/AB/AA")};  // the blob file
  for (const std::string& folder : expected) EXPECT_TRUE(synced(folder)) << folder;
}

TEST_F(FolderSyncs, OpenEmptiesTheBlobLogFolderAndKeepsIt) {
  {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    blobWrite(new (&storage) BlobItem, "content");
    storage.commit();
    ASSERT_EQ(storage.close(), 1);
  }
  ASSERT_TRUE(fs::exists(dir.file("BLOBS/LOG/BLOB.LOG")));
  syncedFolders().clear();
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  EXPECT_TRUE(fs::is_directory(dir.file("BLOBS/LOG")));
  EXPECT_TRUE(fs::is_empty(dir.file("BLOBS/LOG")));
  EXPECT_TRUE(synced(dir.file("BLOBS/LOG")));
}

// Before its first blob change a storage may lose a blob-log folder it had
// just created; nothing relied on it yet.
TEST(LostBlobLogFolder, TheStorageOpensAndLogsItsNextBlobChange) {
  TempDir dir;
  std::uint32_t id = 0;
  {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    auto* item = new (&storage) BlobItem;
    blobWrite(item, "committed");
    id = item->getId();
    storage.commit();
    ASSERT_EQ(storage.close(), 1);
  }
  fs::remove_all(dir.file("BLOBS/LOG"));
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  auto* item = static_cast<BlobItem*>(storage.getObject(id));
  blobWrite(item, "uncommitted");
  EXPECT_GT(fs::file_size(dir.file("BLOBS/LOG/BLOB.LOG")), 0u);
  storage.rollback();
  EXPECT_EQ(blobContent(item), "committed");
}

}  // namespace

}  // namespace power_cut_tests
