// The storage's life cycle through its facade: create, fill, commit, close,
// reopen in a fresh process, the storage-id limit, one storage per folder,
// refused formats, and crash recovery at injected points of a commit.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "_OdbStorageDamagedError.h"
#include "_Arena.h"
#include "_OdbIdMap.h"
#include "_OdbStorageImp.h"
#include "_OdbStorageLog.h"
#include "_assert.h"
#include "_synchro.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace storage_tests {

using namespace StorageTest;
using Vexil::Debug::ExAssertFailed;

namespace {

// The writing parent and the reopening child both loop over this count and derive the expected
// fields from the index, so only ids, kinds and links have to travel through the facts file.
constexpr int kItemCount = 1000;

// Differs for each index and is not zero for any index used here: 0 gives 1, 999 gives 6994. An
// untouched zero field is therefore told apart from item 0.
std::uint32_t valueOf(int i) { return static_cast<std::uint32_t>(i) * 7u + 1u; }
// Puts the index into both halves of the 64-bit field: 1 gives 0x200000001. A copy cut to 32 bits
// would lose the upper part and fail the comparison.
std::int64_t wideOf(int i) { return (static_cast<std::int64_t>(i) << 33) | i; }

// ---- the child that reopens what the parent wrote ----

int verifyReopen(const std::string& folder, const std::string&) {
  // The result tells the parent how far the check got: 2 when the storage did not open, 3 when the
  // facts lack an item, 1 when at least one comparison failed, 0 when all held.
  const auto facts = readFacts(folder + "/facts.txt");
  OdbStorage storage(Vexil::String::String((folder + "/store").c_str()), kMaxSize, true, kLockBudget);
  if (!storage.open()) return 2;
  int failures = 0;
  // Notes a mismatch and lets the loop go on, so one run of the child lists the mismatches of many
  // objects instead of stopping at the first.
  auto fail = [&](const std::string& what) {
    std::fprintf(stderr, "reopen check failed: %s\n", what.c_str());
    ++failures;
  };
  for (int i = 0; i < kItemCount; ++i) {
    const auto it = facts.find("item" + std::to_string(1000000 + i));
    if (it == facts.end()) return 3;
    std::istringstream in(it->second);
    std::uint32_t id = 0, kind = 0, next = 0;
    in >> id >> kind >> next;
    auto* item = static_cast<TestItem*>(storage.findObject(id));
    // The remaining checks dereference the object, so a missing one is reported and skipped.
    if (!item) {
      fail("no object for id " + std::to_string(id));
      continue;
    }
    // A virtual call proves the dispatch table was reinstalled.
    if (item->kind() != kind) fail("kind of " + std::to_string(id));
    if (item->fValue != valueOf(i) || item->fWide != wideOf(i)) fail("fields of " + std::to_string(id));
    // Links are compared by id because addresses from the parent process mean nothing here.
    if (item->fNext.getId() != next) fail("link of " + std::to_string(id));
    if (kind == 2) {
      const std::string label = "item-" + std::to_string(i);
      if (label != static_cast<TestSpecialItem*>(item)->fLabel) fail("label of " + std::to_string(id));
    }
    if (std::strcmp(storage.classOf(item)->name, kind == 2 ? "TestSpecialItem" : "TestItem") != 0)
      fail("class of " + std::to_string(id));
  }
  // A null root becomes "0", the same text the parent stores for the root it set to null.
  auto idOf = [](OdbObject* object) { return std::to_string(object ? object->getId() : 0); };
  if (idOf(storage.getRoot()) != facts.at("root")) fail("root");
  for (const char* name : {"alpha", "beta", "gamma", "empty"})
    if (idOf(storage.getNamedRoot(name)) != facts.at(std::string("named-") + name)) fail(name);
  // A name that was never set must give null, just as "empty" does, which was set to null
  // explicitly.
  if (storage.getNamedRoot("missing")) fail("missing named root");
  if (storage.close() != 1) fail("close");
  return failures ? 1 : 0;
}
// Ties the function to the name that the parent passes to runChildScenario; the two strings must
// stay equal.
ChildScenarioRegistration verifyReopenScenario("verify-reopen", &verifyReopen);

TEST(StorageLifeCycle, ObjectsAndRootsSurviveReopenInAFreshProcess) {
  TempDir dir;
  std::map<std::string, std::string> facts;
  {
    // The storage lives in a scope of its own, so it is closed and destroyed before the child
    // opens the same folder; a folder still in use would be refused.
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    std::vector<TestItem*> items;
    for (int i = 0; i < kItemCount; ++i) {
      // Indices 0, 3, 6 and so on become special items, so two classes lie mixed in one heap and
      // the child must get the right dispatch table for each object.
      TestItem* item = (i % 3 == 0) ? new (&storage) TestSpecialItem : new (&storage) TestItem;
      item->fValue = valueOf(i);
      item->fWide = wideOf(i);
      if (i % 3 == 0) std::snprintf(static_cast<TestSpecialItem*>(item)->fLabel, 20, "item-%d", i);
      items.push_back(item);
    }
    // 31 and 1000 have no common factor, so each item is the target of exactly one link and none
    // points to itself: item 0 links to 7, item 999 to 976. The links need a second loop because
    // many targets do not exist yet during the first.
    for (int i = 0; i < kItemCount; ++i) items[i]->fNext = items[(i * 31 + 7) % kItemCount];
    storage.setRoot(items[0]);
    storage.setNamedRoot("alpha", items[1]);
    storage.setNamedRoot("beta", items[2]);
    storage.setNamedRoot("gamma", items[kItemCount - 1]);
    storage.setNamedRoot("empty", nullptr);
    // One line per item holds id, kind and the id of its link, in the order the child reads them.
    // The offset 1000000 gives the keys equal length, and the child must use the same one.
    for (int i = 0; i < kItemCount; ++i)
      facts["item" + std::to_string(1000000 + i)] = std::to_string(items[i]->getId()) + " " +
                                                    std::to_string(items[i]->kind()) + " " +
                                                    std::to_string(items[i]->fNext.getId());
    facts["root"] = std::to_string(items[0]->getId());
    facts["named-alpha"] = std::to_string(items[1]->getId());
    facts["named-beta"] = std::to_string(items[2]->getId());
    facts["named-gamma"] = std::to_string(items[kItemCount - 1]->getId());
    facts["named-empty"] = "0";
    EXPECT_EQ(storage.commit(), 1);
    EXPECT_EQ(storage.close(), 1);
  }
  writeFacts(dir.file("facts.txt"), facts);
  EXPECT_EQ(runChildScenario("verify-reopen", dir.path()), 0);
}

TEST(StorageLifeCycle, NewStorageIsSyncedByItsOpenLogsCommitsAndRefusesASecondOpen) {
  TempDir dir;
  OdbStorage storage(dir.storagePath(), kMaxSize, false, kLockBudget);
  ASSERT_TRUE(storage.open());
  // The creation ends with a checkpoint: its files hold the first commit.
  EXPECT_EQ(readFileBytes(dir.file("LOGS/CURRENT.LOG")).size(), OdbPageLog::kHeaderSize);
  // The pointer is dropped on purpose: the object belongs to the storage, and only the change it
  // causes matters for the log.
  new (&storage) TestItem;
  EXPECT_EQ(storage.commit(), 1);
  // The commit's pages are in the log; a close empties it.
  EXPECT_GT(readFileBytes(dir.file("LOGS/CURRENT.LOG")).size(), OdbPageLog::kHeaderSize);
  // A second open answers false instead of throwing, and the next line checks that it did not
  // disturb the storage already open.
  EXPECT_FALSE(storage.open());
  EXPECT_TRUE(storage.isOpen());
  EXPECT_EQ(storage.close(), 1);
  EXPECT_EQ(readFileBytes(dir.file("LOGS/CURRENT.LOG")).size(), OdbPageLog::kHeaderSize);
  // Closing a closed storage answers 0, unlike the 1 of a close that had something to do.
  EXPECT_EQ(storage.close(), 0);
  // Closed storages open again.
  ASSERT_TRUE(storage.open());
  EXPECT_NE(storage.imp()->header(), nullptr);
}

TEST(StorageLifeCycle, OpenClearsWhatEarlierRunsLeftBehind) {
  TempDir dir;
  {
    // A first run creates the folder and its files, so the open under test meets an existing
    // storage with leftovers and not a new one.
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    ASSERT_EQ(storage.close(), 1);
  }
  const auto put = [&](const std::string& name) {
    // Several of the names lie in subfolders that may not exist yet, and an ofstream creates no
    // folders.
    std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
    std::ofstream(dir.file(name)) << "left";
  };
  for (const char* name : {"LOGS/OLD.LGN", "LOGS/SUB/DEEP.LGN", "BLOBS/LOG/UPGRADE.LOG", "BLOBS/LOG/STRAY",
                           "BKTEMP/COPY.TMP", "BKTEMP/SUB/PART", "OLDBLOBS/AA/AA/AB", "LOGS/NOTES.TXT"})
    put(name);
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  namespace fs = std::filesystem;
  EXPECT_FALSE(fs::exists(dir.file("LOGS/OLD.LGN")));
  EXPECT_FALSE(fs::exists(dir.file("LOGS/SUB/DEEP.LGN")));
  EXPECT_TRUE(fs::exists(dir.file("LOGS/NOTES.TXT")));  // not a log's leftover
  EXPECT_TRUE(fs::exists(dir.file("LOGS/CURRENT.LOG")));
  // The blob-log folder is kept, empty; the temporary folders go.
  EXPECT_TRUE(fs::is_directory(dir.file("BLOBS/LOG")));
  EXPECT_TRUE(fs::is_empty(dir.file("BLOBS/LOG")));
  EXPECT_FALSE(fs::exists(dir.file("BKTEMP")));
  EXPECT_FALSE(fs::exists(dir.file("OLDBLOBS")));
}

TEST(StorageLifeCycle, StorageOpenedEventFollowsASuccessfulOpen) {
  // Declared before the storage and so destroyed after it: the storage holds a pointer to the
  // handler for as long as it lives.
  struct Recorder : OdbStorage::OdbStorageEventHandler {
    std::vector<int> codes;
    int onOdbSysEvent(OdbStorage* sender, int code, int, void* p) override {
      codes.push_back(code);
      EXPECT_EQ(p, sender);
      return -1;
    }
  } recorder;
  TempDir dir;
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  // The handler has to be registered before open, or the event would be over before anyone
  // listened.
  storage.addStorageEventHandler(&recorder);
  ASSERT_TRUE(storage.open());
  // Comparing the whole vector also proves that the event came exactly once and that no other
  // event was sent during open.
  EXPECT_EQ(recorder.codes, std::vector<int>{ODB_SEV_STORAGE_OPENED});
}

TEST(StorageLifeCycle, StorageIdsRunOutAt254AndAreReusedLowestFirst) {
  TempDir dir;
  std::vector<std::unique_ptr<OdbStorage>> storages;
  // None of these storages is opened: the id is taken by the constructor, so constructing them is
  // enough to use up the range, and the next constructor is the one that throws.
  for (int i = 0; i < kLastStorageId; ++i)
    storages.push_back(std::make_unique<OdbStorage>(dir.storagePath("s" + std::to_string(i)), 100000, true, 8));
  try {
    OdbStorage extra(dir.storagePath("extra"), 100000, true, 8);
    ADD_FAILURE() << "the 255th storage was constructed";
  } catch (const OdbExceptionBase& e) {
    EXPECT_STREQ(e.what(), "Attempting to open too many storages");
  }
  const std::uint8_t freed = storages[10]->imp()->storageId();
  const std::uint8_t later = storages[20]->imp()->storageId();
  // The higher index goes first. Erasing index 10 first would move the storage at 20 down to 19,
  // and the wrong id would be released.
  storages.erase(storages.begin() + 20);
  storages.erase(storages.begin() + 10);
  OdbStorage reused(dir.storagePath("reused"), 100000, true, 8);
  // Two ids are free at this point, so getting the one from index 10 shows that the choice is the
  // lowest and not the one released first, which was that of index 20.
  EXPECT_EQ(reused.imp()->storageId(), freed);
  // Guards the premise of the check above: index 10 must really have held the lower id.
  EXPECT_LT(freed, later);
}

TEST(StorageLifeCycle, ASecondStorageInTheSameFolderIsRefused) {
  TempDir dir;
  OdbStorage first(dir.storagePath("first"), kMaxSize, true, kLockBudget);
  // The two names differ but the folder is the same, and constructing both is allowed; the refusal
  // comes from open.
  OdbStorage second(dir.storagePath("second"), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(first.open());
  try {
    second.open();
    ADD_FAILURE() << "the second storage opened";
  } catch (const OdbExceptionBase& e) {
    EXPECT_NE(std::string(e.what()).find("is in use by another storage"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(second.isOpen());
  EXPECT_EQ(first.close(), 1);
  // The same object that was refused must open once the folder is free, so a failed open may not
  // leave it half open.
  EXPECT_TRUE(second.open());
}

// The data-file format version sits at offset 24 of the file.
void patchFormatVersion(const std::string& file, std::uint16_t version) {
  // Both in and out are needed: opening for output alone would truncate the file instead of
  // overwriting two bytes in it.
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(24);
  f.write(reinterpret_cast<const char*>(&version), sizeof version);
}

TEST(StorageLifeCycle, OtherFormatVersionsAreRefusedAndReleaseTheirMappings) {
  TempDir dir;
  {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    new (&storage) TestItem;
    storage.commit();
  }
  // Taken while no storage of this test is mapped. After each refused open the largest free range
  // must be back at this value, or a mapping was left behind.
  const std::uint64_t freeBefore = Arena::largestFreeRange();
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);

  patchFormatVersion(dir.file("store.odb"), 4);
  try {
    storage.open();
    ADD_FAILURE() << "a format 4 file opened";
  } catch (const OdbFormatUpgradeError& e) {
    EXPECT_NE(std::string(e.what()).find("data format version 4"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(storage.isOpen());
  EXPECT_EQ(Arena::largestFreeRange(), freeBefore);

  // No program writes a later version: refused as damage.
  patchFormatVersion(dir.file("store.odb"), 6);
  // The contents are kept to show that refusing a file does not write to it.
  const auto bytes = readFileBytes(dir.file("store.odb"));
  EXPECT_THROW(storage.open(), OdbStorageDamagedError);
  EXPECT_FALSE(storage.isOpen());
  EXPECT_EQ(Arena::largestFreeRange(), freeBefore);
  EXPECT_EQ(readFileBytes(dir.file("store.odb")), bytes);

  // With the version put back, the same storage object opens after two refusals, which shows that
  // neither the file nor the object was spoiled by them.
  patchFormatVersion(dir.file("store.odb"), 5);
  EXPECT_TRUE(storage.open());
}

TEST(StorageLifeCycle, AStorageMappedElsewhereIsRelocatedInPlace) {
  TempDir dir, otherDir;
  std::uint32_t id = 0;
  ArenaAddr firstBase = 0;
  {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    auto* item = new (&storage) TestItem;
    item->fValue = 12;
    id = item->getId();
    storage.setNamedRoot("item", item);
    storage.commit();
    // Kept as a number because the header itself is unmapped when this scope ends.
    firstBase = Arena::toAddr(storage.imp()->header());
  }
  // Another storage takes the slots first.
  OdbStorage other(otherDir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(other.open());
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  OdbStorageHeader* header = storage.imp()->header();
  // The premise of the test: at an unchanged address nothing would be relocated and the checks
  // below would pass without proving anything.
  ASSERT_NE(Arena::toAddr(header), firstBase);
  EXPECT_EQ(header->baseAddress, Arena::toAddr(header));
  EXPECT_EQ(storage.getNamedRoot("item")->getId(), id);
  EXPECT_EQ(static_cast<TestItem*>(storage.getObject(id))->fValue, 12u);
  // Every mapped file of a storage finds it through the storage map.
  EXPECT_EQ(StorageMap::findStorage(storage.imp()->idManager().getGlobalMap()->getBase()), &storage);
  EXPECT_EQ(StorageMap::findStorage(storage.imp()->idManager().getLocalMap()->getBase()), &storage);
  EXPECT_EQ(StorageMap::findStorage(header), &storage);
  new (&storage) TestItem;  // the relocated heap allocates
  storage.commit();
}

TEST(StorageLifeCycle, CloseDiscardsWhatWasNotCommitted) {
  TempDir dir;
  OdbStorage storage(dir.storagePath(), kMaxSize, false, kLockBudget);
  ASSERT_TRUE(storage.open());
  auto* item = new (&storage) TestItem;
  item->fValue = 1;
  const std::uint32_t id = item->getId();
  storage.commit();
  // Changed after the commit and not committed again; the close still answers 1 and must drop both
  // this value and the new object.
  item->fValue = 2;
  TestItem* uncommitted = new (&storage) TestItem;
  // Ids are read before the close, since the object pointers do not survive it. After the reopen
  // the objects are looked up by id.
  const std::uint32_t lostId = uncommitted->getId();
  ASSERT_EQ(storage.close(), 1);
  ASSERT_TRUE(storage.open());
  EXPECT_EQ(static_cast<TestItem*>(storage.getObject(id))->fValue, 1u);
  EXPECT_FALSE(storage.isAllocated(lostId));
}

// ---- crash recovery ----

// Dispatch-table pointers are no data: open sets them in memory only, so a
// page restored from the log may carry other ones than the file had.
void maskTablePointers(std::vector<unsigned char>& file) {
  // The used end of the heap is read at offset 4 and limited to the bytes at hand, so the walk
  // stays inside the buffer.
  std::uint32_t end = 0;
  std::memcpy(&end, file.data() + 4, 4);
  end = std::min<std::uint32_t>(end, static_cast<std::uint32_t>(file.size()));
  for (std::uint32_t offset = ODB_STORAGE_HEADER_RESERVE_SIZE; offset + sizeof(BlockHdr) <= end;) {
    auto* block = reinterpret_cast<BlockHdr*>(file.data() + offset);
    // Only blocks with a class id from scFirstCid up get the 8 bytes after their header cleared;
    // others are left as they are, so a difference in them still shows.
    if (block->cid >= scFirstCid && offset + sizeof(BlockHdr) + 8 <= end)
      std::memset(file.data() + offset + sizeof(BlockHdr), 0, 8);
    const std::uint32_t gross = OdbStorageHeap::grossSize(block);
    // A gross size of 0 would keep the offset in place and loop forever.
    if (gross == 0) break;
    // The heap's own walk: small pieces never leave their heap page.
    const std::uint32_t pageEnd = (offset / heapPageSize + 1) * heapPageSize;
    // When a second piece of the same size would cross the page end, the walk goes on at the next
    // page. A 64-byte piece that starts 96 bytes before the end leaves 32 bytes, too few for
    // another, so those are skipped. Larger blocks simply follow one another.
    offset = gross <= 256 && offset + 2 * gross > pageEnd ? pageEnd : offset + gross;
  }
}

constexpr int kCrashItems = 400;

// Changes every object, deletes one, adds more, then commits with the crash
// point the argument names: "<step> <count> <failAfterPageWrites>".
int crashInCommit(const std::string& folder, const std::string& argument) {
  std::istringstream in(argument);
  int step = 0, count = 1, failPages = -1;
  in >> step >> count >> failPages;
  OdbStorage storage(Vexil::String::String((folder + "/store").c_str()), kMaxSize, true, kLockBudget);
  if (!storage.open()) return 2;
  // Open committed what it changed: this is the last committed state.
  for (const char* ext : {"odb", "lim", "gim"})
    std::filesystem::copy_file(folder + "/store." + ext, folder + "/committed." + ext,
                               std::filesystem::copy_options::overwrite_existing);
  const auto facts = readFacts(folder + "/ids.txt");
  for (int i = 0; i < kCrashItems; ++i) {
    auto* item = static_cast<TestItem*>(storage.getObject(std::stoul(facts.at("id" + std::to_string(1000 + i)))));
    // Item i goes from i to i + 1000, and the parent uses this difference to tell the old state
    // from the new one.
    item->fValue += 1000;
  }
  // The key id1005 belongs to index 5, the one index the parent expects to be gone after a
  // committed crash.
  delete storage.getObject(std::stoul(facts.at("id1005")));
  TestItem* added = nullptr;
  for (int i = 0; i < 200; ++i) added = new (&storage) TestItem;
  // This root is set nowhere else, so its presence after recovery shows whether the commit took
  // effect.
  storage.setNamedRoot("child", added);
  // The crash point and the write failure are armed last; set earlier, they could strike during
  // open or the setup instead of in the commit under test.
  OdbPageLog::setCrashPoint(static_cast<OdbPageLog::CrashStep>(step), count);
  MapFile::setFailAfterPageWrites(failPages);
  // This crash point lies inside a checkpoint, and a limit of zero bytes makes the commit's log
  // large enough to call for one.
  if (step == OdbPageLog::kCrashInCheckpoint) storage.imp()->pageLog().setCheckpointBytes(0);
  storage.commit();
  return 10;  // the crash point was not reached
}
ChildScenarioRegistration crashScenario("crash-in-commit", &crashInCommit);

struct CrashCase {
  const char* name;
  OdbPageLog::CrashStep step;
  int count;
  // The number of page writes that succeed before one fails: 0 fails the first, 3 lets three
  // through, -1 injects no failure.
  int failAfterPageWrites;
  bool committed;  // the commit point was passed when the process ended
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CrashCase. Without it, a failing case is printed as raw bytes.
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class CrashRecovery : public ::testing::TestWithParam<CrashCase> {};

// Runs in three steps: build and close a storage, let a child process change it and die inside its
// commit, then reopen and compare. The crash needs a process of its own because it ends the
// process.
TEST_P(CrashRecovery, ReopenYieldsTheLastCommittedState) {
  const CrashCase& c = GetParam();
  TempDir dir;
  std::map<std::string, std::string> ids;
  {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    for (int i = 0; i < kCrashItems; ++i) {
      auto* item = new (&storage) TestItem;
      item->fValue = static_cast<std::uint32_t>(i);
      ids["id" + std::to_string(1000 + i)] = std::to_string(item->getId());
    }
    storage.commit();
    ASSERT_EQ(storage.close(), 1);
  }
  writeFacts(dir.file("ids.txt"), ids);

  // The order must match the one in which the child reads its argument: step, count, allowed page
  // writes.
  const std::string argument =
      std::to_string(int(c.step)) + " " + std::to_string(c.count) + " " + std::to_string(c.failAfterPageWrites);
  // Any other exit code means the child failed earlier or ran past its crash point, and the checks
  // below would then judge a state that no crash produced.
  ASSERT_EQ(runChildScenario("crash-in-commit", dir.path(), argument), OdbPageLog::kCrashExitCode);

  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  // The child made its copies before its changes, so they are the expected files only if the
  // commit did not count. For the other cases the object checks below decide.
  if (!c.committed) {
    // Recovery alone (nothing mapped yet) brings the files back byte for byte.
    storage.imp()->openLockFolder();
    // The bytes are compared after the recovery step and before a full open, because open itself
    // changes and commits pages.
    storage.imp()->openRecoverLog();
    for (const std::string ext : {"odb", "lim", "gim"}) {
      auto committed = readFileBytes(dir.file("committed." + ext));
      auto now = readFileBytes(dir.file("store." + ext));
      // The dying commit may have left a file longer than before. Extra bytes at the end are
      // accepted and cut off; a shorter file is an error.
      ASSERT_GE(now.size(), committed.size()) << ext;
      now.resize(committed.size());
      if (ext == "odb") {
        maskTablePointers(committed);
        maskTablePointers(now);
      }
      EXPECT_TRUE(now == committed) << ext;
    }
    // Undoes the two partial steps, so that the full open below starts from a closed storage and
    // finds the folder free.
    storage.imp()->cleanupFailedOpen();
  }
  ASSERT_TRUE(storage.open());
  const std::uint32_t delta = c.committed ? 1000 : 0;
  for (int i = 0; i < kCrashItems; ++i) {
    const std::uint32_t id = std::stoul(ids["id" + std::to_string(1000 + i)]);
    // Item 5 was deleted by the child, so its id must no longer be allocated. In the uncommitted
    // case it is checked like the others.
    if (i == 5 && c.committed) {
      EXPECT_NE(storage.checkId(id), isAllocatedId);
      continue;
    }
    auto* item = static_cast<TestItem*>(storage.findObject(id));
    ASSERT_NE(item, nullptr) << i;
    EXPECT_EQ(item->fValue, std::uint32_t(i) + delta) << i;
  }
  EXPECT_EQ(storage.getNamedRoot("child") != nullptr, c.committed);
}

// Only the crash before the log write loses the commit; in the other cases the new state must
// appear, however few pages had reached the data files. The names become part of the test names,
// so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    CommitPoints, CrashRecovery,
    ::testing::Values(CrashCase{"BeforeLogWrite", OdbPageLog::kCrashBeforeLogWrite, 1, -1, false},
                      // The log sync is the commit point: the next open writes the pages.
                      CrashCase{"AfterLogFlush", OdbPageLog::kCrashAfterLogFlush, 1, -1, true},
                      CrashCase{"FirstPageWriteFails", OdbPageLog::kCrashOnFlushFailure, 1, 0, true},
                      CrashCase{"BetweenPageWrites", OdbPageLog::kCrashOnFlushFailure, 1, 3, true},
                      CrashCase{"AfterDataFileFlush", OdbPageLog::kCrashAfterFileFlush, 1, -1, true},
                      CrashCase{"BeforeTruncate", OdbPageLog::kCrashBeforeTruncate, 1, -1, true},
                      CrashCase{"InCheckpoint", OdbPageLog::kCrashInCheckpoint, 1, -1, true},
                      CrashCase{"AfterTruncate", OdbPageLog::kCrashAfterTruncate, 1, -1, true}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

// ---- a page write that fails at commit ----

struct PageWriteHandler : OdbStorage::OdbErrorHandler {
  std::vector<int> codes;
  // What the storage is told to do about the failed write: 0 lets the commit fail, 1 has the write
  // tried again.
  int answer = 0;
  int onOdbError(OdbStorage*, int code, const char*, void*) override {
    codes.push_back(code);
    // Switches the injected failure off before answering. Otherwise the repeated write would fail
    // as well, and the setting would reach into later page writes of the process.
    MapFile::setFailAfterPageWrites(-1);
    return answer;
  }
};

TEST(CommitFailure, AnAnsweredPageWriteIsTriedAgain) {
  TempDir dir;
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  PageWriteHandler handler;
  handler.answer = 1;
  storage.setErrorHandler(&handler);
  auto* item = new (&storage) TestItem;
  item->fValue = 3;
  // Armed only after open and the allocation, so the first write of the commit is the one that
  // fails.
  MapFile::setFailAfterPageWrites(0);
  EXPECT_EQ(storage.commit(), 1);
  EXPECT_EQ(handler.codes, std::vector<int>{ODB_ERR_PAGE_WRITE});
  const std::uint32_t id = item->getId();
  ASSERT_EQ(storage.close(), 1);
  ASSERT_TRUE(storage.open());
  EXPECT_EQ(static_cast<TestItem*>(storage.getObject(id))->fValue, 3u);
}

// The commit was logged before the page write: the next open completes it.
TEST(CommitFailure, AnUnansweredPageWriteFailsTheCommitAndTheNextOpenCompletesIt) {
  TempDir dir;
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  auto* item = new (&storage) TestItem;
  item->fValue = 3;
  // Commits 3 first, so that the last check can tell the older state from the 4 of the commit that
  // threw.
  storage.commit();
  const std::uint32_t id = item->getId();
  PageWriteHandler handler;
  storage.setErrorHandler(&handler);
  item->fValue = 4;
  MapFile::setFailAfterPageWrites(0);
  EXPECT_THROW(storage.commit(), OdbExceptionBase);
  // The handler is asked once for the failed write.
  EXPECT_EQ(handler.codes, std::vector<int>{ODB_ERR_PAGE_WRITE});
  storage.close();
  ASSERT_TRUE(storage.open());
  EXPECT_EQ(static_cast<TestItem*>(storage.getObject(id))->fValue, 4u);
}

// ---- what the synchronisation layer relies on ----

TEST(SyncServices, ErrorHandlerMayFetchAMissingGlobalObjectAndRetry) {
  // The synchronisation layer answers code 3 for a global id by fetching
  // the object from the server and answering 2.
  struct Fetcher : OdbStorage::OdbErrorHandler {
    OdbStorage* storage = nullptr;
    int calls = 0;
    int onOdbError(OdbStorage* sender, int code, const char*, void* param) override {
      EXPECT_EQ(sender, storage);
      // The parameter is read as OdbIllegalIdInfo for this code alone; other errors are answered
      // with 0 before the cast.
      if (code != ODB_ERR_ILLEGAL_ID) return 0;
      ++calls;
      const auto* info = static_cast<OdbIllegalIdInfo*>(param);
      if (info->kind != std::uint32_t(isGlobalId)) return 0;
      bool created = false;
      // Runs while getObject is still waiting for its answer. The object is created under the very
      // id that was asked for, so the retry finds it.
      auto* fetched = static_cast<TestItem*>(storage->imp()->getOrCreateObject("TestItem", info->id, created));
      EXPECT_TRUE(created);
      fetched->fValue = 77;
      return ODB_ANSWER_RETRY;
    }
  } fetcher;
  TempDir dir;
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  // Must be set before the lookup, since the handler creates the object through this pointer.
  fetcher.storage = &storage;
  storage.setErrorHandler(&fetcher);
  const std::uint32_t global = 0x08000123;
  auto* item = static_cast<TestItem*>(storage.getObject(global));
  ASSERT_NE(item, nullptr);
  // One call means that the retry succeeded without asking the handler again.
  EXPECT_EQ(fetcher.calls, 1);
  EXPECT_EQ(item->fValue, 77u);
  EXPECT_EQ(item->kind(), 1u);
  EXPECT_EQ(storage.checkId(global), OdbStorage::isAllocatedId);
  EXPECT_TRUE(storage.hasMasterId(global));
}

TEST(SyncServices, TheFacadeDeletesItsExternalComponent) {
  struct Component : OdbExternalComponent {
    explicit Component(bool* flag) : deleted(flag) {}
    ~Component() override { *deleted = true; }
    bool* deleted;
  };
  // Lives outside the inner scope because the component's destructor writes to it while the
  // storage is being destroyed.
  bool deleted = false;
  TempDir dir;
  {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    // Declared after the storage, so the lock is released before the storage that owns it is
    // destroyed.
    Vexil::Synchro::CondCriticalSectionBlock<1> guard(storage.lock());
    if (!storage.externalComponent(0)) storage.setExternalComponent(0, new Component(&deleted));
    EXPECT_FALSE(deleted);
  }
  EXPECT_TRUE(deleted);
}

}  // namespace

}  // namespace storage_tests
